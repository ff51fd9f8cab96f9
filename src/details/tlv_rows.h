// The rows of one TLV page, read from a bounded view of the TLV's value. A TLV's inner lengths and
// fixed layouts come from the wire and may claim more than its lengthField holds: a row whose
// bytes do not lie wholly inside the value reads "-" and marks nothing, so that no value shows a
// byte the TLV does not hold and no row marks one.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <optional>

#include "controls/label.h"
#include "core/wire/field_view.h"
#include "details/message_details_panel.h"

using quorvRowText = std::optional<wxString>;

class quorvTlvRows
{
public:
    quorvTlvRows(const PtpTlv* tlv, quorvTlvFields& fields)
        : m_view(quorvFieldView::OfTlvValue(tlv)), m_fields(fields)
    {
    }

    // Shows text on the row of the length bytes at value offset at, and marks them; "-" and no
    // mark when there is no text or the bytes reach past the value. Returns whether it showed.
    bool Put(quorvLabel* caption, quorvLabel* value, uint64_t at, uint64_t length, const quorvRowText& text)
    {
        if (!text || !Holds(at, length))
        {
            value->ClearText();
            return false;
        }
        value->SetText(*text);
        Mark(caption, value, at, length);
        return true;
    }

    // A row whose text was set by the caller: only its bytes, when the value holds them.
    void Mark(quorvLabel* caption, quorvLabel* value, uint64_t at, uint64_t length)
    {
        if (Holds(at, length))
            m_fields.push_back({caption, value, uint32_t(PTP_TLV_HEADER_SIZE + at), int32_t(length)});
    }

    bool Holds(uint64_t at, uint64_t length) const { return at + length <= m_view.Length(); }

    // Reads at value offsets that may come from lengths on the wire; none past the value.
    std::optional<uint8_t> U8(uint64_t at) const
    {
        return Holds(at, 1) ? m_view.U8(uint32_t(at)) : std::nullopt;
    }
    std::optional<uint16_t> U16(uint64_t at) const
    {
        return Holds(at, 2) ? m_view.U16(uint32_t(at)) : std::nullopt;
    }
    std::optional<uint32_t> U32(uint64_t at) const
    {
        return Holds(at, 4) ? m_view.U32(uint32_t(at)) : std::nullopt;
    }
    std::optional<uint64_t> U48(uint64_t at) const
    {
        return Holds(at, 6) ? m_view.U48(uint32_t(at)) : std::nullopt;
    }
    std::optional<uint64_t> U64(uint64_t at) const
    {
        return Holds(at, 8) ? m_view.U64(uint32_t(at)) : std::nullopt;
    }
    const uint8_t* Bytes(uint64_t at, uint64_t count) const
    {
        return Holds(at, count) ? m_view.Bytes(uint32_t(at), uint32_t(count)) : nullptr;
    }

    // "0x" and two upper-case digits per byte of the length bytes at value offset at.
    quorvRowText Hex(uint64_t at, uint64_t length) const;
    // The row of a PTP text at value offset at (a length byte, then the text), showing the text up
    // to the length byte, 128 bytes or a zero byte; "-" when the text reaches past the value.
    bool PutText(quorvLabel* caption, quorvLabel* value, uint64_t at);
    // The row "Value:" over the length bytes at value offset at, shown with its group; nothing
    // for no bytes.
    void PutValue(quorvHeaderTlvPanel* panel, uint64_t at, uint64_t length);

    // A number's text, or none when it could not be read.
    template <typename T, typename F> static quorvRowText Show(const std::optional<T>& number, F format)
    {
        if (!number)
            return std::nullopt;
        return wxString(format(*number));
    }
    static quorvRowText Unsigned(const std::optional<uint8_t>& number)
    {
        return Show(number, [](uint8_t n) { return wxString::Format("%u", unsigned(n)); });
    }
    static quorvRowText Unsigned(const std::optional<uint16_t>& number)
    {
        return Show(number, [](uint16_t n) { return wxString::Format("%u", unsigned(n)); });
    }
    static quorvRowText Unsigned(const std::optional<uint32_t>& number)
    {
        return Show(number, [](uint32_t n) { return wxString::Format("%u", unsigned(n)); });
    }
    static quorvRowText Signed8(const std::optional<uint8_t>& number)
    {
        return Show(number, [](uint8_t n) { return wxString::Format("%d", int(int8_t(n))); });
    }
    static quorvRowText Flag(const std::optional<uint8_t>& bits, uint8_t mask)
    {
        return Show(bits, [mask](uint8_t b) { return wxString((b & mask) ? "true" : "false"); });
    }

private:
    quorvFieldView m_view;
    quorvTlvFields& m_fields;
};
