/*
 * Checks how a device's PTP profile is worked out from its state, transport, delay mechanism,
 * domain, measured intervals and the TLVs of its newest Announce and Management messages. The
 * fixture makes devices with those fields set by hand and fills a message store with frames laid
 * out as after dissection; DetectProfile then reads both and leaves a number in m_profile. The
 * newest messages in the store, whoever sent them, also decide whether the unicast or the
 * multicast rules apply, so the order in which a test sends its messages matters. The last tests
 * cover the illegal master check and the time left until a leap second, which depend on fields of
 * the device alone.
 */
#include "core/wire/byteorder.h"
#include "core/capture/capture.h"
#include "core/model/dev.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/base/types.h"
#include "core/fake_devices.h"
#include "core/store_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One TLV as the dissector leaves it: header in host order, value as on the wire.
struct Tlv
{
    uint16_t type;
    std::vector<uint8_t> value;
};

// Builds the value as three octets of organizationId, three of subtype and extra filler octets.
// With the default of 2 that makes 8 octets, for example 1C 12 9D 00 00 02 AA AA, so the rules
// must find the subtype in the first six and ignore the rest.
Tlv Organization(uint8_t a, uint8_t b, uint8_t c, uint8_t subtype, size_t extra = 2)
{
    Tlv tlv{QUORV_TLV_ORGANIZATION_EXTENSION, {a, b, c, 0x00, 0x00, subtype}};
    tlv.value.resize(tlv.value.size() + extra, 0xAA);
    return tlv;
}

const Tlv C37_2011 = Organization(0x1C, 0x12, 0x9D, 0x01);
const Tlv C37_2017 = Organization(0x1C, 0x12, 0x9D, 0x02);
// Right organization, but a subtype that stands for no profile: it must be passed over, and the
// search must go on to the next TLV.
const Tlv C37_OTHER = Organization(0x1C, 0x12, 0x9D, 0x03);
const Tlv SMPTE = Organization(0x68, 0x97, 0xE8, 0x07);
const Tlv FOREIGN = Organization(0x00, 0x80, 0xC2, 0x01);
// Only the organizationId fits: no subtype follows.
const Tlv SHORT_C37{QUORV_TLV_ORGANIZATION_EXTENSION, {0x1C, 0x12, 0x9D}};
const Tlv SHORT_SMPTE{QUORV_TLV_ORGANIZATION_EXTENSION, {0x68, 0x97, 0xE8}};
// The value starts with the same six octets as C37_2017, so only the check of the TLV type keeps
// this one from matching.
const Tlv PATH_TRACE{QUORV_TLV_PATH_TRACE, {0x1C, 0x12, 0x9D, 0x00, 0x00, 0x02, 0, 0}};

constexpr uint8_t UNICAST = 0x04; // flagField octet 0

class ProfileTest : public ::testing::Test
{
protected:
    // Stored messages point into m_tlvBytes, so the store is emptied while those buffers and the
    // devices still exist.
    ~ProfileTest() override { m_store.Clear(); }

    // A device of its own clock identity on each call, since m_lastClock counts up first.
    // Intervals are in seconds, and 0, the default, stands for not measured.
    quorvDev* Device(int32_t state, int32_t protocol, int32_t delay, int16_t domain,
                     uint8_t transportSpecific = 0, double ai = 0, double si = 0, int32_t version = 2)
    {
        quorvDev* device = m_make.Port(++m_lastClock);
        // The state goes in before the intervals because SetState clears the measured intervals
        // for some states; set the other way round, such a case would lose the values its table
        // line gives.
        device->SetState(state);
        device->m_version = version;
        device->m_protocol = protocol;
        device->m_delayMechanism = delay;
        device->m_domain = domain;
        device->m_transportSpecific = transportSpecific;
        device->m_announceInterval = ai;
        device->m_syncInterval = si;
        return device;
    }

