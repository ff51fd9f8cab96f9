// The PTP header pages of both versions, the time-stamp and Announce pages and the version 1 bodies.
//
// Rows are kept in the page's field list in the order they are added; the enums below name them.
// The records are read from copies taken while the message's lock is held: they are packed, and
// a copy on the stack lets every field be read by plain member access.
#include "details/message_details_panel.h"

#include "core/base/model.h"
#include "core/model/dev.h"
#include "core/store/msg.h"
#include "core/texts/datetime.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "core/wire/byteorder.h"

#include <cstring>

namespace
{
// Each name is an index into the PTP page's field list, so the order must match PTP_ROWS exactly.
// A row added to one has to be added at the same place in the other, or values land beside the
// wrong captions.
enum PtpRow
{
    PTP_ROW_MAJOR_SDO_ID,
    PTP_ROW_TYPE,
    PTP_ROW_VERSION,
    PTP_ROW_LENGTH,
    PTP_ROW_DOMAIN,
    PTP_ROW_MINOR_SDO_ID,
    PTP_ROW_FLAGS,
    PTP_ROW_CORRECTION,
    PTP_ROW_MESSAGE_TYPE_SPECIFIC,
    PTP_ROW_CLOCK_ID,
    PTP_ROW_SOURCE_PORT_ID,
    PTP_ROW_SEQUENCE_ID,
    PTP_ROW_CONTROL,
    PTP_ROW_LOG_MESSAGE_PERIOD,
};

// Rows of the three version 2 body pages: the time stamp first on each.
enum BodyRow
{
    // Rows 0 and 1 come from TIMESTAMP_ROWS, which BuildPtpPages adds to each of these pages
    // before anything else.
    BODY_ROW_SECONDS,
    BODY_ROW_NANOSECONDS,
    // Numbering restarts at 2 here and again for Announce, since each page has its own field list.
    // Names with equal values thus belong to different pages and must not be mixed.
    DELAY_RESP_ROW_CLOCK_ID = 2,
    DELAY_RESP_ROW_PORT_ID,
    ANNOUNCE_ROW_UTC_OFFSET = 2,
    ANNOUNCE_ROW_PRIORITY_1,
    ANNOUNCE_ROW_CLOCK_CLASS,
    ANNOUNCE_ROW_CLOCK_ACCURACY,
    ANNOUNCE_ROW_CLOCK_VARIANCE,
    ANNOUNCE_ROW_PRIORITY_2,
    ANNOUNCE_ROW_CLOCK_ID,
    ANNOUNCE_ROW_STEPS_REMOVED,
    ANNOUNCE_ROW_TIME_SOURCE,
};

// Must keep the order of V1_HEADER_ROWS, for the same reason as the rows of the version 2 header.
enum V1Row
{
    V1_ROW_VERSION,
    V1_ROW_VERSION_NETWORK,
    V1_ROW_SUBDOMAIN,
    V1_ROW_MESSAGE_TYPE,
    V1_ROW_TECHNOLOGY,
    V1_ROW_UUID,
    V1_ROW_SOURCE_PORT_ID,
    V1_ROW_SEQUENCE_ID,
    V1_ROW_CONTROL,
    V1_ROW_FLAGS,
};

// Describes one row before it is built: its untranslated caption and the bytes it covers. Offsets
// count from the start of the page's own header or body, not from the start of the packet.
struct RowSpec
{
    const char* caption;
    uint32_t offset;
    int32_t length;
};

// Captions as built; rows 1, 6 and 9 are renamed per message by the version byte.
const RowSpec PTP_ROWS[] = {
    {"Major SdoId:", 0, 1},
    {"Type:", 0, 1},
    {"Version:", 1, 1},
    {"Length:", 2, 2},
    {"Domain:", 4, 1},
    {"Minor SdoId:", 5, 1},
    {"Flags:", 6, 2},
    {"Correction:", 8, 8},
    {"Message Type Specific:", 16, 4},
    {"Clock ID:", 20, 8},
    {"Source Port ID:", 28, 2},
    {"Sequence ID:", 30, 2},
    {"Control:", 32, 1},
    {"Log Message Period:", 33, 1},
};

// Six bytes of seconds and four of nanoseconds: ten in all, which is why the rows that follow on
// the Delay_Resp and Announce pages begin at offset 10.
const RowSpec TIMESTAMP_ROWS[] = {
    {"Timestamp (seconds):", 0, 6},
    {"Timestamp (nanoseconds):", 6, 4},
};

// Appended after the two time stamp rows, so these become rows 2 and 3 of the page.
const RowSpec DELAY_RESP_ROWS[] = {
    {"Requesting Clock ID:", 10, 8},
    {"Requesting Port ID:", 18, 2},
};

// Byte 12, the Announce body's reserved byte, belongs to no row.
const RowSpec ANNOUNCE_ROWS[] = {
    {"Current UTC Offset:", 10, 2},
    {"Priority 1:", 13, 1},
    {"Grandmaster Clock Class:", 14, 1},
    {"Grandmaster Clock Accuracy:", 15, 1},
    {"Grandmaster Clock Variance:", 16, 2},
    {"Priority 2:", 18, 1},
    {"Grandmaster Clock ID:", 19, 8},
    {"Steps Removed:", 27, 2},
    {"Time Source:", 29, 1},
};

// Byte 33 belongs to no row: the control field ends at 32 and the flags start at 34.
const RowSpec V1_HEADER_ROWS[] = {
    {"Version:", 0, 2},
    {"Version Network:", 2, 2},
    {"Subdomain:", 4, 16},
    {"Message Type:", 20, 1},
    {"Source Comm. Technology:", 21, 1},
    {"Source UUID:", 22, 6},
    {"Source Port ID:", 28, 2},
    {"Sequence ID:", 30, 2},
    {"Control:", 32, 1},
    {"Flags:", 34, 2},
};

// The reserved bytes between the fields belong to no row.
const RowSpec V1_EVENT_ROWS[] = {
    {"Timestamp (seconds):", 0, 4},
    {"Timestamp (nanoseconds):", 4, 4},
    {"Epoch Number:", 8, 2},
    {"Current UTC Offset:", 10, 2},
    {"Grandmaster Comm. Technology:", 13, 1},
    {"Grandmaster Clock UUID:", 14, 6},
    {"Grandmaster Port ID:", 20, 2},
    {"Grandmaster Sequence ID:", 22, 2},
    {"Grandmaster Clock Stratum:", 27, 1},
    {"Grandmaster Clock Identifier:", 28, 4},
    {"Grandmaster Clock Variance:", 34, 2},
    {"Grandmaster Is Preferred:", 37, 1},
    {"Grandmaster Is Boundary Clock:", 39, 1},
    {"Sync Interval:", 43, 1},
    {"Local Clock Variance:", 46, 2},
    {"Local Steps Removed:", 50, 2},
    {"Local Clock Stratum:", 55, 1},
    {"Local Clock Identifier:", 56, 4},
    {"Parent Comm. Technology:", 61, 1},
    {"Parent UUID:", 62, 6},
    {"Parent Port ID:", 70, 2},
    {"Estimated Master Variance:", 74, 2},
    {"Estimated Master Drift:", 76, 4},
    {"UTC Reasonable:", 83, 1},
};

// Bytes 0 and 1 have no row. FillV1FollowUp addresses these rows by plain number, so their order
// is fixed by that function.
const RowSpec V1_FOLLOW_UP_ROWS[] = {
    {"Associated Sequence ID:", 2, 2},
    {"Timestamp (seconds):", 4, 4},
    {"Timestamp (nanoseconds):", 8, 4},
};

// Byte 8 has no row. As with the follow-up page, FillV1DelayResp uses the positions 0 to 5
// directly.
const RowSpec V1_DELAY_RESP_ROWS[] = {
    {"Timestamp (seconds):", 0, 4},          {"Timestamp (nanoseconds):", 4, 4},
    {"Req. Source Comm. Technology:", 9, 1}, {"Req. Source Clock UUID:", 10, 6},
    {"Req. Source Port ID:", 16, 2},         {"Req. Source Sequence ID:", 18, 2},
};

// The records of the PTP layers, copied in one hold of the message's lock.
struct PtpRecords
{
    // Each flag tells whether the record of the same purpose was found. A record whose flag is
    // false was never copied into and must not be read.
    bool header = false, v1Header = false, timestamp = false, announce = false, requester = false;
    bool v1Sync = false, v1FollowUp = false, v1DelayResp = false;
    PtpHeader ptpHeader;
    PtpV1Header ptpV1Header;
    PtpTimestamp ptpTimestamp;
    PtpAnnounceBody announceBody;
    PtpPortIdentity requestingPortIdentity;
    PtpV1SyncBody v1SyncBody;
    PtpV1FollowUpBody v1FollowUpBody;
    PtpV1DelayRespBody v1DelayRespBody;
};

// Copies byte by byte, so the source needs no alignment and T has to be a plain record. A null
// pointer leaves the copy untouched and returns false, which the caller keeps as the record's
// flag.
template <typename T> bool CopyRecord(const T* record, T& copy)
{
    if (record)
        std::memcpy(&copy, record, sizeof(T));
    return record != nullptr;
}

// Taking all records under one lock means header and body come from the same state of the message.
// Filling the pages afterwards needs no lock for them.
PtpRecords ReadRecords(quorvMsg* msg)
{
    PtpRecords r;
    // The getters' pointers are used only while this locker lives; none of them leaves the
    // function, just the copies.
    quorvLocker locker(msg->GetLock());
    r.header = CopyRecord(msg->GetPtpHeader(), r.ptpHeader);
    r.v1Header = CopyRecord(msg->GetPtpV1Header(), r.ptpV1Header);
    r.timestamp = CopyRecord(msg->GetTimestamp(), r.ptpTimestamp);
    r.announce = CopyRecord(msg->GetAnnounceBody(), r.announceBody);
    r.requester = CopyRecord(msg->GetRequestingPortIdentity(), r.requestingPortIdentity);
    r.v1Sync = CopyRecord(msg->GetV1SyncBody(), r.v1SyncBody);
    r.v1FollowUp = CopyRecord(msg->GetV1FollowUpBody(), r.v1FollowUpBody);
    r.v1DelayResp = CopyRecord(msg->GetV1DelayRespBody(), r.v1DelayRespBody);
    return r;
}

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

// The characters of a NUL-padded text field up to its first NUL, all of them when it has none.
template <size_t N> struct PaddedText
{
    // Reads exactly N bytes, whatever they hold, so the field must be at least that long.
    explicit PaddedText(const void* field) { std::memcpy(text, field, N); }
    // One byte longer than the field and zeroed before the constructor's body runs, so a field
    // filled to its last byte, such as a four-letter clock identifier, is still terminated.
    char text[N + 1] = {};
};

// A version 1 UUID is a MAC address only on Ethernet (technology 1).
wxString UuidText(uint8_t technology, const uint8_t* uuid)
{
    return technology == 1 ? MacAddressToText(uuid) : wxString("Invalid");
}

// Version 1 seconds are 32 bits wide and shown without the name of a timescale, unlike the version
// 2 time stamps.
wxString V1SecondsText(uint32_t seconds)
{
    return wxString::Format("%u (%s)", seconds, FormatDateTime(seconds));
}

wxString HexWithText(const wxString& text, uint8_t value)
{
    return wxString::Format("%s (0x%02x)", text, unsigned(value));
}

// The octet is an index into the two-byte flag field, and the bit is a mask, not a bit number.
struct FlagLine
{
    const char* name;
    size_t octet;
    uint8_t bit;
};

// The order here is the order of lines in the tip. Bits without an entry can still be seen in the
// hex value of the flags row.
const FlagLine V2_FLAG_LINES[] = {
    {"Security", 0, 0x80},
    {"Profile Specific 2", 0, 0x40},
    {"Profile Specific 1", 0, 0x20},
    {"Unicast", 0, 0x04},
    {"Two Step", 0, 0x02},
    {"Alternate Master", 0, 0x01},
    {"Frequency Traceable", 1, 0x20},
    {"Time Traceable", 1, 0x10},
    {"PTP Timescale", 1, 0x08},
    {"UTC Reasonable", 1, 0x04},
    {"LI 59", 1, 0x02},
    {"LI 61", 1, 0x01},
};

// Only the second octet (header byte 35) has named bits.
const FlagLine V1_FLAG_LINES[] = {
    {"Sync Burst", 1, 0x40},     {"Parent Stats", 1, 0x20}, {"Ext Sync", 1, 0x10}, {"Assist", 1, 0x08},
    {"Boundary Clock", 1, 0x04}, {"LI 59", 1, 0x02},        {"LI 61", 1, 0x01},
};

// One line per named flag, "true" or "false"; the version 1 text ends its last line too.
template <size_t N>
wxString FlagsToolTip(const uint8_t flags[2], const FlagLine (&lines)[N], bool finalLineFeed)
{
    wxString tip;
    // The array's size sets the number of lines, so a new flag needs no other change. The masked
    // value turns into a bool, so 0x40 reads "true" just as 0x01 does. The last line ends with a
    // line feed only when the caller asks for it.
    for (size_t i = 0; i < N; ++i)
        tip << lines[i].name << ": " << TrueFalse(flags[lines[i].octet] & lines[i].bit)
            << (i + 1 < N || finalLineFeed ? "\n" : "");
    return tip;
}
} // namespace

