// The packet handler fed with crafted frames: what each message type teaches the device model,
// duplicates, dropped frames and the pause rules.
#include "core/base/clock.h"
#include "core/capture/autodump.h"
#include "core/capture/capture.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/handler.h"
#include "core/base/log.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/model/net.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_memory.h"
#include "core/base/types.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------------------------
// Frames

using Bytes = std::vector<uint8_t>;

// Clock identity 02:00:00:ff:fe:00:00:<id>, sent from MAC 02:00:00:00:00:<id>.
PtpPortIdentity Identity(uint8_t id, uint16_t port = 1)
{
    PtpPortIdentity identity = {{0x02, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, id}, port};
    return identity;
}

void Put16(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void PutIdentity(Bytes& out, const PtpPortIdentity& identity)
{
    out.insert(out.end(), identity.clockIdentity, identity.clockIdentity + 8);
    Put16(out, identity.portNumber);
}

void PutTimestamp(Bytes& out, uint32_t seconds = 1000, uint32_t nanoseconds = 500)
{
    Put16(out, 0);
    Put16(out, uint16_t(seconds >> 16));
    Put16(out, uint16_t(seconds));
    Put16(out, uint16_t(nanoseconds >> 16));
    Put16(out, uint16_t(nanoseconds));
}

struct Ptp
{
    uint8_t type;
    PtpPortIdentity source;
    uint16_t sequence = 1;
    uint8_t domain = 0;
    uint8_t flags0 = 0;
    Bytes body;
};

// A version 2 message over IEEE 802.3.
Bytes L2Frame(const Ptp& ptp)
{
    Bytes frame = {0x01, 0x1B, 0x19, 0x00, 0x00, 0x00,
                   0x02, 0x00, 0x00, 0x00, 0x00, ptp.source.clockIdentity[7]};
    Put16(frame, 0x88F7);
    frame.push_back(ptp.type);
    frame.push_back(0x02);
    Put16(frame, uint16_t(34 + ptp.body.size()));
    frame.push_back(ptp.domain);
    frame.push_back(0);
    frame.push_back(ptp.flags0);
    frame.push_back(0);
    frame.insert(frame.end(), 12, 0); // correctionField, messageTypeSpecific
    PutIdentity(frame, ptp.source);
    Put16(frame, ptp.sequence);
    frame.push_back(0);
    frame.push_back(0x7F);
    frame.insert(frame.end(), ptp.body.begin(), ptp.body.end());
    return frame;
}

Bytes TimestampBody()
{
    Bytes body;
    PutTimestamp(body);
    return body;
}

Bytes AnnounceBody(const PtpPortIdentity& grandmaster)
{
    Bytes body;
    PutTimestamp(body, 0, 0);
    Put16(body, 37);
    body.push_back(0);
    body.push_back(128);                              // priority1
    body.insert(body.end(), {248, 0xFE, 0xFF, 0xFF}); // clock quality
    body.push_back(128);                              // priority2
    body.insert(body.end(), grandmaster.clockIdentity, grandmaster.clockIdentity + 8);
    Put16(body, 0); // stepsRemoved
    body.push_back(0xA0);
    return body;
}

Bytes RequesterBody(const PtpPortIdentity& requester)
{
    Bytes body;
    PutTimestamp(body);
    PutIdentity(body, requester);
    return body;
}

// Management to every port, with an empty MANAGEMENT TLV for DEFAULT_DATA_SET.
Bytes ManagementBody(uint8_t action)
{
    Bytes body;
    PutIdentity(body, {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF});
    body.insert(body.end(), {1, 1, action, 0});
    Put16(body, 0x0001);
    Put16(body, 2);
    Put16(body, 0x2000);
    return body;
}

Bytes Announce(uint8_t from, uint8_t grandmaster, uint16_t sequence = 1)
{
    return L2Frame({QUORV_MSG_ANNOUNCE, Identity(from), sequence, 0, 0, AnnounceBody(Identity(grandmaster))});
}

Bytes Sync(uint8_t from, uint16_t sequence = 1)
{
    return L2Frame({QUORV_MSG_SYNC, Identity(from), sequence, 0, 0x02, TimestampBody()});
}

Bytes DelayReq(uint8_t from, uint16_t sequence = 1)
{
    return L2Frame({QUORV_MSG_DELAY_REQ, Identity(from), sequence, 0, 0, TimestampBody()});
}

Bytes DelayResp(uint8_t from, const PtpPortIdentity& requester, uint16_t sequence = 1)
{
    return L2Frame({QUORV_MSG_DELAY_RESP, Identity(from), sequence, 0, 0, RequesterBody(requester)});
}

Bytes PdelayResp(uint8_t from, const PtpPortIdentity& requester, uint16_t sequence = 1)
{
    return L2Frame({QUORV_MSG_PDELAY_RESP, Identity(from), sequence, 0, 0, RequesterBody(requester)});
}

Bytes Management(uint8_t from, uint8_t action, uint16_t sequence = 1, uint8_t domain = 0)
{
    return L2Frame({QUORV_MSG_MANAGEMENT, Identity(from), sequence, domain, 0, ManagementBody(action)});
}

// A version 1 message (IEEE 1588-2002) over UDP/IPv4 from UUID 02:00:00:00:00:<from>.
Bytes V1Frame(uint8_t from, uint8_t control, const Bytes& body, uint16_t sequence = 7)
{
    Bytes ptp;
    Put16(ptp, 1); // versionPtp
    Put16(ptp, 1); // versionNetwork
    const char subdomain[16] = "_DFLT";
    ptp.insert(ptp.end(), subdomain, subdomain + 16);
    ptp.push_back(control <= 1 ? 1 : 2); // event or general message
    ptp.push_back(1);                    // Ethernet
    ptp.insert(ptp.end(), {0x02, 0x00, 0x00, 0x00, 0x00, from});
    Put16(ptp, 1); // sourcePortId
    Put16(ptp, sequence);
    ptp.push_back(control);
    ptp.push_back(0);
    ptp.insert(ptp.end(), 6, 0); // flags, reserved
    ptp.insert(ptp.end(), body.begin(), body.end());

    Bytes frame = {0x01, 0x00, 0x5E, 0x00, 0x01, 0x81, 0x02, 0x00, 0x00, 0x00, 0x00, from};
    Put16(frame, 0x0800);
    frame.insert(frame.end(), {0x45, 0, 0, 0, 0, 0, 0x40, 0, 1, 17, 0, 0, 192, 0, 2, from, 224, 0, 1, 129});
    const uint16_t udpLength = uint16_t(8 + ptp.size());
    frame[16] = uint8_t((20 + udpLength) >> 8);
    frame[17] = uint8_t(20 + udpLength);
    Put16(frame, control <= 1 ? 319 : 320);
    Put16(frame, control <= 1 ? 319 : 320);
    Put16(frame, udpLength);
    Put16(frame, 0);
    frame.insert(frame.end(), ptp.begin(), ptp.end());
    return frame;
}

// A version 1 Sync (control 0) or Delay_Req (1) whose grandmaster is the clock with UUID
// 02:00:00:00:00:<grandmaster>.
Bytes V1Sync(uint8_t from, uint8_t grandmaster, uint8_t control = 0, uint16_t sequence = 7)
{
    Bytes body(84, 0);
    body[13] = 1; // grandmasterCommunicationTechnology: Ethernet
    const uint8_t uuid[6] = {0x02, 0x00, 0x00, 0x00, 0x00, grandmaster};
    memcpy(&body[14], uuid, sizeof(uuid));
    return V1Frame(from, control, body, sequence);
}

// A version 1 Delay_Resp answering the requester's UUID and port over the given communication
// technology.
Bytes V1DelayResp(uint8_t from, uint8_t technology, const uint8_t (&uuid)[6], uint16_t port)
{
    Bytes body = {0, 0, 0x03, 0xE8, 0, 0, 0x01, 0xF4}; // delayReceiptTimestamp
    body.push_back(0);
    body.push_back(technology);
    body.insert(body.end(), uuid, uuid + 6);
    Put16(body, port);
    Put16(body, 7);
    return V1Frame(from, 3, body);
}

// A UDP datagram to port 319 whose payload is too short for any PTP header.
Bytes ShortUdpFrame()
{
    Bytes frame = {0x01, 0x00, 0x5E, 0x00, 0x01, 0x81, 0x02, 0x00, 0x00, 0x00, 0x00, 0x09};
    Put16(frame, 0x0800);
    frame.insert(frame.end(), {0x45, 0, 0, 30, 0, 0, 0x40, 0, 1, 17, 0, 0, 192, 0, 2, 9, 224, 0, 1, 129});
    Put16(frame, 319);
    Put16(frame, 319);
    Put16(frame, 10);
    Put16(frame, 0);
    frame.insert(frame.end(), {0x12, 0x02});
    return frame;
}

// ---------------------------------------------------------------------------------------------
// Fixture: an interface list of one fake live interface and the capture-file interface, a store
// and a device list.

int FindNoDevices(pcap_if_t** devices, char*)
{
    *devices = nullptr;
    return 0;
}

void FreeNoDevices(pcap_if_t*) {}

class HandlerTest : public ::testing::Test
{
protected:
    explicit HandlerTest(quorvMemoryLimits limits = quorvMemoryLimits()) : m_limits(limits) {}

    void SetUp() override
    {
        m_api = PcapApi();
        m_api.findalldevs = FindNoDevices;
        m_api.freealldevs = FreeNoDevices;
        PcapSetApi(&m_api);
        // No live device: the list holds the capture-file interface alone, at index 0.
        ASSERT_EQ(PcapInitialize(&m_lock), QUORV_RESULT_NO_INTERFACE);
        m_file = PcapGetInterface(uint32_t(PcapGetFileInterfaceIndex()));
        ASSERT_NE(m_file, nullptr);
        static char name[] = "fake0";
        memset(&m_device, 0, sizeof(m_device));
        m_device.name = name;
        m_live = new quorvPcapIntf(&m_lock, PcapGetFileInterfaceIndex() + 1, &m_device);
        m_store = new quorvMsgList(&m_lock, m_limits);
        m_devices = new quorvDevList(&m_lock);
    }

    void TearDown() override
    {
        ClockUseSystemTime();
        if (m_devices)
        {
            m_devices->Clear();
            m_devices->Release();
        }
        if (m_store)
        {
            m_store->Clear();
            m_store->Release();
        }
        quorvReleaseAndClear(m_live);
        PcapTerminate();
        PcapSetApi(nullptr);
    }

    void Feed(const Bytes& frame, bool live = false, uint32_t wireLength = 0)
    {
        pcap_pkthdr header = {};
        header.ts.tv_sec = 1797071107 + m_frames;
        header.ts.tv_usec = 250000;
        header.caplen = uint32_t(frame.size());
        header.len = wireLength ? wireLength : uint32_t(frame.size());
        ++m_frames;
        PcapHandleFrame(live ? m_live : m_file, &header, frame.data(), m_store, m_devices);
    }

    quorvDev* Find(const PtpPortIdentity& identity) { return m_devices->FindDevice(identity); }

    // The device listed with exactly this identity, or null.
    quorvDev* Exact(const PtpPortIdentity& identity)
    {
        for (quorvDev* device : m_devices->m_devices)
            if (memcmp(&device->m_portIdentity, &identity, sizeof(identity)) == 0)
                return device;
        return nullptr;
    }

    quorvMsg* Newest() { return m_store->m_messages.empty() ? nullptr : m_store->m_messages.back(); }

    // Starts afresh, feeds what device 1 sent before and then the frame; device 1 afterwards.
    quorvDev* AfterFrames(const std::vector<Bytes>& before, const Bytes& frame)
    {
        m_devices->Clear();
        m_store->Clear();
        for (const Bytes& earlier : before)
            Feed(earlier);
        Feed(frame);
        return Exact(Identity(1));
    }

    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMemoryLimits m_limits;
    quorvPcapApi m_api;
    pcap_if_t m_device;
    quorvPcapIntf* m_file = nullptr;
    quorvPcapIntf* m_live = nullptr;
    quorvMsgList* m_store = nullptr;
    quorvDevList* m_devices = nullptr;
    int m_frames = 0;
};

// ---------------------------------------------------------------------------------------------

TEST_F(HandlerTest, FrameThatIsNoPtpMessageChangesNothing)
{
    Feed(ShortUdpFrame());
    EXPECT_EQ(m_store->GetSize(), 0u);
    EXPECT_EQ(m_store->m_count, 0);
    EXPECT_EQ(m_store->m_otherCount, 0);
    EXPECT_TRUE(m_devices->m_devices.empty());
    EXPECT_TRUE(m_devices->m_networks.empty());

    // The next PTP message is number 1.
    Feed(Sync(1));
    ASSERT_EQ(m_store->GetSize(), 1u);
    EXPECT_EQ(Newest()->m_number, 1);
}

class HandlerCountLimitTest : public HandlerTest
{
protected:
    HandlerCountLimitTest() : HandlerTest(Limits()) {}
    static quorvMemoryLimits Limits()
    {
        quorvMemoryLimits limits;
        limits.mode = QUORV_MEMORY_MODE_COUNT;
        limits.maxMessages = 2;
        return limits;
    }
};

TEST_F(HandlerCountLimitTest, DroppedFrameEvictsNoStoredMessage)
{
    Feed(Sync(1, 1));
    Feed(Sync(1, 2));
    Feed(ShortUdpFrame());
    ASSERT_EQ(m_store->GetSize(), 2u);
    EXPECT_EQ(m_store->m_messages.front()->m_number, 1);

    // A kept frame makes room as before.
    Feed(Sync(1, 3));
    ASSERT_EQ(m_store->GetSize(), 2u);
    EXPECT_EQ(m_store->m_messages.front()->m_number, 2);
    EXPECT_EQ(m_store->m_messages.back()->m_number, 3);
}

TEST_F(HandlerTest, SecondIdenticalAnnounceIsADuplicate)
{
    Feed(Announce(1, 1));
    Feed(Announce(1, 1));

    ASSERT_EQ(m_store->GetSize(), 2u);
    EXPECT_FALSE(m_store->m_messages.front()->m_isDuplicate);
    quorvMsg* second = Newest();
    EXPECT_TRUE(second->m_isDuplicate);
    EXPECT_EQ(m_store->m_announceCount, 2);

    quorvDev* sender = Find(Identity(1));
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(second->m_dev, sender);
    EXPECT_EQ(sender->GetMessageCount(QUORV_MSG_ANNOUNCE), 1);
    ASSERT_EQ(m_devices->m_networks.size(), 1u);
    quorvNet* net = m_devices->m_networks[0];
    EXPECT_EQ(net->m_duplicateCountdown, 10);
    EXPECT_EQ(net->m_firstDuplicate, second->m_number);

    // A third copy restarts the countdown but keeps the first duplicate's number.
    net->CountDuplicate(false, 0);
    Feed(Announce(1, 1));
    EXPECT_EQ(net->m_duplicateCountdown, 10);
    EXPECT_EQ(net->m_firstDuplicate, 2);
    EXPECT_EQ(sender->GetMessageCount(QUORV_MSG_ANNOUNCE), 1);
}

TEST_F(HandlerTest, FirstMessageOfAnUnlistedSenderIsNoDuplicate)
{
    Feed(Announce(1, 1));
    // The device list starts afresh while the store keeps its messages.
    m_devices->Clear();
    Feed(Announce(1, 1));
    ASSERT_EQ(m_store->GetSize(), 2u);
    EXPECT_FALSE(Newest()->m_isDuplicate);
    quorvDev* sender = Find(Identity(1));
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->GetMessageCount(QUORV_MSG_ANNOUNCE), 1);
}

