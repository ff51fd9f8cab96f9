// managementId values of the MANAGEMENT TLV whose dataField the program reads field by field.
#pragma once

#include <cstdint>

constexpr uint16_t QUORV_MANAGEMENT_CLOCK_DESCRIPTION = 0x0001;
constexpr uint16_t QUORV_MANAGEMENT_USER_DESCRIPTION = 0x0002;
constexpr uint16_t QUORV_MANAGEMENT_DEFAULT_DATA_SET = 0x2000;
constexpr uint16_t QUORV_MANAGEMENT_CURRENT_DATA_SET = 0x2001;
constexpr uint16_t QUORV_MANAGEMENT_PARENT_DATA_SET = 0x2002;
constexpr uint16_t QUORV_MANAGEMENT_TIME_PROPERTIES_DATA_SET = 0x2003;
constexpr uint16_t QUORV_MANAGEMENT_PORT_DATA_SET = 0x2004;
