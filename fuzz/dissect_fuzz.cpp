// Feeds arbitrary bytes as a captured frame through quorvMsg construction and Dissect, then reads
// every accessor and record.
//
// The frame and the record copies sit in heap allocations of exactly their size while the frame is
// dissected, so the sanitizers catch any access past the frame's end; they are then put together
// the way a message holds them, in one allocation of exactly twice the frame's size, for reading. Each input
// is dissected twice, the copy area zeroed and filled with garbage: a read of a copy before it was written
// makes the two runs disagree. Every record must lie inside the copy area, at the offset of its bytes in the
// frame.
#include "core/wire/dissect.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"

#include "fuzz_settings.h"

#include <wx/init.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
wxMutex* g_lock;
quorvMsgList* g_store;

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "dissect_fuzz: %s\n", what);
        abort();
    }
}

// Reads every byte of a record so that the sanitizers see the access.
uint32_t Touch(const void* record, size_t size)
{
    uint32_t sum = 0;
    const volatile uint8_t* bytes = static_cast<const uint8_t*>(record);
    for (size_t i = 0; i < size; ++i)
        sum += bytes[i];
    return sum;
}

// The copy area of the message being inspected.
const uint8_t* g_copy;

// The record's offset in the copy area, after checking that all of it lies there.
uint64_t RecordOffset(const quorvMsg& m, const void* record, size_t size)
{
    if (!record)
        return UINT64_MAX;
    const uint8_t* at = static_cast<const uint8_t*>(record);
    Check(at >= g_copy && at + size <= g_copy + m.m_length, "record outside the copy area");
    Touch(record, size);
    return uint64_t(at - g_copy);
}

// Everything the dissector decided, as plain values that two runs can compare.
struct Outcome
{
    int32_t result;
    std::vector<uint64_t> values;
    std::vector<uint8_t> records;

    // at is the message's offset field of the record; a TLV has none (-1).
    void Record(const quorvMsg& m, const void* record, size_t size, int32_t at = -1)
    {
        const uint64_t offset = RecordOffset(m, record, size);
        Check(at < 0 || (!at == !record && (!at || uint64_t(at - 1) == offset)),
              "accessor and offset field disagree");
        values.push_back(offset);
        if (record)
            records.insert(records.end(), static_cast<const uint8_t*>(record),
                           static_cast<const uint8_t*>(record) + size);
    }
};

