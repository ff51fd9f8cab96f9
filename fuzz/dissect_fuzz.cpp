// Feeds arbitrary bytes as a captured frame through quorvMsg construction and Dissect, then reads
// every accessor and record.
//
// The frame and the record copies sit in heap allocations of exactly their size, so the sanitizers
// catch any access past the frame's end. Each input is dissected twice, the copy area zeroed and
// filled with garbage: a read of a copy before it was written makes the two runs disagree. Every
// record must lie inside the copy area, at the offset of its bytes in the frame.
#include "core/dissect.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/msglist.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"

#include <wx/init.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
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

    void Record(const quorvMsg& m, const void* record, size_t size)
    {
        const uint64_t offset = RecordOffset(m, record, size);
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
                m.m_tlvs.size()};
    o.records.assign(m.m_icv, m.m_icv + sizeof m.m_icv);
    o.records.insert(o.records.end(), reinterpret_cast<const uint8_t*>(&m.m_sourcePortIdentity),
                     reinterpret_cast<const uint8_t*>(&m.m_sourcePortIdentity + 1));
    Check(m.GetEthernet() == m.m_ethernet && m.GetIpv4() == m.m_ipv4 && m.GetIpv6() == m.m_ipv6 &&
              m.GetUdp() == m.m_udp && m.GetTimestamp() == m.m_timestamp,
          "accessor and field disagree");

    o.Record(m, m.m_ethernet, sizeof(EthernetHeader));
    o.Record(m, m.m_vlan, sizeof(VlanTag));
    o.Record(m, m.m_hsr, sizeof(HsrTag));
    o.Record(m, m.m_ipv4, sizeof(Ipv4Header));
    o.Record(m, m.m_ipv6, sizeof(Ipv6Header));
    o.Record(m, m.m_udp, sizeof(UdpHeader));
    o.Record(m, m.m_ptpHeader, sizeof(PtpHeader));
    o.Record(m, m.m_ptpV1Header, sizeof(PtpV1Header));
    o.Record(m, m.m_v1SyncBody, sizeof(PtpV1SyncBody));
    o.Record(m, m.m_v1FollowUpBody, sizeof(PtpV1FollowUpBody));
    o.Record(m, m.m_v1DelayRespBody, sizeof(PtpV1DelayRespBody));
    o.Record(m, m.m_timestamp, sizeof(PtpTimestamp));
    o.Record(m, m.m_announceBody, sizeof(PtpAnnounceBody));
    o.Record(m, m.m_requestingPortIdentity, sizeof(PtpPortIdentity));
    o.Record(m, m.m_targetPortIdentity, sizeof(PtpPortIdentity));
    o.Record(m, m.m_managementBody, sizeof(PtpManagementBody));
    o.Record(m, m.m_trailerTimestamp, sizeof(VssTimestamp));
    o.Record(m, m.m_trailerPortstamp8, 1);
    o.Record(m, m.m_trailerPortstamp16, 2);
    o.Record(m, m.m_trailerCrc, 4);
    Check(!(m.m_trailerPortstamp8 && m.m_trailerPortstamp16), "two portstamps");
    Check(!(m.m_ptpHeader && m.m_ptpV1Header), "two PTP versions");

    uint64_t previousEnd = 0;
    for (uint32_t i = 0; i <= m.m_tlvs.size(); ++i)
    {
        const PtpTlv* tlv = m.GetTlv(i);
        if (i == m.m_tlvs.size())
        {
            Check(tlv == nullptr, "a TLV beyond the last one");
            break;
        }
        Check(tlv != nullptr && m.m_ptpHeader != nullptr, "TLV without a version 2 header");
        const size_t size = PTP_TLV_HEADER_SIZE + tlv->lengthField;
        const uint64_t offset = RecordOffset(m, tlv, size);
        Check(offset >= previousEnd, "TLVs overlap or run backwards");
        const uint64_t ptpStart = uint64_t(reinterpret_cast<const uint8_t*>(m.m_ptpHeader) - g_copy);
        Check(offset + size <= ptpStart + m.m_ptpHeader->messageLength, "TLV beyond messageLength");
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
    std::unique_ptr<uint8_t[]> frame(new uint8_t[size]);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    memcpy(frame.get(), data, size);
    memset(copy.get(), fill, size);
    uint8_t* slice = message->m_data;
    message->m_data = frame.get();
    g_copy = copy.get();
    const int32_t result = DissectWithCopyArea(*message, copy.get());
    Check(memcmp(frame.get(), data, size) == 0, "the frame was changed");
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
    // Settings in a folder of their own, never written back, with keys for a few (SPP, key id)
    // pairs so that the HMAC runs.
    const char* tmp = getenv("TMPDIR");
    const std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-fuzz-home";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    CreatePreferences(g_lock);
    uint8_t key[quorvPrefsKey::kKeySize];
    for (size_t i = 0; i < sizeof key; ++i)
        key[i] = uint8_t(i);
    quorvPrefsKeyList* keys = GetPreferences()->GetKeyList();
    keys->AddKey(0, 0, key);
    keys->AddKey(1, 1, key);
    keys->AddKey(7, 0x01020304, key);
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