// Stands outside the unnamed namespace because the alternate time offset page calls it too. A null
// message gives "ARB", as does a message without a device.
wxString TimescaleToText(quorvMsg* msg)
{
    if (!msg)
        return "ARB";
    // The device shares the message's lock; its flags change with every Announce it sends.
    quorvLocker locker(msg->GetLock());
    // The device is looked up and its flag read in the same hold of the lock. Mask 0x08 in the
    // second octet is the bit listed above as "PTP Timescale".
    const quorvDev* dev = msg->m_dev;
    return dev && (dev->m_flagField[1] & 0x08) ? "TAI" : "ARB";
}

namespace
{
// Uses at(), so a row that was never built throws instead of reading past the list. The pages must
// therefore be built before they are filled.
quorvLabel* Value(const std::vector<quorvDetailsField>& fields, size_t row)
{
    return fields.at(row).value;
}

quorvLabel* Caption(const std::vector<quorvDetailsField>& fields, size_t row)
{
    return fields.at(row).caption;
}

// 48-bit seconds, unsigned: ReadInt48 extends the sign of the top bit.
uint64_t Seconds48(const PtpTimestamp& timestamp)
{
    // A time stamp with the top bit set, 0x800000000000, would come back negative and turn into a
    // huge 64-bit number; the mask brings it back to the 48 bits on the wire.
    return uint64_t(ReadInt48(timestamp.secondsField)) & 0xFFFFFFFFFFFFull;
}

using Rows = std::vector<quorvDetailsField>;

// Works from the copied header; the message is needed only for its sdoId. Every row is written on
// each call, since the labels still hold the previous message's texts.
void FillPtpHeader(const Rows& rows, quorvMsg* msg, const PtpHeader& h)
{
    // The first byte carries two fields: 0x1B splits into 1 above and message type 11 below.
    const unsigned high = h.majorSdoIdMessageType >> 4;
    const unsigned messageType = h.majorSdoIdMessageType & 0x0F;
    // Version 2.0 has transportSpecific and two reserved fields where 2.1 has the sdoId.
    if (h.version == 2)
    {
        // The test compares the whole version byte, so version 2.1, whose byte is 0x12, takes the
        // other branch. Both branches set the captions as well as the values, because the page may
        // last have shown the other version.
        Caption(rows, PTP_ROW_MAJOR_SDO_ID)->SetText("Transport Specific:");
        Value(rows, PTP_ROW_MAJOR_SDO_ID)->SetText(wxString::Format("0x%02x", high));
        Caption(rows, PTP_ROW_MINOR_SDO_ID)->SetText("Reserved:");
        // Both reserved rows show a fixed 0, not the bytes in the header.
        Value(rows, PTP_ROW_MINOR_SDO_ID)->SetText("0");
        Caption(rows, PTP_ROW_MESSAGE_TYPE_SPECIFIC)->SetText("Reserved:");
        Value(rows, PTP_ROW_MESSAGE_TYPE_SPECIFIC)->SetText("0");
    }
    else
    {
        // The sdoId has twelve bits: the major nibble above the minor byte. A major part of 1 over
        // a minor part of 0 is 0x100, and both rows repeat the full number.
        const unsigned sdoId = msg->GetSdoId();
        Caption(rows, PTP_ROW_MAJOR_SDO_ID)->SetText("Major SdoId:");
        Value(rows, PTP_ROW_MAJOR_SDO_ID)->SetText(wxString::Format("0x%1X (SdoId: 0x%03X)", high, sdoId));
        Caption(rows, PTP_ROW_MINOR_SDO_ID)->SetText("Minor SdoId:");
        Value(rows, PTP_ROW_MINOR_SDO_ID)
            ->SetText(wxString::Format("0x%02X (SdoId: 0x%03X)", unsigned(h.minorSdoId), sdoId));
        Caption(rows, PTP_ROW_MESSAGE_TYPE_SPECIFIC)->SetText("Message Type Specific:");
        Value(rows, PTP_ROW_MESSAGE_TYPE_SPECIFIC)
            ->SetText(wxString::Format("0x%04X", unsigned(h.messageTypeSpecific)));
    }
    // The renamed rows are laid out again with the whole page once it is filled: a row laid out by
    // itself would go back to where it was before the page was last scrolled.
    // The header's own nibble: the dissector re-types messages that carry a monitoring TLV.
    Value(rows, PTP_ROW_TYPE)
        ->SetText(HexWithText(MessageTypeToText(int32_t(messageType)), uint8_t(messageType)));
    Value(rows, PTP_ROW_VERSION)->SetText(VersionToText(h.version));
    Value(rows, PTP_ROW_LENGTH)->SetText(ByteCountText(h.messageLength));
    Value(rows, PTP_ROW_DOMAIN)->SetNumber(h.domainNumber);
    const uint8_t flags[2] = {h.flagField[0], h.flagField[1]};
    // The octets are joined in wire order, so 0x02 followed by 0x08 prints as 0x0208: Two Step and
    // PTP Timescale.
    Value(rows, PTP_ROW_FLAGS)->SetText(wxString::Format("0x%04x", unsigned(flags[0] << 8 | flags[1])));
    Value(rows, PTP_ROW_FLAGS)->SetToolTip(FlagsToolTip(flags, V2_FLAG_LINES, false));
    // The field is signed, so a negative correction keeps its sign on the way to the text.
    const int64_t correction = h.correctionField;
    Value(rows, PTP_ROW_CORRECTION)->SetText(TimeIntervalToText(correction));
    Value(rows, PTP_ROW_CLOCK_ID)->SetText(ClockIdentityToText(h.sourcePortIdentity.clockIdentity));
    Value(rows, PTP_ROW_SOURCE_PORT_ID)->SetNumber(h.sourcePortIdentity.portNumber);
    Value(rows, PTP_ROW_SEQUENCE_ID)->SetNumber(h.sequenceId);
    // The control field is a holdover from version 1, so its names come from the version 1 message
    // types.
    Value(rows, PTP_ROW_CONTROL)
        ->SetText(wxString::Format("%s (%u)", V1MessageTypeToText(h.controlField), unsigned(h.controlField)));
    // The interval is a signed power of two: -3 stands for eight messages a second.
    Value(rows, PTP_ROW_LOG_MESSAGE_PERIOD)->SetText(wxString::Format("%d", int(h.logMessageInterval)));
}

void FillV1Header(const Rows& rows, const PtpV1Header& h)
{
    Value(rows, V1_ROW_VERSION)->SetText(VersionToText(h.versionPtp));
    Value(rows, V1_ROW_VERSION_NETWORK)->SetNumber(h.versionNetwork);
    // The temporary lives until the end of the statement, so its text is still valid while SetText
    // runs. A subdomain of 16 characters has no NUL of its own, which is why it is not passed
    // directly.
    Value(rows, V1_ROW_SUBDOMAIN)->SetText(PaddedText<16>(h.subdomain).text);
    Value(rows, V1_ROW_MESSAGE_TYPE)->SetText(V1MessageClassToText(h.messageType));
    Value(rows, V1_ROW_TECHNOLOGY)->SetText(V1CommunicationTechnologyToText(h.sourceCommunicationTechnology));
    // The technology goes along with the UUID because it decides whether those six bytes can be
    // read as an address.
    Value(rows, V1_ROW_UUID)->SetText(UuidText(h.sourceCommunicationTechnology, h.sourceUuid));
    Value(rows, V1_ROW_SOURCE_PORT_ID)->SetNumber(h.sourcePortId);
    Value(rows, V1_ROW_SEQUENCE_ID)->SetNumber(h.sequenceId);
    Value(rows, V1_ROW_CONTROL)
        ->SetText(wxString::Format("%s (%u)", V1MessageTypeToText(h.control), unsigned(h.control)));
    Value(rows, V1_ROW_FLAGS)->SetText(wxString::Format("0x%04x", unsigned(h.flags[0] << 8 | h.flags[1])));
    const uint8_t flags[2] = {h.flags[0], h.flags[1]};
    Value(rows, V1_ROW_FLAGS)->SetToolTip(FlagsToolTip(flags, V1_FLAG_LINES, true));
}

// Values in row order, as the event page's rows are listed.
void FillV1Event(const Rows& rows, const PtpV1SyncBody& b)
{
    // The counter replaces row names: each call below fills the next row. The calls must match
    // V1_EVENT_ROWS one for one, as leaving one out would move every later value up beside the
    // wrong caption.
    size_t row = 0;
    const auto text = [&](const wxString& value) { Value(rows, row++)->SetText(value); };
    const auto number = [&](uint32_t value) { Value(rows, row++)->SetNumber(value); };
    // Goes through the text lambda and leaves the counter alone, so the row advances once and not
    // twice.
    const auto signedNumber = [&](int32_t value) { text(wxString::Format("%d", value)); };
    text(V1SecondsText(b.originTimestamp.seconds));
    signedNumber(b.originTimestamp.nanoseconds);
    number(b.epochNumber);
    signedNumber(b.currentUtcOffset);
    text(V1CommunicationTechnologyToText(b.grandmasterCommunicationTechnology));
    text(UuidText(b.grandmasterCommunicationTechnology, b.grandmasterClockUuid));
    number(b.grandmasterPortId);
    number(b.grandmasterSequenceId);
    number(b.grandmasterClockStratum);
    text(PaddedText<4>(b.grandmasterClockIdentifier).text);
    signedNumber(b.grandmasterClockVariance);
    // The byte counts as true for any value but 0.
    text(TrueFalse(b.grandmasterPreferred));
    text(TrueFalse(b.grandmasterIsBoundaryClock));
    signedNumber(b.syncInterval);
    signedNumber(b.localClockVariance);
    number(b.localStepsRemoved);
    number(b.localClockStratum);
    text(PaddedText<4>(b.localClockIdentifier).text);
    text(V1CommunicationTechnologyToText(b.parentCommunicationTechnology));
    text(UuidText(b.parentCommunicationTechnology, b.parentUuid));
    number(b.parentPortField);
    signedNumber(b.estimatedMasterVariance);
    signedNumber(b.estimatedMasterDrift);
    text(TrueFalse(b.utcReasonable));
}

void FillV1FollowUp(const Rows& rows, const PtpV1FollowUpBody& b)
{
    // Row numbers are positions in V1_FOLLOW_UP_ROWS, where the sequence id comes before the time
    // stamp.
    Value(rows, 0)->SetNumber(b.associatedSequenceId);
    Value(rows, 1)->SetText(V1SecondsText(b.preciseOriginTimestamp.seconds));
    Value(rows, 2)->SetText(wxString::Format("%d", int(b.preciseOriginTimestamp.nanoseconds)));
}

void FillV1DelayResp(const Rows& rows, const PtpV1DelayRespBody& b)
{
    // Taken once because it is used twice: for its own row, and to decide how the UUID is shown.
    const uint8_t technology = b.requestingSourceCommunicationTechnology;
    Value(rows, 0)->SetText(V1SecondsText(b.delayReceiptTimestamp.seconds));
    // Unsigned here, signed on the other two pages.
    Value(rows, 1)->SetNumber(uint32_t(b.delayReceiptTimestamp.nanoseconds));
    Value(rows, 2)->SetText(V1CommunicationTechnologyToText(technology));
    Value(rows, 3)->SetText(UuidText(technology, b.requestingSourceUuid));
    Value(rows, 4)->SetNumber(b.requestingSourcePortId);
    Value(rows, 5)->SetNumber(b.requestingSourceSequenceId);
}
} // namespace