    // Stores a version 2 message (version 1 when v1 is set) of the device, or of nobody, its frame
    // and copy area in an allocation of their exact size that ends with the last TLV, so that a
    // read beyond that TLV's end is caught.
    void Send(quorvDev* device, int32_t type, uint8_t flags0, const std::vector<Tlv>& tlvs = {},
              bool v1 = false)
    {
        // Room for the larger of the two header types whatever the version, so that the first TLV
        // starts at the same offset in both; each TLV then adds its header and its value.
        uint32_t length = uint32_t(std::max(sizeof(PtpHeader), sizeof(PtpV1Header)));
        for (const Tlv& tlv : tlvs)
            length += uint32_t(PTP_TLV_HEADER_SIZE + tlv.value.size());
        quorvMsg* message = device ? new quorvMsg(&m_lock, m_store.m_count + 1, nullptr, device, nullptr,
                                                  nullptr, length, {0, 0})
                                   : new quorvMsg(&m_lock, m_store.m_count + 1, nullptr, nullptr, nullptr,
                                                  nullptr, length, {0, 0});
        // Twice the length: the frame first, then the copy area of the same size in which the
        // records are placed. The parentheses zero it all, so header fields that are not set below
        // read as 0. The message gets a bare pointer, hence the list that keeps the buffer alive.
        m_tlvBytes.emplace_back(new uint8_t[2 * length]());
        message->m_data = m_tlvBytes.back().get();
        message->m_messageType = type;
        uint8_t* copy = message->m_data + message->m_length;
        // A message carries the link of one header only, and that link is what makes it version 1
        // or 2. The flags are written for version 2 alone; with v1 set, flags0 has no effect.
        if (v1)
            message->m_ptpV1HeaderAt = message->RecordOffset(reinterpret_cast<PtpV1Header*>(copy));
        else
        {
            message->m_ptpHeaderAt = message->RecordOffset(reinterpret_cast<PtpHeader*>(copy));
            message->GetPtpHeader()->flagField[0] = flags0;
        }
        uint8_t* at = copy + std::max(sizeof(PtpHeader), sizeof(PtpV1Header));
        for (const Tlv& tlv : tlvs)
        {
            PtpTlv* record = reinterpret_cast<PtpTlv*>(at);
            record->tlvType = tlv.type;
            record->lengthField = uint16_t(tlv.value.size());
            std::copy(tlv.value.begin(), tlv.value.end(), at + PTP_TLV_HEADER_SIZE);
            // Only the first TLV is linked; the others are found by walking on from it. The count
            // goes up for every TLV, so it must agree with the number of records laid end to end
            // here.
            if (!message->m_tlvCount++)
                message->m_tlvAt = message->RecordOffset(at, PTP_TLV_HEADER_SIZE);
            at += PTP_TLV_HEADER_SIZE + tlv.value.size();
        }
        // The store holds a reference of its own from here on, so the one from new is given back;
        // Clear or RemoveRange can then be the end of the message.
        m_store.Add(message);
        message->Release();
    }

    // Three messages of other devices, all with or all without the unicastFlag.
    void Traffic(bool unicast)
    {
        // Three is as far back as the unicast check looks. Sent last, these messages alone decide
        // between unicast and multicast rules, whatever the device under test has sent before.
        for (int i = 0; i < 3; ++i)
            Send(nullptr, QUORV_MSG_SYNC, unicast ? UNICAST : 0);
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // store goes before the devices and the frame buffers, and the mutex, whose address all of
    // them were given, goes last.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    std::vector<std::unique_ptr<uint8_t[]>> m_tlvBytes; // frames; outlive the store's messages
    quorvtest::DeviceMaker m_make{&m_lock};
    // Eight bits, so one test can make 255 devices before an identity comes up again;
    // DetectionRules uses one for each line of its table.
    uint8_t m_lastClock = 0;
    quorvMsgList m_store{&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT)};
};

