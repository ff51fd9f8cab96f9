// Real captures opened the way the program opens them: PcapOpenCaptureFile, the file's capture
// thread, the packet handler, the message store and the device model.
//
// The expected models below were worked out from what each scenario ran (the linuxptp commands,
// configurations and logs kept with the captures) and from tshark's dissection of every frame,
// following the handler's rules by hand. They were not taken from the program's output.
//
// Things that hold for every file:
// - Frames read from a file never feed the rate records, so no interval is ever known and no
//   device leaves state 0 (Unknown). No port is in state Master, so the networks' evaluation
//   has no candidate and no network has a best master.
// - A stand-alone port shows a master only after three consecutive confirmations; a port of a
//   clock entry shows the clock entry at once.
// - Every capture here is PTP 2.0 (version byte 0x02), so every sdoId is 0; a Monitor keeps
//   sdoId and domain -1 and so forms a network of its own.
// - None of these captures holds a duplicate among any ten consecutive PTP messages.
#include "core/capture/capture.h"
#include "core/model/devlist.h"
#include "core/model/handler.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/model/net.h"
#include "core/model/dev.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/base/result.h"
#include "core/base/types.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ostream>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A port identity as "<clockIdentity in hex>-<port number>"; clock entries end in -65534 and
// grandmaster placeholders in -65535.
struct ExpectedDevice
{
    std::string identity;
    int32_t type;
    int32_t state;
    std::string master; // identity as above, or "-" for none
    int32_t sent;       // messages counted for the device (a clock entry counts its ports')
};

struct ExpectedNet
{
    int32_t version;
    int32_t protocol;
    int16_t sdoId;
    int16_t domain;
    int16_t vlanId;
};

struct TypeCount
{
    int32_t type;
    int32_t count;
};

struct ExpectedCapture
{
    const char* file;
    int32_t openResult;
    std::vector<TypeCount> stored;       // messages in the store by message type
    std::vector<ExpectedDevice> devices; // in device-list order
    std::vector<ExpectedNet> networks;   // in order of discovery
};

// Test names and failure messages name the file.
void PrintTo(const ExpectedCapture& capture, std::ostream* out)
{
    *out << capture.file;
}

constexpr int32_t GM = QUORV_TYPE_GRANDMASTER;
constexpr int32_t OC = QUORV_TYPE_ORDINARY_CLOCK;
constexpr int32_t BC = QUORV_TYPE_BOUNDARY_CLOCK;
constexpr int32_t SLAVE = QUORV_TYPE_SLAVE;
constexpr int32_t MONITOR = QUORV_TYPE_MONITOR;
constexpr int32_t UNTYPED = QUORV_TYPE_UNKNOWN;
constexpr int32_t UNKNOWN = QUORV_STATE_UNKNOWN;
constexpr int32_t V2 = 2;
constexpr int32_t UDP4 = QUORV_PROTOCOL_IPV4;
constexpr int32_t UDP6 = QUORV_PROTOCOL_IPV6;
constexpr int32_t L2 = QUORV_PROTOCOL_IEEE8023;

// One master and one slave-only clock, E2E: the master announces itself as grandmaster; the slave
// sends Delay_Req without ever announcing, so it is a Slave, and every Delay_Resp names it.
ExpectedCapture MasterAndSlave(const char* file, char scenario, int32_t protocol, int32_t sync,
                               int32_t delayReq, int32_t delayResp, int32_t announce)
{
    const std::string m = std::string("020000fffe0") + scenario + "0101-1";
    const std::string s = std::string("020000fffe0") + scenario + "0201-1";
    return {file,
            QUORV_RESULT_SUCCESS,
            {{QUORV_MSG_SYNC, sync},
             {QUORV_MSG_DELAY_REQ, delayReq},
             {QUORV_MSG_FOLLOW_UP, sync},
             {QUORV_MSG_DELAY_RESP, delayResp},
             {QUORV_MSG_ANNOUNCE, announce}},
            {{m, GM, UNKNOWN, "-", 2 * sync + delayResp + announce}, {s, SLAVE, UNKNOWN, m, delayReq}},
            {{V2, protocol, 0, 0, -1}}};
}