TEST_F(HandlerTest, AnnounceOfAnotherGrandmasterMakesABoundaryClock)
{
    for (uint16_t sequence = 1; sequence <= 3; ++sequence)
        Feed(Announce(1, 7, sequence));

    quorvDev* sender = Exact(Identity(1));
    quorvDev* placeholder = Exact(Identity(7, QUORV_ALL_PORTS));
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(m_devices->m_devices.size(), 2u);
    EXPECT_EQ(placeholder->GetType(), QUORV_TYPE_GRANDMASTER);
    EXPECT_FALSE(placeholder->m_isSender);
    EXPECT_EQ(sender->GetType(), QUORV_TYPE_BOUNDARY_CLOCK);
    // The third confirmation makes the master visible.
    EXPECT_EQ(sender->GetMaster(), placeholder);

    // A port of the grandmaster speaks: the placeholder stands for it.
    Feed(Sync(7));
    EXPECT_EQ(m_devices->m_devices.size(), 2u);
    EXPECT_EQ(Newest()->m_dev, placeholder);
    EXPECT_EQ(placeholder->GetMessageCount(QUORV_MSG_SYNC), 1);
}

TEST_F(HandlerTest, AnnounceOfItsOwnClockMakesAGrandmaster)
{
    Feed(Announce(1, 1));
    quorvDev* sender = Find(Identity(1));
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->GetType(), QUORV_TYPE_GRANDMASTER);
    EXPECT_EQ(m_devices->m_devices.size(), 1u);
    // From a file, no rate and so no state is learned.
    EXPECT_EQ(sender->GetState(), QUORV_STATE_UNKNOWN);
}

