// Unicast negotiation, path trace, alternate time offset and authentication TLVs.
#include "controls/palette.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/store/msg.h"
#include "core/texts/datetime.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "core/wire/records.h"
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"
#include "details/tlv_rows.h"
#include "resources/builtin_images.h"

#include <wx/bitmap.h>

#include <algorithm>
#include <cstring>

namespace
{
// Everything up to the ICV's last byte: spp, secParamIndicator, keyId and 16 ICV bytes.
constexpr uint32_t AUTHENTICATION_LENGTH = 22;
// The ICV starts at byte 6, after one byte each for the pointer and the indicator and four for the
// key id; 6 + 16 gives the 22 above.
constexpr uint32_t ICV_LENGTH = 16;
// The most of a display name the page shows.
constexpr uint32_t DISPLAY_NAME_SHOWN = 10;

// The high nibble is the message type: 0xB0 gives 11, an Announce. MessageTypeToText gets the bare
// nibble, never the whole byte.
quorvRowText MessageTypeNibble(const std::optional<uint8_t>& byte)
{
    return quorvTlvRows::Show(byte, [](uint8_t b) { return MessageTypeToText(b >> 4); });
}

// Shows the four bits that MessageTypeNibble leaves out: 0xB3 gives "3".
quorvRowText LowNibble(const std::optional<uint8_t>& byte)
{
    return quorvTlvRows::Show(byte, [](uint8_t b) { return wxString::Format("%u", unsigned(b & 0x0F)); });
}

// The work goes in a fixed order: reset what an earlier TLV left, stop if the value is too short,
// show the fixed fields, then show the ICV in the colour, wording and image of the stored verdict.
// The verdict is read from the message, not computed here.
void FillAuthentication(quorvHeaderTlvPanel* p, quorvMsg* msg, const PtpTlv* tlv, quorvTlvRows& rows)
{
    using R = quorvTlvRows;
    p->ShowGroup(p->m_authenticationSizer);
    // The page may have shown another verdict before: it starts without colour, tip or image.
    quorvLabel* icv = p->m_authenticationIcvValue;
    icv->SetForegroundColour(wxNullColour);
    p->m_authenticationSecurityParamIndicatorValue->UnsetToolTip();
    p->m_authResultBitmap->SetBitmap(wxBitmapBundle());
    if (tlv->lengthField < AUTHENTICATION_LENGTH)
    {
        // The labels keep their text from one message to the next, so a short TLV has to empty
        // them. No row is put, so none of them is tied to bytes.
        for (quorvLabel* value :
             {p->m_authenticationSecurityParamPointerSspValue, p->m_authenticationSecurityParamIndicatorValue,
              p->m_authenticationKeyIdValue, icv})
            value->ClearText();
        return;
    }
    rows.Put(p->m_authenticationSecurityParamPointerSspCaption,
             p->m_authenticationSecurityParamPointerSspValue, 0, 1, R::Unsigned(rows.U8(0)));
    const std::optional<uint8_t> indicator = rows.U8(1);
    rows.Put(p->m_authenticationSecurityParamIndicatorCaption, p->m_authenticationSecurityParamIndicatorValue,
             1, 1, R::Show(indicator, [](uint8_t n) { return wxString::Format("0x%02X", unsigned(n)); }));
    if (indicator)
    {
        // The lambda dereferences the optional, so it may be used only inside this test. For an
        // indicator of 0x05 the tip reads true, false, true.
        auto flag = [&indicator](uint8_t mask) { return (*indicator & mask) ? "true" : "false"; };
        wxString tip;
        tip += wxString::Format("Has Disclosed Key: %s\n", flag(0x04));
        tip += wxString::Format("Has Sequence Number: %s\n", flag(0x02));
        tip += wxString::Format("Has Optional Field: %s", flag(0x01));
        p->m_authenticationSecurityParamIndicatorValue->SetToolTip(tip);
    }
    rows.Put(p->m_authenticationKeyIdCaption, p->m_authenticationKeyIdValue, 2, 4, R::Unsigned(rows.U32(2)));

    int32_t verdict;
    {
        // The lock covers just the copy of the verdict and is released before any label is
        // touched.
        quorvLocker locker(msg->GetLock());
        verdict = msg->m_authResult;
    }
    const uint8_t* bytes = rows.Bytes(6, ICV_LENGTH);
    // Without all 16 bytes there is nothing to judge: the text is emptied, and the colour and
    // image keep the neutral state set at the top.
    if (!bytes)
    {
        icv->ClearText();
        return;
    }
    const wxString hex = BytesToHexText(bytes, ICV_LENGTH);
    int32_t image;
    if (verdict == QUORV_AUTH_VALID)
    {
        icv->SetForegroundColour(wxColour(0, 150, 0));
        icv->SetText(wxString::Format("0x%s (valid)", hex));
        image = QUORV_IMAGE_AUTH_VALID;
    }
    else if (verdict == QUORV_AUTH_UNKNOWN_KEY)
    {
        icv->SetForegroundColour(wxColour(255, 100, 0));
        icv->SetText(wxString::Format("0x%s (unknown key)", hex));
        image = QUORV_IMAGE_AUTH_UNKNOWN_KEY;
    }
    else
    {
        // Every verdict other than the two tested above ends here, so a new verdict value would
        // show as invalid until it gets a branch of its own.
        icv->SetForegroundColour(QUORV_ERROR_RED);
        icv->SetText(wxString::Format("0x%s (invalid)", hex));
        image = QUORV_IMAGE_AUTH_INVALID;
    }
    // The text was already set along with its colour, so the label pair is only marked with its
    // bytes, 6 to 21, where Put would also take a text.
    rows.Mark(p->m_authenticationIcvCaption, icv, 6, ICV_LENGTH);
    p->m_authResultBitmap->SetBitmap(wxBitmap(GetBuiltinImage(image)));
}

// A caption and value label pair.
struct Labels
{
    // The pointers belong to the panel. Callers fill the pair by position, so the caption has to
    // stay the first member.
    quorvLabel* caption;
    quorvLabel* value;
};

// The byte that every negotiation TLV starts with: its low nibble reserved, its high nibble the
// message type the negotiation is about.
void PutMessageTypeByte(quorvTlvRows& rows, Labels reserved, Labels messageType)
{
    // Both rows cover byte 0, because each shows one half of it.
    rows.Put(reserved.caption, reserved.value, 0, 1, LowNibble(rows.U8(0)));
    rows.Put(messageType.caption, messageType.value, 0, 1, MessageTypeNibble(rows.U8(0)));
}

// The rows a REQUEST and a GRANT share.
void PutNegotiation(quorvTlvRows& rows, Labels reserved, Labels messageType, Labels period, Labels duration)
{
    // Lays out bytes 0 to 5: the shared first byte, the period and the duration. A GRANT carries
    // on from byte 6.
    PutMessageTypeByte(rows, reserved, messageType);
    // The period is a signed power of two, so 0xFF means -1, a message every half second, and not
    // 255.
    rows.Put(period.caption, period.value, 1, 1, quorvTlvRows::Signed8(rows.U8(1)));
    rows.Put(duration.caption, duration.value, 2, 4, quorvTlvRows::Unsigned(rows.U32(2)));
}

void FillRequest(quorvHeaderTlvPanel* p, quorvTlvRows& rows)
{
    p->ShowGroup(p->m_unicastRequestSizer);
    PutNegotiation(rows, {p->m_unicastRequestReservedCaption, p->m_unicastRequestReservedValue},
                   {p->m_unicastRequestMessageTypeCaption, p->m_unicastRequestMessageTypeValue},
                   {p->m_unicastRequestLogMessagePeriodCaption, p->m_unicastRequestLogMessagePeriodValue},
                   {p->m_unicastRequestDurationCaption, p->m_unicastRequestDurationValue});
}

// The first six bytes are laid out as in a REQUEST; the GRANT adds a reserved byte at 6 and the
// renewal flag at 7.
void FillGrant(quorvHeaderTlvPanel* p, quorvTlvRows& rows)
{
    p->ShowGroup(p->m_unicastGrantSizer);
    PutNegotiation(rows, {p->m_unicastGrantReserved1Caption, p->m_unicastGrantReserved1Value},
                   {p->m_unicastGrantMessageTypeCaption, p->m_unicastGrantMessageTypeValue},
                   {p->m_unicastGrantLogMessagePeriodCaption, p->m_unicastGrantLogMessagePeriodValue},
                   {p->m_unicastGrantDurationCaption, p->m_unicastGrantDurationValue});
    rows.Put(p->m_unicastGrantReserved2Caption, p->m_unicastGrantReserved2Value, 6, 1,
             quorvTlvRows::Unsigned(rows.U8(6)));
    // Bit 0 alone is the flag; the other bits of byte 7 do not affect the text.
    rows.Put(p->m_unicastGrantRenewalInvitedCaption, p->m_unicastGrantRenewalInvitedValue, 7, 1,
             quorvTlvRows::Flag(rows.U8(7), 0x01));
}

// Serves both the cancel and its acknowledgement, which share this two-byte layout.
void FillCancel(quorvHeaderTlvPanel* p, quorvTlvRows& rows)
{
    p->ShowGroup(p->m_unicastCancelSizer);
    PutMessageTypeByte(rows, {p->m_unicastCancelReserved1Caption, p->m_unicastCancelReserved1Value},
                       {p->m_unicastCancelMessageTypeCaption, p->m_unicastCancelMessageTypeValue});
    rows.Put(p->m_unicastCancelReserved2Caption, p->m_unicastCancelReserved2Value, 1, 1,
             quorvTlvRows::Unsigned(rows.U8(1)));
}

// The value is a plain run of 8-byte clock identities. The page has rows for five; whatever
// follows goes to the generic value row.
void FillPathTrace(quorvHeaderTlvPanel* p, const PtpTlv* tlv, quorvTlvRows& rows)
{
    p->ShowGroup(p->m_pathTraceSizer);
    // List position maps to labels through this table, so its order is the order of the path on
    // the page. It is built on each call because the pointers come from the panel passed in.
    const struct
    {
        wxBoxSizer* sizer;
        quorvLabel* caption;
        quorvLabel* value;
    } ids[] = {
        {p->m_pathTraceClockId1Sizer, p->m_pathTraceClockId1Caption, p->m_pathTraceClockId1Value},
        {p->m_pathTraceClockId2Sizer, p->m_pathTraceClockId2Caption, p->m_pathTraceClockId2Value},
        {p->m_pathTraceClockId3Sizer, p->m_pathTraceClockId3Caption, p->m_pathTraceClockId3Value},
        {p->m_pathTraceClockId4Sizer, p->m_pathTraceClockId4Caption, p->m_pathTraceClockId4Value},
        {p->m_pathTraceClockId5Sizer, p->m_pathTraceClockId5Caption, p->m_pathTraceClockId5Value},
    };
    // This has to follow ShowGroup and precede the loop below: all rows are hidden, then those in
    // use come back, so a path of two does not leave rows three to five on show.
    for (const auto& id : ids)
        id.sizer->ShowItems(false);
    // Whole identities only, at most five: 20 bytes give 2 with 4 left over, and 48 bytes give 5
    // with 8 left over.
    const uint32_t shown = std::min<uint32_t>(tlv->lengthField / 8u, 5u);
    for (uint32_t i = 0; i < shown; ++i)
    {
        ids[i].sizer->ShowItems(true);
        // The pointer is tested before the conversion, so an identity the value does not hold
        // becomes an absent text.
        const uint8_t* identity = rows.Bytes(8u * i, 8);
        rows.Put(ids[i].caption, ids[i].value, 8u * i, 8,
                 identity ? quorvRowText(ClockIdentityToText(identity)) : std::nullopt);
    }
    // Since shown is rounded down, 8 * shown never exceeds the length and the subtraction cannot
    // wrap. It yields 0 when the identities use up the value, and the whole length when there is
    // not even one.
    rows.PutValue(p, 8u * shown, tlv->lengthField - 8u * shown);
}

// Fixed fields fill bytes 0 to 14; the display name follows as a length byte at 15 and its
// characters from 16.
void FillAlternateTimeOffset(quorvHeaderTlvPanel* p, quorvMsg* msg, quorvTlvRows& rows)
{
    using R = quorvTlvRows;
    p->ShowGroup(p->m_alternateTimeOffsetSizer);
    rows.Put(p->m_alternateTimeOffsetKeyFieldCaption, p->m_alternateTimeOffsetKeyFieldValue, 0, 1,
             R::Unsigned(rows.U8(0)));
    // Offset and jump can be negative: 0xFFFFFFFF prints as -1.
    const auto signed32 = [](uint32_t n) { return wxString::Format("%d", int32_t(n)); };
    rows.Put(p->m_alternateTimeOffsetCurrentOffsetCaption, p->m_alternateTimeOffsetCurrentOffsetValue, 1, 4,
             R::Show(rows.U32(1), signed32));
    rows.Put(p->m_alternateTimeOffsetJumpSecondsCaption, p->m_alternateTimeOffsetJumpSecondsValue, 5, 4,
             R::Show(rows.U32(5), signed32));
    rows.Put(p->m_alternateTimeOffsetTimeOfNextJumpCaption, p->m_alternateTimeOffsetTimeOfNextJumpValue, 9, 6,
             R::Show(rows.U48(9),
                     [msg](uint64_t seconds)
                     {
                         // TimescaleToText takes the message's lock itself, and none is taken in
                         // this function.
                         return wxString::Format("%llu (%s %s)", (unsigned long long)seconds,
                                                 FormatDateTime(seconds), TimescaleToText(msg));
                     }));

    // The name shows at most its first bytes, but its row covers all of them that the value holds.
    quorvLabel* name = p->m_alternateTimeOffsetDisplayNameValue;
    // Without the length byte there is no name to speak of, so the label is emptied and its row is
    // not marked.
    const std::optional<uint8_t> length = rows.U8(15);
    if (!length)
    {
        name->ClearText();
        return;
    }
    if (*length == 0)
        name->SetText("None");
    else
    {
        // One byte more than can be copied, and zeroed, so the text is terminated even when all
        // ten characters are used.
        char shown[DISPLAY_NAME_SHOWN + 1] = {};
        uint32_t count = std::min<uint32_t>(*length, DISPLAY_NAME_SHOWN);
        // The length byte may claim more than the value holds, so the count shrinks until it fits.
        // With a length of 20 and five bytes left, it starts at 10 and stops at 5; with none left
        // it stops at 0.
        while (count && !rows.Holds(16, count))
            --count;
        if (const uint8_t* text = rows.Bytes(16, count); text && count)
            std::memcpy(shown, text, count);
        // The label converts the bounded copy as it converts every narrow text; the length follows.
        name->SetText(static_cast<const char*>(shown));
        // Reads back the text just set and appends the length as the wire gives it, not the number
        // of characters shown: three characters give "UTC (Length: 3)".
        name->SetText(wxString::Format("%s (Length: %u)", name->GetLabelText(), unsigned(*length)));
    }
    // The row covers the length byte and the whole name, not just the ten characters shown. The
    // loop must end: byte 15 was read above, so a range of 1 fits. A length of 20 with five bytes
    // left goes from 21 down to 6.
    uint32_t marked = 1u + *length;
    while (!rows.Holds(15, marked))
        --marked;
    rows.Mark(p->m_alternateTimeOffsetDisplayNameCaption, name, 15, marked);
}
} // namespace