// Fills the field lists that the other functions index, so it has to run once before any message
// is shown. The order of calls matters wherever a page gets rows from two tables.
void quorvMessageDetailsPanel::BuildPtpPages()
{
    const auto addRows = [this](quorvDetailsPage page, const RowSpec* rows, size_t count)
    {
        // Captions are translated here, when the row is made. The tables keep the source strings,
        // and FillPtpHeader later replaces some captions without translation.
        for (size_t i = 0; i < count; ++i)
            AddRow(page, wxGetTranslation(rows[i].caption), rows[i].offset, rows[i].length);
    };
// A macro because the element count comes from sizeof on the array itself; inside the lambda the
// table is a pointer, and its length is lost.
#define QUORV_ADD_ROWS(page, rows) addRows(page, rows, sizeof(rows) / sizeof(rows[0]))
    QUORV_ADD_ROWS(QUORV_PAGE_PTP, PTP_ROWS);
    // The time stamp must go in first on all three pages, so that it gets rows 0 and 1 and the
    // page's own rows start at 2.
    for (quorvDetailsPage page : {QUORV_PAGE_SYNC, QUORV_PAGE_DELAY_RESP, QUORV_PAGE_ANNOUNCE})
        QUORV_ADD_ROWS(page, TIMESTAMP_ROWS);
    QUORV_ADD_ROWS(QUORV_PAGE_DELAY_RESP, DELAY_RESP_ROWS);
    QUORV_ADD_ROWS(QUORV_PAGE_ANNOUNCE, ANNOUNCE_ROWS);
    QUORV_ADD_ROWS(QUORV_PAGE_PTP_V1, V1_HEADER_ROWS);
    QUORV_ADD_ROWS(QUORV_PAGE_V1_EVENT, V1_EVENT_ROWS);
    QUORV_ADD_ROWS(QUORV_PAGE_V1_FOLLOW_UP, V1_FOLLOW_UP_ROWS);
    QUORV_ADD_ROWS(QUORV_PAGE_V1_DELAY_RESP, V1_DELAY_RESP_ROWS);
#undef QUORV_ADD_ROWS
}