TEST_F(HandlerTest, DelayRespCreatesItsRequesterAsSlave)
{
    Feed(DelayResp(1, Identity(5)));
    quorvDev* responder = Find(Identity(1));
    quorvDev* requester = Exact(Identity(5));
    ASSERT_NE(responder, nullptr);
    ASSERT_NE(requester, nullptr);
    EXPECT_EQ(requester->GetType(), QUORV_TYPE_SLAVE);
    EXPECT_FALSE(requester->m_isSender);
    EXPECT_EQ(requester->m_master, responder);
    EXPECT_EQ(requester->GetMaster(), nullptr);

    Feed(DelayResp(1, Identity(5), 2));
    Feed(DelayResp(1, Identity(5), 3));
    EXPECT_EQ(requester->GetMaster(), responder);
    // Only the sender counts messages.
    EXPECT_EQ(requester->GetMessageCount(QUORV_MSG_DELAY_RESP), 0);
    EXPECT_EQ(responder->GetMessageCount(QUORV_MSG_DELAY_RESP), 3);
}

// Keeps, for each report, the device and which of its master, state and type the report says
// changed.
class ReportingDevList : public quorvDevList
{
public:
    using quorvDevList::quorvDevList;
    void DeviceChanged(quorvDev* device, quorvDev* previousMaster, int32_t previousState,
                       int32_t previousType) override
    {
        quorvDevList::DeviceChanged(device, previousMaster, previousState, previousType);
        std::string report = std::to_string(device->m_portIdentity.clockIdentity[7]) + ":";
        if (device->GetMaster() != previousMaster)
            report += " master";
        if (device->m_state != previousState)
            report += " state";
        if (device->m_type != previousType)
            report += " type";
        reports.push_back(report);
    }
    std::vector<std::string> reports;
};

