// The Management and Signalling body pages and the MANAGEMENT TLV.
#include "core/base/model.h"
#include "core/store/msg.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "core/wire/management_ids.h"
#include "core/wire/records.h"
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"
#include "details/tlv_rows.h"

#include <cstring>

namespace
{
// The dataField starts after managementId: D[i] is at value offset D + i.
constexpr uint64_t D = 2;
// A place behind a length that could not be read: no value reaches it, so every row from there
// on reads "-".
constexpr uint64_t UNREADABLE = uint64_t(1) << 40;

// A length of 0 stays 0, while a missing one moves the following offsets out of reach. Sums stay
// far below the 64-bit limit even if each length in FillClockDescription is missing: six times
// 2^40 is under 2^43.
uint64_t Known(const std::optional<uint8_t>& length)
{
    return length ? *length : UNREADABLE;
}

uint64_t Known(const std::optional<uint16_t>& length)
{
    return length ? *length : UNREADABLE;
}

wxString ClockTypeToText(uint8_t first)
{
    // Table order decides when several bits are set: 0xC0 gives "Ordinary Clock". A byte with none
    // of these bits, such as 0x07, gives "Unknown".
    static const std::pair<uint8_t, const char*> types[] = {{0x80, "Ordinary Clock"},
                                                            {0x40, "Boundary Clock"},
                                                            {0x20, "P2P Transparent Clock"},
                                                            {0x10, "E2E Transparent Clock"},
                                                            {0x08, "Management Node"}};
    for (const auto& [bit, text] : types)
        if (first & bit)
            return text;
    return "Unknown";
}

quorvRowText ClockIdentityAt(const quorvTlvRows& rows, uint64_t at)
{
    const uint8_t* identity = rows.Bytes(at, 8);
    return identity ? quorvRowText(ClockIdentityToText(identity)) : std::nullopt;
}

// clockIdentity as on the wire, portNumber as the copy holds it.
quorvRowText PortIdentityAt(const quorvTlvRows& rows, uint64_t at)
{
    const uint8_t* clock = rows.Bytes(at, 8);
    const std::optional<uint16_t> port = rows.U16(at + 8);
    // Both parts are required: a value cut behind the clock identity yields no text instead of an
    // identity without its port.
    if (!clock || !port)
        return std::nullopt;
    PtpPortIdentity identity;
    // The size comes from the destination field and must not exceed the 8 bytes requested from
    // Bytes above.
    std::memcpy(identity.clockIdentity, clock, sizeof identity.clockIdentity);
    identity.portNumber = *port;
    return PortIdentityToText(identity);
}

quorvRowText TimeIntervalAt(const quorvTlvRows& rows, uint64_t at)
{
    // Intervals can be negative, but U64 returns raw bits, so the cast restores the sign:
    // 0xFFFFFFFFFFFF0000 becomes -65536, which is -1 ns in PTP's units of 2^-16 ns.
    return quorvTlvRows::Show(rows.U64(at), [](uint64_t n) { return TimeIntervalToText(int64_t(n)); });
}

// An empty result means that the protocol or the address could not be read; "Unknown" means that
// the protocol was read but has no case here. The protocol alone fixes how many bytes are read (4,
// 16 or 6); the address length in the TLV sizes the marked range in the caller.
quorvRowText ProtocolAddressText(const quorvTlvRows& rows, const std::optional<uint16_t>& protocol,
                                 uint64_t address)
{
    if (!protocol)
        return std::nullopt;
    switch (*protocol)
    {
    case 1:
        // The casts come before the shifts because a byte promotes to signed int, where a first
        // byte above 127 would not fit after a shift by 24. Bytes 0A 00 00 01 become 0x0A000001.
        if (const uint8_t* b = rows.Bytes(address, 4))
            return wxString::Format(
                "%s (%s)",
                Ipv4AddressToText(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]),
                ProtocolToText(1));
        return std::nullopt;
    case 2:
        if (const uint8_t* b = rows.Bytes(address, 16))
            return wxString::Format("%s (%s)", Ipv6AddressToText(b), ProtocolToText(2));
        return std::nullopt;
    case 3:
        if (const uint8_t* b = rows.Bytes(address, 6))
            return wxString::Format("%s (%s)", MacAddressToText(b), ProtocolToText(3));
        return std::nullopt;
    default:
        return wxString("Unknown");
    }
}

