// A bounded view of a record or TLV value in a message's copy area, for every reader of their
// fields. Each read names an offset and a width and fails, reading nothing, when the field does
// not end within the view. Numbers come out as numbers whichever order the copy holds them in:
// the view knows the fields the dissector turned (host_fields.h) and reads every other one
// big-endian, as on the wire. A read that covers part of a turned field fails, as does Bytes over
// one: those bytes are no longer as on the wire.
#pragma once

#include "core/wire/host_fields.h"
#include "core/wire/records.h"

#include <cstdint>
#include <optional>

class quorvFieldView
{
public:
    // Empty: every read fails.
    quorvFieldView() = default;
    quorvFieldView(const uint8_t* bytes, uint32_t length, const quorvHostFields& hostFields)
        : m_bytes(bytes), m_length(bytes ? length : 0), m_hostFields(hostFields)
    {
    }

    // A converted record; empty for null.
    template <typename T> static quorvFieldView OfRecord(const T* record)
    {
        if (!record)
            return {};
        return {reinterpret_cast<const uint8_t*>(record), uint32_t(sizeof(T)), T::HostFields()};
    }
    // The value of a converted TLV; the caller guarantees that its lengthField bytes are there.
    static quorvFieldView OfTlvValue(const PtpTlv* tlv);

    uint32_t Length() const { return m_length; }

    std::optional<uint8_t> U8(uint32_t offset) const;
    std::optional<uint16_t> U16(uint32_t offset) const;
    std::optional<uint32_t> U32(uint32_t offset) const;
    std::optional<uint64_t> U48(uint32_t offset) const; // as the 48-bit seconds: never turned
    std::optional<uint64_t> U64(uint32_t offset) const;
    // The count bytes at offset as on the wire (identities, addresses, texts); null when they do
    // not all lie in the view or cover a field held in host order.
    const uint8_t* Bytes(uint32_t offset, uint32_t count) const;
    // The count bytes at offset as a view of their own, which knows the same fields; empty when
    // they do not all lie in this one.
    quorvFieldView Sub(uint32_t offset, uint32_t count) const;

    // How the copy holds the width bytes at offset.
    quorvFieldOrder OrderOf(uint32_t offset, uint32_t width) const;

private:
    // The width-byte number at offset (width 1, 2, 4, 6 or 8).
    std::optional<uint64_t> Number(uint32_t offset, uint32_t width) const;

    const uint8_t* m_bytes = nullptr;
    uint32_t m_length = 0;
    // Where the view starts in the record or value that the fields are counted in.
    uint32_t m_base = 0;
    quorvHostFields m_hostFields;
};