Outcome Inspect(quorvMsg& m, int32_t result)
{
    Outcome o;
    o.result = result;
    o.values = {uint64_t(m.GetNumber()),
                uint64_t(m.GetMessageType()),
                m.GetLength(),
                uint64_t(m.GetVersion()),
                m.GetSdoId(),
                uint64_t(m.GetDomain()),
                uint64_t(m.GetSequenceId()),
                m.IsUdpChecksumOk(),
                m.m_udpChecksum,
                uint64_t(m.m_authResult),
                uint64_t(m.m_protocol),
                m.GetTlvCount()};
    const std::array<uint8_t, QUORV_MSG_ICV_SIZE> icv = m.GetIcv();
    o.records.assign(icv.begin(), icv.end());
    o.records.insert(o.records.end(), reinterpret_cast<const uint8_t*>(&m.m_sourcePortIdentity),
                     reinterpret_cast<const uint8_t*>(&m.m_sourcePortIdentity + 1));

    o.Record(m, m.GetEthernet(), sizeof(EthernetHeader), m.m_ethernetAt);
    o.Record(m, m.GetVlan(), sizeof(VlanTag), m.m_vlanAt);
    o.Record(m, m.GetHsr(), sizeof(HsrTag), m.m_hsrAt);
    o.Record(m, m.GetIpv4(), sizeof(Ipv4Header), m.m_ipv4At);
    o.Record(m, m.GetIpv6(), sizeof(Ipv6Header), m.m_ipv6At);
    o.Record(m, m.GetUdp(), sizeof(UdpHeader), m.m_udpAt);
    o.Record(m, m.GetPtpHeader(), sizeof(PtpHeader), m.m_ptpHeaderAt);
    o.Record(m, m.GetPtpV1Header(), sizeof(PtpV1Header), m.m_ptpV1HeaderAt);
    o.Record(m, m.GetV1SyncBody(), sizeof(PtpV1SyncBody), m.m_v1SyncBodyAt);
    o.Record(m, m.GetV1FollowUpBody(), sizeof(PtpV1FollowUpBody), m.m_v1FollowUpBodyAt);
    o.Record(m, m.GetV1DelayRespBody(), sizeof(PtpV1DelayRespBody), m.m_v1DelayRespBodyAt);
    o.Record(m, m.GetTimestamp(), sizeof(PtpTimestamp), m.m_timestampAt);
    o.Record(m, m.GetAnnounceBody(), sizeof(PtpAnnounceBody), m.m_announceBodyAt);
    o.Record(m, m.GetRequestingPortIdentity(), sizeof(PtpPortIdentity), m.m_requestingPortIdentityAt);
    o.Record(m, m.GetTargetPortIdentity(), sizeof(PtpPortIdentity), m.m_targetPortIdentityAt);
    o.Record(m, m.GetManagementBody(), sizeof(PtpManagementBody), m.m_managementBodyAt);
    o.Record(m, m.GetTrailerTimestamp(), sizeof(VssTimestamp), m.TrailerTimestampAt());
    o.Record(m, m.GetTrailerPortstamp8(), 1, m.TrailerPortstamp8At());
    o.Record(m, m.GetTrailerPortstamp16(), 2, m.TrailerPortstamp16At());
    o.Record(m, m.GetTrailerCrc(), 4, m.TrailerCrcAt());
    Check(!(m.GetTrailerPortstamp8() && m.GetTrailerPortstamp16()), "two portstamps");
    Check(!(m.GetPtpHeader() && m.GetPtpV1Header()), "two PTP versions");

    uint64_t previousEnd = 0;
    for (uint32_t i = 0; i <= m.GetTlvCount(); ++i)
    {
        const PtpTlv* tlv = m.GetTlv(i);
        if (i == m.GetTlvCount())
        {
            Check(tlv == nullptr, "a TLV beyond the last one");
            break;
        }
        Check(tlv != nullptr && m.GetPtpHeader() != nullptr, "TLV without a version 2 header");
        const size_t size = PTP_TLV_HEADER_SIZE + tlv->lengthField;
        const uint64_t offset = RecordOffset(m, tlv, size);
        Check(offset >= previousEnd, "TLVs overlap or run backwards");
        const uint64_t ptpStart = uint64_t(reinterpret_cast<const uint8_t*>(m.GetPtpHeader()) - g_copy);
        Check(offset + size <= ptpStart + m.GetPtpHeader()->messageLength, "TLV beyond messageLength");
        previousEnd = offset + size;
        o.Record(m, tlv, size);
    }
    return o;
}

// Dissects the frame, held in a heap buffer of its own size, into a copy area of the same size
// prefilled with the given byte, and gives what came out. The message's own block slice is put back
// before it is released.
Outcome DissectApart(const uint8_t* data, uint32_t size, uint8_t fill)
{
    quorvMsg* message =
        new quorvMsg(g_lock, 1, nullptr, nullptr, g_store->m_memoryManager, data, size, {0, 0});
    Check(message->m_data != nullptr, "no frame bytes");
    Check(message->m_length == size, "the frame was cut");
    std::unique_ptr<uint8_t[]> frame(new uint8_t[size]);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    memcpy(frame.get(), data, size);
    memset(copy.get(), fill, size);
    uint8_t* slice = message->m_data;
    message->m_data = frame.get();
    g_copy = copy.get();
    const int32_t result = DissectWithCopyArea(*message, copy.get());
    Check(memcmp(frame.get(), data, size) == 0, "the frame was changed");
    std::unique_ptr<uint8_t[]> joined(new uint8_t[2 * size]);
    memcpy(joined.get(), frame.get(), size);
    memcpy(joined.get() + size, copy.get(), size);
    message->m_data = joined.get();
    g_copy = joined.get() + size;
    Outcome outcome = Inspect(*message, result);
    message->m_data = slice;
    message->Release();
    return outcome;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    g_lock = new wxMutex(wxMUTEX_RECURSIVE);
    quorvMemoryLimits limits;
    limits.mode = QUORV_MEMORY_MODE_COUNT;
    g_store = new quorvMsgList(g_lock, limits);
    CreateFuzzPreferences(g_lock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    const Outcome zeroed = DissectApart(data, uint32_t(size), 0x00);
    const Outcome filled = DissectApart(data, uint32_t(size), 0xA5);
    Check(zeroed.result == filled.result && zeroed.values == filled.values &&
              zeroed.records == filled.records,
          "the outcome depends on copies read before they were written");
    Check(zeroed.result == 1 || zeroed.result == -11, "unexpected result");
    return 0;
}
