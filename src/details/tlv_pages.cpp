// What every TLV page shows, and which fill a TLV type gets.
#include "core/base/types.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "core/wire/records.h"
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"
#include "details/tlv_rows.h"

#include <algorithm>
#include <cstring>

namespace
{
// The most a PTP text row shows.
constexpr uint32_t QUORV_MAX_TEXT = 128;
} // namespace

// Bytes gives null when the range leaves the value, and the empty result then makes Put show "-".
// Otherwise each byte adds its high digit before its low one: 0x1F, 0xA0 reads "0x1FA0".
quorvRowText quorvTlvRows::Hex(uint64_t at, uint64_t length) const
{
    const uint8_t* bytes = Bytes(at, length);
    if (!bytes)
        return std::nullopt;
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    text.reserve(2 + 2 * length);
    for (uint64_t i = 0; i < length; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return wxString(text);
}

// The length byte must be readable before the text after it is asked for; if either fails, the row
// shows "-" and marks nothing. A length byte of 5 at offset 10 takes its text from offsets 11 to
// 15.
bool quorvTlvRows::PutText(quorvLabel* caption, quorvLabel* value, uint64_t at)
{
    const std::optional<uint8_t> length = U8(at);
    const uint8_t* text = length ? Bytes(at + 1, *length) : nullptr;
    if (!text)
    {
        value->ClearText();
        return false;
    }
    // The label converts a narrow text up to its terminating zero: it gets a bounded copy.
    char shown[QUORV_MAX_TEXT + 1] = {};
    // The zeroed buffer is one byte longer than the limit, so a terminating zero remains even
    // after 128 copied bytes.
    const uint32_t count = std::min<uint32_t>(*length, QUORV_MAX_TEXT);
    if (count)
        std::memcpy(shown, text, count);
    value->SetText(static_cast<const char*>(shown));
    // The mark covers the length byte and the whole text, even where the label shows less: a
    // length of 200 marks 201 bytes.
    Mark(caption, value, at, 1u + *length);
    return true;
}

void quorvTlvRows::PutValue(quorvHeaderTlvPanel* panel, uint64_t at, uint64_t length)
{
    // Leaving before ShowGroup keeps an empty value from bringing up the group.
    if (!length)
        return;
    panel->ShowGroup(panel->m_genericValueSizer);
    Put(panel->m_genericValueValueCaption, panel->m_genericValueValueValue, at, length, Hex(at, length));
}

void quorvMessageDetailsPanel::FillTlvPage(quorvHeaderTlvPanel* panel, quorvMsg* msg, const PtpTlv* tlv,
                                           quorvTlvFields& fields)
{
    panel->m_tlvHeaderTypeValue->SetText(
        wxString::Format("%s (0x%04X)", TlvTypeToText(tlv->tlvType), unsigned(tlv->tlvType)));
    panel->m_tlvHeaderLengthValue->SetText(ByteCountText(tlv->lengthField));
    // The header rows are set for each type; only the value rows depend on it. A type without a
    // case gets the plain hexadecimal row.
    switch (tlv->tlvType)
    {
    case 0x0001:
        FillManagementTlv(panel, msg, tlv, fields);
        break;
    case 0x0003:
        FillOrganizationTlv(panel, msg, tlv, fields);
        break;
    case 0x0004:
    case 0x0005:
    case 0x0006:
    case 0x0007:
    case 0x0008:
    case 0x0009:
    case 0x000D:
        FillProtocolTlv(panel, msg, tlv, fields);
        break;
    case QUORV_TLV_MONITORING_RESPONSE:
    case QUORV_TLV_MTIE_RESPONSE:
        FillMonitoringTlv(panel, msg, tlv, fields);
        break;
    default:
        FillTlvValue(panel, tlv, fields);
        break;
    }
}

void quorvMessageDetailsPanel::FillTlvValue(quorvHeaderTlvPanel* panel, const PtpTlv* tlv,
                                            quorvTlvFields& fields)
{
    // The row object is temporary, but its marks go into the caller's fields.
    quorvTlvRows rows(tlv, fields);
    rows.PutValue(panel, 0, tlv->lengthField);
}