std::vector<ExpectedCapture> ExpectedCaptures()
{
    std::vector<ExpectedCapture> all;

    // a: IEEE 802.3, E2E. The pcapng copy holds the same frames.
    all.push_back(MasterAndSlave("a_l2_e2e.pcap", '1', L2, 18, 6, 6, 10));
    all.push_back(MasterAndSlave("a_l2_e2e.pcapng", '1', L2, 18, 6, 6, 10));
    // b: UDP over IPv4; c: UDP over IPv6 (nanosecond pcap).
    all.push_back(MasterAndSlave("b_udp4_e2e.pcap", '2', UDP4, 8, 8, 8, 9));
    all.push_back(MasterAndSlave("c_udp6_e2e.pcap", '3', UDP6, 8, 7, 7, 9));

    // d: peer-to-peer. The slave-only clock sends Pdelay messages only: nothing gives it a type,
    // and a Pdelay_Resp links a requester only when the requester's type is above the responder's,
    // which -1 never is. So nobody has a master.
    all.push_back(
        {"d_l2_p2p.pcap",
         QUORV_RESULT_SUCCESS,
         {{QUORV_MSG_SYNC, 8},
          {QUORV_MSG_PDELAY_REQ, 24},
          {QUORV_MSG_PDELAY_RESP, 24},
          {QUORV_MSG_FOLLOW_UP, 8},
          {QUORV_MSG_PDELAY_RESP_FOLLOW_UP, 24},
          {QUORV_MSG_ANNOUNCE, 9}},
         {{"020000fffe040101-1", GM, UNKNOWN, "-", 61}, {"020000fffe040201-1", UNTYPED, UNKNOWN, "-", 36}},
         {{V2, L2, 0, 0, -1}}});

    // e1: B (priority1 110) is grandmaster, then A (100) appears and B turns slave of A: B's first
    // Delay_Req comes from a device typed Grandmaster that has announced, so B becomes an Ordinary
    // Clock, and later Delay_Req keep that type. A stops; B announces itself again (it has sent
    // Delay_Req: Ordinary Clock) and the last four Delay_Resp to S come from B.
    all.push_back({"e1_changeover_udp4.pcap",
                   QUORV_RESULT_SUCCESS,
                   {{QUORV_MSG_SYNC, 20},
                    {QUORV_MSG_DELAY_REQ, 35},
                    {QUORV_MSG_FOLLOW_UP, 20},
                    {QUORV_MSG_DELAY_RESP, 25},
                    {QUORV_MSG_ANNOUNCE, 23}},
                   {{"020000fffe050201-1", OC, UNKNOWN, "-", 57},
                    {"020000fffe050301-1", SLAVE, UNKNOWN, "020000fffe050201-1", 18},
                    {"020000fffe050101-1", GM, UNKNOWN, "-", 48}},
                   {{V2, UDP4, 0, 0, -1}}});

    // f: three independent pairs on one bridge, domains 0, 24 and 44: three networks.
    all.push_back({"f_multidomain_udp4.pcap",
                   QUORV_RESULT_SUCCESS,
                   {{QUORV_MSG_SYNC, 26},
                    {QUORV_MSG_DELAY_REQ, 17},
                    {QUORV_MSG_FOLLOW_UP, 26},
                    {QUORV_MSG_DELAY_RESP, 17},
                    {QUORV_MSG_ANNOUNCE, 29}},
                   {{"020000fffe070101-1", GM, UNKNOWN, "-", 34},
                    {"020000fffe070301-1", GM, UNKNOWN, "-", 34},
                    {"020000fffe070501-1", GM, UNKNOWN, "-", 30},
                    {"020000fffe070201-1", SLAVE, UNKNOWN, "020000fffe070101-1", 6},
                    {"020000fffe070601-1", SLAVE, UNKNOWN, "020000fffe070501-1", 5},
                    {"020000fffe070401-1", SLAVE, UNKNOWN, "020000fffe070301-1", 6}},
                   {{V2, UDP4, 0, 0, -1}, {V2, UDP4, 0, 24, -1}, {V2, UDP4, 0, 44, -1}}});

    // g1/g2: pmc's first message is a GET, so the station becomes a Monitor (sdoId and domain -1,
    // a network of its own). The slave's first message is a management RESPONSE, which types
    // nobody; its Delay_Req then make it a Slave.
    all.push_back({"g1_mgmt_udp4.pcap",
                   QUORV_RESULT_SUCCESS,
                   {{QUORV_MSG_SYNC, 7},
                    {QUORV_MSG_DELAY_REQ, 7},
                    {QUORV_MSG_FOLLOW_UP, 7},
                    {QUORV_MSG_DELAY_RESP, 7},
                    {QUORV_MSG_ANNOUNCE, 8},
                    {QUORV_MSG_MANAGEMENT, 93}},
                   {{"020000fffe080101-1", GM, UNKNOWN, "-", 60},
                    {"020000fffe080301-1", MONITOR, UNKNOWN, "-", 31},
                    {"020000fffe080201-1", SLAVE, UNKNOWN, "020000fffe080101-1", 38}},
                   {{V2, UDP4, 0, 0, -1}, {V2, UDP4, -1, -1, -1}}});
    all.push_back({"g2_mgmt_l2.pcap",
                   QUORV_RESULT_SUCCESS,
                   {{QUORV_MSG_SYNC, 8},
                    {QUORV_MSG_DELAY_REQ, 6},
                    {QUORV_MSG_FOLLOW_UP, 8},
                    {QUORV_MSG_DELAY_RESP, 6},
                    {QUORV_MSG_ANNOUNCE, 9},
                    {QUORV_MSG_MANAGEMENT, 93}},
                   {{"020000fffe090101-1", GM, UNKNOWN, "-", 62},
                    {"020000fffe090301-1", MONITOR, UNKNOWN, "-", 31},
                    {"020000fffe090201-1", SLAVE, UNKNOWN, "020000fffe090101-1", 37}},
                   {{V2, L2, 0, 0, -1}, {V2, L2, -1, -1, -1}}});

    // h: VLAN 100 carries IEEE 802.3, VLAN 200 UDP/IPv4: one network per VLAN.
    all.push_back({"h_vlan_tagged.pcap",
                   QUORV_RESULT_SUCCESS,
                   {{QUORV_MSG_SYNC, 17},
                    {QUORV_MSG_DELAY_REQ, 11},
                    {QUORV_MSG_FOLLOW_UP, 17},
                    {QUORV_MSG_DELAY_RESP, 11},
                    {QUORV_MSG_ANNOUNCE, 19}},
                   {{"020000fffe0a0101-1", GM, UNKNOWN, "-", 34},
                    {"020000fffe0a0201-1", GM, UNKNOWN, "-", 30},
                    {"020000fffe0a0301-1", SLAVE, UNKNOWN, "020000fffe0a0101-1", 6},
                    {"020000fffe0a0401-1", SLAVE, UNKNOWN, "020000fffe0a0201-1", 5}},
                   {{V2, L2, 0, 0, 100}, {V2, UDP4, 0, 0, 200}}});

    // i1: unicast negotiation. Both sides speak Signaling first (no type yet). The last three
    // PTP frames tshark shows are ICMP errors quoting an Announce, a Sync and a Follow_Up: the
    // capture filter admits UDP only, so they never reach the handler.
    all.push_back({"i1_unicast_udp4.pcap",
                   QUORV_RESULT_SUCCESS,
                   {{QUORV_MSG_SYNC, 15},
                    {QUORV_MSG_DELAY_REQ, 13},
                    {QUORV_MSG_FOLLOW_UP, 15},
                    {QUORV_MSG_DELAY_RESP, 13},
                    {QUORV_MSG_ANNOUNCE, 18},
                    {QUORV_MSG_SIGNALING, 13}},
                   {{"020000fffe0b0201-1", SLAVE, UNKNOWN, "020000fffe0b0101-1", 17},
                    {"020000fffe0b0101-1", GM, UNKNOWN, "-", 70}},
                   {{V2, UDP4, 0, 0, -1}}});

    // j1: gPTP is PTP 2.0 with transportSpecific 1, so its sdoId is still 0. Before the best
    // master is settled both ports announce themselves, so both are Grandmasters; with P2P and
    // equal types no Pdelay_Resp links anybody.
    all.push_back(
        {"j1_gptp_8021as.pcap",
         QUORV_RESULT_SUCCESS,
         {{QUORV_MSG_SYNC, 52},
          {QUORV_MSG_PDELAY_REQ, 24},
          {QUORV_MSG_PDELAY_RESP, 24},
          {QUORV_MSG_FOLLOW_UP, 52},
          {QUORV_MSG_PDELAY_RESP_FOLLOW_UP, 24},
          {QUORV_MSG_ANNOUNCE, 12},
          {QUORV_MSG_SIGNALING, 1}},
         {{"020000fffe0e0101-1", GM, UNKNOWN, "-", 117}, {"020000fffe0e0201-1", GM, UNKNOWN, "-", 72}},
         {{V2, L2, 0, 0, -1}}});

    // j3: Linux cooked capture. The capture layer reads Ethernet frames only.
    all.push_back({"j3_e2e_tc_any.pcap", QUORV_RESULT_PCAP_ERROR, {}, {}, {}});

    // j4: boundary clock. Its port 1 announces itself first; its port 2 is the second port of
    // that clock, so a clock entry (type Boundary Clock) groups both, is listed before port 2,
    // and shows as each port's master. Port 2's Announce later names the upstream grandmaster,
    // which becomes the clock entry's master. S is a Slave of port 2.
    all.push_back({"j4_bc_pcapng.pcapng",
                   QUORV_RESULT_SUCCESS,
                   {{QUORV_MSG_SYNC, 26},
                    {QUORV_MSG_DELAY_REQ, 16},
                    {QUORV_MSG_FOLLOW_UP, 26},
                    {QUORV_MSG_DELAY_RESP, 16},
                    {QUORV_MSG_ANNOUNCE, 29}},
                   {{"020000fffe110201-1", BC, UNKNOWN, "020000fffe110201-65534", 14},
                    {"020000fffe110101-1", GM, UNKNOWN, "-", 44},
                    {"020000fffe110201-65534", BC, UNKNOWN, "020000fffe110101-1", 60},
                    {"020000fffe110201-2", BC, UNKNOWN, "020000fffe110201-65534", 46},
                    {"020000fffe110301-1", SLAVE, UNKNOWN, "020000fffe110201-2", 9}},
                   {{V2, UDP4, 0, 0, -1}}});

    // j5: G.8275.1, IEEE 802.3 in domain 24.
    all.push_back({"j5_g8275_1.pcap",
                   QUORV_RESULT_SUCCESS,
                   {{QUORV_MSG_SYNC, 188},
                    {QUORV_MSG_DELAY_REQ, 204},
                    {QUORV_MSG_FOLLOW_UP, 188},
                    {QUORV_MSG_DELAY_RESP, 204},
                    {QUORV_MSG_ANNOUNCE, 95}},
                   {{"020000fffe120101-1", GM, UNKNOWN, "-", 675},
                    {"020000fffe120201-1", SLAVE, UNKNOWN, "020000fffe120101-1", 204}},
                   {{V2, L2, 0, 24, -1}}});
    return all;
}
} // namespace