void FillClockDescription(quorvHeaderTlvPanel* p, quorvTlvRows& rows)
{
    // The layout has no fixed offsets past the first text: each field starts after the sum of the
    // lengths before it, so the lengths must be read in wire order. Example: P = 10, A = 6 and L =
    // 4 put the physical address at D + 15, the protocol at D + 21, the protocol address at D + 25
    // and the manufacturer at D + 29.
    p->ShowGroup(p->m_clockDescriptionSizer);
    rows.Put(p->m_clockDescriptionClockTypeCaption, p->m_clockDescriptionClockTypeValue, D, 2,
             quorvTlvRows::Show(rows.U8(D), ClockTypeToText));
    rows.PutText(p->m_clockDescriptionPhysicalLayerProtocolCaption,
                 p->m_clockDescriptionPhysicalLayerProtocolValue, D + 2);
    const uint64_t P = Known(rows.U8(D + 2));
    const std::optional<uint16_t> addressLength = rows.U16(D + 3 + P);
    const uint64_t A = Known(addressLength);
    // The marked range includes the two-byte length ahead of the address, while the text shows the
    // address bytes alone.
    rows.Put(p->m_clockDescriptionPhysicalAddressCaption, p->m_clockDescriptionPhysicalAddressValue,
             D + 3 + P, A + 2, rows.Hex(D + 5 + P, A));
    // Read ahead of the row it belongs to, because the row spans protocol (2), length (2) and L
    // address bytes.
    const uint64_t L = Known(rows.U16(D + 7 + P + A));
    rows.Put(p->m_clockDescriptionProtocolAddressCaption, p->m_clockDescriptionProtocolAddressValue,
             D + 5 + P + A, L + 4, ProtocolAddressText(rows, rows.U16(D + 5 + P + A), D + 9 + P + A));
    const uint64_t q = P + A + L;
    const uint8_t* manufacturer = rows.Bytes(D + 9 + q, 3);
    // Two digits per byte keep leading zeros: 01 02 03 reads "0x010203".
    rows.Put(p->m_clockDescriptionManufacturerIdentityCaption, p->m_clockDescriptionManufacturerIdentityValue,
             D + 9 + q, 3,
             manufacturer
                 ? quorvRowText(wxString::Format("0x%02X%02X%02X", unsigned(manufacturer[0]),
                                                 unsigned(manufacturer[1]), unsigned(manufacturer[2])))
                 : std::nullopt);
    rows.Put(p->m_clockDescriptionReservedCaption, p->m_clockDescriptionReservedValue, D + 12 + q, 1,
             quorvTlvRows::Show(rows.U8(D + 12 + q),
                                [](uint8_t n) { return wxString::Format("0x%02X", unsigned(n)); }));
    rows.PutText(p->m_clockDescriptionProductDescriptionCaption, p->m_clockDescriptionProductDescriptionValue,
                 D + 13 + q);
    // An empty text still occupies its length byte. With q = 20, PD = 5, RD = 3 and UD = 0, the
    // revision starts at D + 39, the user description at D + 43 and the profile at D + 44.
    const uint64_t PD = Known(rows.U8(D + 13 + q));
    rows.PutText(p->m_clockDescriptionRevisionDataCaption, p->m_clockDescriptionRevisionDataValue,
                 D + 14 + q + PD);
    const uint64_t RD = Known(rows.U8(D + 14 + q + PD));
    rows.PutText(p->m_clockDescriptionUserDescriptionCaption, p->m_clockDescriptionUserDescriptionValue,
                 D + 15 + q + PD + RD);
    const uint64_t UD = Known(rows.U8(D + 15 + q + PD + RD));
    const uint8_t* profile = rows.Bytes(D + 16 + q + PD + RD + UD, 6);
    rows.Put(p->m_clockDescriptionProfileIdentityCaption, p->m_clockDescriptionProfileIdentityValue,
             D + 16 + q + PD + RD + UD, 6,
             profile ? quorvRowText(wxString::Format("0x%02X%02X%02X%02X%02X%02X", unsigned(profile[0]),
                                                     unsigned(profile[1]), unsigned(profile[2]),
                                                     unsigned(profile[3]), unsigned(profile[4]),
                                                     unsigned(profile[5])))
                     : std::nullopt);
}

