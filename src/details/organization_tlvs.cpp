// Organization extension TLVs: the organization and its subtype, then the fields of the kinds the
// program reads (organizations.h), or the organization's data bytes raw.
#include "core/texts/texts.h"
#include "core/wire/organizations.h"
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"
#include "details/tlv_row_writer.h"

#include <cstring>

namespace
{
// One row of the table below: it ties a kind to the name of its organization and to the words for
// its subtype. The pointers refer to string literals, so nothing is owned or freed.
struct quorvOrganizationTexts
{
    quorvOrganizationTlv tlv;
    const char* organization;
    const char* subType;
};

// Both C37.238 kinds repeat the organization name and differ in the subtype text.
// FillOrganizationTlv reads TextsOf(kind)->subType without a null test for every kind except NONE,
// so a kind that FindOrganizationTlv can return needs an entry here.
constexpr quorvOrganizationTexts ORGANIZATION_TEXTS[] = {
    {quorvOrganizationTlv::C37_238_2011, "IEEE C37.238", "IEEE C37.238 TLV"},
    {quorvOrganizationTlv::C37_238_2017, "IEEE C37.238", "IEEE C37.238 v2 TLV"},
    {quorvOrganizationTlv::SMPTE_SYNCHRONIZATION, "SMPTE", "SMPTE ST 2059-2:2015"},
    {quorvOrganizationTlv::IEEE_802_1AS_FOLLOW_UP, "IEEE 802.1AS", "Follow Up Information TLV"},
    {quorvOrganizationTlv::WHITE_RABBIT, "CERN", "White Rabbit v1"},
};

// A linear search over the table. The pointer it returns is into static data and stays valid for
// the whole run; NONE has no entry and gives null.
const quorvOrganizationTexts* TextsOf(quorvOrganizationTlv tlv)
{
    for (const quorvOrganizationTexts& texts : ORGANIZATION_TEXTS)
        if (texts.tlv == tlv)
            return &texts;
    return nullptr;
}

// The texts of the organization whose three-byte id this is, whatever its subtype; null for an
// organization the program does not read.
const quorvOrganizationTexts* OrganizationOf(const uint8_t* organizationId)
{
    // The first entry with the same three bytes wins, so the texts returned may belong to another
    // subtype of that organization. The caller may therefore use the organization name of the
    // result, but not its subType.
    for (const quorvOrganization& entry : ORGANIZATIONS)
        if (std::memcmp(organizationId, entry.organizationId, 3) == 0)
            return TextsOf(entry.tlv);
    return nullptr;
}

// Organization data, counted from the value's start.
constexpr uint32_t DATA = ORGANIZATION_HEADER_SIZE;

// Both profiles cover bytes 6 to 17 with the same field sizes but different meanings: bytes 8 to
// 11 are an inaccuracy in the 2011 layout and reserved in the 2017 one. The kind has to be settled
// before any row is set. Offsets count from the start of the value, so the six header bytes are
// included.
void FillC37238(quorvHeaderTlvPanel* panel, quorvTlvRowWriter& rows, quorvOrganizationTlv kind)
{
    const quorvFieldView& v = rows.View();
    if (kind == quorvOrganizationTlv::C37_238_2011)
    {
        panel->ShowGroup(panel->m_powerProfile2011Sizer);
        rows.Set(QUORV_TLV_ROW(panel, powerProfile2011, GrandmasterId), 6, 2, TlvHex(v, 6, 2));
        rows.Set(QUORV_TLV_ROW(panel, powerProfile2011, GrandmasterTimeInaccuracy), 8, 4,
                 TlvUnsignedText(v.U32(8)));
        rows.Set(QUORV_TLV_ROW(panel, powerProfile2011, NetworkTimeInaccuracy), 12, 4,
                 TlvUnsignedText(v.U32(12)));
        rows.Set(QUORV_TLV_ROW(panel, powerProfile2011, Reserved), 16, 2, TlvHex(v, 16, 2));
        // The code below is the 2017 layout, taken for any kind other than 2011. The caller passes
        // just these two.
        return;
    }
    panel->ShowGroup(panel->m_powerProfile2017Sizer);
    rows.Set(QUORV_TLV_ROW(panel, powerProfile2017, GrandmasterId), 6, 2, TlvHex(v, 6, 2));
    rows.Set(QUORV_TLV_ROW(panel, powerProfile2017, Reserved1), 8, 4, TlvHex(v, 8, 4));
    rows.Set(QUORV_TLV_ROW(panel, powerProfile2017, TotalTimeInaccuracy), 12, 4, TlvUnsignedText(v.U32(12)));
    rows.Set(QUORV_TLV_ROW(panel, powerProfile2017, Reserved2), 16, 2, TlvHex(v, 16, 2));
}

// Bits count from the low-order end, and the shift binds tighter than the mask: for 0x06 and bit
// 2, 0x06 >> 2 is 1, so the set text is chosen. An absent byte is not tested here but handed on to
// TlvText as it is.
std::optional<wxString> BitText(const std::optional<uint8_t>& byte, int bit, const char* set,
                                const char* clear)
{
    return TlvText(byte, [=](uint8_t value) { return wxString(value >> bit & 1 ? set : clear); });
}

// The rows run without a gap from byte 6 to byte 47, each offset being the one before plus its
// length. Changing one field's size means moving every offset after it.
void FillSmpte(quorvHeaderTlvPanel* panel, quorvTlvRowWriter& rows)
{
    const quorvFieldView& v = rows.View();
    panel->ShowGroup(panel->m_smpteSizer);
    std::optional<wxString> rate;
    // The rate needs both halves; if either is absent the text stays empty. Both are taken as
    // signed 32-bit numbers before the division in double, so 30000 and 1001 print as "29.97 Hz
    // (30000/1001)".
    const std::optional<uint32_t> numerator = v.U32(6), denominator = v.U32(10);
    // A denominator of 0 is divided as it stands: the quotient prints as inf or nan.
    if (numerator && denominator)
        rate =
            wxString::Format("%.02f Hz (%d/%d)", double(int32_t(*numerator)) / double(int32_t(*denominator)),
                             int32_t(*numerator), int32_t(*denominator));
    // One row covers numerator and denominator together, hence eight bytes from offset 6.
    rows.Set(QUORV_TLV_ROW(panel, smpte, DefaultSystemFrameRate), 6, 8, rate);
    rows.Set(QUORV_TLV_ROW(panel, smpte, MasterLockingStatus), 14, 1,
             TlvText(v.U8(14),
                     [](uint8_t status)
                     {
                         static const char* const texts[] = {"Not In Use", "Free Run", "Cold Locking",
                                                             "Warm Locking", "Locked"};
                         // The range test comes before the lookup because the status is a raw wire
                         // byte: 4 gives "Locked", while 5 and above would index past the five
                         // texts.
                         return wxString(status < 5 ? texts[status] : "Unknown");
                     }));
    // Read once because two rows show different bits of this byte; both rows therefore cover the
    // same offset.
    const std::optional<uint8_t> timeAddressFlags = v.U8(15);
    rows.Set(QUORV_TLV_ROW(panel, smpte, DropFrame), 15, 1,
             BitText(timeAddressFlags, 0, "Drop-Frame", "Non-Drop-Frame"));
    rows.Set(QUORV_TLV_ROW(panel, smpte, ColorFrameIndication), 15, 1,
             BitText(timeAddressFlags, 1, "In Use", "Not In Use"));
    // The four bytes are read unsigned and then taken as signed 32-bit, so 0xFFFFF1F0 shows as
    // -3600, an offset of one hour behind.
    rows.Set(QUORV_TLV_ROW(panel, smpte, CurrentLocalOffset), 16, 4, TlvSignedText<int32_t>(v.U32(16)));
    rows.Set(QUORV_TLV_ROW(panel, smpte, JumpSeconds), 20, 4, TlvSignedText<int32_t>(v.U32(20)));
    // The three times are 48-bit seconds, six bytes each, which is why the offsets step by 6 here
    // and not by 4 or 8.
    rows.Set(QUORV_TLV_ROW(panel, smpte, TimeOfNextJump), 24, 6, TlvText(v.U48(24), TlvSecondsText));
    rows.Set(QUORV_TLV_ROW(panel, smpte, TimeOfNextJam), 30, 6, TlvText(v.U48(30), TlvSecondsText));
    rows.Set(QUORV_TLV_ROW(panel, smpte, TimeOfPreviousJam), 36, 6, TlvText(v.U48(36), TlvSecondsText));
    rows.Set(QUORV_TLV_ROW(panel, smpte, PreviousJamLocalOffset), 42, 4, TlvSignedText<int32_t>(v.U32(42)));
    // Three rows share this byte, one bit each. With 0x05, bits 0 and 2 are set: daylight saving
    // is in effect now and at the previous jam, but not at the next discontinuity.
    const std::optional<uint8_t> daylightSaving = v.U8(46);
    rows.Set(QUORV_TLV_ROW(panel, smpte, CurrentDaylightSaving), 46, 1,
             BitText(daylightSaving, 0, "In Effect", "Not In Effect"));
    rows.Set(QUORV_TLV_ROW(panel, smpte, DaylightSavingAtNextDiscontinuity), 46, 1,
             BitText(daylightSaving, 1, "In Effect", "Not In Effect"));
    rows.Set(QUORV_TLV_ROW(panel, smpte, DaylightSavingAtPreviousDailyJam), 46, 1,
             BitText(daylightSaving, 2, "In Effect", "Not In Effect"));
    rows.Set(QUORV_TLV_ROW(panel, smpte, LeapSecondJump), 47, 1,
             BitText(v.U8(47), 0, "Change in number of leap seconds",
                     "No change in number of leap seconds (default)"));
}

// The fields fill bytes 6 to 27 of the value. The two scaled rate fields are shown as the signed
// integers on the wire, with no scaling undone.
void FillFollowUpInformation(quorvHeaderTlvPanel* panel, quorvTlvRowWriter& rows)
{
    const quorvFieldView& v = rows.View();
    panel->ShowGroup(panel->m_followUpInformationSizer);
    rows.Set(QUORV_TLV_ROW(panel, followUpInformation, CumulativeScaledRateOffset), 6, 4,
             TlvSignedText<int32_t>(v.U32(6)));
    rows.Set(QUORV_TLV_ROW(panel, followUpInformation, GmTimeBaseIndicator), 10, 2,
             TlvUnsignedText(v.U16(10)));
    // The copy holds lastGmPhaseChange turned in three parts; read back as numbers, they print in
    // wire order again.
    std::optional<wxString> phaseChange;
    // The 96-bit field is wider than any standard integer, so it is read as 2, 8 and 2 bytes at
    // 12, 14 and 22. The text is built when all three are present, padded to 4, 16 and 4 digits;
    // without the padding, leading zeros of the middle and low parts would vanish and shift the
    // digits.
    const std::optional<uint16_t> high = v.U16(12), low = v.U16(22);
    const std::optional<uint64_t> middle = v.U64(14);
    if (high && middle && low)
        phaseChange = wxString::Format("0x%04X%016llX%04X", unsigned(*high), (unsigned long long)*middle,
                                       unsigned(*low));
    rows.Set(QUORV_TLV_ROW(panel, followUpInformation, LastGmPhaseChange), 12, 12, phaseChange);
    rows.Set(QUORV_TLV_ROW(panel, followUpInformation, ScaledLastGmFreqChange), 24, 4,
             TlvSignedText<int32_t>(v.U32(24)));
}

// The message id is shown first and then selects a second group with that message's own fields.
// Ids without such fields leave the base group alone.
void FillWhiteRabbit(quorvHeaderTlvPanel* panel, quorvTlvRowWriter& rows)
{
    const quorvFieldView& v = rows.View();
    panel->ShowGroup(panel->m_whiteRabbitSizer);
    // The id takes bytes 6 and 7, so the fields of each message below begin at byte 8.
    const std::optional<uint16_t> messageId = v.U16(DATA);
    rows.Set(QUORV_TLV_ROW(panel, whiteRabbit, MessageId), DATA, 2,
             TlvText(messageId, [](uint16_t id)
                     { return wxString::Format("%s (0x%04X)", WrMessageIdToText(id), unsigned(id)); }));
    // The id's row has been set by now, but the switch dereferences the optional and must not be
    // reached when it is empty.
    if (!messageId)
        return;
    switch (*messageId)
    {
    case QUORV_WR_ANNOUNCE:
    {
        panel->ShowGroup(panel->m_whiteRabbitAnnounceSuffixSizer);
        // The low-order byte of wrFlags.
        const std::optional<uint8_t> flags = v.U8(9);
        rows.Set(QUORV_TLV_ROW(panel, whiteRabbitAnnounceSuffix, WrConfig), 9, 1,
                 TlvText(flags,
                         [](uint8_t value)
                         {
                             // The mask keeps the index within 0 to 3, so all four texts can be
                             // reached and nothing beyond them. Each text is itself the format and
                             // must hold exactly one %u. For flags 0x0B the low bits are 3, giving
                             // "Master and Slave (3)"; bit 2 is clear and bit 3 set, so the next
                             // rows read "false" and "true".
                             static const char* const texts[] = {"Non-WR (%u)", "Master only (%u)",
                                                                 "Slave only (%u)", "Master and Slave (%u)"};
                             return wxString::Format(texts[value & 3], unsigned(value & 3));
                         }));
        rows.Set(QUORV_TLV_ROW(panel, whiteRabbitAnnounceSuffix, Calibrated), 9, 1,
                 BitText(flags, 2, "true", "false"));
        rows.Set(QUORV_TLV_ROW(panel, whiteRabbitAnnounceSuffix, WrModeOn), 9, 1,
                 BitText(flags, 3, "true", "false"));
        break;
    }
    case QUORV_WR_CALIBRATE:
        panel->ShowGroup(panel->m_whiteRabbitCalibrateSizer);
        // Any value other than 0 counts as set, not just 1.
        rows.Set(QUORV_TLV_ROW(panel, whiteRabbitCalibrate, CalSendPattern), 8, 1,
                 TlvText(v.U8(8), [](uint8_t value) { return TlvFlagText(value != 0); }));
        rows.Set(QUORV_TLV_ROW(panel, whiteRabbitCalibrate, CalRetry), 9, 1, TlvUnsignedText(v.U8(9)));
        rows.Set(
            QUORV_TLV_ROW(panel, whiteRabbitCalibrate, CalPeriod), 10, 4,
            TlvText(v.U32(10), [](uint32_t value) { return wxString::Format("%u us", unsigned(value)); }));
        break;
    case QUORV_WR_CALIBRATED:
    {
        panel->ShowGroup(panel->m_whiteRabbitCalibratedSizer);
        // Scaled picoseconds: whole picoseconds above the 16 fractional bits.
        const auto picoseconds = [](uint64_t value)
        { return wxString::Format("%llu ps", (unsigned long long)(value >> 16)); };
        // Both delays go through the same conversion, which drops the fraction and does not round:
        // 0x18000 is 1.5 scaled and prints as "1 ps".
        rows.Set(QUORV_TLV_ROW(panel, whiteRabbitCalibrated, DeltaTx), 8, 8, TlvText(v.U64(8), picoseconds));
        rows.Set(QUORV_TLV_ROW(panel, whiteRabbitCalibrated, DeltaRx), 16, 8,
                 TlvText(v.U64(16), picoseconds));
        break;
    }
    default:
        break;
    }
}
} // namespace