// A comparison with NaN is false, so an interval rule has to be written as conditions that must
// hold. Written as a list of reasons to refuse, it would let a NaN through.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One line of the table: the fields given to the device, the TLVs of its newest Announce and
// Management messages, and whether all traffic carries the unicastFlag. The TLV lists are in frame
// order, which counts because the first match decides.
struct ProfileCase
{
    const char* what;
    int32_t state;
    int32_t version;
    int32_t protocol;
    int32_t delay;
    int16_t domain;
    uint8_t transportSpecific;
    // Announce interval in seconds, so a smaller number means more messages: 0.125 is eight a
    // second.
    double ai;
    double si;
    std::vector<Tlv> announceTlvs;
    std::vector<Tlv> managementTlvs;
    bool unicastTraffic;
    // The number left in m_profile. As the lines of the table show, 1 and 2 are C37.238-2011 and
    // -2017, 3 is G.8265.1, 4 is G.8275.1, 5 is G.8275.2, 6 is ST 2059-2, 8 is 802.1AS, and 0
    // means that no rule matched.
    int32_t expected;
};

constexpr int32_t E8023 = QUORV_PROTOCOL_IEEE8023;
constexpr int32_t IPV4 = QUORV_PROTOCOL_IPV4;
constexpr int32_t IPV6 = QUORV_PROTOCOL_IPV6;
constexpr int32_t UNKNOWN = QUORV_DELAY_UNKNOWN;
constexpr int32_t E2E = QUORV_DELAY_E2E;
constexpr int32_t P2P = QUORV_DELAY_P2P;
constexpr int32_t DISABLED = QUORV_DELAY_DISABLED;
constexpr int32_t MASTER = QUORV_STATE_MASTER;
constexpr int32_t UNKNOWN_STATE = QUORV_STATE_UNKNOWN;
constexpr int32_t TEMPORARILY_DISABLED = QUORV_STATE_TEMPORARILY_DISABLED;
constexpr int32_t PERMANENTLY_DISABLED = QUORV_STATE_PERMANENTLY_DISABLED;