void FillDefaultDataSet(quorvHeaderTlvPanel* p, quorvTlvRows& rows)
{
    using R = quorvTlvRows;
    // A fixed layout of 20 bytes. Each row makes its own read, so a value that ends early still
    // shows the fields ahead of the cut.
    p->ShowGroup(p->m_defaultDataSetSizer);
    // Two flags share the first byte: 0x03 sets both rows, 0x02 slave only alone.
    rows.Put(p->m_defaultDataSetTwoStepCaption, p->m_defaultDataSetTwoStepValue, D, 1,
             R::Flag(rows.U8(D), 0x01));
    rows.Put(p->m_defaultDataSetSlaveOnlyCaption, p->m_defaultDataSetSlaveOnlyValue, D, 1,
             R::Flag(rows.U8(D), 0x02));
    rows.Put(p->m_defaultDataSetReserved1Caption, p->m_defaultDataSetReserved1Value, D + 1, 1,
             R::Unsigned(rows.U8(D + 1)));
    rows.Put(p->m_defaultDataSetNumberPortsCaption, p->m_defaultDataSetNumberPortsValue, D + 2, 2,
             R::Unsigned(rows.U16(D + 2)));
    rows.Put(p->m_defaultDataSetPriority1Caption, p->m_defaultDataSetPriority1Value, D + 4, 1,
             R::Unsigned(rows.U8(D + 4)));
    rows.Put(p->m_defaultDataSetClockClassCaption, p->m_defaultDataSetClockClassValue, D + 5, 1,
             R::Unsigned(rows.U8(D + 5)));
    rows.Put(p->m_defaultDataSetClockAccuracyCaption, p->m_defaultDataSetClockAccuracyValue, D + 6, 1,
             R::Show(rows.U8(D + 6), [](uint8_t n) { return ClockAccuracyToText(n); }));
    rows.Put(p->m_defaultDataSetClockVarianceCaption, p->m_defaultDataSetClockVarianceValue, D + 7, 2,
             R::Unsigned(rows.U16(D + 7)));
    rows.Put(p->m_defaultDataSetPriority2Caption, p->m_defaultDataSetPriority2Value, D + 9, 1,
             R::Unsigned(rows.U8(D + 9)));
    rows.Put(p->m_defaultDataSetClockIdentityCaption, p->m_defaultDataSetClockIdentityValue, D + 10, 8,
             ClockIdentityAt(rows, D + 10));
    rows.Put(p->m_defaultDataSetDomainNumberCaption, p->m_defaultDataSetDomainNumberValue, D + 18, 1,
             R::Unsigned(rows.U8(D + 18)));
    rows.Put(p->m_defaultDataSetReserved2Caption, p->m_defaultDataSetReserved2Value, D + 19, 1,
             R::Unsigned(rows.U8(D + 19)));
}

void FillCurrentDataSet(quorvHeaderTlvPanel* p, quorvTlvRows& rows)
{
    // The layout takes 18 bytes: a 16-bit count, then two signed 64-bit intervals at D + 2 and D +
    // 10, whose sign TimeIntervalAt restores.
    p->ShowGroup(p->m_currentDataSetSizer);
    rows.Put(p->m_currentDataSetStepsRemovedCaption, p->m_currentDataSetStepsRemovedValue, D, 2,
             quorvTlvRows::Unsigned(rows.U16(D)));
    rows.Put(p->m_currentDataSetOffsetFromMasterCaption, p->m_currentDataSetOffsetFromMasterValue, D + 2, 8,
             TimeIntervalAt(rows, D + 2));
    rows.Put(p->m_currentDataSetMeanPathDelayCaption, p->m_currentDataSetMeanPathDelayValue, D + 10, 8,
             TimeIntervalAt(rows, D + 10));
}