// Copies the records, fills the header page of the version found, then the body page in the
// notebook. A page is filled only when it is present and its record was copied.
void quorvMessageDetailsPanel::FillPtpPages(quorvMsg* msg, const quorvDetailsSnapshot& s)
{
    // Neither header page applies, so the message is not PTP and its lock need not be taken.
    if (!s.at[QUORV_PAGE_PTP] && !s.at[QUORV_PAGE_PTP_V1])
        return;
    // The lock is free again once this returns, which matters below: TimescaleToText takes it for
    // itself.
    const PtpRecords r = ReadRecords(msg);
    // The shell has put in the one body page the message type asks for, when its records are there.
    const auto present = [this](quorvDetailsPage page)
    { return m_notebook->FindPage(m_pages[page]) != wxNOT_FOUND; };

    if (s.at[QUORV_PAGE_PTP_V1] && r.v1Header)
    {
        FillV1Header(m_pageFields[QUORV_PAGE_PTP_V1], r.ptpV1Header);
        // The page test and the record flag are both needed: the notebook was arranged before the
        // records were copied, and an uncopied record must not be read.
        if (present(QUORV_PAGE_V1_EVENT) && r.v1Sync)
            FillV1Event(m_pageFields[QUORV_PAGE_V1_EVENT], r.v1SyncBody);
        if (present(QUORV_PAGE_V1_FOLLOW_UP) && r.v1FollowUp)
            FillV1FollowUp(m_pageFields[QUORV_PAGE_V1_FOLLOW_UP], r.v1FollowUpBody);
        if (present(QUORV_PAGE_V1_DELAY_RESP) && r.v1DelayResp)
            FillV1DelayResp(m_pageFields[QUORV_PAGE_V1_DELAY_RESP], r.v1DelayRespBody);
        // Version 1 is finished here; the code below reads version 2 records, which a version 1
        // message does not use.
        return;
    }
    if (!r.header)
        return;
    FillPtpHeader(m_pageFields[QUORV_PAGE_PTP], msg, r.ptpHeader);
    // The time stamp opens each of the version 2 bodies, so without it the rows behind it are left
    // alone too.
    if (!r.timestamp)
        return;
    const quorvDetailsPage bodies[] = {QUORV_PAGE_SYNC, QUORV_PAGE_DELAY_RESP, QUORV_PAGE_ANNOUNCE};
    // The time stamp rows sit at the same positions on all three pages, so one loop serves
    // whichever of them is present.
    for (quorvDetailsPage page : bodies)
        if (present(page))
        {
            const std::vector<quorvDetailsField>& rows = m_pageFields[page];
            const uint64_t seconds = Seconds48(r.ptpTimestamp);
            Value(rows, BODY_ROW_SECONDS)
                ->SetText(wxString::Format("%llu (%s %s)", (unsigned long long)seconds,
                                           FormatDateTime(seconds), TimescaleToText(msg)));
            // Shown as a plain number, with no check that it stays below one second.
            Value(rows, BODY_ROW_NANOSECONDS)->SetNumber(r.ptpTimestamp.nanosecondsField);
        }
    // The requester follows the time stamp in a Delay_Resp body and has its own flag, so a time
    // stamp can be shown without it.
    if (present(QUORV_PAGE_DELAY_RESP) && r.requester)
    {
        const std::vector<quorvDetailsField>& rows = m_pageFields[QUORV_PAGE_DELAY_RESP];
        Value(rows, DELAY_RESP_ROW_CLOCK_ID)
            ->SetText(ClockIdentityToText(r.requestingPortIdentity.clockIdentity));
        Value(rows, DELAY_RESP_ROW_PORT_ID)->SetNumber(r.requestingPortIdentity.portNumber);
    }
    if (present(QUORV_PAGE_ANNOUNCE) && r.announce)
    {
        const std::vector<quorvDetailsField>& rows = m_pageFields[QUORV_PAGE_ANNOUNCE];
        // A reference into the local copy in r, valid to the end of the function and readable
        // without the lock.
        const PtpAnnounceBody& a = r.announceBody;
        // 16 bits taken as unsigned, as the field was before the standard made it signed.
        Value(rows, ANNOUNCE_ROW_UTC_OFFSET)->SetNumber(uint16_t(a.currentUtcOffset));
        Value(rows, ANNOUNCE_ROW_PRIORITY_1)->SetNumber(a.grandmasterPriority1);
        Value(rows, ANNOUNCE_ROW_CLOCK_CLASS)->SetNumber(a.grandmasterClockQuality.clockClass);
        // Held in a variable because the row shows the code twice: as the accuracy it stands for
        // and as the hex byte in brackets.
        const uint8_t accuracy = a.grandmasterClockQuality.clockAccuracy;
        Value(rows, ANNOUNCE_ROW_CLOCK_ACCURACY)
            ->SetText(HexWithText(ClockAccuracyToText(accuracy), accuracy));
        Value(rows, ANNOUNCE_ROW_CLOCK_VARIANCE)
            ->SetNumber(a.grandmasterClockQuality.offsetScaledLogVariance);
        Value(rows, ANNOUNCE_ROW_PRIORITY_2)->SetNumber(a.grandmasterPriority2);
        // Eight bytes shown as a clock identity, in the same form as the sender's on the header
        // page, so the two can be compared by eye.
        Value(rows, ANNOUNCE_ROW_CLOCK_ID)->SetText(ClockIdentityToText(a.grandmasterIdentity));
        Value(rows, ANNOUNCE_ROW_STEPS_REMOVED)->SetNumber(a.stepsRemoved);
        // The name is followed by the raw byte, so a code that has no name of its own can still be
        // told apart.
        Value(rows, ANNOUNCE_ROW_TIME_SOURCE)
            ->SetText(HexWithText(TimeSourceToText(a.timeSource), a.timeSource));
    }
}
