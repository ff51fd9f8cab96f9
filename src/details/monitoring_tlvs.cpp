// The monitoring and MTIE response TLVs, field by field. Everything after the monitoring response's
// parent address moves with the address's length, which comes from the wire: each of those rows is
// read only where it ends within the value.
#include "core/base/types.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"
#include "details/tlv_row_writer.h"

#include <cstddef>
#include <cstring>

namespace
{
// The parent address, by its protocol: the protocol fixes how many address bytes are read, and they
// are read only when addressLength and the value both hold them.
std::optional<wxString> ParentAddressText(const quorvFieldView& v, uint16_t protocol, uint16_t addressLength)
{
    using R = quorvMonitoringResponseRecord;
    // Each case fixes how many address bytes are read: 4 for IPv4, 16 for IPv6 and 6 for a MAC
    // address. The length on the wire plays no part in this choice, it only has to be large
    // enough.
    uint32_t size;
    switch (protocol)
    {
    case 1:
        size = 4;
        break;
    case 2:
        size = 16;
        break;
    case 3:
        size = 6;
        break;
    default:
        // A protocol outside the three gives a text rather than nullopt, whatever its length:
        // protocol 7 with length 0 still reads "Unknown".
        return wxString("Unknown");
    }
    // The stated length is compared before the view is asked, so a short one can't pull bytes of
    // the following fields into the address. Protocol 1 with length 3 gives null; with length 6
    // the first 4 bytes are shown, and the rows after the address still move by 6.
    const uint8_t* address = addressLength >= size ? v.Bytes(R::ADDRESS_FIELD, size) : nullptr;
    if (!address)
        return std::nullopt;
    wxString text;
    // The first byte on the wire becomes the highest: C0 A8 01 0A gives 0xC0A8010A, 192.168.1.10.
    // The casts come before the shifts because a uint8_t promotes to a signed int, which a first
    // byte of 128 or more would overflow when shifted by 24.
    if (protocol == 1)
        text = Ipv4AddressToText(uint32_t(address[0]) << 24 | uint32_t(address[1]) << 16 |
                                 uint32_t(address[2]) << 8 | address[3]);
    else if (protocol == 2)
        text = Ipv6AddressToText(address);
    else
        text = MacAddressToText(address);
    return wxString::Format("%s (%s)", text, ProtocolToText(protocol));
}

// Bit 0 is the lowest. The shift binds tighter than the mask, so flags 0x24 with bit 2 give 0x24
// >> 2 = 9, and 9 & 1 = 1: set.
std::optional<wxString> FlagText(const std::optional<uint8_t>& flags, int bit)
{
    return TlvText(flags, [bit](uint8_t value) { return TlvFlagText(value >> bit & 1); });
}

// The view hands out unsigned integers, while a PTP TimeInterval is signed and counts nanoseconds
// times 65536. The cast restores the sign: 0xFFFFFFFFFFFF0000 becomes -65536, which is -1 ns.
std::optional<wxString> TimeIntervalText(const std::optional<uint64_t>& interval)
{
    return TlvText(interval, [](uint64_t value) { return TimeIntervalToText(int64_t(value)); });
}

// The two rows of a PtpTimestamp at the value offset at: 48-bit seconds with their date, and
// nanoseconds.
void SetTimestampRows(quorvTlvRowWriter& rows, quorvLabel* secondsCaption, quorvLabel* secondsValue,
                      quorvLabel* nanosecondsCaption, quorvLabel* nanosecondsValue, uint64_t at)
{
    const quorvFieldView& v = rows.View();
    // Both places stay in 64 bits, since the caller's base may already be UINT32_MAX plus a field
    // offset. Only the read goes through TlvViewOffset; the row itself gets the full sum.
    const uint64_t seconds = at + offsetof(PtpTimestamp, secondsField);
    const uint64_t nanoseconds = at + offsetof(PtpTimestamp, nanosecondsField);
    // Seconds and nanoseconds are read separately, so a value that ends between them still shows
    // its seconds.
    rows.Set(secondsCaption, secondsValue, seconds, 6,
             TlvText(v.U48(TlvViewOffset(seconds)), TlvSecondsText));
    rows.Set(nanosecondsCaption, nanosecondsValue, nanoseconds, 4,
             TlvUnsignedText(v.U32(TlvViewOffset(nanoseconds))));
}

// Works in two parts: the rows up to the parent address sit at fixed offsets, the later ones at a
// base computed from the address length. The length must therefore be read before any of the later
// rows is set.
void FillMonitoringResponse(quorvHeaderTlvPanel* panel, quorvTlvRowWriter& rows)
{
    using R = quorvMonitoringResponseRecord;
    const quorvFieldView& v = rows.View();
    panel->ShowGroup(panel->m_monitoringResponseSizer);
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, PortState), R::PORT_STATE, 1,
             TlvText(v.U8(R::PORT_STATE), PortStateToText));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, Reserved1), R::PORT_STATE + 1, 1,
             TlvUnsignedText(v.U8(R::PORT_STATE + 1)));

    const std::optional<uint16_t> protocol = v.U16(R::NETWORK_PROTOCOL);
    const std::optional<uint16_t> addressLength = v.U16(R::ADDRESS_LENGTH);
    std::optional<wxString> address;
    // The address needs both numbers, but the rows after it need only the length: an unknown
    // protocol leaves them in their right places.
    if (protocol && addressLength)
        address = ParentAddressText(v, *protocol, *addressLength);
    // Without its length, the address has no end and nothing after it a place: those rows show "-".
    const uint64_t q = R::ADDRESS_FIELD + uint64_t(addressLength.value_or(0));
    // The fallback lies beyond what a value can hold, and the 64-bit type keeps it there:
    // UINT32_MAX + 9 is 4294967304, where 32 bits would wrap to 8 and show bytes from the start of
    // the value.
    const uint64_t after = addressLength ? q : UINT32_MAX;
    // The row covers the protocol and length fields, two bytes each, along with the address: 4 + 4
    // = 8 bytes for IPv4, 4 + 16 = 20 for IPv6.
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, ParentPortAddress), R::NETWORK_PROTOCOL,
             4 + uint64_t(addressLength.value_or(0)), address);

    // Each row below names its field twice, as after + X for the bytes it marks and as at(X) for
    // the bytes it reads. The two must agree, or the row marks other bytes than it shows.
    const auto at = [after](uint32_t offset) { return TlvViewOffset(after + offset); };
    std::optional<wxString> parent;
    const uint8_t* clockIdentity = v.Bytes(at(R::PARENT_PORT_IDENTITY), 8);
    const std::optional<uint16_t> portNumber =
        v.U16(at(R::PARENT_PORT_IDENTITY + offsetof(PtpPortIdentity, portNumber)));
    // The identity is shown whole or not at all: 8 bytes of clock identity without the port number
    // behind them leave the text empty.
    if (clockIdentity && portNumber)
    {
        PtpPortIdentity identity;
        // Copies by the size of the destination array, so the 8 bytes requested from the view
        // above must cover it.
        std::memcpy(identity.clockIdentity, clockIdentity, sizeof identity.clockIdentity);
        identity.portNumber = *portNumber;
        parent = PortIdentityToText(identity);
    }
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, ParentPortIdentity), after + R::PARENT_PORT_IDENTITY,
             sizeof(PtpPortIdentity), parent);
    // Here the whole byte is the flag: 2 counts as set just as 1 does, unlike the single bits of
    // the time properties below.
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, ParentStats), after + R::PARENT_STATS, 1,
             TlvText(v.U8(at(R::PARENT_STATS)), [](uint8_t value) { return TlvFlagText(value != 0); }));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, Reserved2), after + R::PARENT_STATS + 1, 1,
             TlvUnsignedText(v.U8(at(R::PARENT_STATS + 1))));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, ObsParentOffsetScaledLogVariance),
             after + R::OBSERVED_VARIANCE, 2, TlvUnsignedText(v.U16(at(R::OBSERVED_VARIANCE))));
    // Read as unsigned and shown as signed: 0xFFFFFFFF appears as -1.
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, ObsParentClockPhaseChangeRate),
             after + R::OBSERVED_PHASE_CHANGE_RATE, 4,
             TlvSignedText<int32_t>(v.U32(at(R::OBSERVED_PHASE_CHANGE_RATE))));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, GrandmasterPriority1), after + R::GRANDMASTER_PRIORITY1,
             1, TlvUnsignedText(v.U8(at(R::GRANDMASTER_PRIORITY1))));
    // The clock quality is split into three rows, each placed by its member's offset inside the
    // nested structure, so each is checked against the end of the value separately.
    constexpr uint32_t CLASS = R::GRANDMASTER_CLOCK_QUALITY + offsetof(PtpClockQuality, clockClass);
    constexpr uint32_t ACCURACY = R::GRANDMASTER_CLOCK_QUALITY + offsetof(PtpClockQuality, clockAccuracy);
    constexpr uint32_t VARIANCE =
        R::GRANDMASTER_CLOCK_QUALITY + offsetof(PtpClockQuality, offsetScaledLogVariance);
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, GrandmasterClockClass), after + CLASS, 1,
             TlvUnsignedText(v.U8(at(CLASS))));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, GrandmasterClockAccuracy), after + ACCURACY, 1,
             TlvText(v.U8(at(ACCURACY)), ClockAccuracyToText));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, GrandmasterClockVariance), after + VARIANCE, 2,
             TlvUnsignedText(v.U16(at(VARIANCE))));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, GrandmasterPriority2), after + R::GRANDMASTER_PRIORITY2,
             1, TlvUnsignedText(v.U8(at(R::GRANDMASTER_PRIORITY2))));
    const uint8_t* grandmaster = v.Bytes(at(R::GRANDMASTER_IDENTITY), 8);
    // The optional is spelled out because a plain wxString and std::nullopt have no common type
    // for the conditional operator.
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, GrandmasterIdentity), after + R::GRANDMASTER_IDENTITY,
             8, grandmaster ? std::optional<wxString>(ClockIdentityToText(grandmaster)) : std::nullopt);
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, StepsRemoved), after + R::STEPS_REMOVED, 2,
             TlvUnsignedText(v.U16(at(R::STEPS_REMOVED))));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, OffsetFromMaster), after + R::OFFSET_FROM_MASTER, 8,
             TimeIntervalText(v.U64(at(R::OFFSET_FROM_MASTER))));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, MeanPathDelay), after + R::MEAN_PATH_DELAY, 8,
             TimeIntervalText(v.U64(at(R::MEAN_PATH_DELAY))));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, CurrentUtcOffset), after + R::CURRENT_UTC_OFFSET, 2,
             TlvSignedText<int16_t>(v.U16(at(R::CURRENT_UTC_OFFSET))));
    // One byte feeds the six rows from LeapIndicator61 to FrequencyTraceable, and all of them mark
    // that same byte. With 0x3C, bits 2 to 5 are set: the UTC offset is valid, the timescale is
    // PTP, time and frequency are traceable, and both leap indicators are clear.
    const std::optional<uint8_t> flags = v.U8(at(R::TIME_PROPERTIES_FLAGS));
    const uint64_t flagsAt = after + R::TIME_PROPERTIES_FLAGS;
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, LeapIndicator61), flagsAt, 1, FlagText(flags, 0));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, LeapIndicator59), flagsAt, 1, FlagText(flags, 1));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, CurrentUtcOffsetValid), flagsAt, 1, FlagText(flags, 2));
    // Bit 3 chooses between two names instead of set and clear, so it is masked here rather than
    // passed to FlagText.
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, Timescale), flagsAt, 1,
             TlvText(flags, [](uint8_t value) { return wxString(value & 0x08 ? "PTP" : "Arbitrary"); }));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, TimeTraceable), flagsAt, 1, FlagText(flags, 4));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, FrequencyTraceable), flagsAt, 1, FlagText(flags, 5));
    rows.Set(QUORV_TLV_ROW(panel, monitoringResponse, TimeSource), after + R::TIME_SOURCE, 1,
             TlvText(v.U8(at(R::TIME_SOURCE)), TimeSourceToText));
    // QUORV_TLV_ROW stands for two arguments, a caption and its value label, so these two uses
    // fill the four label parameters.
    SetTimestampRows(rows, QUORV_TLV_ROW(panel, monitoringResponse, LastSyncTimestampSeconds),
                     QUORV_TLV_ROW(panel, monitoringResponse, LastSyncTimestampNanoseconds),
                     after + R::LAST_SYNC_TIMESTAMP);
}

