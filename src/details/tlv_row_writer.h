// Fills the rows of a TLV page from a bounded view of the TLV's value. A row whose bytes do not all
// lie within lengthField, or whose text could not be read, shows "-" and marks nothing: a TLV page
// never reads or marks past its own value, however its inner lengths are set. The pages are reused,
// so every row of a shown group is set, to its text or back to "-".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <wx/string.h>

#include "controls/label.h"
#include "core/texts/datetime.h"
#include "core/wire/field_view.h"
#include "details/message_details_panel.h"

// The caption and value labels of one row of a header and TLV field panel.
#define QUORV_TLV_ROW(panel, group, stem) (panel)->m_##group##stem##Caption, (panel)->m_##group##stem##Value

class quorvTlvRowWriter
{
public:
    quorvTlvRowWriter(const PtpTlv* tlv, quorvTlvFields& fields)
        : m_view(quorvFieldView::OfTlvValue(tlv)), m_fields(fields)
    {
    }

    const quorvFieldView& View() const { return m_view; }

    // The row of the value bytes valueOffset .. valueOffset + length - 1 (64 bits: offsets may come
    // from lengths on the wire).
    void Set(quorvLabel* caption, quorvLabel* value, uint64_t valueOffset, uint64_t length,
             const std::optional<wxString>& text)
    {
        if (!text || valueOffset + length > m_view.Length())
        {
            value->ClearText();
            return;
        }
        value->SetText(*text);
        m_fields.push_back({caption, value, uint32_t(valueOffset + PTP_TLV_HEADER_SIZE), int32_t(length)});
    }

private:
    quorvFieldView m_view;
    quorvTlvFields& m_fields;
};

// A 64-bit value offset for the view's reads: one beyond their 32-bit reach reads nothing.
inline uint32_t TlvViewOffset(uint64_t offset)
{
    return offset > UINT32_MAX ? UINT32_MAX : uint32_t(offset);
}

// The text of a field that was read, none for one that was not.
template <typename T, typename Format>
std::optional<wxString> TlvText(const std::optional<T>& field, Format&& format)
{
    if (!field)
        return std::nullopt;
    return wxString(format(*field));
}

inline wxString TlvFlagText(bool set)
{
    return set ? "true" : "false";
}

// 48-bit PTP seconds with their date.
inline wxString TlvSecondsText(uint64_t seconds)
{
    return wxString::Format("%llu (%s)", (unsigned long long)seconds, FormatDateTime(seconds));
}

// "0x" and two upper-case hexadecimal digits per byte.
inline wxString TlvHexText(const uint8_t* bytes, uint32_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text("0x");
    text.reserve(2 + 2 * size_t(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return wxString(text);
}

// The count bytes at offset in hexadecimal, as read by TlvHexText.
inline std::optional<wxString> TlvHex(const quorvFieldView& view, uint32_t offset, uint32_t count)
{
    const uint8_t* bytes = view.Bytes(offset, count);
    if (!bytes)
        return std::nullopt;
    return TlvHexText(bytes, count);
}

// A number read from the view as "%u".
template <typename T> std::optional<wxString> TlvUnsignedText(const std::optional<T>& field)
{
    return TlvText(field, [](T value) { return wxString::Format("%llu", (unsigned long long)value); });
}

// A number read from the view as the Signed type it holds, "%d".
template <typename Signed, typename T> std::optional<wxString> TlvSignedText(const std::optional<T>& field)
{
    return TlvText(field, [](T value) { return wxString::Format("%lld", (long long)Signed(value)); });
}