// One case a line reads best as a table.
// clang-format off
const ProfileCase kProfileCases[] = {
    // IEEE 802.3, multicast.
    {"802.1AS: P2P, domain 0, transportSpecific 1", MASTER, 2, E8023, P2P, 0, 1, 1, 0.125, {}, {}, false, 8},
    {"802.1AS before any delay messages", UNKNOWN_STATE, 2, E8023, UNKNOWN, 0, 1, 0, 0, {}, {}, false, 8},
    {"802.1AS needs P2P or no delay mechanism", MASTER, 2, E8023, E2E, 0, 1, 1, 0.125, {}, {}, false, 0},
    {"802.1AS needs domain 0", MASTER, 2, E8023, P2P, 1, 1, 1, 0.125, {}, {}, false, 0},
    {"C37.238-2017 from the Announce TLV", MASTER, 2, E8023, P2P, 0, 0, 1, 1, {C37_2017}, {}, false, 2},
    {"C37.238-2011 from the Announce TLV", MASTER, 2, E8023, UNKNOWN, 3, 0, 1, 1, {C37_2011}, {}, false, 1},
    {"other C37.238 subtypes and organizations are passed over", MASTER, 2, E8023, P2P, 0, 0, 1, 1,
     {FOREIGN, C37_OTHER, PATH_TRACE, C37_2011, C37_2017}, {}, false, 1},
    {"the first matching TLV decides", MASTER, 2, E8023, P2P, 0, 0, 1, 1, {C37_2017, C37_2011}, {}, false, 2},
    {"an organization TLV too short for a subtype matches nothing", MASTER, 2, E8023, P2P, 0, 0, 1, 1,
     {SHORT_C37}, {}, false, 0},
    {"a short TLV does not hide the next one", MASTER, 2, E8023, P2P, 0, 0, 1, 1, {SHORT_C37, C37_2017}, {},
     false, 2},
    {"C37.238 needs P2P or no delay mechanism", MASTER, 2, E8023, E2E, 0, 0, 1, 1, {C37_2017}, {}, false, 0},
    {"C37.238 is tried before G.8275.1", MASTER, 2, E8023, UNKNOWN, 24, 0, 0.125, 0.0625, {C37_2017}, {},
     false, 2},
    {"G.8275.1: E2E, domain 24", MASTER, 2, E8023, E2E, 24, 0, 0.125, 0.0625, {}, {}, false, 4},
    {"G.8275.1 up to domain 43", MASTER, 2, E8023, UNKNOWN, 43, 0, 0.125, 0.0625, {}, {}, false, 4},
    {"G.8275.1 not in domain 44", MASTER, 2, E8023, E2E, 44, 0, 0.125, 0.0625, {}, {}, false, 0},
    {"G.8275.1 not in domain 23", MASTER, 2, E8023, E2E, 23, 0, 0.125, 0.0625, {}, {}, false, 0},
    {"G.8275.1 announce interval bound is exclusive", MASTER, 2, E8023, E2E, 24, 0, 0.25, 0.0625, {}, {},
     false, 0},
    {"G.8275.1 sync interval bound is exclusive", MASTER, 2, E8023, E2E, 24, 0, 0.125, 0.03125, {}, {}, false,
     0},
    {"G.8275.1 with unmeasured intervals", MASTER, 2, E8023, E2E, 24, 0, 0, 0, {}, {}, false, 0},
    {"G.8275.1 with a NaN interval", MASTER, 2, E8023, E2E, 24, 0, NaN, 0.0625, {}, {}, false, 0},
    {"G.8275.1 needs E2E or none", MASTER, 2, E8023, P2P, 24, 0, 0.125, 0.0625, {}, {}, false, 0},
    {"delay mechanism 0xFE skips 802.3 rules", MASTER, 2, E8023, DISABLED, 0, 1, 0.125, 0.0625, {C37_2017},
     {}, false, 0},
    {"delay mechanism 0xFE, domain 24", MASTER, 2, E8023, DISABLED, 24, 0, 0.125, 0.0625, {}, {}, false, 0},
    {"802.3 ignores the Management TLV", MASTER, 2, E8023, E2E, 127, 0, 0.25, 0.125, {}, {SMPTE}, false, 0},
    // Other transports, multicast.
    {"ST 2059-2 from Management TLV, any domain", MASTER, 2, IPV4, E2E, 9, 0, 1, 1, {}, {SMPTE}, false, 6},
    {"ST 2059-2 from the Management TLV after others", QUORV_STATE_UNKNOWN, 2, IPV6, E2E, -1, 0, 0, 0, {},
     {FOREIGN, SMPTE}, false, 6},
    {"an ST 2059-2 TLV too short for a subtype matches nothing", MASTER, 2, IPV4, E2E, 9, 0, 1, 1, {},
     {SHORT_SMPTE}, false, 0},
    {"ST 2059-2 never from the Announce TLVs", MASTER, 2, IPV4, E2E, 9, 0, 1, 1, {SMPTE}, {}, false, 0},
    {"ST 2059-2 from domain 127 and intervals", MASTER, 2, IPV4, E2E, 127, 0, 0.25, 0.125, {}, {}, false, 6},
    {"ST 2059-2 over IPv6", MASTER, 2, IPV6, P2P, 127, 0, 0.25, 0.125, {}, {}, false, 6},
    {"ST 2059-2 announce bound is exclusive", MASTER, 2, IPV4, E2E, 127, 0, 0.5, 0.125, {}, {}, false,
     0},
    {"ST 2059-2 needs domain 127", MASTER, 2, IPV4, E2E, 126, 0, 0.25, 0.125, {}, {}, false, 0},
    {"802.1AS needs IEEE 802.3", MASTER, 2, IPV4, P2P, 0, 1, 1, 0.125, {}, {}, false, 0},
    // Unicast.
    {"G.8265.1", MASTER, 2, IPV4, E2E, 4, 0, 2, 0.0625, {}, {}, true, 3},
    {"G.8265.1 up to domain 23", MASTER, 0x12, IPV6, E2E, 23, 0, 2, 0.0625, {}, {}, true, 3},
    {"G.8265.1 rules need unicast", MASTER, 2, IPV4, E2E, 4, 0, 2, 0.0625, {}, {}, false, 0},
    {"G.8265.1 announce interval bound is exclusive", MASTER, 2, IPV4, E2E, 4, 0, 1, 0.0625, {}, {}, true, 0},
    {"G.8275.2", MASTER, 2, IPV4, E2E, 44, 0, 1, 1, {}, {}, true, 5},
    {"G.8275.2 up to domain 63", MASTER, 2, IPV4, E2E, 63, 0, 1, 1.999, {}, {}, true, 5},
    {"G.8275.2 has no lower sync bound", MASTER, 2, IPV4, E2E, 44, 0, 1, 0, {}, {}, true, 5},
    {"G.8275.2 with an unmeasured announce interval", MASTER, 2, IPV4, E2E, 44, 0, 0, 1, {}, {}, true, 0},
    {"G.8275.2 with a NaN sync interval", MASTER, 2, IPV4, E2E, 44, 0, 1, NaN, {}, {}, true, 0},
    {"G.8275.2 not in domain 64", MASTER, 2, IPV4, E2E, 64, 0, 1, 1, {}, {}, true, 0},
    {"unicast skips the 802.3 rules", MASTER, 2, E8023, P2P, 0, 1, 1, 0.125, {C37_2017}, {}, true, 0},
    {"unicast skips the Management TLV", MASTER, 2, IPV4, E2E, 9, 0, 1, 1, {}, {SMPTE}, true, 0},
    {"a version 1 device is never unicast", MASTER, 1, IPV4, E2E, 127, 0, 0.25, 0.125, {}, {}, true, 6},
    // States.
    {"Passive", QUORV_STATE_PASSIVE, 2, E8023, P2P, 0, 1, 1, 0.125, {}, {}, false, 0},
    {"Master (inferred)", QUORV_STATE_MASTER_INFERRED, 2, E8023, P2P, 0, 1, 1, 0.125, {}, {}, false, 0},
    {"Active", QUORV_STATE_ACTIVE, 2, IPV4, E2E, 9, 0, 1, 1, {}, {SMPTE}, false, 0},
    {"Temporarily disabled", TEMPORARILY_DISABLED, 2, E8023, P2P, 0, 1, 1, 0.125, {}, {}, false, 0},
    {"Permanently disabled", PERMANENTLY_DISABLED, 2, E8023, P2P, 0, 1, 1, 0.125, {}, {}, false, 0},
    {"a state with no name goes on", 9, 2, E8023, P2P, 0, 1, 1, 0.125, {}, {}, false, 8},
};
// clang-format on

