// Feeds arbitrary bytes through what the program does with a captured frame after the dissector:
// every accessor and value text of every record, the byte-order converters of each TLV on their
// own, the packet handler with its store and device model, and the device timer's tick.
//
// The input is one frame, or several separated by "QRVF" (at most 16): the dissector's seeds are
// one-frame inputs here too. Per frame:
// - the message is dissected and every accessor and the value text of every field is asked for;
// - each TLV is taken from the frame alone, into a heap buffer of exactly its size, converted by
//   TlvToHostOrder and compared with the converted copy the dissector left: a converter that reads
//   or writes past the TLV's end shows as a sanitizer report, one that depends on its
//   neighbours as a difference.
// Then all frames go through the packet handler into a store that keeps a few messages only, and
// the device timer's tick runs: the newest messages of every device, its profile and texts, every
// network's evaluation, and the age-mode memory tick.
#include "core/base/clock.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/handler.h"
#include "core/model/net.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/texts/datetime.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "core/wire/byteorder.h"
#include "core/wire/records.h"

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
constexpr char kSeparator[] = "QRVF";
constexpr size_t kSeparatorSize = sizeof kSeparator - 1;
constexpr size_t kMaxFrames = 16;
constexpr int64_t kStartSeconds = 1797071107;

wxMutex* g_lock;
quorvPcapIntf* g_file;
quorvMsgList* g_store;
quorvDevList* g_devices;
size_t g_textBytes; // keeps the texts from being optimised away

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "model_fuzz: %s\n", what);
        abort();
    }
}

void Text(const wxString& text)
{
    g_textBytes += text.utf8_str().length();
}

int FindNoDevices(pcap_if_t** devices, char*)
{
    *devices = nullptr;
    return 0;
}

void FreeNoDevices(pcap_if_t*) {}

std::vector<std::pair<const uint8_t*, size_t>> SplitFrames(const uint8_t* data, size_t size)
{
    std::vector<std::pair<const uint8_t*, size_t>> frames;
    size_t start = 0;
    for (size_t i = 0; i + kSeparatorSize <= size && frames.size() + 1 < kMaxFrames; ++i)
        if (memcmp(data + i, kSeparator, kSeparatorSize) == 0)
        {
            frames.emplace_back(data + start, i - start);
            start = i + kSeparatorSize;
            i = start - 1;
        }
    frames.emplace_back(data + start, size - start);
    return frames;
}

void TimestampTexts(const uint8_t secondsField[6])
{
    const int64_t seconds = ReadInt48(secondsField);
    Text(FormatDateTime(uint64_t(seconds)));
    Text(FormatTimeOfDay(uint64_t(seconds)));
    Text(FormatDate(uint64_t(seconds)));
}

// The TLV's value texts, on the converted copy.
void TlvTexts(const PtpTlv& tlv)
{
    const uint8_t* value = reinterpret_cast<const uint8_t*>(&tlv) + PTP_TLV_HEADER_SIZE;
    Text(TlvTypeToText(tlv.tlvType));
    Text(TlvTypeToShortText(tlv.tlvType));
    Text(BytesToHexText(value, tlv.lengthField));
    if (tlv.lengthField >= 2)
    {
        uint16_t first;
        memcpy(&first, value, sizeof first); // converted: host order
        Text(ManagementIdToText(first));
    }
    if (tlv.lengthField >= 8)
    {
        uint16_t wrMessageId;
        memcpy(&wrMessageId, value + 6, sizeof wrMessageId);
        Text(WrMessageIdToText(wrMessageId));
        Text(PortStateToText(value[6]));
        Text(DelayMechanismToText(value[7]));
        Text(ExtensionTypeToText(value[7]));
    }
}

