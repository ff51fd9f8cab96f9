// The EtherTypes the dissector follows, as the converted EthernetHeader, VlanTag and HsrTag hold
// them (host order).
#pragma once

#include <cstdint>

constexpr uint16_t ETHERTYPE_IPV4 = 0x0800;
constexpr uint16_t ETHERTYPE_VLAN = 0x8100;
constexpr uint16_t ETHERTYPE_IPV6 = 0x86DD;
constexpr uint16_t ETHERTYPE_PTP = 0x88F7;
constexpr uint16_t ETHERTYPE_HSR = 0x892F;