namespace
{
std::string ClockText(const uint8_t (&c)[8])
{
    char text[24];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", c[0], c[1], c[2], c[3], c[4], c[5],
                  c[6], c[7]);
    return text;
}

std::string IdentityText(const quorvDev* device)
{
    if (!device)
        return "-";
    return ClockText(device->m_portIdentity.clockIdentity) + "-" +
           std::to_string(device->m_portIdentity.portNumber);
}

// The program's capture layer and a store and device list of the test's own.
class CaptureFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Whatever interfaces this machine has, the list ends with the capture-file interface.
        const int32_t result = PcapInitialize(&m_lock);
        ASSERT_TRUE(result == QUORV_RESULT_SUCCESS || result == QUORV_RESULT_NO_INTERFACE) << result;
        CreatePreferences(&m_lock, PcapGetFileInterfaceIndex());
        m_store = new quorvMsgList(&m_lock);
        m_devices = new quorvDevList(&m_lock);
    }

    void TearDown() override
    {
        PcapStopCapture();
        {
            quorvLocker locker(&m_lock);
            m_devices->Clear();
            m_store->Clear();
        }
        m_devices->Release();
        m_store->Release();
        ReleasePreferences();
        PcapTerminate();
    }

    // True once the file's thread has handed on every frame, within a generous bound.
    bool WaitUntilRead()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            if (PcapIsCaptureFileRead())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Opens a copy kept with the tests and waits until its thread has read it.
    int32_t OpenAndRead(const char* file)
    {
        const std::string path = std::string(QUORV_TEST_DATA) + "/captures/" + file;
        const int32_t result = PcapOpenCaptureFile(wxString::FromUTF8(path.c_str()), m_store, m_devices);
        if (result == QUORV_RESULT_SUCCESS)
        {
            EXPECT_TRUE(WaitUntilRead()) << file;
        }
        return result;
    }

    quorvtest::ScopedTempDir m_dir;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList* m_store = nullptr;
    quorvDevList* m_devices = nullptr;
};