// The organization and subtype rows come first for every TLV; the kind found from the six header
// bytes then picks the filler for the rest.
void quorvMessageDetailsPanel::FillOrganizationTlv(quorvHeaderTlvPanel* panel, quorvMsg*, const PtpTlv* tlv,
                                                   quorvTlvFields& fields)
{
    // A single writer is passed by reference to every filler, so all rows of this TLV go through
    // the same view and into the same field list.
    quorvTlvRowWriter rows(tlv, fields);
    const quorvFieldView& v = rows.View();
    panel->ShowGroup(panel->m_organizationExtensionSizer);

    // A kind is recognised on all six bytes; the organization alone names only itself.
    const uint8_t* organizationId = v.Bytes(0, 3);
    // The two halves are fetched apart so that a value with room for the id but not for the
    // subtype still names its organization.
    const uint8_t* subType = v.Bytes(3, 3);
    const quorvOrganizationTexts* organization = organizationId ? OrganizationOf(organizationId) : nullptr;
    const quorvOrganizationTlv kind = FindOrganizationTlv(v.Bytes(0, DATA), DATA);
    std::optional<wxString> organizationText, subTypeText;
    if (organizationId)
        organizationText = organization ? wxString::Format("%s (%s)", organization->organization,
                                                           TlvHexText(organizationId, 3))
                                        : TlvHexText(organizationId, 3);
    if (subType)
    {
        // An organization the program does not read gets the bare hex. A known one whose subtype
        // has no kind gets "Unknown" in front of the hex.
        if (!organization)
            subTypeText = TlvHexText(subType, 3);
        else
            subTypeText = wxString::Format(
                "%s (%s)", kind != quorvOrganizationTlv::NONE ? TextsOf(kind)->subType : "Unknown",
                TlvHexText(subType, 3));
    }
    rows.Set(QUORV_TLV_ROW(panel, organizationExtension, OrganizationId), 0, 3, organizationText);
    rows.Set(QUORV_TLV_ROW(panel, organizationExtension, OrganizationSubType), 3, 3, subTypeText);

    switch (kind)
    {
    case quorvOrganizationTlv::C37_238_2011:
    case quorvOrganizationTlv::C37_238_2017:
        FillC37238(panel, rows, kind);
        break;
    case quorvOrganizationTlv::SMPTE_SYNCHRONIZATION:
        FillSmpte(panel, rows);
        break;
    case quorvOrganizationTlv::IEEE_802_1AS_FOLLOW_UP:
        FillFollowUpInformation(panel, rows);
        break;
    case quorvOrganizationTlv::WHITE_RABBIT:
        FillWhiteRabbit(panel, rows);
        break;
    case quorvOrganizationTlv::NONE:
        // The organization's data, raw.
        if (v.Length() > DATA)
        {
            // The test above lets in lengths of 7 and more, so the unsigned subtraction cannot
            // wrap and a value of exactly six bytes shows no empty group.
            panel->ShowGroup(panel->m_genericValueSizer);
            rows.Set(QUORV_TLV_ROW(panel, genericValue, Value), DATA, v.Length() - DATA,
                     TlvHex(v, DATA, v.Length() - DATA));
        }
        break;
    }
}
