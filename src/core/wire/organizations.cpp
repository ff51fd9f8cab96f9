/*
 * Matches the first six bytes of a TLV value against the ORGANIZATIONS table, by id and subtype
 * together or by id alone.
 */
#include "core/wire/organizations.h"

#include <cstring>

quorvOrganizationTlv FindOrganizationTlv(const uint8_t* value, size_t length)
{
    if (!value || length < ORGANIZATION_HEADER_SIZE)
        return quorvOrganizationTlv::NONE;
    for (const quorvOrganization& entry : ORGANIZATIONS)
        if (std::memcmp(value, entry.organizationId, 3) == 0 &&
            std::memcmp(value + 3, entry.organizationSubType, 3) == 0)
            return entry.tlv;
    return quorvOrganizationTlv::NONE;
}

bool HasOrganizationIdOf(const uint8_t* value, size_t length, quorvOrganizationTlv tlv)
{
    if (!value || length < ORGANIZATION_HEADER_SIZE)
        return false;
    // 1C 12 9D 00 00 02 gives true for C37_238_2011 as well as C37_238_2017, as their entries
    // share the id.
    for (const quorvOrganization& entry : ORGANIZATIONS)
        if (entry.tlv == tlv && std::memcmp(value, entry.organizationId, 3) == 0)
            return true;
    return false;
}