void FillParentDataSet(quorvHeaderTlvPanel* p, quorvTlvRows& rows)
{
    using R = quorvTlvRows;
    // A 10-byte port identity comes first (8 of clock, 2 of port), which puts the next field at D
    // + 10; the layout ends at D + 32.
    p->ShowGroup(p->m_parentDataSetSizer);
    rows.Put(p->m_parentDataSetParentPortIdentityCaption, p->m_parentDataSetParentPortIdentityValue, D, 10,
             PortIdentityAt(rows, D));
    rows.Put(p->m_parentDataSetParentStatsCaption, p->m_parentDataSetParentStatsValue, D + 10, 1,
             R::Flag(rows.U8(D + 10), 0x01));
    rows.Put(p->m_parentDataSetReservedCaption, p->m_parentDataSetReservedValue, D + 11, 1,
             R::Unsigned(rows.U8(D + 11)));
    rows.Put(p->m_parentDataSetObsParentOffsetScaledLogVarianceCaption,
             p->m_parentDataSetObsParentOffsetScaledLogVarianceValue, D + 12, 2,
             R::Unsigned(rows.U16(D + 12)));
    // The rate is signed: a raw 0xFFFFFFFF reads -1.
    rows.Put(p->m_parentDataSetObsParentClockPhaseChangeRateCaption,
             p->m_parentDataSetObsParentClockPhaseChangeRateValue, D + 14, 4,
             R::Show(rows.U32(D + 14), [](uint32_t n) { return wxString::Format("%d", int32_t(n)); }));
    rows.Put(p->m_parentDataSetGrandmasterPriority1Caption, p->m_parentDataSetGrandmasterPriority1Value,
             D + 18, 1, R::Unsigned(rows.U8(D + 18)));
    rows.Put(p->m_parentDataSetGrandmasterClockClassCaption, p->m_parentDataSetGrandmasterClockClassValue,
             D + 19, 1, R::Unsigned(rows.U8(D + 19)));
    rows.Put(p->m_parentDataSetGrandmasterClockAccuracyCaption,
             p->m_parentDataSetGrandmasterClockAccuracyValue, D + 20, 1,
             R::Show(rows.U8(D + 20), [](uint8_t n) { return ClockAccuracyToText(n); }));
    rows.Put(p->m_parentDataSetGrandmasterClockVarianceCaption,
             p->m_parentDataSetGrandmasterClockVarianceValue, D + 21, 2, R::Unsigned(rows.U16(D + 21)));
    rows.Put(p->m_parentDataSetGrandmasterPriority2Caption, p->m_parentDataSetGrandmasterPriority2Value,
             D + 23, 1, R::Unsigned(rows.U8(D + 23)));
    rows.Put(p->m_parentDataSetGrandmasterIdentityCaption, p->m_parentDataSetGrandmasterIdentityValue, D + 24,
             8, ClockIdentityAt(rows, D + 24));
}

void FillTimePropertiesDataSet(quorvHeaderTlvPanel* p, quorvTlvRows& rows)
{
    using R = quorvTlvRows;
    p->ShowGroup(p->m_timePropertiesDataSetSizer);
    // The offset is signed, so the 16 bits pass through int16_t before widening: 0x0025 reads 37
    // and 0xFFFF reads -1. Widening first would show 65535.
    rows.Put(p->m_timePropertiesDataSetCurrentUtcOffsetCaption,
             p->m_timePropertiesDataSetCurrentUtcOffsetValue, D, 2,
             R::Show(rows.U16(D), [](uint16_t n) { return wxString::Format("%d", int(int16_t(n))); }));
    const std::optional<uint8_t> flags = rows.U8(D + 2);
    // A pair's position is its bit number in the flag byte, so the order here follows the wire and
    // is not a matter of display. A pair moved or inserted puts captions on other bits, and the
    // loop bound must match the array's length.
    const std::pair<quorvLabel*, quorvLabel*> flagRows[] = {
        {p->m_timePropertiesDataSetLeapIndicator61Caption, p->m_timePropertiesDataSetLeapIndicator61Value},
        {p->m_timePropertiesDataSetLeapIndicator59Caption, p->m_timePropertiesDataSetLeapIndicator59Value},
        {p->m_timePropertiesDataSetCurrentUtcOffsetValidCaption,
         p->m_timePropertiesDataSetCurrentUtcOffsetValidValue},
        {p->m_timePropertiesDataSetTimescaleCaption, p->m_timePropertiesDataSetTimescaleValue},
        {p->m_timePropertiesDataSetTimeTraceableCaption, p->m_timePropertiesDataSetTimeTraceableValue},
        {p->m_timePropertiesDataSetFrequencyTraceableCaption,
         p->m_timePropertiesDataSetFrequencyTraceableValue},
    };
    for (size_t bit = 0; bit < 6; ++bit)
    {
        const uint8_t mask = uint8_t(1u << bit);
        // Bit 3 chooses between two names, while the other bits go through Flag with their own
        // mask. The flag byte 0x0C has bits 2 and 3 set: the UTC offset is valid and the timescale
        // is PTP.
        const quorvRowText text =
            bit == 3 ? R::Show(flags, [](uint8_t b) { return wxString((b & 0x08) ? "PTP" : "Arbitrary"); })
                     : R::Flag(flags, mask);
        rows.Put(flagRows[bit].first, flagRows[bit].second, D + 2, 1, text);
    }
    rows.Put(p->m_timePropertiesDataSetTimeSourceCaption, p->m_timePropertiesDataSetTimeSourceValue, D + 3, 1,
             R::Show(rows.U8(D + 3), [](uint8_t n) { return TimeSourceToText(n); }));
}