TEST_F(HandlerTest, EveryChangeOfMasterOrTypeIsReportedOnce)
{
    m_devices->Release();
    auto* devices = new ReportingDevList(&m_lock);
    m_devices = devices;
    const struct
    {
        const char* name;
        Bytes frame;
        std::vector<std::string> reports;
    } steps[] = {
        {"a new sender becomes a Slave", DelayReq(1), {"1: type"}},
        {"the next Delay_Req changes nothing", DelayReq(1, 2), {}},
        {"a grandmaster announces itself", Announce(2, 2), {"2: type"}},
        {"a first confirmation shows no master yet", DelayResp(2, Identity(1)), {}},
        {"nor does a second", DelayResp(2, Identity(1), 2), {}},
        {"the third shows the master", DelayResp(2, Identity(1), 3), {"1: master"}},
        {"a fourth changes nothing", DelayResp(2, Identity(1), 4), {}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        devices->reports.clear();
        Feed(step.frame);
        EXPECT_EQ(devices->reports, step.reports);
    }
}

TEST_F(HandlerTest, DelayRespNamingItsOwnSenderLinksNobody)
{
    for (uint16_t sequence = 1; sequence <= 3; ++sequence)
        Feed(DelayReq(1, sequence));
    for (uint16_t sequence = 1; sequence <= 3; ++sequence)
        Feed(DelayResp(1, Identity(1), sequence));
    quorvDev* device = Find(Identity(1));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(m_devices->m_devices.size(), 1u);
    EXPECT_EQ(device->m_master, nullptr);
    EXPECT_EQ(device->GetMaster(), nullptr);
}

TEST_F(HandlerTest, V1DelayRespNamesRequesterOnlyOverEthernet)
{
    const uint8_t uuid[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const PtpPortIdentity requester = {{0x00, 0x11, 0x22, 0xFF, 0xFE, 0x33, 0x44, 0x55}, 4};

    Feed(V1DelayResp(1, 2, uuid, 4));
    ASSERT_EQ(m_store->GetSize(), 1u);
    EXPECT_EQ(Exact(requester), nullptr);
    EXPECT_EQ(m_devices->m_devices.size(), 1u);

    Feed(V1DelayResp(1, 1, uuid, 4));
    quorvDev* device = Exact(requester);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetType(), QUORV_TYPE_SLAVE);
    EXPECT_EQ(device->m_version, 1);
}

// Version 1 has no Announce: a Sync carries the grandmaster, and a clock that has sent Sync is
// one that has been a master.
TEST_F(HandlerTest, V1SyncNamesTheGrandmaster)
{
    // From its own clock's UUID: a Grandmaster; its Delay_Req make it an Ordinary Clock.
    Feed(V1Sync(1, 1));
    const PtpPortIdentity first = {{0x02, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x01}, 1};
    quorvDev* grandmaster = Exact(first);
    ASSERT_NE(grandmaster, nullptr);
    EXPECT_EQ(grandmaster->GetVersion(), 1);
    EXPECT_EQ(grandmaster->GetType(), QUORV_TYPE_GRANDMASTER);
    Feed(V1Sync(1, 1, 1, 8));
    EXPECT_EQ(grandmaster->GetType(), QUORV_TYPE_ORDINARY_CLOCK);

    // Naming another clock: a placeholder for that clock, and a Boundary Clock.
    Feed(V1Sync(2, 9));
    const PtpPortIdentity second = {{0x02, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x02}, 1};
    const PtpPortIdentity named = {{0x02, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x09}, QUORV_ALL_PORTS};
    quorvDev* boundary = Exact(second);
    quorvDev* placeholder = Exact(named);
    ASSERT_NE(boundary, nullptr);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(boundary->GetType(), QUORV_TYPE_BOUNDARY_CLOCK);
    EXPECT_EQ(placeholder->GetType(), QUORV_TYPE_GRANDMASTER);
    EXPECT_EQ(boundary->m_master, placeholder);
}

// What a device's Delay_Req make of it, after what it sent before.
TEST_F(HandlerTest, DelayReqTypesItsSender)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> before; // from device 1
        int32_t expected;
    };
    const Case cases[] = {
        {"nothing before: slave-only", {}, QUORV_TYPE_SLAVE},
        {"after Delay_Req: still a Slave", {DelayReq(1, 50)}, QUORV_TYPE_SLAVE},
        {"a grandmaster measuring its delay: Ordinary Clock", {Announce(1, 1)}, QUORV_TYPE_ORDINARY_CLOCK},
        {"an Ordinary Clock stays one", {Announce(1, 1), DelayReq(1, 50)}, QUORV_TYPE_ORDINARY_CLOCK},
        {"a boundary clock's port stays a Boundary Clock", {Announce(1, 7)}, QUORV_TYPE_BOUNDARY_CLOCK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvDev* device = AfterFrames(c.before, DelayReq(1));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetType(), c.expected);
        // The next Delay_Req does not change it again.
        Feed(DelayReq(1, 2));
        EXPECT_EQ(device->GetType(), c.expected);
    }
}