TEST_F(ProfileTest, DetectionRules)
{
    // For "G.8275.1: E2E, domain 24" the store ends up with four messages of the device and three
    // of others. The newest three are multicast, so the IEEE 802.3 rules apply; the newest
    // Announce has no TLV, domain 24 lies within 24 to 43 and the intervals 0.125 and 0.0625 are
    // within their bounds, which gives 4.
    for (const ProfileCase& c : kProfileCases)
    {
        SCOPED_TRACE(c.what);
        // Messages of the case before would otherwise still be in the store.
        m_store.Clear();
        quorvDev* device =
            Device(c.state, c.protocol, c.delay, c.domain, c.transportSpecific, c.ai, c.si, c.version);
        const uint8_t flags = c.unicastTraffic ? UNICAST : 0;
        // Older messages of the device with other TLVs: only the newest of each type counts.
        Send(device, QUORV_MSG_ANNOUNCE, flags, {C37_2011});
        Send(device, QUORV_MSG_MANAGEMENT, flags, {SMPTE});
        // Sent even when the case lists no TLVs: an empty Announce still replaces the older one.
        // Without it "G.8275.1 needs E2E or none", a P2P device, would find the C37.238-2011 TLV
        // above and get 1 instead of 0.
        Send(device, QUORV_MSG_ANNOUNCE, flags, c.announceTlvs);
        Send(device, QUORV_MSG_MANAGEMENT, flags, c.managementTlvs);
        Traffic(c.unicastTraffic);
        device->m_profile = 7; // recomputed from scratch
        device->DetectProfile(&m_store);
        EXPECT_EQ(device->m_profile, c.expected);
    }
}

