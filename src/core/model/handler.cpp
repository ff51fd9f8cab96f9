#include "core/model/handler.h"

#include "core/base/clock.h"
#include "core/capture/autodump.h"
#include "core/capture/capture.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/texts/formatters.h"
#include "core/base/log.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/model/net.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_memory.h"
#include "core/base/result.h"
#include "core/texts/texts.h"
#include "core/wire/dissect.h"
#include "core/base/types.h"

#include <cstring>
#include <new>

namespace
{
// flagField octet 0.
constexpr uint8_t TWO_STEP_FLAG = 0x02;
// requestingSourceCommunicationTechnology of a version 1 Delay_Resp for Ethernet.
constexpr uint8_t V1_ETHERNET = 1;
// actionField of a Management GET.
constexpr uint8_t MANAGEMENT_GET = 0;

// A device the handler works with for a scope: one it created, whose creation reference it holds
// and releases at the end, or one it found in the device list, which it uses without a reference
// of its own. A listed device stays listed, and so alive, while the frame is handled: only the GUI
// thread removes devices, and it waits for the model lock the handler holds; so taking and
// dropping a reference for each device a frame touches would be work without effect.
class DevRef
{
public:
    static DevRef Adopt(quorvDev* device) { return DevRef(device, true); }
    static DevRef Listed(quorvDev* device) { return DevRef(device, false); }
    DevRef(DevRef&& other) noexcept : m_device(other.m_device), m_owned(other.m_owned)
    {
        other.m_device = nullptr;
    }
    DevRef(const DevRef&) = delete;
    DevRef& operator=(const DevRef&) = delete;
    ~DevRef()
    {
        if (m_owned)
            quorvReleaseAndClear(m_device);
    }
    quorvDev* operator->() const { return m_device; }
    quorvDev* Get() const { return m_device; }

private:
    DevRef(quorvDev* device, bool owned) : m_device(device), m_owned(owned) {}
    quorvDev* m_device;
    bool m_owned;
};

// Everything one frame's model updates need; lives on the stack of PcapHandleFrame. The handler
// holds the model lock for the whole frame, so it reads the devices' fields directly rather than
// through their getters, each of which would take the lock again.
struct Frame
{
    quorvMsg* msg;
    const quorvFrameRecords* records; // the message's, as its dissection found them
    quorvDev* sender;
    quorvDevList* devices;
    bool live;
    int64_t now; // wall-clock milliseconds; only taken for live frames, which feed the rates
    quorvDev* previousMaster;
    int32_t previousType;
    int32_t previousState;