TEST_F(HandlerTest, PdelayRespLinksOnlyALowerRankedPeer)
{
    // Device 2 is a Slave (it sent a Delay_Req), device 1 a Grandmaster.
    Feed(DelayReq(2));
    Feed(Announce(1, 1));
    for (uint16_t sequence = 1; sequence <= 3; ++sequence)
        Feed(PdelayResp(1, Identity(2), sequence));
    quorvDev* grandmaster = Find(Identity(1));
    quorvDev* slave = Find(Identity(2));
    ASSERT_NE(slave, nullptr);
    EXPECT_EQ(slave->GetMaster(), grandmaster);

    // The other way round nothing happens, and an untyped responder links nobody.
    for (uint16_t sequence = 1; sequence <= 3; ++sequence)
        Feed(PdelayResp(2, Identity(1), sequence));
    EXPECT_EQ(grandmaster->m_master, nullptr);
    for (uint16_t sequence = 1; sequence <= 3; ++sequence)
        Feed(PdelayResp(3, Identity(2), sequence));
    EXPECT_EQ(slave->GetMaster(), grandmaster);
}

TEST_F(HandlerTest, ManagementGetMakesOnlyAnUnknownDeviceAMonitor)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> before; // from device 1
        uint8_t action;
        int32_t expected;
    };
    const Case cases[] = {
        {"GET from a new device", {}, 0, QUORV_TYPE_MONITOR},
        {"SET from a new device", {}, 1, QUORV_TYPE_UNKNOWN},
        {"RESPONSE from a new device", {}, 2, QUORV_TYPE_UNKNOWN},
        {"GET from a Grandmaster", {Announce(1, 1)}, 0, QUORV_TYPE_GRANDMASTER},
        {"GET from a Slave", {DelayReq(1)}, 0, QUORV_TYPE_SLAVE},
        {"GET after an untyping RESPONSE", {Management(1, 2, 9)}, 0, QUORV_TYPE_MONITOR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvDev* device = AfterFrames(c.before, Management(1, c.action, 1, 24));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetType(), c.expected);
        EXPECT_EQ(device->GetState(), QUORV_STATE_UNKNOWN);
        quorvNet* net = m_devices->FindNetOfDevice(device);
        ASSERT_NE(net, nullptr);
        // A Monitor belongs to no domain and forms a network of its own.
        EXPECT_EQ(net->m_domain, c.expected == QUORV_TYPE_MONITOR ? -1 : 24);
        EXPECT_EQ(net->m_sdoId, c.expected == QUORV_TYPE_MONITOR ? -1 : 0);
    }
}