void FillPortDataSet(quorvHeaderTlvPanel* p, quorvTlvRows& rows)
{
    using R = quorvTlvRows;
    p->ShowGroup(p->m_portDataSetSizer);
    rows.Put(p->m_portDataSetPortIdentityCaption, p->m_portDataSetPortIdentityValue, D, 10,
             PortIdentityAt(rows, D));
    rows.Put(p->m_portDataSetPortStateCaption, p->m_portDataSetPortStateValue, D + 10, 1,
             R::Show(rows.U8(D + 10), [](uint8_t n) { return PortStateToText(n); }));
    // The log intervals are base-2 exponents of seconds and may be negative, hence Signed8: 0xFD
    // is -3, an interval of 1/8 s.
    rows.Put(p->m_portDataSetLogMinDelayReqIntervalCaption, p->m_portDataSetLogMinDelayReqIntervalValue,
             D + 11, 1, R::Signed8(rows.U8(D + 11)));
    rows.Put(p->m_portDataSetPeerMeanPathDelayCaption, p->m_portDataSetPeerMeanPathDelayValue, D + 12, 8,
             TimeIntervalAt(rows, D + 12));
    rows.Put(p->m_portDataSetLogAnnounceIntervalCaption, p->m_portDataSetLogAnnounceIntervalValue, D + 20, 1,
             R::Signed8(rows.U8(D + 20)));
    rows.Put(p->m_portDataSetAnnounceReceiptTimeoutCaption, p->m_portDataSetAnnounceReceiptTimeoutValue,
             D + 21, 1, R::Unsigned(rows.U8(D + 21)));
    rows.Put(p->m_portDataSetLogSyncIntervalCaption, p->m_portDataSetLogSyncIntervalValue, D + 22, 1,
             R::Signed8(rows.U8(D + 22)));
    rows.Put(p->m_portDataSetDelayMechanismCaption, p->m_portDataSetDelayMechanismValue, D + 23, 1,
             R::Show(rows.U8(D + 23), [](uint8_t n) { return DelayMechanismToText(n); }));
    rows.Put(p->m_portDataSetLogMinPeerDelayReqIntervalCaption,
             p->m_portDataSetLogMinPeerDelayReqIntervalValue, D + 24, 1, R::Signed8(rows.U8(D + 24)));
    // The version number is in the low half of the byte; the high half is masked off, so 0x12
    // reads 2.
    rows.Put(p->m_portDataSetVersionCaption, p->m_portDataSetVersionValue, D + 25, 1,
             R::Show(rows.U8(D + 25), [](uint8_t n) { return wxString::Format("%u", unsigned(n & 0x0F)); }));
}
} // namespace

void quorvMessageDetailsPanel::BuildManagementPages()
{
    // FillManagementPages addresses these rows by number and expects 5 on the first page and 2 on
    // the second. Reordering them here puts values beside the wrong captions, and adding one
    // without changing the count there leaves the page unfilled.
    AddRow(QUORV_PAGE_MANAGEMENT, _("Target Clock ID:"), 0, 8);
    AddRow(QUORV_PAGE_MANAGEMENT, _("Target Port ID:"), 8, 2);
    AddRow(QUORV_PAGE_MANAGEMENT, _("Starting Boundary Hops:"), 10, 1);
    AddRow(QUORV_PAGE_MANAGEMENT, _("Boundary Hops:"), 11, 1);
    AddRow(QUORV_PAGE_MANAGEMENT, _("Action:"), 12, 1);
    AddRow(QUORV_PAGE_SIGNALLING, _("Target Clock ID:"), 0, 8);
    AddRow(QUORV_PAGE_SIGNALLING, _("Target Port ID:"), 8, 2);
}

