/*
 * Bounds and decodes reads of a converted record or TLV value. A number read goes through Number,
 * which first tests that the field ends in the view, then asks OrderOf how the copy holds those
 * bytes, and only then touches them. U8 to U64 just fix the width. Bytes and Sub apply the same
 * bounds test, and Sub carries the field table along so that smaller views still decode correctly.
 */
#include "core/wire/field_view.h"

#include <cstring>

quorvFieldView quorvFieldView::OfTlvValue(const PtpTlv* tlv)
{
    // The tlv must already be converted, since lengthField is used as a host number and the last
    // argument makes TlvHostFields read inner numbers such as managementId in host order.
    if (!tlv)
        return {};
    // The value is addressed from the TLV's start: valueField is declared with one element only.
    const uint8_t* value = reinterpret_cast<const uint8_t*>(tlv) + PTP_TLV_HEADER_SIZE;
    const uint32_t length = tlv->lengthField;
    return {value, length, TlvHostFields(tlv->tlvType, value, length, true)};
}

quorvFieldOrder quorvFieldView::OrderOf(uint32_t offset, uint32_t width) const
{
    return m_hostFields.OrderOf(uint64_t(m_base) + offset, width);
}

std::optional<uint64_t> quorvFieldView::Number(uint32_t offset, uint32_t width) const
{
    // The sum is taken in 64 bits: offset 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits and
    // pass.
    if (uint64_t(offset) + width > m_length)
        return std::nullopt;
    const uint8_t* bytes = m_bytes + offset;
    switch (OrderOf(offset, width))
    {
    case quorvFieldOrder::WIRE:
    {
        uint64_t value = 0;
        for (uint32_t i = 0; i < width; ++i)
            value = value << 8 | bytes[i];
        return value;
    }
    case quorvFieldOrder::HOST:
        if (width == 2)
        {
            // Copied with memcpy because a field may sit at an odd address, such as currentOffset
            // at offset 1 of its TLV value.
            uint16_t value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
        if (width == 4)
        {
            uint32_t value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
        if (width == 8)
        {
            uint64_t value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
        return std::nullopt;
    case quorvFieldOrder::MIXED:
        break;
    }
    return std::nullopt;
}

std::optional<uint8_t> quorvFieldView::U8(uint32_t offset) const
{
    const std::optional<uint64_t> value = Number(offset, 1);
    return value ? std::optional<uint8_t>(uint8_t(*value)) : std::nullopt;
}

std::optional<uint16_t> quorvFieldView::U16(uint32_t offset) const
{
    const std::optional<uint64_t> value = Number(offset, 2);
    return value ? std::optional<uint16_t>(uint16_t(*value)) : std::nullopt;
}

std::optional<uint32_t> quorvFieldView::U32(uint32_t offset) const
{
    const std::optional<uint64_t> value = Number(offset, 4);
    return value ? std::optional<uint32_t>(uint32_t(*value)) : std::nullopt;
}

std::optional<uint64_t> quorvFieldView::U48(uint32_t offset) const
{
    return Number(offset, 6);
}

std::optional<uint64_t> quorvFieldView::U64(uint32_t offset) const
{
    return Number(offset, 8);
}

const uint8_t* quorvFieldView::Bytes(uint32_t offset, uint32_t count) const
{
    if (uint64_t(offset) + count > m_length || OrderOf(offset, count) != quorvFieldOrder::WIRE)
        return nullptr;
    return m_bytes + offset;
}

quorvFieldView quorvFieldView::Sub(uint32_t offset, uint32_t count) const
{
    if (uint64_t(offset) + count > m_length)
        return {};
    quorvFieldView part(m_bytes + offset, count, m_hostFields);
    // Fields are counted from the start of the whole record, so nested views add up: Sub(10, 8)
    // and then Sub(4, 4) looks up its offset 0 as 14.
    part.m_base = m_base + offset;
    return part;
}