// States need the message interval, which only live frames measure: once a second has passed
// between two Announce, the sender is a Master; between two Delay_Req, a Slave.
TEST_F(HandlerTest, LiveFramesTeachStatesOnceTheirIntervalIsKnown)
{
    const int64_t start = 1797071107000 + 900;
    ClockSetMilliseconds(start);
    Feed(Announce(1, 1, 1), true);
    Feed(DelayReq(2, 1), true);
    quorvDev* master = Find(Identity(1));
    quorvDev* slave = Find(Identity(2));
    ASSERT_NE(master, nullptr);
    ASSERT_NE(slave, nullptr);
    EXPECT_EQ(master->GetState(), QUORV_STATE_UNKNOWN);
    EXPECT_EQ(slave->GetState(), QUORV_STATE_UNKNOWN);

    // Into the next wall-clock second.
    ClockSetMilliseconds(start + 120);

    // A file frame in between neither counts nor resets the rates.
    Feed(Announce(1, 1, 2));
    Feed(Announce(1, 1, 3), true);
    Feed(DelayReq(2, 2), true);
    EXPECT_EQ(master->GetState(), QUORV_STATE_MASTER);
    EXPECT_EQ(slave->GetState(), QUORV_STATE_SLAVE);
}

// Two masters that announce once a second, one of which is a slave for a while and then a master
// again: at no second do the masters' announce intervals differ. The networks' masters are taken
// from the device states each second, as the device timer takes them.
TEST_F(HandlerTest, MasterAgainAfterBeingASlaveAnnouncesAtItsOwnRate)
{
    const int64_t start = 1797071107000 + 300;
    uint16_t sequence = 0;
    auto evaluate = [&]
    {
        for (quorvNet* net : m_devices->m_networks)
        {
            for (quorvDev* device : net->m_masters)
                device->Release();
            net->m_masters.clear();
        }
        for (quorvDev* device : m_devices->m_devices)
            if (device->GetState() == QUORV_STATE_MASTER)
                if (quorvNet* net = m_devices->FindNetOfDevice(device))
                {
                    device->AddRef();
                    net->m_masters.push_back(device);
                }
        bool diverse = false;
        for (quorvNet* net : m_devices->m_networks)
        {
            net->Evaluate();
            diverse = diverse || net->m_issues[QUORV_NET_DIVERSE_INTERVALS];
        }
        return diverse;
    };
    struct Phase
    {
        const char* name;
        int seconds;
        bool secondIsSlave;
    } phases[] = {
        {"both masters", 5, false}, {"the second a slave", 52, true}, {"both masters again", 4, false}};
    int second = 0;
    for (const Phase& phase : phases)
    {
        SCOPED_TRACE(phase.name);
        for (int i = 0; i < phase.seconds; ++i, ++second)
        {
            ClockSetMilliseconds(start + second * 1000);
            ++sequence;
            Feed(Announce(1, 1, sequence), true);
            Feed(phase.secondIsSlave ? DelayReq(2, sequence) : Announce(2, 2, sequence), true);
            EXPECT_FALSE(evaluate()) << "diverse announce intervals at second " << second;
        }
    }
    quorvDev* again = Find(Identity(2));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetState(), QUORV_STATE_MASTER);
    EXPECT_EQ(again->m_announceInterval, 1.0);
    EXPECT_EQ(again->m_announceRateText, "1/s");
    for (quorvNet* net : m_devices->m_networks)
    {
        EXPECT_EQ(net->m_masters.size(), 2u);
        for (quorvDev* device : net->m_masters)
            device->Release();
        net->m_masters.clear();
    }
}

TEST_F(HandlerTest, FrameIsStoredWithItsCapturedLength)
{
    Bytes frame = Sync(1);
    Feed(frame, false, uint32_t(frame.size() + 100));
    ASSERT_EQ(m_store->GetSize(), 1u);
    EXPECT_EQ(Newest()->m_length, frame.size());
}