// Every accessor and the value text of every field of a dissected message.
void MessageTexts(quorvMsg& m)
{
    Text(MessageTypeToText(m.GetMessageType()));
    Text(VersionToText(uint32_t(m.GetVersion())));
    Text(VersionToShortText(uint32_t(m.GetVersion())));
    Text(ProtocolToText(m.m_protocol));
    Text(PortIdentityToText(m.m_sourcePortIdentity));
    const std::array<uint8_t, QUORV_MSG_ICV_SIZE> icv = m.GetIcv();
    Text(BytesToHexText(icv.data(), icv.size()));
    (void)m.GetNumber();
    (void)m.GetLength();
    (void)m.GetSdoId();
    (void)m.GetDomain();
    (void)m.GetSequenceId();
    (void)m.IsUdpChecksumOk();
    if (const EthernetHeader* e = m.GetEthernet())
    {
        Text(MacAddressToText(e->destination));
        Text(MacAddressToText(e->source));
        Text(EtherTypeToText(e->etherType));
    }
    if (const VlanTag* v = m.GetVlan())
    {
        Text(PriorityToText(v->tci >> 13));
        Text(VlanCfiToText(v->tci & 0x1000));
        Text(EtherTypeToText(v->etherType));
    }
    if (const HsrTag* h = m.GetHsr())
        Text(EtherTypeToText(h->etherType));
    if (const Ipv4Header* ip = m.GetIpv4())
    {
        Text(Ipv4AddressToText(ip->sourceAddress));
        Text(Ipv4AddressToText(ip->destinationAddress));
        Text(DscpToText(ip->typeOfService >> 2));
        Text(EcnToText(ip->typeOfService & 3));
    }
    if (const Ipv6Header* ip = m.GetIpv6())
    {
        Text(Ipv6AddressToText(ip->sourceAddress));
        Text(Ipv6AddressToText(ip->destinationAddress));
        Text(DscpToText((ip->versionClassFlow >> 22) & 0x3F));
        Text(EcnToText((ip->versionClassFlow >> 20) & 3));
    }
    if (const PtpHeader* p = m.GetPtpHeader())
    {
        const int64_t correction = p->correctionField;
        Text(TimeIntervalToText(correction));
        Text(PortIdentityToText(p->sourcePortIdentity));
        Text(ClockIdentityToText(p->sourcePortIdentity.clockIdentity));
    }
    if (const PtpV1Header* v1 = m.GetPtpV1Header())
    {
        Text(V1MessageTypeToText(v1->control));
        Text(V1MessageClassToText(v1->messageType));
        Text(V1CommunicationTechnologyToText(v1->sourceCommunicationTechnology));
        Text(MacAddressToText(v1->sourceUuid));
    }
    if (const PtpV1SyncBody* s = m.GetV1SyncBody())
    {
        Text(V1CommunicationTechnologyToText(s->grandmasterCommunicationTechnology));
        Text(MacAddressToText(s->grandmasterClockUuid));
        Text(V1CommunicationTechnologyToText(s->parentCommunicationTechnology));
        Text(FormatDateTime(s->originTimestamp.seconds));
    }
    if (const PtpV1FollowUpBody* f = m.GetV1FollowUpBody())
        Text(FormatDateTime(f->preciseOriginTimestamp.seconds));
    if (const PtpV1DelayRespBody* d = m.GetV1DelayRespBody())
        Text(FormatDateTime(d->delayReceiptTimestamp.seconds));
    if (const PtpTimestamp* t = m.GetTimestamp())
        TimestampTexts(t->secondsField);
    if (const PtpAnnounceBody* a = m.GetAnnounceBody())
    {
        Text(ClockAccuracyToText(a->grandmasterClockQuality.clockAccuracy));
        Text(TimeSourceToText(a->timeSource));
        Text(ClockIdentityToText(a->grandmasterIdentity));
    }
    if (const PtpPortIdentity* r = m.GetRequestingPortIdentity())
        Text(PortIdentityToText(*r));
    if (const PtpPortIdentity* t = m.GetTargetPortIdentity())
        Text(PortIdentityToText(*t));
    if (const PtpManagementBody* b = m.GetManagementBody())
    {
        Text(ManagementActionToText(b->actionField & 0x0F));
        Text(PortIdentityToText(b->targetPortIdentity));
    }
    (void)m.GetTrailerTimestamp();
    (void)m.GetTrailerPortstamp8();
    (void)m.GetTrailerPortstamp16();
    (void)m.GetTrailerCrc();
    for (uint32_t i = 0; i < m.GetTlvCount(); ++i)
        TlvTexts(*m.GetTlv(i));
}

// Each TLV of the message converted on its own, from the frame's wire bytes, in a buffer of
// exactly its size: it must come out as the dissector's converted copy.
void ConvertTlvsAlone(quorvMsg& m)
{
    const uint8_t* copy = m.m_data + m.m_length;
    for (uint32_t i = 0; i < m.GetTlvCount(); ++i)
    {
        const PtpTlv* converted = m.GetTlv(i);
        const size_t offset = size_t(reinterpret_cast<const uint8_t*>(converted) - copy);
        const size_t size = PTP_TLV_HEADER_SIZE + converted->lengthField;
        Check(offset + size <= m.m_length, "TLV outside the frame");
        std::unique_ptr<uint8_t[]> alone(new uint8_t[size]);
        memcpy(alone.get(), m.m_data + offset, size);
        TlvToHostOrder(reinterpret_cast<PtpTlv*>(alone.get()));
        Check(memcmp(alone.get(), converted, size) == 0,
              "a TLV converted alone differs from the dissector's copy");
    }
}