// With a null store there is nothing to read TLVs from, and traffic counts as unicast. The first
// device has a matching Announce in the fixture's store, but that is not consulted, and its domain
// 0 fits no unicast rule. The second needs no TLVs: domain 44 with both intervals at 1 gives 5.
TEST_F(ProfileTest, WithoutAStoreNoTlvsAndUnicast)
{
    quorvDev* power = Device(MASTER, E8023, P2P, 0, 0, 1, 1);
    Send(power, QUORV_MSG_ANNOUNCE, 0, {C37_2017});
    power->DetectProfile(nullptr);
    EXPECT_EQ(power->m_profile, 0);

    quorvDev* telecom = Device(MASTER, IPV4, E2E, 44, 0, 1, 1);
    telecom->DetectProfile(nullptr);
    EXPECT_EQ(telecom->m_profile, 5);
}

TEST_F(ProfileTest, WithoutAStoreArgumentTheRunningCapturesStoreCounts)
{
    quorvDev* device = Device(MASTER, E8023, P2P, 0, 0, 1, 1);
    Send(device, QUORV_MSG_ANNOUNCE, 0, {C37_2017});
    Traffic(false);

    // No capture runs: no store, so no TLVs, and the traffic counts as unicast.
    device->DetectProfile();
    EXPECT_EQ(device->m_profile, 0);
    EXPECT_TRUE(IsRecentTrafficUnicast());

    PcapStartLiveCapture(&m_store, nullptr); // no settings object: no interfaces, no threads
    // Ends the capture when the test body is left, which is before the fixture takes down the
    // store that the capture was given.
    struct StopCapture
    {
        ~StopCapture() { PcapStopCapture(); }
    } stop;
    // The same call as before, but it now finds the fixture's store through the capture: the
    // newest three messages are multicast, so the Announce TLV counts and gives 2.
    device->DetectProfile();
    EXPECT_EQ(device->m_profile, 2);
    EXPECT_FALSE(IsRecentTrafficUnicast());
}

TEST_F(ProfileTest, TlvsOfOtherDevicesDoNotCount)
{
    Traffic(false);
    quorvDev* device = Device(MASTER, E8023, P2P, 0, 0, 1, 1);
    quorvDev* other = Device(MASTER, E8023, P2P, 0, 0, 1, 1);
    // Both devices have the same fields, so the sender of this Announce is the only thing that can
    // tell them apart. It is the newest message in the store and still must not count for the
    // first device.
    Send(other, QUORV_MSG_ANNOUNCE, 0, {C37_2017});
    device->DetectProfile(&m_store);
    EXPECT_EQ(device->m_profile, 0);
    other->DetectProfile(&m_store);
    EXPECT_EQ(other->m_profile, 2);
}

TEST_F(ProfileTest, SlaveTakesItsMastersProfile)
{
    Traffic(false);
    quorvDev* master = Device(MASTER, IPV4, E2E, 127, 0, 0.25, 0.125);
    master->DetectProfile(&m_store);
    // The slave's result below is compared with this 6, so there is no point in going on without
    // it.
    ASSERT_EQ(master->m_profile, 6);

    // A slave's own traffic would say 802.1AS; its master's profile wins once the master shows.
    quorvDev* slave = Device(QUORV_STATE_SLAVE, E8023, P2P, 0, 1, 1, 0.125);
    slave->SetMaster(master);
    slave->SetMaster(master);
    // Two confirmations are not enough for a stand-alone port to show a master. A slave without
    // one gets 0 and does not fall back on its own fields, which would give 8.
    slave->DetectProfile(&m_store);
    EXPECT_EQ(slave->m_profile, 0) << "no master reported before the third confirmation";
    slave->SetMaster(master);
    slave->DetectProfile(&m_store);
    EXPECT_EQ(slave->m_profile, 6);
}

TEST_F(ProfileTest, PassiveDropsTheProfileItHad)
{
    Traffic(false);
    quorvDev* device = Device(MASTER, E8023, P2P, 0, 1, 1, 0.125);
    device->DetectProfile(&m_store);
    // A profile has to be there first; otherwise the 0 at the end would prove nothing.
    ASSERT_EQ(device->m_profile, 8);
    device->SetState(QUORV_STATE_PASSIVE);
    device->DetectProfile(&m_store);
    EXPECT_EQ(device->m_profile, 0);
}