class HandlerEndToEndTest : public CaptureFileTest, public ::testing::WithParamInterface<ExpectedCapture>
{
};

TEST_P(HandlerEndToEndTest, FileYieldsItsModel)
{
    const ExpectedCapture& expected = GetParam();
    ASSERT_EQ(OpenAndRead(expected.file), expected.openResult);
    if (HasFailure())
        return;

    quorvLocker locker(&m_lock);

    // Messages by type, as the store holds and counts them.
    std::array<int32_t, 16> byType = {};
    for (const quorvMsg* msg : m_store->m_messages)
    {
        ASSERT_GE(msg->m_messageType, 0);
        ASSERT_LT(msg->m_messageType, 16);
        ++byType[size_t(msg->m_messageType)];
        EXPECT_FALSE(msg->m_isDuplicate) << msg->m_number;
        EXPECT_NE(msg->m_dev, nullptr) << msg->m_number;
    }
    std::array<int32_t, 16> expectedByType = {};
    int32_t total = 0;
    for (const TypeCount& count : expected.stored)
    {
        expectedByType[size_t(count.type)] = count.count;
        total += count.count;
    }
    EXPECT_EQ(byType, expectedByType);
    EXPECT_EQ(m_store->m_count, total);
    EXPECT_EQ(int32_t(m_store->GetSize()), total);
    EXPECT_EQ(m_store->m_syncCount, expectedByType[QUORV_MSG_SYNC]);
    EXPECT_EQ(m_store->m_requestCount,
              expectedByType[QUORV_MSG_DELAY_REQ] + expectedByType[QUORV_MSG_PDELAY_REQ]);
    EXPECT_EQ(m_store->m_responseCount,
              expectedByType[QUORV_MSG_DELAY_RESP] + expectedByType[QUORV_MSG_PDELAY_RESP]);
    EXPECT_EQ(m_store->m_followUpCount, expectedByType[QUORV_MSG_FOLLOW_UP]);
    EXPECT_EQ(m_store->m_announceCount, expectedByType[QUORV_MSG_ANNOUNCE]);
    EXPECT_EQ(m_store->m_signallingCount, expectedByType[QUORV_MSG_SIGNALING]);
    EXPECT_EQ(m_store->m_managementCount, expectedByType[QUORV_MSG_MANAGEMENT]);
    EXPECT_EQ(m_store->m_otherCount, expectedByType[QUORV_MSG_PDELAY_RESP_FOLLOW_UP]);

    // Devices in list order.
    ASSERT_EQ(m_devices->m_devices.size(), expected.devices.size());
    for (size_t i = 0; i < expected.devices.size(); ++i)
    {
        const ExpectedDevice& want = expected.devices[i];
        quorvDev* device = m_devices->m_devices[i];
        SCOPED_TRACE(want.identity);
        EXPECT_EQ(IdentityText(device), want.identity);
        EXPECT_EQ(device->GetType(), want.type);
        EXPECT_EQ(device->GetState(), want.state);
        EXPECT_EQ(IdentityText(device->GetMaster()), want.master);
        int32_t sent = 0;
        for (int32_t type = 0; type < QUORV_DEV_MESSAGE_TYPES; ++type)
            sent += device->GetMessageCount(type);
        EXPECT_EQ(sent, want.sent);
    }

    // Networks in order of discovery.
    ASSERT_EQ(m_devices->m_networks.size(), expected.networks.size());
    for (size_t i = 0; i < expected.networks.size(); ++i)
    {
        const ExpectedNet& want = expected.networks[i];
        const quorvNet* net = m_devices->m_networks[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(net->m_version, want.version);
        EXPECT_EQ(net->m_protocol, want.protocol);
        EXPECT_EQ(net->m_sdoId, want.sdoId);
        EXPECT_EQ(net->m_domain, want.domain);
        EXPECT_EQ(net->m_vlanId, want.vlanId);
        EXPECT_EQ(net->GetBestMaster(), nullptr);
        EXPECT_EQ(net->m_duplicateCountdown, 0);
    }
}

std::string CaptureName(const ::testing::TestParamInfo<ExpectedCapture>& info)
{
    std::string name = info.param.file;
    for (char& c : name)
        if (!isalnum((unsigned char)c))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Captures, HandlerEndToEndTest, ::testing::ValuesIn(ExpectedCaptures()), CaptureName);

// Every capture kept with the reference dissections has a row above.
TEST(HandlerEndToEndTable, CoversEveryTestCapture)
{
    std::vector<std::string> listed;
    for (const ExpectedCapture& capture : ExpectedCaptures())
        listed.push_back(capture.file);
    const std::vector<std::string> lines =
        quorvtest::ReadLines(std::string(QUORV_CAPTURES) + "/reference/SUMMARY.tsv");
    ASSERT_FALSE(lines.empty()) << "tshark's reference table reference/SUMMARY.tsv is missing";
    int rows = 0;
    for (const std::string& line : lines)
    {
        if (line.empty() || line[0] == '#' || line.rfind("capture\t", 0) == 0)
            continue;
        const std::string file = line.substr(0, line.find('\t'));
        EXPECT_NE(std::find(listed.begin(), listed.end(), file), listed.end()) << file;
        ++rows;
    }
    EXPECT_EQ(rows, int(listed.size()));
}

// e1: A (priority1 100) stops after frame 108; B (priority1 110), A's slave until then, announces
// itself again in frames 121 to 145. Its first Announce must not reach A through the master link B
// still had to A: to the end of the file A shows the data it announced itself and B its own.
TEST_F(CaptureFileTest, ChangeoverLeavesTheStoppedMasterItsOwnData)
{
    ASSERT_EQ(OpenAndRead("e1_changeover_udp4.pcap"), QUORV_RESULT_SUCCESS);
    quorvLocker locker(&m_lock);
    struct Case
    {
        const char* device;
        const char* grandmaster;
        int priority1;
    };
    const Case cases[] = {
        {"020000fffe050101-1", "020000fffe050101", 100}, // A, stopped
        {"020000fffe050201-1", "020000fffe050201", 110}, // B, master again
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.device);
        const auto listed =
            std::find_if(m_devices->m_devices.begin(), m_devices->m_devices.end(),
                         [&](const quorvDev* device) { return IdentityText(device) == c.device; });
        ASSERT_NE(listed, m_devices->m_devices.end());
        const quorvDev* device = *listed;
        ASSERT_TRUE(device->m_hasAnnounceData);
        const PtpAnnounceBody& data = device->m_announceData;
        EXPECT_EQ(ClockText(data.grandmasterIdentity), c.grandmaster);
        EXPECT_EQ(+data.grandmasterPriority1, c.priority1);
        EXPECT_EQ(+data.grandmasterPriority2, 128);
        EXPECT_EQ(+data.grandmasterClockQuality.clockClass, 248);
        EXPECT_EQ(+data.stepsRemoved, 0);
    }
}
} // namespace