void InspectFrame(const uint8_t* data, uint32_t size)
{
    quorvMsg* message =
        new quorvMsg(g_lock, 1, g_file, nullptr, g_store->m_memoryManager, data, size, {kStartSeconds, 0});
    Check(message->m_data != nullptr, "no frame bytes");
    const int32_t result = message->Dissect();
    Check(result == 1 || result == -11, "unexpected result");
    MessageTexts(*message);
    ConvertTlvsAlone(*message);
    message->Release();
}

// What the device timer does every second.
void DeviceTimerTick()
{
    quorvLocker locker(g_lock);
    for (quorvDev* device : g_devices->m_devices)
    {
        for (int32_t type = 0; type < 16; ++type)
        {
            quorvMsg* latest = g_store->FindLatest(type, device);
            Check(!latest || latest->m_dev == device, "FindLatest gave another device's message");
        }
        device->DetectProfile(g_store);
        Text(device->GetDisplayName());
        Text(DeviceTypeToText(device->GetType(), device->GetVersion(), device->m_typeHandSet));
        Text(DeviceTypeToShortText(device->GetType(), device->GetVersion(), device->m_typeHandSet));
        Text(DeviceStateToText(device->GetState()));
        Text(ProtocolToText(device->m_protocol));
        Text(DelayMechanismToText(uint8_t(device->m_delayMechanism)));
        Text(ProfileToText(uint32_t(device->m_profile)));
        Text(PortIdentityToText(*device->GetPortIdentity()));
        (void)device->GetLastSeen();
        (void)device->GetMaster();
        (void)device->GetSyncInterval();
        (void)device->GetTimeToLeapSecond();
        (void)device->IsIllegalMasterCheckOn();
        (void)device->IsClockEntry();
        for (int32_t i = 0; i < QUORV_DEV_MESSAGE_TYPES; ++i)
            (void)device->GetMessageCount(i);
    }
    for (quorvNet* net : g_devices->m_networks)
    {
        net->Evaluate();
        Text(net->GetLabel());
        (void)net->GetBestMaster();
        (void)net->GetLastSeen();
    }
    (void)IsRecentTrafficUnicast(g_store);
    // The age-mode tick, a minute after the frames: everything leaves.
    g_store->m_memoryManager->m_mode = QUORV_MEMORY_MODE_AGE;
    g_store->m_memoryManager->RemoveExpired((kStartSeconds + 60 + int64_t(kMaxFrames)) * 1000);
    g_store->m_memoryManager->m_mode = QUORV_MEMORY_MODE_COUNT;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    g_lock = new wxMutex(wxMUTEX_RECURSIVE);
    // No live interface: the list holds the capture-file interface alone.
    static quorvPcapApi api = PcapApi();
    api.findalldevs = FindNoDevices;
    api.freealldevs = FreeNoDevices;
    PcapSetApi(&api);
    PcapInitialize(g_lock);
    g_file = PcapGetInterface(uint32_t(PcapGetFileInterfaceIndex()));
    Check(g_file != nullptr, "no capture-file interface");
    CreateFuzzPreferences(g_lock);
    // Rates and ages count in wall-clock time: a fixed one keeps the runs repeatable.
    ClockSetMilliseconds(kStartSeconds * 1000);
    // A store that keeps a few messages only, so that messages also leave while frames come.
    quorvMemoryLimits limits;
    limits.mode = QUORV_MEMORY_MODE_COUNT;
    limits.maxMessages = 5;
    g_store = new quorvMsgList(g_lock, limits);
    g_devices = new quorvDevList(g_lock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    const auto frames = SplitFrames(data, size);
    for (const auto& frame : frames)
        InspectFrame(frame.first, uint32_t(frame.second));

    uint32_t second = 0;
    for (const auto& frame : frames)
    {
        pcap_pkthdr header = {};
        header.ts.tv_sec = kStartSeconds + second++;
        header.caplen = header.len = uint32_t(frame.second);
        // Frames are copied into the store: each in a buffer of its own size, so that a read past
        // its end is caught.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[frame.second ? frame.second : 1]);
        memcpy(bytes.get(), frame.first, frame.second);
        PcapHandleFrame(g_file, &header, bytes.get(), g_store, g_devices);
    }
    DeviceTimerTick();

    quorvLocker locker(g_lock);
    g_devices->Clear();
    g_store->Clear();
    return 0;
}