// No field here has a variable length, so the places come straight from the record's members. That
// holds only while the structure is laid out as on the wire: the members before
// minOffsetFromMaster take 1 + 1 + 2 + 2 = 6 bytes, and padding to an 8-byte boundary would shift
// it and what follows by 2.
void FillMtieResponse(quorvHeaderTlvPanel* panel, quorvTlvRowWriter& rows)
{
    using R = quorvMtieResponseRecord;
    const quorvFieldView& v = rows.View();
    panel->ShowGroup(panel->m_mtieResponseSizer);
    rows.Set(QUORV_TLV_ROW(panel, mtieResponse, MtieValid), offsetof(R, mtieValid), 1,
             TlvText(v.U8(offsetof(R, mtieValid)), [](uint8_t value) { return TlvFlagText(value != 0); }));
    rows.Set(QUORV_TLV_ROW(panel, mtieResponse, Reserved), offsetof(R, reserved), 1,
             TlvUnsignedText(v.U8(offsetof(R, reserved))));
    rows.Set(QUORV_TLV_ROW(panel, mtieResponse, MtieWindowNumber), offsetof(R, mtieWindowNumber), 2,
             TlvUnsignedText(v.U16(offsetof(R, mtieWindowNumber))));
    rows.Set(QUORV_TLV_ROW(panel, mtieResponse, MtieWindowDuration), offsetof(R, mtieWindowDuration), 2,
             TlvUnsignedText(v.U16(offsetof(R, mtieWindowDuration))));
    rows.Set(QUORV_TLV_ROW(panel, mtieResponse, MinOffsetFromMaster), offsetof(R, minOffsetFromMaster), 8,
             TimeIntervalText(v.U64(offsetof(R, minOffsetFromMaster))));
    SetTimestampRows(rows, QUORV_TLV_ROW(panel, mtieResponse, MinOffsetTimestampSeconds),
                     QUORV_TLV_ROW(panel, mtieResponse, MinOffsetTimestampNanoseconds),
                     offsetof(R, minOffsetTimestamp));
    rows.Set(QUORV_TLV_ROW(panel, mtieResponse, MaxOffsetFromMaster), offsetof(R, maxOffsetFromMaster), 8,
             TimeIntervalText(v.U64(offsetof(R, maxOffsetFromMaster))));
    SetTimestampRows(rows, QUORV_TLV_ROW(panel, mtieResponse, MaxOffsetTimestampSeconds),
                     QUORV_TLV_ROW(panel, mtieResponse, MaxOffsetTimestampNanoseconds),
                     offsetof(R, maxOffsetTimestamp));
}
} // namespace

// Picks the group by TLV type. Whatever isn't a monitoring response is read as an MTIE response,
// so the caller must pass only these two types.
void quorvMessageDetailsPanel::FillMonitoringTlv(quorvHeaderTlvPanel* panel, quorvMsg*, const PtpTlv* tlv,
                                                 quorvTlvFields& fields)
{
    // The writer ties the TLV's value to the page's field list; the helper called below reads and
    // adds rows through this one object.
    quorvTlvRowWriter rows(tlv, fields);
    if (tlv->tlvType == QUORV_TLV_MONITORING_RESPONSE)
        FillMonitoringResponse(panel, rows);
    else
        FillMtieResponse(panel, rows);
}