TEST_F(ProfileTest, MessagesDroppedFromTheStoreNoLongerCount)
{
    quorvDev* device = Device(MASTER, E8023, P2P, 0, 0, 1, 1);
    Send(device, QUORV_MSG_ANNOUNCE, 0, {C37_2017});
    Traffic(false);
    device->DetectProfile(&m_store);
    EXPECT_EQ(device->m_profile, 2);
    // The Announce was stored first, so the range from index 0 takes away the only message of the
    // device that carries a TLV. No other rule fits its fields, hence 0.
    m_store.RemoveRange(0, 1);
    device->DetectProfile(&m_store);
    EXPECT_EQ(device->m_profile, 0);
}

TEST_F(ProfileTest, RecentTrafficUnicastLooksAtTheNewestThreeMessages)
{
    struct Case
    {
        const char* what;
        std::vector<int> messages; // oldest first: 1 unicast, 0 multicast, -1 version 1
        bool expected;
    };
    // A store with fewer than three messages is judged by those it has, and an empty one counts as
    // unicast. With 0, -1, 1, 1, 1 the window holds only the three unicast messages; with 0, 1, 1
    // the multicast one is just inside it. A version 1 message counts as not unicast.
    const Case cases[] = {
        {"empty store", {}, true},
        {"one unicast message", {1}, true},
        {"two unicast messages", {1, 1}, true},
        {"older multicast messages do not count", {0, -1, 1, 1, 1}, true},
        {"newest multicast", {1, 1, 0}, false},
        {"third newest multicast", {0, 1, 1}, false},
        {"a version 1 message among them", {1, -1, 1}, false},
        {"only multicast", {0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_store.Clear();
        for (int kind : c.messages)
            Send(nullptr, QUORV_MSG_SYNC, kind == 1 ? UNICAST : 0, {}, kind < 0);
        EXPECT_EQ(IsRecentTrafficUnicast(&m_store), c.expected);
    }
    EXPECT_TRUE(IsRecentTrafficUnicast(nullptr));

    // A version 1 message among the newest makes no device unicast.
    quorvDev* device = Device(MASTER, IPV4, E2E, 44, 0, 1, 1);
    m_store.Clear();
    Send(nullptr, QUORV_MSG_SYNC, UNICAST);
    Send(nullptr, QUORV_MSG_SYNC, 0, {}, true);
    device->DetectProfile(&m_store);
    // Domain 44 and these intervals give 5 under the unicast rules, as in the test without a
    // store. The multicast rules for IPv4 want domain 127 or a Management TLV, so 0 shows which
    // set was used.
    EXPECT_EQ(device->m_profile, 0);
}

// The device's own switch turns the check off first of all. With it on, G.8275.1 turns the check
// off by itself, and G.8275.2 leaves it on until the device's unicastFlag is set; the other bits
// of that octet, 0x03, make no difference.
TEST_F(ProfileTest, IllegalMasterCheck)
{
    quorvDev* device = Device(MASTER, IPV4, E2E, 0);
    EXPECT_TRUE(device->IsIllegalMasterCheckOn());
    device->m_illegalMasterCheck = false;
    EXPECT_FALSE(device->IsIllegalMasterCheckOn());
    device->m_illegalMasterCheck = true;
    device->m_profile = QUORV_PROFILE_G8275_1;
    EXPECT_FALSE(device->IsIllegalMasterCheckOn());
    device->m_profile = QUORV_PROFILE_G8275_2;
    EXPECT_TRUE(device->IsIllegalMasterCheckOn());
    device->m_flagField[0] = UNICAST;
    EXPECT_FALSE(device->IsIllegalMasterCheckOn());
    device->m_flagField[0] = 0x03; // alternateMaster, twoStep
    EXPECT_TRUE(device->IsIllegalMasterCheckOn());
}

TEST_F(ProfileTest, TimeToLeapSecond)
{
    struct Case
    {
        const char* what;
        uint8_t flags1; // leap61 0x01, leap59 0x02, currentUtcOffsetValid 0x04
        int64_t ptpSeconds;
        // The UTC offset comes from Announce data, so the valid flag alone is not enough to use
        // it.
        bool hasAnnounce;
        int16_t utcOffset;
        // Milliseconds, or 0 when neither leap flag is set. 15 May 12:00 is 46.5 days before 1
        // July: 46.5 * 86400000 = 4017600000.
        int64_t expected;
    };
    const Case cases[] = {
        {"no leap flag", 0x04, 1715774400, true, 37, 0},
        {"15 May 12:00 counts to 1 July", 0x01, 1715774400, false, 0, 4017600000LL},
        {"leap59 counts as well", 0x02, 1715774400, false, 0, 4017600000LL},
        {"31 August counts to 1 September", 0x01, 1725062400, false, 0, 86400000LL},
        {"1 July counts to 1 September", 0x01, 1719792000, false, 0, 62LL * 86400000},
        {"30 June 23:59:59 counts to 1 July", 0x01, 1719791999, false, 0, 1000},
        {"31 December 2016 23:59:50 counts to 1 January", 0x01, 1483228790, false, 0, 10000},
        {"15 September counts to 1 January", 0x01, 1726358400, false, 0, 9331200000LL},
        {"31 December 2024 23:59:59", 0x02, 1735689599, false, 0, 1000},
        {"10 January counts to 1 April", 0x01, 1704844800, false, 0, 82LL * 86400000},
        {"29 February 12:00 of a leap year", 0x01, 1709208000, false, 0, 31LL * 86400000 + 43200000},
        {"31 March 23:59:59", 0x01, 1711929599, false, 0, 1000},
        {"a valid offset turns PTP time into UTC", 0x05, 1711929620, true, 37, 17000},
        {"an offset not marked valid is not used", 0x01, 1711929620, true, 37, 91LL * 86400000 - 20000},
        {"an offset without announce data is not used", 0x05, 1711929620, false, 37, 91LL * 86400000 - 20000},
        {"the offset is an unsigned 16-bit number", 0x05, 1711929600 + 65535, true, -1, 91LL * 86400000},
    };
    quorvtest::ScopedTimeZone zone("Pacific/Kiritimati"); // UTC+14: any local-time slip moves the date
    quorvDev* device = Device(MASTER, IPV4, E2E, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One device serves all cases, so every input is written again each time. In the case with
        // the valid offset, 1711929620 - 37 = 1711929583, which is 17 seconds before 1 April 2024,
        // hence 17000. Without the offset the same time is already 20 seconds into April and
        // counts to July.
        device->m_flagField[1] = c.flags1;
        WriteInt48(device->m_originTimestamp.secondsField, c.ptpSeconds);
        device->m_originTimestamp.nanosecondsField = 999999999; // whole seconds only
        device->m_hasAnnounceData = c.hasAnnounce;
        device->m_announceData.currentUtcOffset = c.utcOffset;
        EXPECT_EQ(device->GetTimeToLeapSecond(), c.expected);
    }
}

TEST_F(ProfileTest, TimeToLeapSecondAtTheEdgesOfTheSecondsField)
{
    quorvDev* device = Device(MASTER, IPV4, E2E, 0);
    // leap61 together with currentUtcOffsetValid; the offset is used only because announce data is
    // marked as present as well.
    device->m_flagField[1] = 0x05;
    device->m_hasAnnounceData = true;
    // An origin before the epoch once the offset is taken off: counts to 1 January 1970.
    WriteInt48(device->m_originTimestamp.secondsField, 10);
    device->m_announceData.currentUtcOffset = 37;
    // 10 - 37 gives -27 seconds, a time on 31 December 1969. The date has to be found by rounding
    // down, not towards zero, to arrive at 27 seconds before 1970.
    EXPECT_EQ(device->GetTimeToLeapSecond(), 27000);
    // The largest 48-bit value is read unsigned and still lands on a first of a month ahead.
    WriteInt48(device->m_originTimestamp.secondsField, 0xFFFFFFFFFFFFLL);
    device->m_announceData.currentUtcOffset = 0;
    const int64_t ms = device->GetTimeToLeapSecond();
    EXPECT_GT(ms, 0);
    EXPECT_LE(ms, 92LL * 86400000);
    EXPECT_EQ(ms % 1000, 0);
}
} // namespace