TEST_F(HandlerTest, FramesKeepTheirOrderAndCaptureTime)
{
    Feed(Sync(1, 1));
    Feed(Announce(1, 1));
    Feed(Sync(1, 2), true);
    ASSERT_EQ(m_store->GetSize(), 3u);
    EXPECT_EQ(m_store->m_messages[0]->m_captureTime.seconds, 1797071107);
    EXPECT_EQ(m_store->m_messages[0]->m_captureTime.microseconds, 250000);
    EXPECT_EQ(m_store->m_messages[2]->m_number, 3);
    EXPECT_EQ(m_store->m_messages[2]->m_intf, m_live);
    // The network remembers the capture time of file frames only.
    ASSERT_EQ(m_devices->m_networks.size(), 1u);
    EXPECT_FALSE(m_devices->m_networks[0]->m_lastCaptureTime);
    Feed(Sync(1, 3));
    ASSERT_TRUE(m_devices->m_networks[0]->m_lastCaptureTime);
    EXPECT_EQ(m_devices->m_networks[0]->m_lastCaptureTime->seconds, 1797071107 + 3);
}

// A clock entry is seen in every message of its ports, so that a change the clock reports is
// stamped with the message that made it, not with the moment the clock entry was made.
TEST_F(HandlerTest, ClockEntryIsSeenInEachOfItsPortsMessages)
{
    Feed(Sync(1, 1));
    Feed(L2Frame({QUORV_MSG_SYNC, Identity(1, 2), 1, 0, 0x02, TimestampBody()}));
    quorvDev* port = Exact(Identity(1, 2));
    ASSERT_NE(port, nullptr);
    ASSERT_NE(port->m_clock, nullptr);
    EXPECT_EQ(port->m_clock->GetLastSeen(), (1797071107 + 1) * 1000LL + 250);
    Feed(Announce(1, 1));
    Feed(L2Frame({QUORV_MSG_SYNC, Identity(1, 2), 2, 0, 0x02, TimestampBody()}));
    EXPECT_EQ(port->m_clock->GetLastSeen(), (1797071107 + 3) * 1000LL + 250);
}

// While paused, live frames are dropped before they are dumped or stored; frames read from a file
// are processed whatever the flag says.
TEST_F(HandlerTest, PauseDropsLiveFramesOnly)
{
    quorvtest::ScopedTempDir dir;
    CreatePreferences(&m_lock, PcapGetFileInterfaceIndex());
    const std::string dump = dir.File("dump.pcap");
    {
        quorvLocker locker(&m_lock);
        GetPreferences()->GetMemory()->m_autoDump = true;
        GetPreferences()->GetMemory()->m_dumpFile = wxString::FromUTF8(dump.c_str());
    }

    struct Case
    {
        const char* name;
        bool live;
        bool paused;
        bool stored;
        bool dumped;
    };
    const Case cases[] = {
        {"live", true, false, true, true},
        {"live while paused", true, true, false, false},
        {"file", false, false, true, false},
        {"file while paused", false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_store->Clear();
        m_devices->Clear();
        PcapCloseAutoDump();
        remove(dump.c_str());
        if (PcapIsPaused() != c.paused)
            PcapTogglePause();
        Feed(Sync(1), c.live);
        EXPECT_EQ(m_store->GetSize(), c.stored ? 1u : 0u);
        EXPECT_EQ(m_devices->m_devices.size(), c.stored ? 1u : 0u);
        PcapCloseAutoDump();
        // A dump file that was written holds the 24-byte file header and one record.
        const std::string content = quorvtest::ReadFile(dump);
        EXPECT_EQ(content.size(), c.dumped ? 24 + 16 + Sync(1).size() : 0u);
    }
    if (PcapIsPaused())
        PcapTogglePause();
    ReleasePreferences();
}

// A dump file that cannot be opened only means no dump: live frames are still stored, and the
// first live frame after the folder appears starts the file.
TEST_F(HandlerTest, DumpThatCannotBeOpenedLeavesLiveFramesStored)
{
    quorvtest::ScopedTempDir dir;
    CreatePreferences(&m_lock, PcapGetFileInterfaceIndex());
    const std::string folder = dir.File("missing");
    const std::string dump = folder + "/dump.pcap";
    {
        quorvLocker locker(&m_lock);
        GetPreferences()->GetMemory()->m_autoDump = true;
        GetPreferences()->GetMemory()->m_dumpFile = wxString::FromUTF8(dump.c_str());
    }

    Feed(Sync(1, 1), true);
    Feed(Sync(1, 2), true);
    EXPECT_EQ(m_store->GetSize(), 2u);
    EXPECT_EQ(m_devices->m_devices.size(), 1u);
    EXPECT_FALSE(PcapIsAutoDumpOpen());
    struct stat st;
    EXPECT_NE(stat(folder.c_str(), &st), 0);

    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    Feed(Sync(1, 3), true);
    EXPECT_EQ(m_store->GetSize(), 3u);
    PcapCloseAutoDump();
    EXPECT_EQ(quorvtest::ReadFile(dump).size(), 24 + 16 + Sync(1, 3).size());
    ReleasePreferences();
}

TEST_F(HandlerTest, ReceiveLineOnlyAtVerbose)
{
    quorvtest::ScopedTempDir dir;
    LogInit(QUORV_LOG_VERBOSE, "log.txt");
    Feed(ShortUdpFrame());
    Feed(Management(1, 0, 1, 24));
    LogRelease();
    const std::string text = quorvtest::ReadFile(LogGetFilePath().ToStdString());
    EXPECT_NE(text.find("Invalid message format"), std::string::npos) << text;
    EXPECT_NE(text.find("on domain 24 received"), std::string::npos) << text;

    LogInit(QUORV_LOG_INFO, "log2.txt");
    Feed(Management(1, 0, 2, 24));
    const std::string path = LogGetFilePath().ToStdString();
    LogRelease();
    EXPECT_EQ(quorvtest::ReadFile(path).find("received"), std::string::npos);
}

// A sender's announce data climbs its master links. The links the announcement changes are changed
// first, so the master the sender leaves keeps the data it had.
TEST_F(HandlerTest, AnnounceDataSkipsTheMasterTheSenderLeaves)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> before; // device 1 follows the device that is left
        Bytes announce;            // from device 1
        PtpPortIdentity left;
        int leftGrandmaster; // last byte of the grandmaster identity each holds afterwards
        int senderGrandmaster;
    };
    const uint8_t uuid1[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    const Case cases[] = {
        {"a slave that becomes grandmaster",
         {Announce(2, 2), DelayReq(1), DelayResp(2, Identity(1))},
         Announce(1, 1, 2),
         Identity(2),
         2,
         1},
        {"a port that names another grandmaster",
         {Announce(1, 7)},
         Announce(1, 8, 2),
         Identity(7, QUORV_ALL_PORTS),
         7,
         8},
        {"a version 1 slave that becomes grandmaster",
         {V1Sync(2, 2), V1DelayResp(2, 1, uuid1, 1)},
         V1Sync(1, 1, 0, 8),
         Identity(2),
         2,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvDev* sender = AfterFrames(c.before, c.announce);
        quorvDev* left = Exact(c.left);
        ASSERT_NE(sender, nullptr);
        ASSERT_NE(left, nullptr);
        EXPECT_NE(sender->m_master, left);
        EXPECT_EQ(+left->m_announceData.grandmasterIdentity[7], c.leftGrandmaster);
        EXPECT_EQ(+sender->m_announceData.grandmasterIdentity[7], c.senderGrandmaster);
    }
}
} // namespace