// Picks the filler by TLV type. Only the fillers that need the message's state or the raw length
// get the message or the TLV besides the row writer.
void quorvMessageDetailsPanel::FillProtocolTlv(quorvHeaderTlvPanel* panel, quorvMsg* msg, const PtpTlv* tlv,
                                               quorvTlvFields& fields)
{
    quorvTlvRows rows(tlv, fields);
    switch (tlv->tlvType)
    {
    case QUORV_TLV_REQUEST_UNICAST:
        FillRequest(panel, rows);
        break;
    case QUORV_TLV_GRANT_UNICAST:
        FillGrant(panel, rows);
        break;
    case QUORV_TLV_CANCEL_UNICAST:
    case QUORV_TLV_ACK_CANCEL_UNICAST:
        FillCancel(panel, rows);
        break;
    case QUORV_TLV_PATH_TRACE:
        FillPathTrace(panel, tlv, rows);
        break;
    case QUORV_TLV_ALTERNATE_TIME_OFFSET:
        FillAlternateTimeOffset(panel, msg, rows);
        break;
    case QUORV_TLV_AUTHENTICATION:
        FillAuthentication(panel, msg, tlv, rows);
        break;
    default:
        // Types without a layout of their own are shown as a raw value, built from the TLV and
        // field list directly and not through the writer above.
        FillTlvValue(panel, tlv, fields);
        break;
    }
}
