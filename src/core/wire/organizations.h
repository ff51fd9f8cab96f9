// Organization extension TLVs the program reads, by the organizationId and organizationSubType
// that begin their value (three bytes each, as on the wire; the copy keeps them so).
#pragma once

#include <cstddef>
#include <cstdint>

enum class quorvOrganizationTlv
{
    NONE,
    C37_238_2011,           // IEEE C37.238-2011 power profile
    C37_238_2017,           // IEEE C37.238-2017 power profile
    SMPTE_SYNCHRONIZATION,  // SMPTE ST 2059-2 synchronization metadata
    IEEE_802_1AS_FOLLOW_UP, // IEEE 802.1AS Follow_Up information
    WHITE_RABBIT,           // White Rabbit, under either of its two subtypes
};

struct quorvOrganization
{
    quorvOrganizationTlv tlv;
    uint8_t organizationId[3];
    uint8_t organizationSubType[3];
};

constexpr size_t ORGANIZATION_HEADER_SIZE = 6; // organizationId and organizationSubType

// White Rabbit wrMessageId values with fields of their own.
constexpr uint16_t QUORV_WR_CALIBRATE = 0x1003;
constexpr uint16_t QUORV_WR_CALIBRATED = 0x1004;
constexpr uint16_t QUORV_WR_ANNOUNCE = 0x2000;

constexpr quorvOrganization ORGANIZATIONS[] = {
    {quorvOrganizationTlv::C37_238_2011, {0x1C, 0x12, 0x9D}, {0x00, 0x00, 0x01}},
    {quorvOrganizationTlv::C37_238_2017, {0x1C, 0x12, 0x9D}, {0x00, 0x00, 0x02}},
    {quorvOrganizationTlv::SMPTE_SYNCHRONIZATION, {0x68, 0x97, 0xE8}, {0x00, 0x00, 0x01}},
    {quorvOrganizationTlv::IEEE_802_1AS_FOLLOW_UP, {0x00, 0x80, 0xC2}, {0x00, 0x00, 0x01}},
    {quorvOrganizationTlv::WHITE_RABBIT, {0x08, 0x00, 0x30}, {0xDE, 0xAD, 0x01}},
    {quorvOrganizationTlv::WHITE_RABBIT, {0x08, 0x00, 0x30}, {0xAB, 0xCD, 0x01}},
};

// The entry whose organizationId and organizationSubType begin the value, or NONE; a value shorter
// than both matches nothing.
quorvOrganizationTlv FindOrganizationTlv(const uint8_t* value, size_t length);
// Whether the value begins with the organizationId of the entry (any subtype); false for a value
// shorter than the id and subtype together.
bool HasOrganizationIdOf(const uint8_t* value, size_t length, quorvOrganizationTlv tlv);