// Two and a half days of a busy network bring the message counter to 2^31, five days to 2^32: the
// numbers go on from there, also the one a network remembers for its first duplicate.
TEST_F(HandlerTest, MessageNumbersRunOnPastThirtyTwoBits)
{
    for (const uint64_t preset : {uint64_t(INT32_MAX), uint64_t(UINT32_MAX)})
    {
        SCOPED_TRACE(preset);
        m_devices->Clear();
        m_store->Clear();
        m_store->m_count = preset;
        Feed(Announce(1, 1));
        Feed(ShortUdpFrame());
        Feed(Announce(1, 1));
        ASSERT_EQ(m_store->GetSize(), 2u);
        EXPECT_EQ(uint64_t(m_store->m_messages[0]->m_number), preset + 1);
        EXPECT_EQ(uint64_t(m_store->m_messages[1]->m_number), preset + 2);
        EXPECT_EQ(uint64_t(m_store->m_count), preset + 2);
        ASSERT_EQ(m_devices->m_networks.size(), 1u);
        EXPECT_TRUE(m_store->m_messages[1]->m_isDuplicate);
        EXPECT_EQ(uint64_t(m_devices->m_networks[0]->m_firstDuplicate), preset + 2);
    }
}

// A port and its clock entry count every message the port sends, past 2^31 as well.
TEST_F(HandlerTest, DeviceMessageCountsRunOnPastThirtyTwoBits)
{
    const auto SyncFromPort = [](uint16_t port, uint16_t sequence) {
        return L2Frame({QUORV_MSG_SYNC, Identity(1, port), sequence, 0, 0x02, TimestampBody()});
    };
    Feed(SyncFromPort(1, 1));
    Feed(SyncFromPort(2, 1));
    quorvDev* port = Exact(Identity(1, 2));
    ASSERT_NE(port, nullptr);
    quorvDev* clock = port->m_clock;
    ASSERT_NE(clock, nullptr);
    uint16_t sequence = 1;
    for (const uint64_t preset : {uint64_t(INT32_MAX), uint64_t(UINT32_MAX)})
    {
        SCOPED_TRACE(preset);
        port->m_messageCount[QUORV_MSG_SYNC] = preset;
        clock->m_messageCount[QUORV_MSG_SYNC] = preset;
        Feed(SyncFromPort(2, ++sequence));
        EXPECT_EQ(uint64_t(port->GetMessageCount(QUORV_MSG_SYNC)), preset + 1);
        EXPECT_EQ(uint64_t(clock->GetMessageCount(QUORV_MSG_SYNC)), preset + 1);
    }
}