void quorvMessageDetailsPanel::FillManagementPages(quorvMsg* msg, const quorvDetailsSnapshot& s)
{
    // Version 1 messages are not handled here; the labels of both pages stay as they are.
    if (s.version == 1)
        return;
    const std::vector<quorvDetailsField>& management = m_pageFields[QUORV_PAGE_MANAGEMENT];
    const std::vector<quorvDetailsField>& signalling = m_pageFields[QUORV_PAGE_SIGNALLING];
    // Type 13 is Management and 12 is Signalling. The size test protects the fixed indexes below:
    // on a page with another number of rows nothing is written.
    if (s.messageType == 13 && s.at[QUORV_PAGE_MANAGEMENT] && management.size() == 5)
    {
        // The lock covers fetching the pointer; the fields are read after it is released. That
        // holds as long as the body is neither changed nor freed while this function runs.
        const PtpManagementBody* body;
        {
            quorvLocker locker(msg->GetLock());
            body = msg->GetManagementBody();
        }
        if (!body)
            return;
        management[0].value->SetText(ClockIdentityToText(body->targetPortIdentity.clockIdentity));
        management[1].value->SetNumber(body->targetPortIdentity.portNumber);
        management[2].value->SetNumber(body->startingBoundaryHops);
        management[3].value->SetNumber(body->boundaryHops);
        // The action is in the low 4 bits: 0xF2 reads as 2.
        const uint8_t action = body->actionField & 0x0F;
        management[4].value->SetText(
            wxString::Format("%s (%u)", ManagementActionToText(action), unsigned(action)));
    }
    else if (s.messageType == 12 && s.at[QUORV_PAGE_SIGNALLING] && signalling.size() == 2)
    {
        const PtpPortIdentity* target;
        {
            quorvLocker locker(msg->GetLock());
            target = msg->GetTargetPortIdentity();
        }
        if (!target)
            return;
        signalling[0].value->SetText(ClockIdentityToText(target->clockIdentity));
        signalling[1].value->SetNumber(target->portNumber);
    }
}

void quorvMessageDetailsPanel::FillManagementTlv(quorvHeaderTlvPanel* panel, quorvMsg* msg, const PtpTlv* tlv,
                                                 quorvTlvFields& fields)
{
    quorvTlvRows rows(tlv, fields);
    // Copied as a value, so nothing from the body is used after the lock is released. It stays
    // empty for a message without a management body, and the id is then shown without an action.
    std::optional<uint8_t> action;
    {
        quorvLocker locker(msg->GetLock());
        if (const PtpManagementBody* body = msg->GetManagementBody())
            action = uint8_t(body->actionField & 0x0F);
    }
    panel->ShowGroup(panel->m_managementIdSizer);
    // The id row is put even when the id cannot be read, in which case the function returns right
    // after it.
    const std::optional<uint16_t> id = rows.U16(0);
    rows.Put(panel->m_managementIdManagementIdCaption, panel->m_managementIdManagementIdValue, 0, 2,
             quorvTlvRows::Show(id,
                                [&action](uint16_t n)
                                {
                                    return action ? wxString::Format("%s (%s)", ManagementIdToText(n),
                                                                     ManagementActionToText(*action))
                                                  : ManagementIdToText(n);
                                }));
    // A length of 2 covers the id alone, as in a request that carries no data, so no data rows are
    // opened. The test also protects the subtraction in the default case: lengthField - D is
    // unsigned and would wrap for a length below 2.
    if (!id || tlv->lengthField <= 2)
        return;
    switch (*id)
    {
    case QUORV_MANAGEMENT_CLOCK_DESCRIPTION:
        FillClockDescription(panel, rows);
        break;
    case QUORV_MANAGEMENT_USER_DESCRIPTION:
        // The data is a single text with its length byte, so one PutText does the work of a
        // separate fill function.
        panel->ShowGroup(panel->m_userDescriptionSizer);
        rows.PutText(panel->m_userDescriptionUserDescriptionCaption,
                     panel->m_userDescriptionUserDescriptionValue, D);
        break;
    case QUORV_MANAGEMENT_DEFAULT_DATA_SET:
        FillDefaultDataSet(panel, rows);
        break;
    case QUORV_MANAGEMENT_CURRENT_DATA_SET:
        FillCurrentDataSet(panel, rows);
        break;
    case QUORV_MANAGEMENT_PARENT_DATA_SET:
        FillParentDataSet(panel, rows);
        break;
    case QUORV_MANAGEMENT_TIME_PROPERTIES_DATA_SET:
        FillTimePropertiesDataSet(panel, rows);
        break;
    case QUORV_MANAGEMENT_PORT_DATA_SET:
        FillPortDataSet(panel, rows);
        break;
    default:
        // An id without a layout here still shows its data: a lengthField of 10 gives 8 bytes from
        // offset 2.
        rows.PutValue(panel, D, tlv->lengthField - D);
        break;
    }
}
