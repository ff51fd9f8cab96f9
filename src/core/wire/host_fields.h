// Which fields of a record or TLV value the message's copy holds in host order. The dissector turns
// exactly these (byteorder.cpp) and quorvFieldView reads by them: every other byte of the copy stays
// as on the wire, among them identities, addresses, flags, organization ids and 48-bit seconds.
#pragma once

#include <cstdint>
#include <initializer_list>

// A big-endian number of 2, 4 or 8 bytes at an offset of its record or value.
struct quorvHostField
{
    uint32_t offset;
    uint32_t width;
};

enum class quorvFieldOrder
{
    WIRE,  // touches no field held in host order
    HOST,  // is exactly one field held in host order
    MIXED, // covers part of one, or more than one: no number can be read there
};

class quorvHostFields
{
public:
    // The most any record or value has: the version 1 Sync body.
    static constexpr uint32_t CAPACITY = 17;

    quorvHostFields() = default;
    quorvHostFields(std::initializer_list<quorvHostField> fields);

    // Adds the field when it ends within length (offsets come from lengths on the wire and are
    // added in 64 bits); returns whether it did.
    bool Add(uint64_t offset, uint32_t width, uint32_t length);

    quorvFieldOrder OrderOf(uint64_t offset, uint32_t width) const;

    const quorvHostField* begin() const { return m_fields; }
    const quorvHostField* end() const { return m_fields + m_count; }

private:
    quorvHostField m_fields[CAPACITY] = {};
    uint32_t m_count = 0;
};

// The fields of a TLV value of the given type that lie within its length bytes. Where a field's
// place depends on a number inside the value (managementId, an inner length, wrMessageId), that
// number is read as the value holds it: as on the wire before the conversion (valueInHostOrder
// false), turned in the copy after it (true). Only the length bytes at value are read.
quorvHostFields TlvHostFields(uint16_t tlvType, const uint8_t* value, uint32_t length, bool valueInHostOrder);