    // Counts the frame in one of the sender's rate records. The records count live traffic only:
    // the time between frames read from a file says nothing about the network.
    void CountRate(void (quorvDev::*update)(const int64_t*))
    {
        if (live)
            (sender->*update)(&now);
    }
};

// Reports a device whose master, state or type differs from the values read before: the device
// list (and the panel that overrides it) acts on a difference only, and nearly every frame makes
// none, so the report is left out then. Made part of its callers: it runs once or twice a frame,
// and the call cost more than the comparisons.
[[gnu::always_inline]] inline void ReportChange(quorvDevList* devices, quorvDev* device,
                                                quorvDev* previousMaster, int32_t previousState,
                                                int32_t previousType)
{
    if (previousMaster != device->GetMasterUnlocked() || previousState != device->m_state ||
        previousType != device->m_type)
        devices->DeviceChanged(device, previousMaster, previousState, previousType);
}

// A port that becomes a slave has stopped announcing and sending Sync. Its announce and sync
// records start afresh, so that when it announces again (a changeover back to it) the time it
// spent as a slave is not taken for its announce interval.
void BecomeSlave(Frame& frame)
{
    if (frame.previousState != QUORV_STATE_SLAVE)
    {
        frame.sender->UpdateAnnounceRate(nullptr);
        frame.sender->UpdateSyncRate(nullptr);
    }
    frame.sender->SetState(QUORV_STATE_SLAVE);
}

bool HasSentDelayReq(quorvDev* device)
{
    return device->m_messageCount[QUORV_MSG_DELAY_REQ] >= 1;
}

// A device that is its own grandmaster, or that stands for the grandmaster another device names:
// an Ordinary Clock once it asks for delay measurements itself, else a Grandmaster.
int32_t GrandmasterType(quorvDev* device)
{
    return HasSentDelayReq(device) ? QUORV_TYPE_ORDINARY_CLOCK : QUORV_TYPE_GRANDMASTER;
}

// Sync version 1 and Announce: learn who the sender's grandmaster is from the data it announces,
// then store the data. The data climbs the sender's master chain, so the links go first: a former
// slave that now announces itself must not hand its data set to the master it had.
void ApplyGrandmasterRule(Frame& frame, const PtpAnnounceBody& announce)
{
    quorvDev* sender = frame.sender;
    const uint8_t* grandmaster = announce.grandmasterIdentity;
    if (memcmp(grandmaster, sender->m_portIdentity.clockIdentity,
               sizeof(sender->m_portIdentity.clockIdentity)) == 0)
    {
        sender->SetMasterUnlocked(nullptr);
        sender->SetAnnounceData(announce);
        if (!sender->m_clock)
            sender->SetDetectedTypeUnlocked(GrandmasterType(sender));
        else if (frame.previousType != QUORV_TYPE_BOUNDARY_CLOCK)
            sender->SetDetectedTypeUnlocked(QUORV_TYPE_BOUNDARY_CLOCK);
        return;
    }

    // The wildcard port number finds any listed device of the grandmaster's clock; a placeholder
    // stands for the clock until one of its ports speaks for itself.
    PtpPortIdentity identity;
    memcpy(identity.clockIdentity, grandmaster, sizeof(identity.clockIdentity));
    identity.portNumber = QUORV_ALL_PORTS;
    quorvDev* found = frame.devices->FindDeviceUnlocked(identity);
    DevRef master = found ? DevRef::Listed(found)
                          : DevRef::Adopt(new quorvDev(frame.msg->GetLock(), identity, frame.msg, false));
    if (!found)
    {
        master->SetDetectedTypeUnlocked(QUORV_TYPE_GRANDMASTER);
        frame.devices->AddDevice(master.Get());
    }
    else
    {
        const int32_t previousType = master->m_type;
        if (!master->m_clock)
            master->SetDetectedTypeUnlocked(GrandmasterType(master.Get()));
        master->UpdateFromMessageUnlocked(frame.msg, false, *frame.records);
        ReportChange(frame.devices, master.Get(), master->GetMasterUnlocked(), master->m_state, previousType);
    }
    if (master->m_type == QUORV_TYPE_GRANDMASTER || master->m_type == QUORV_TYPE_ORDINARY_CLOCK)
        sender->SetMasterUnlocked(master.Get());
    sender->SetAnnounceData(announce);
    // Announcing a grandmaster other than itself is what a boundary clock does.
    sender->SetDetectedTypeUnlocked(QUORV_TYPE_BOUNDARY_CLOCK);
}

void OnSyncV1(Frame& frame)
{
    quorvDev* sender = frame.sender;
    const PtpV1SyncBody* body = frame.msg->GetV1SyncBody();
    sender->SetFlagsFromV1(frame.records->ptpV1Header->flags);
    if (!body)
        return;
    if (!(sender->m_flagField[0] & TWO_STEP_FLAG))
        sender->SetOriginTimestampFromV1(body->originTimestamp);
    frame.CountRate(&quorvDev::UpdateAnnounceRate);
    // A version 1 Sync carries the grandmaster data that version 2 moved into Announce.
    ApplyGrandmasterRule(frame, AnnounceFromV1(*body));
    if (sender->m_announceInterval != 0)
        sender->SetState(QUORV_STATE_MASTER);
    frame.CountRate(&quorvDev::UpdateSyncRate);
}

void OnSyncV2(Frame& frame)
{
    quorvDev* sender = frame.sender;
    const PtpHeader* header = frame.records->ptpHeader;
    sender->m_flagField[0] =
        uint8_t((sender->m_flagField[0] & ~TWO_STEP_FLAG) | (header->flagField[0] & TWO_STEP_FLAG));
    // A one-step Sync carries the precise origin time itself.
    if (!(header->flagField[0] & TWO_STEP_FLAG) && frame.msg->GetTimestamp())
        sender->SetOriginTimestamp(*frame.msg->GetTimestamp());
    frame.CountRate(&quorvDev::UpdateSyncRate);
}

void OnDelayReq(Frame& frame)
{
    quorvDev* sender = frame.sender;
    frame.CountRate(&quorvDev::UpdateDelayReqRate);
    if (!sender->m_clock)
    {
        // A device that has also spoken as a master and now measures its delay to another is an
        // ordinary clock in slave state; one that never did is a slave-only device. Only a
        // Grandmaster is turned into an Ordinary Clock here, and a device that has been a master
        // is never made a Slave, so its type does not flap with every Delay_Req.
        const bool hasBeenMaster = sender->m_version == 1
                                       ? sender->m_messageCount[QUORV_MSG_SYNC] >= 1
                                       : sender->m_messageCount[QUORV_MSG_ANNOUNCE] >= 1;
        if (!hasBeenMaster)
            sender->SetDetectedTypeUnlocked(QUORV_TYPE_SLAVE);
        else if (frame.previousType == QUORV_TYPE_GRANDMASTER)
            sender->SetDetectedTypeUnlocked(QUORV_TYPE_ORDINARY_CLOCK);
    }
    if (sender->m_delayReqInterval != 0)
        BecomeSlave(frame);
}

void OnPdelayReq(Frame& frame)
{
    quorvDev* sender = frame.sender;
    frame.CountRate(&quorvDev::UpdateDelayReqRate);
    if (sender->m_type == QUORV_TYPE_SLAVE && sender->m_delayReqInterval != 0)
        BecomeSlave(frame);
}

void OnPdelayResp(Frame& frame)
{
    quorvDev* sender = frame.sender;
    const PtpPortIdentity* requester = frame.records->requestingPortIdentity;
    if (sender->m_type == QUORV_TYPE_UNKNOWN || !requester)
        return;
    quorvDev* found = frame.devices->FindDeviceUnlocked(*requester);
    // A peer whose type ranks below the responder's follows it.
    if (!found || found == sender || found->m_type <= sender->m_type)
        return;
    DevRef peer = DevRef::Listed(found);
    quorvDev* previousMaster = peer->GetMasterUnlocked();
    peer->SetMasterUnlocked(sender);
    ReportChange(frame.devices, peer.Get(), previousMaster, peer->m_state, peer->m_type);
}

void OnMonitoringReq(Frame& frame)
{
    quorvDev* sender = frame.sender;
    frame.CountRate(&quorvDev::UpdateManagementRate);
    sender->SetDetectedTypeUnlocked(QUORV_TYPE_MONITOR);
    if (sender->m_managementInterval != 0)
        sender->SetState(QUORV_STATE_ACTIVE);
}

void OnMonitoringResp(Frame& frame)
{
    const PtpPortIdentity* target = frame.records->requestingPortIdentity;
    if (!target)
        return;
    quorvDev* found = frame.devices->FindDeviceUnlocked(*target);
    if (!found)
    {
        DevRef monitor = DevRef::Adopt(new quorvDev(frame.msg->GetLock(), *target, frame.msg, false));
        monitor->SetDetectedTypeUnlocked(QUORV_TYPE_MONITOR);
        frame.devices->AddDevice(monitor.Get());
        return;
    }
    DevRef monitor = DevRef::Listed(found);
    const int32_t previousType = monitor->m_type;
    monitor->SetDetectedTypeUnlocked(QUORV_TYPE_MONITOR);
    monitor->UpdateFromMessageUnlocked(frame.msg, false, *frame.records);
    ReportChange(frame.devices, monitor.Get(), monitor->GetMasterUnlocked(), monitor->m_state, previousType);
}

void OnFollowUp(Frame& frame)
{
    quorvDev* sender = frame.sender;
    if (!(sender->m_flagField[0] & TWO_STEP_FLAG))
        return;
    if (frame.records->ptpV1Header)
    {
        if (const PtpV1FollowUpBody* body = frame.msg->GetV1FollowUpBody())
            sender->SetOriginTimestampFromV1(body->preciseOriginTimestamp);
    }
    else if (frame.msg->GetTimestamp())
        sender->SetOriginTimestamp(*frame.msg->GetTimestamp());
}

// The port identity a Delay_Resp answers; false when there is none the model can use.
bool DelayRespRequester(const quorvMsg* msg, const quorvFrameRecords& records, PtpPortIdentity& identity)
{
    if (records.ptpV1Header)
    {
        const PtpV1DelayRespBody* body = msg->GetV1DelayRespBody();
        if (!body || body->requestingSourceCommunicationTechnology != V1_ETHERNET)
            return false;
        // An EUI-48 turned into an EUI-64 clock identity, as version 2 does it.
        const uint8_t* uuid = body->requestingSourceUuid;
        const uint8_t clock[8] = {uuid[0], uuid[1], uuid[2], 0xFF, 0xFE, uuid[3], uuid[4], uuid[5]};
        memcpy(identity.clockIdentity, clock, sizeof(clock));
        identity.portNumber = body->requestingSourcePortId;
        return true;
    }
    const PtpPortIdentity* requester = records.requestingPortIdentity;
    if (!requester)
        return false;
    identity = *requester;
    return true;
}

void OnDelayResp(Frame& frame)
{
    quorvDev* sender = frame.sender;
    PtpPortIdentity identity;
    if (!DelayRespRequester(frame.msg, *frame.records, identity))
        return;
    quorvDev* found = frame.devices->FindDeviceUnlocked(identity);
    // A responder naming itself as the requester would become its own master.
    if (found == sender)
        return;
    if (!found)
    {
        DevRef slave = DevRef::Adopt(new quorvDev(frame.msg->GetLock(), identity, frame.msg, false));
        slave->SetDetectedTypeUnlocked(QUORV_TYPE_SLAVE);
        slave->SetMasterUnlocked(sender);
        frame.devices->AddDevice(slave.Get());
        return;
    }
    DevRef requester = DevRef::Listed(found);
    quorvDev* clock = requester->m_clock;
    quorvDev* previousMaster = clock ? clock->GetMasterUnlocked() : requester->GetMasterUnlocked();
    if (requester->m_type == QUORV_TYPE_SLAVE || requester->m_type == QUORV_TYPE_ORDINARY_CLOCK)
        requester->SetMasterUnlocked(sender);
    requester->UpdateFromMessageUnlocked(frame.msg, false, *frame.records);
    // A port of a clock entry has no change of its own to report: the clock entry holds it.
    if (clock)
        ReportChange(frame.devices, clock, previousMaster, clock->m_state, clock->m_type);
    else
        ReportChange(frame.devices, requester.Get(), previousMaster, requester->m_state, requester->m_type);
}

void OnAnnounce(Frame& frame)
{
    quorvDev* sender = frame.sender;
    const PtpHeader* header = frame.records->ptpHeader;
    const PtpAnnounceBody* body = frame.msg->GetAnnounceBody();
    if (!header || !body)
        return;
    // twoStep is learned from Sync only: an Announce is never sent in two steps.
    sender->m_flagField[0] =
        uint8_t((header->flagField[0] & ~TWO_STEP_FLAG) | (sender->m_flagField[0] & TWO_STEP_FLAG));
    sender->m_flagField[1] = header->flagField[1];
    frame.CountRate(&quorvDev::UpdateAnnounceRate);
    ApplyGrandmasterRule(frame, *body);
    if (sender->m_announceInterval != 0)
        sender->SetState(QUORV_STATE_MASTER);
}

void OnManagement(Frame& frame)
{
    quorvDev* sender = frame.sender;
    frame.CountRate(&quorvDev::UpdateManagementRate);
    // Only a device nothing else is known of is taken for a monitoring station by its GET: a
    // clock's own management traffic must not change its type.
    const PtpManagementBody* body = frame.msg->GetManagementBody();
    if (frame.previousType == QUORV_TYPE_UNKNOWN && body && (body->actionField & 0x0F) == MANAGEMENT_GET)
        sender->SetDetectedTypeUnlocked(QUORV_TYPE_MONITOR);
    if (sender->m_type == QUORV_TYPE_MONITOR && sender->m_managementInterval != 0)
        sender->SetState(QUORV_STATE_ACTIVE);
}

void ApplyMessageType(Frame& frame)
{
    switch (frame.msg->m_messageType)
    {
    case QUORV_MSG_SYNC:
        if (frame.records->ptpV1Header)
            OnSyncV1(frame);
        else
            OnSyncV2(frame);
        break;
    case QUORV_MSG_DELAY_REQ:
        OnDelayReq(frame);
        break;
    case QUORV_MSG_PDELAY_REQ:
        OnPdelayReq(frame);
        break;
    case QUORV_MSG_PDELAY_RESP:
        OnPdelayResp(frame);
        break;
    case QUORV_MSG_MONITORING_REQ:
        OnMonitoringReq(frame);
        break;
    case QUORV_MSG_MONITORING_RESP:
        OnMonitoringResp(frame);
        break;
    case QUORV_MSG_FOLLOW_UP:
        OnFollowUp(frame);
        break;
    case QUORV_MSG_DELAY_RESP:
        OnDelayResp(frame);
        break;
    case QUORV_MSG_ANNOUNCE:
        OnAnnounce(frame);
        break;
    case QUORV_MSG_MANAGEMENT:
        OnManagement(frame);
        break;
    default:
        break;
    }
}

// The network a message belongs to, keyed as a device's fields would be.
quorvNet* FindNetOfMessage(quorvDevList* devices, const quorvMsg* msg)
{
    return devices->FindNet(msg->GetVersionUnlocked(), msg->m_protocol, int16_t(msg->GetSdoIdUnlocked()),
                            int16_t(msg->GetDomainUnlocked() & 0xFF),
                            msg->GetVlan() ? int16_t(msg->GetVlan()->tci & 0x0FFF) : -1);
}

void LogDissectionFailure(int32_t result)
{
    const int32_t level = result == QUORV_RESULT_NO_MEMORY        ? QUORV_LOG_CRITICAL
                          : result == QUORV_RESULT_INVALID_FORMAT ? QUORV_LOG_VERBOSE
                                                                  : QUORV_LOG_DEBUG;
    if (LogIsEnabled(level))
        LogMessage(level, "%s", (const char*)ResultToText(result).utf8_str());
}

void LogReceived(const quorvMsg* msg)
{
    if (!LogIsEnabled(QUORV_LOG_VERBOSE))
        return;
    LogMessage(QUORV_LOG_VERBOSE, "%s (%s) (%s) on domain %u received",
               (const char*)MessageTypeToText(msg->m_messageType).utf8_str(),
               (const char*)VersionToShortText(uint32_t(msg->GetVersion())).utf8_str(),
               (const char*)ProtocolToText(msg->m_protocol).utf8_str(),
               (unsigned int)(msg->GetDomain() & 0xFF));
}

// The message for a frame, numbered next in the store; null when no memory is left for it.
quorvMsg* NewMessage(quorvPcapIntf* intf, const struct pcap_pkthdr* header, const uint8_t* bytes,
                     quorvMsgList* store)
{
    // In message-count mode the store would drop its oldest message while the new one reserves
    // its bytes, before anybody knows whether the frame is PTP at all: the limit is held back
    // here, and room is made only for a frame that is kept (PcapHandleFrame).
    struct CountLimitHold
    {
        explicit CountLimitHold(quorvMemoryManager* manager) : manager(manager)
        {
            manager->HoldCountLimit(true);
        }
        ~CountLimitHold() { manager->HoldCountLimit(false); }
        quorvMemoryManager* manager;
    } hold(store->m_memoryManager);

    const quorvCaptureTime captureTime = {int64_t(header->ts.tv_sec), int64_t(header->ts.tv_usec)};
    try
    {
        return new quorvMsg(intf->GetLock(), store->m_count + 1, intf, nullptr, store->m_memoryManager, bytes,
                            header->caplen, captureTime);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// What every message that is no duplicate ends with: the counts, the reports of the sender and
// its clock entry, and the sender's network.
void FinishFrame(Frame& frame)
{
    quorvDev* sender = frame.sender;
    quorvDevList* devices = frame.devices;
    const int32_t type = frame.msg->m_messageType;
    const bool counted = type >= 0 && type < QUORV_DEV_MESSAGE_TYPES;
    if (quorvDev* clock = sender->m_clock)
    {
        // The clock is seen in each of its ports' messages; its notices are stamped with the time
        // of the message that changed it.
        clock->SetLastSeenUnlocked(frame.msg->m_captureTime);
        if (counted)
            ++clock->m_messageCount[type];
        ReportChange(devices, clock, frame.previousMaster, clock->m_state, frame.previousType);
        sender->SetDetectedTypeUnlocked(clock->m_type);
    }
    if (counted)
        ++sender->m_messageCount[type];
    // A port of a clock entry reports no change of its own: the clock entry did.
    if (!sender->m_clock)
        ReportChange(devices, sender, frame.previousMaster, frame.previousState, frame.previousType);

    quorvNet* net = devices->FindNetOfDeviceUnlocked(sender);
    if (!net)
    {
        net = new quorvNet(devices->GetLock(), sender->m_version, sender->m_protocol, sender->m_sdoId,
                           sender->m_domain, sender->m_vlanId, nullptr);
        devices->AddNet(net);
        net->Release();
    }
    if (frame.live)
        net->SetLastSeen(nullptr);
    else
        net->SetLastSeenUnlocked(frame.msg->m_captureTime);
}
} // namespace

void PcapHandleFrame(quorvPcapIntf* intf, const struct pcap_pkthdr* header, const uint8_t* bytes,
                     quorvMsgList* store, quorvDevList* devices)
{
    if (!intf || !header || !bytes || !store || !devices)
        return;
    const bool live = intf->m_index != PcapGetFileInterfaceIndex();
    if (live && PcapIsPaused())
        return;

    quorvLocker locker(intf->GetLock());

    if (live)
    {
        quorvPrefs* prefs = GetPreferences();
        quorvPrefsMemory* memory = prefs ? prefs->GetMemory() : nullptr;
        PcapUpdateAutoDump(memory);
        if (memory && memory->m_autoDump)
            PcapWriteAutoDump(header, bytes);
    }

    quorvMsg* msg = NewMessage(intf, header, bytes, store);
    if (!msg)
    {
        LogDissectionFailure(QUORV_RESULT_NO_MEMORY);
        return;
    }

    quorvFrameRecords records;
    const int32_t result = DissectFrame(*msg, records);
    if (result != QUORV_RESULT_SUCCESS)
    {
        if (ResultFailed(result))
            LogDissectionFailure(result);
        msg->Release();
        return;
    }
    LogReceived(msg);
    store->m_memoryManager->MakeRoomForMessage();

    quorvDev* found = devices->FindDeviceUnlocked(msg->m_sourcePortIdentity);
    const bool created = !found;
    DevRef sender = created
                        ? DevRef::Adopt(new quorvDev(msg->GetLock(), msg->m_sourcePortIdentity, msg, true))
                        : DevRef::Listed(found);
    if (created)
        devices->AddDevice(sender.Get());
    else if (store->IsDuplicate(msg))
    {
        // A duplicate is stored and marked, and counted for its network; it teaches the model
        // nothing.
        if (quorvNet* net = FindNetOfMessage(devices, msg))
            net->CountDuplicate(true, msg->m_number);
        msg->m_isDuplicate = true;
        msg->SetDevice(sender.Get());
        store->Add(msg);
        msg->Release();
        return;
    }
    else
        sender->UpdateFromMessageUnlocked(msg, true, records);

    Frame frame;
    frame.msg = msg;
    frame.records = &records;
    frame.sender = sender.Get();
    frame.devices = devices;
    frame.live = live;
    // A port of a clock entry is reported through its clock, which holds the master and type.
    quorvDev* reported = created || !sender->m_clock ? sender.Get() : sender->m_clock;
    frame.previousMaster = reported->GetMasterUnlocked();
    frame.previousType = reported->m_type;
    msg->SetDevice(sender.Get());
    frame.now = live ? ClockNowMilliseconds() : 0;
    frame.previousState = sender->m_state;

    ApplyMessageType(frame);
    FinishFrame(frame);

    store->Add(msg);
    msg->Release();
}
