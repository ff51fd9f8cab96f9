/*
 * Checks the device model on its own: how a device is built from a message, how it follows later
 * messages, and how master links, clock entries, announce data, types, states and rates act on
 * each other. Most tests take messages from the fixture, which places header records in a
 * message's copy area, or bare devices from its DeviceMaker, and then compare members directly.
 * Much of the control flow runs through two links, a port's clock entry and a device's master:
 * setting a master, a type or announce data on a port also changes the objects behind those links.
 * Devices, interfaces and messages are counted by reference, so several tests check the counts as
 * well as the values. Tests that set the clock by hand must give it back to the system time.
 */
#include "core/model/dev.h"

#include "core/base/clock.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_devices.h"
#include "core/settings/prefs_oui.h"
#include "core/base/types.h"
#include "core/fake_devices.h"
#include "core/store_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Frame offsets at which the tests place the records, as the dissector would for the layers a
// test needs. Layers a message does not use are left unlinked.
constexpr uint32_t ETHERNET_AT = 0;
// Each offset is where the layer before it ends: 14 octets of Ethernet, 4 of VLAN tag, 20 of IPv4
// and 40 of IPv6 give 14, 18, 38 and 78. The records never overlap, so a test can link any of
// them.
constexpr uint32_t VLAN_AT = 14;
constexpr uint32_t IPV4_AT = 18;
constexpr uint32_t IPV6_AT = 38;
constexpr uint32_t PTP_AT = 78;
// Leaves 50 octets from PTP_AT on for the PTP header; a longer record placed there needs a larger
// number.
constexpr uint32_t FRAME_LENGTH = 128;

using quorvtest::Identity;

// All other fields are zero. stepsRemoved is the value the tests follow, because it changes from
// one device to the next along a chain.
PtpAnnounceBody Announce(uint16_t stepsRemoved)
{
    PtpAnnounceBody announce;
    memset(&announce, 0, sizeof(announce));
    announce.grandmasterPriority1 = 128;
    announce.stepsRemoved = stepsRemoved;
    return announce;
}

class DevTest : public ::testing::Test
{
protected:
    // Gives back only the references from new. Devices kept by m_make still hold theirs until that
    // member is destroyed, right after this body.
    ~DevTest() override
    {
        m_intfA->Release();
        m_intfB->Release();
    }

    // The copy area follows the frame, so a record at an offset in the frame has its copy m_length
    // octets further on.
    template <typename T> static T* CopyAt(quorvMsg* message, uint32_t offset)
    {
        return reinterpret_cast<T*>(message->m_data + message->m_length + offset);
    }

    // A version 2 message over IEEE 802.3 from the given port, its records in the copy area.
    quorvMsg* V2Message(quorvPcapIntf* intf, int32_t type, uint16_t portNumber, uint8_t domain = 0,
                        quorvCaptureTime time = {1700000000, 250000})
    {
        std::vector<uint8_t> frame(FRAME_LENGTH);
        quorvMsg* message = new quorvMsg(&m_lock, m_store.m_count + 1, intf, nullptr, m_store.m_memoryManager,
                                         frame.data(), FRAME_LENGTH, time);
        message->m_messageType = type;
        message->m_protocol = QUORV_PROTOCOL_IEEE8023;
        // The message stores where a record lies as an offset, and 0 stands for a layer it does
        // not have. That is how tests later unlink the version 2 header.
        message->m_ethernetAt = message->RecordOffset(CopyAt<EthernetHeader>(message, ETHERNET_AT));
        const uint8_t mac[6] = {0x00, 0x1B, 0x19, 0x00, 0x00, 0x07};
        memcpy(message->GetEthernet()->source, mac, sizeof(mac));
        message->m_ptpHeaderAt = message->RecordOffset(CopyAt<PtpHeader>(message, PTP_AT));
        // The high four bits are 1, so devices made from these messages show a transportSpecific
        // of 1; the low four carry the message type.
        message->GetPtpHeader()->majorSdoIdMessageType = uint8_t(0x10 | (type & 0x0F));
        message->GetPtpHeader()->version = 0x02;
        message->GetPtpHeader()->domainNumber = domain;
        // The clock is number 1 in every message, whatever device the test applies it to; only the
        // port number varies.
        message->GetPtpHeader()->sourcePortIdentity = Identity(1, portNumber);
        message->m_sourcePortIdentity = message->GetPtpHeader()->sourcePortIdentity;
        // The fixture owns the message from here on. Callers must not release it, and it adds to
        // the reference count of its interface until the end of the test.
        m_messages.push_back(message);
        return message;
    }

    // Runs before the fixture's members are destroyed, so the messages go while the store's memory
    // manager, which they were made with, is still there.
    void TearDown() override
    {
        for (quorvMsg* message : m_messages)
            message->Release();
    }

    // Comes first and is therefore destroyed last: every object of the fixture was given its
    // address.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList m_store{&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT)};
    quorvPcapIntf* m_intfA = new quorvPcapIntf(&m_lock, 0);
    quorvPcapIntf* m_intfB = new quorvPcapIntf(&m_lock, 1);
    std::vector<quorvMsg*> m_messages;
    // Devices that nothing but the fixture holds; links are cut and references dropped at the end.
    quorvtest::DeviceMaker m_make{&m_lock};
};

// The settings object with one vendor in its OUI list, in a folder of its own.
class DevSettingsTest : public DevTest
{
protected:
    // m_home is a member, so the temporary folder is in place before this body creates the
    // settings object. The three octets are those that the test identities begin with, which is
    // how a device without an entry still finds a vendor name.
    DevSettingsTest()
    {
        CreatePreferences(&m_lock);
        const uint8_t oui[3] = {0x00, 0x1B, 0x19};
        // The list takes over the reference from new here, so no Release follows, unlike in
        // AddSettings.
        GetPreferences()->GetOuiList()->m_entries.push_back(new quorvPrefsOui(&m_lock, oui, "Meinberg"));
    }
    // Runs before the base class lets go of its devices, so devices made in these tests outlive
    // the settings object.
    ~DevSettingsTest() override { ReleasePreferences(); }

    // Adds an entry for one port or clock entry. It has to be there before the device is made, as
    // the settings are looked up on construction. Name, address and colours are fixed, so a test
    // can tell an entry's values from the defaults.
    void AddSettings(const PtpPortIdentity& identity, const wxString& vendor, int32_t type,
                     bool illegalMasterCheck = true)
    {
        quorvPrefsDev* entry = new quorvPrefsDev(&m_lock, identity, vendor, "GM-1", "10.0.0.1", "", 0x00FF00,
                                                 0, type, illegalMasterCheck);
        GetPreferences()->GetDevList()->AddDevice(entry);
        entry->Release();
    }

    quorvtest::ScopedTempDir m_home;
};
} // namespace

// ---- Construction --------------------------------------------------------------------------

TEST_F(DevTest, PortFromItsOwnMessage)
{
    quorvMsg* message = V2Message(m_intfA, QUORV_MSG_PDELAY_REQ, 3, 0x2C);
    message->m_vlanAt = message->RecordOffset(CopyAt<VlanTag>(message, VLAN_AT));
    // The VLAN-ID is the low 12 bits, 0x00A; the priority above them must be masked off, or the
    // result would be 0xA00A.
    message->GetVlan()->tci = 0xA00A; // priority 5, VLAN 10
    quorvDev* device = new quorvDev(&m_lock, Identity(1, 3), message, true);
    // Hands the device to the fixture, which cuts its links and drops the reference at the end.
    m_make.Keep(device);

    EXPECT_EQ(device->GetClassId(), QUORV_CLASS_DEV);
    EXPECT_EQ(device->m_version, 2);
    EXPECT_EQ(device->m_protocol, QUORV_PROTOCOL_IEEE8023);
    EXPECT_EQ(device->m_transportSpecific, 1);
    EXPECT_EQ(device->m_address, "00:1B:19:00:00:07");
    EXPECT_EQ(device->m_interface, m_intfA);
    EXPECT_EQ(m_intfA->GetRefCount(), 3); // creator, message, device
    // The number of frames from other interfaces that the device will sit out before it moves;
    // InterfaceHysteresis counts it down.
    EXPECT_EQ(device->m_interfaceHold, 100);
    EXPECT_TRUE(device->m_isSender);
    EXPECT_EQ(device->m_domain, 0x2C);
    EXPECT_EQ(device->m_sdoId, 0);
    EXPECT_EQ(device->m_vlanId, 10);
    // Learned from the type of the message alone: a Pdelay_Req means P2P.
    EXPECT_EQ(device->m_delayMechanism, QUORV_DELAY_P2P);
    EXPECT_EQ(device->m_type, QUORV_TYPE_UNKNOWN);
    EXPECT_FALSE(device->m_typeHandSet);
    EXPECT_EQ(device->m_state, QUORV_STATE_UNKNOWN);
    EXPECT_EQ(device->m_backgroundColour, 0xFFFFFF);
    EXPECT_EQ(device->m_textColour, 0x525252);
    EXPECT_TRUE(device->m_illegalMasterCheck);
    // Seconds times 1000 plus the microseconds divided by 1000: 1700000000 and 250000 give
    // 1700000000250.
    EXPECT_EQ(device->GetLastSeen(), 1700000000250LL);
}

TEST_F(DevTest, NamedDeviceLearnsInterfaceAddressAndPortFromItsFirstOwnFrame)
{
    // A grandmaster placeholder: named by another device's Announce, port number unknown.
    quorvMsg* naming = V2Message(m_intfA, QUORV_MSG_ANNOUNCE, 9);
    // With false as the last argument the message only names the device. Its address and interface
    // are those of another sender and must not be taken over.
    quorvDev* device = new quorvDev(&m_lock, Identity(1, QUORV_ALL_PORTS), naming, false);
    m_make.Keep(device);
    EXPECT_EQ(device->m_address, "unknown");
    EXPECT_EQ(device->m_interface, nullptr);
    EXPECT_EQ(device->m_interfaceHold, 0);
    EXPECT_FALSE(device->m_isSender);

    device->UpdateFromMessage(V2Message(m_intfB, QUORV_MSG_ANNOUNCE, 4), true);
    EXPECT_TRUE(device->m_isSender);
    EXPECT_EQ(device->m_interface, m_intfB);
    EXPECT_EQ(device->m_address, "00:1B:19:00:00:07");
    // The port number that was unknown is filled in from the header of the first own frame. The
    // unary plus makes a plain value of the field, as EXPECT_EQ takes its arguments by reference.
    EXPECT_EQ(+device->m_portIdentity.portNumber, 4);
}

TEST_F(DevTest, AddressTextByTransport)
{
    quorvMsg* ipv4 = V2Message(nullptr, QUORV_MSG_SYNC, 1);
    ipv4->m_protocol = QUORV_PROTOCOL_IPV4;
    ipv4->m_ipv4At = ipv4->RecordOffset(CopyAt<Ipv4Header>(ipv4, IPV4_AT));
    ipv4->GetIpv4()->sourceAddress = 0xC0A80A05;

    quorvMsg* ipv6 = V2Message(nullptr, QUORV_MSG_SYNC, 1);
    ipv6->m_protocol = QUORV_PROTOCOL_IPV6;
    ipv6->m_ipv6At = ipv6->RecordOffset(CopyAt<Ipv6Header>(ipv6, IPV6_AT));
    // The IPv6 address stays an array of octets. The zeros between FE 80 and the last 01 are
    // shortened to "::" in the text.
    ipv6->GetIpv6()->sourceAddress[0] = 0xFE;
    ipv6->GetIpv6()->sourceAddress[1] = 0x80;
    ipv6->GetIpv6()->sourceAddress[15] = 0x01;

    // IPv4 transport whose IPv4 layer the message lacks: nothing to build the text from.
    quorvMsg* missing = V2Message(nullptr, QUORV_MSG_SYNC, 1);
    missing->m_protocol = QUORV_PROTOCOL_IPV4;

    const struct
    {
        quorvMsg* message;
        const char* address;
    } cases[] = {{ipv4, "192.168.10.5"}, {ipv6, "fe80::1"}, {missing, "unknown"}};
    for (const auto& c : cases)
    {
        quorvDev* device = new quorvDev(&m_lock, Identity(1, 1), c.message, true);
        m_make.Keep(device);
        EXPECT_EQ(device->m_address, c.address);
    }
}

TEST_F(DevTest, Version1MessageWithUnknownSubdomain)
{
    quorvMsg* message = V2Message(nullptr, QUORV_MSG_DELAY_REQ, 1);
    // The version follows from which header is linked. The version 2 link has to go, because the
    // version 1 header is placed over the same octets.
    message->m_ptpHeaderAt = 0;
    message->m_ptpV1HeaderAt = message->RecordOffset(CopyAt<PtpV1Header>(message, PTP_AT));
    memcpy(message->GetPtpV1Header()->subdomain, "_PRIVATE", 8);
    message->GetPtpV1Header()->sourcePortId = 2;
    quorvDev* device = new quorvDev(&m_lock, Identity(1, 2), message, true);
    m_make.Keep(device);
    EXPECT_EQ(device->m_version, 1);
    EXPECT_EQ(device->m_transportSpecific, 0);
    // A subdomain name without a number of its own maps to 255. Delay_Req, the type of this
    // message, then means E2E.
    EXPECT_EQ(device->m_domain, 255);
    EXPECT_EQ(device->m_delayMechanism, QUORV_DELAY_E2E);
}

TEST_F(DevTest, NoSettingsObjectMeansNoSettingsAndNoVendor)
{
    quorvDev* device = m_make.Port(1);
    EXPECT_EQ(device->m_vendorName, "");
    EXPECT_EQ(m_make.Clock(device)->m_vendorName, "");
}

TEST_F(DevSettingsTest, SettingsAndVendorFromTheSettingsObject)
{
    AddSettings(Identity(1, 1), "Acme", QUORV_TYPE_MONITOR, false);

    // The message says domain 5, but the entry makes the device a Monitor by hand, so the domain
    // and sdoId end up as -1 all the same.
    quorvDev* configured =
        new quorvDev(&m_lock, Identity(1, 1), V2Message(nullptr, QUORV_MSG_SYNC, 1, 5), true);
    m_make.Keep(configured);
    EXPECT_EQ(configured->m_vendorName, "Acme");
    EXPECT_EQ(configured->m_deviceName, "GM-1");
    EXPECT_EQ(configured->m_managementAddress, "10.0.0.1");
    EXPECT_EQ(configured->m_backgroundColour, 0x00FF00);
    EXPECT_EQ(configured->m_textColour, 0);
    EXPECT_FALSE(configured->m_illegalMasterCheck);
    EXPECT_EQ(configured->m_type, QUORV_TYPE_MONITOR);
    EXPECT_TRUE(configured->m_typeHandSet);
    EXPECT_EQ(configured->m_domain, -1); // a Monitor belongs to no domain
    EXPECT_EQ(configured->m_sdoId, -1);

    // Another port of the clock has no entry: vendor by OUI, no other settings.
    quorvDev* plain = new quorvDev(&m_lock, Identity(1, 2), V2Message(nullptr, QUORV_MSG_SYNC, 2), true);
    m_make.Keep(plain);
    EXPECT_EQ(plain->m_vendorName, "Meinberg");
    EXPECT_EQ(plain->m_deviceName, "");
    EXPECT_EQ(plain->m_backgroundColour, 0xFFFFFF);
    EXPECT_EQ(plain->m_type, QUORV_TYPE_UNKNOWN);
    EXPECT_FALSE(plain->m_typeHandSet);
    EXPECT_TRUE(plain->m_illegalMasterCheck);

    // Its clock entry without an entry of its own takes the port's vendor name.
    configured->m_vendorName = "Renamed";
    // The name comes from the port as it is now, "Renamed", not from the port's entry, which still
    // says "Acme". That entry is for port 1 and does not match the clock entry's own identity.
    quorvDev* clock = m_make.Clock(configured);
    EXPECT_EQ(clock->m_vendorName, "Renamed");
    EXPECT_EQ(clock->m_type, QUORV_TYPE_BOUNDARY_CLOCK);
    EXPECT_FALSE(clock->m_typeHandSet);

    // With an entry for the clock identity, the entry's hand-set type replaces the default 2.
    AddSettings(Identity(1, QUORV_CLOCK_ENTRY_PORT), "", QUORV_TYPE_TRANSPARENT_CLOCK);
    quorvDev* configuredClock = m_make.Clock(plain);
    EXPECT_EQ(configuredClock->m_type, QUORV_TYPE_TRANSPARENT_CLOCK);
    EXPECT_TRUE(configuredClock->m_typeHandSet);
    // An entry that matches wins even where it is blank, so neither the port's name nor the vendor
    // list fills the gap.
    EXPECT_EQ(configuredClock->m_vendorName, "");
}

TEST_F(DevTest, ClockEntryFromPort)
{
    quorvMsg* message = V2Message(m_intfA, QUORV_MSG_SYNC, 3, 4, {1700000123, 456789});
    quorvDev* port = new quorvDev(&m_lock, Identity(1, 3), message, true);
    m_make.Keep(port);
    // A clock entry stands for the whole clock, so what belongs to a single port, such as
    // transport, address, interface, domain and VLAN, starts out neutral. The clock identity and
    // the time last seen are the parts taken over from the port.
    quorvDev* clock = m_make.Clock(port);

    EXPECT_EQ(clock->GetLock(), &m_lock);
    EXPECT_TRUE(clock->IsClockEntry());
    EXPECT_FALSE(port->IsClockEntry());
    EXPECT_EQ(memcmp(clock->m_portIdentity.clockIdentity, port->m_portIdentity.clockIdentity, 8), 0);
    // The reserved port number is what marks an object as a clock entry, so IsClockEntry and this
    // number must always agree.
    EXPECT_EQ(+clock->m_portIdentity.portNumber, QUORV_CLOCK_ENTRY_PORT);
    EXPECT_EQ(clock->m_version, 0);
    EXPECT_EQ(clock->m_protocol, 0);
    EXPECT_EQ(clock->m_address, "unknown");
    EXPECT_EQ(clock->m_interface, nullptr);
    EXPECT_FALSE(clock->m_isSender);
    EXPECT_EQ(clock->m_sdoId, -1);
    EXPECT_EQ(clock->m_domain, -1);
    EXPECT_EQ(clock->m_vlanId, -1);
    EXPECT_EQ(clock->m_clock, nullptr);
    // The port's capture time, to the millisecond.
    EXPECT_EQ(clock->GetLastSeen(), 1700000123456LL);
}

// A capture file may carry any 64-bit time: the device saturates it, and a clock entry made from
// such a port stores -1 seconds, as it does for every time it cannot keep.
TEST_F(DevTest, ExtremeCaptureTimesSaturate)
{
    constexpr int64_t LOWEST = std::numeric_limits<int64_t>::min();
    constexpr int64_t HIGHEST = std::numeric_limits<int64_t>::max();
    struct Case
    {
        quorvCaptureTime time;
        int64_t portSeen;
        int64_t clockSeen;
    };
    // The clock entry keeps -1 seconds plus the milliseconds of the port's time. The highest
    // 64-bit value ends in 807, so its clock entry shows -1000 + 807 = -193. In the last line the
    // port can still show 2147483647 seconds, but that is already past what the clock entry keeps.
    const Case cases[] = {
        {{HIGHEST, 999999}, HIGHEST, -1000 + HIGHEST % 1000},
        {{LOWEST, 0}, LOWEST, -1000 + (LOWEST % 1000 + 1000)},
        {{-1, 0}, -1000, -1000},
        {{2147483647, 0}, 2147483647000LL, -1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time.seconds);
        quorvDev* port = m_make.Port(1);
        port->SetLastSeen(&c.time);
        EXPECT_EQ(port->GetLastSeen(), c.portSeen);
        quorvDev* clock = m_make.Clock(port);
        // The next lines read through this pointer, so the test must stop here if it is null.
        ASSERT_NE(clock->m_lastCaptureTime, nullptr);
        EXPECT_EQ(clock->m_lastCaptureTime->seconds, -1);
        EXPECT_EQ(clock->GetLastSeen(), c.clockSeen);
    }
}

// ---- Master links ---------------------------------------------------------------------------

TEST_F(DevTest, StandAlonePortShowsMasterFromTheThirdConfirmation)
{
    quorvDev* port = m_make.Port(1);
    quorvDev* a = m_make.Port(2);
    quorvDev* b = m_make.Port(3);

    port->SetMaster(a);
    port->SetMaster(a);
    // Two confirmations are stored but not shown: GetMaster stays null until the count reaches 3,
    // while m_master already points to a.
    EXPECT_EQ(port->GetMaster(), nullptr);
    port->SetMaster(a);
    EXPECT_EQ(port->GetMaster(), a);

    // A different master restarts the count.
    port->SetMaster(b);
    EXPECT_EQ(port->m_masterConfirmations, 1);
    EXPECT_EQ(port->GetMaster(), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1); // the port let go of a
    // The link holds a reference from the first confirmation on, long before GetMaster shows it.
    EXPECT_EQ(b->GetRefCount(), 2);

    // A, A, B: B starts at 1.
    quorvDev* other = m_make.Port(4);
    other->SetMaster(a);
    other->SetMaster(a);
    other->SetMaster(b);
    EXPECT_EQ(other->m_masterConfirmations, 1);
    EXPECT_EQ(other->m_master, b);

    // No master counts too, and the count stops at 4.
    port->SetMaster(nullptr);
    EXPECT_EQ(port->m_master, nullptr);
    EXPECT_EQ(port->m_masterConfirmations, 1);
    for (int i = 0; i < 5; ++i)
        port->SetMaster(nullptr);
    // One call above and five here make six, but the count stays at 4, so it cannot wrap back
    // below 3 on a long capture.
    EXPECT_EQ(port->m_masterConfirmations, 4);
}

TEST_F(DevTest, DeviceIsNeverItsOwnMaster)
{
    quorvDev* port = m_make.Port(1);
    quorvDev* a = m_make.Port(2);
    for (int i = 0; i < 3; ++i)
        port->SetMaster(a);
    // Ignored altogether: neither the link nor the count changes. A device that held itself would
    // keep its own reference count above zero for good.
    port->SetMaster(port);
    EXPECT_EQ(port->GetMaster(), a);
    EXPECT_EQ(port->m_masterConfirmations, 3);
    EXPECT_EQ(port->GetRefCount(), 1);

    // Nor is a clock its own master through one of its ports.
    quorvDev* clock = m_make.Clock(port);
    port->AttachToClock(clock);
    // After the attachment both calls go to the clock entry, which already has a as master. Its
    // own port and the entry itself are refused, so a stays.
    port->SetMaster(port);
    port->SetMaster(clock);
    EXPECT_EQ(clock->GetMaster(), a);

    // A master that has since become a port of the clock entry is not confirmed again.
    quorvDev* entry = m_make.Clock(m_make.Port(5, 1));
    quorvDev* second = m_make.Port(5, 2);
    // Accepted, because second is not yet a port of entry. After the attachment the same call must
    // neither count up nor drop the link.
    entry->SetMaster(second);
    second->AttachToClock(entry);
    const uint8_t confirmations = entry->m_masterConfirmations;
    entry->SetMaster(second);
    EXPECT_EQ(entry->m_masterConfirmations, confirmations);
    EXPECT_EQ(entry->m_master, second);
}

TEST_F(DevTest, PortOfAClockPassesItsMasterToTheClock)
{
    quorvDev* port = m_make.Port(1, 1);
    quorvDev* clock = m_make.Clock(port);
    quorvDev* x = m_make.Port(9);
    port->AttachToClock(clock);
    // For a port of a clock the master is the clock entry, shown at once and without any
    // confirmations.
    EXPECT_EQ(port->GetMaster(), clock);

    // The call passes through the port to its clock entry: the port keeps pointing at the clock,
    // and the clock gets x. Passing null works the same way and clears only the clock's master.
    port->SetMaster(x);
    EXPECT_EQ(port->GetMaster(), clock);
    EXPECT_EQ(clock->GetMaster(), x); // a clock entry shows its master at once
    port->SetMaster(nullptr);
    EXPECT_EQ(port->GetMaster(), clock);
    EXPECT_EQ(clock->GetMaster(), nullptr);
}

TEST_F(DevTest, AttachToClockMovesTheRawMasterTypeAndCounts)
{
    quorvDev* port = m_make.Port(1, 1);
    quorvDev* master = m_make.Port(5);
    port->SetMaster(master); // one confirmation: not yet shown, but moved
    port->m_messageCount[QUORV_MSG_SYNC] = 7;
    port->m_messageCount[QUORV_MSG_MANAGEMENT] = 2;
    quorvDev* clock = m_make.Clock(port);
    clock->m_messageCount[QUORV_MSG_SYNC] = 1;
    // On attachment the type goes from the clock to the port, while the master and the message
    // counts go from the port to the clock.
    clock->SetDetectedType(QUORV_TYPE_TRANSPARENT_CLOCK);

    port->AttachToClock(clock);
    EXPECT_EQ(port->m_clock, clock);
    EXPECT_EQ(port->GetMaster(), clock);
    EXPECT_EQ(clock->GetMaster(), master);
    EXPECT_EQ(port->m_type, QUORV_TYPE_TRANSPARENT_CLOCK);
    // The port's 7 are added to the 1 the clock already had, not written over it.
    EXPECT_EQ(clock->GetMessageCount(QUORV_MSG_SYNC), 8);
    EXPECT_EQ(clock->GetMessageCount(QUORV_MSG_MANAGEMENT), 2);
    EXPECT_EQ(clock->GetRefCount(), 3);  // fixture, and the port's clock and master links
    EXPECT_EQ(master->GetRefCount(), 2); // fixture and clock; the port let go

    // A second clock entry is ignored, and so is a null one.
    quorvDev* second = m_make.Clock(m_make.Port(1, 2));
    // A port belongs to one clock entry for good. Repeating the move would also add its counts a
    // second time, so the sum must still be 8 afterwards.
    port->AttachToClock(second);
    port->AttachToClock(nullptr);
    EXPECT_EQ(port->m_clock, clock);
    EXPECT_EQ(clock->GetMessageCount(QUORV_MSG_SYNC), 8);
}

TEST_F(DevTest, ClearLinksBreaksMasterCycles)
{
    // These two are not given to m_make, as the test has to release them itself to show that
    // ClearLinks is enough.
    quorvDev* a = new quorvDev(&m_lock, Identity(1, 1), V2Message(nullptr, QUORV_MSG_SYNC, 1), false);
    quorvDev* b = new quorvDev(&m_lock, Identity(2, 1), V2Message(nullptr, QUORV_MSG_SYNC, 1), false);
    // Each now holds the other. Giving back only the references from new would leave both at 1 for
    // ever, so the links have to be cut first.
    a->SetMaster(b);
    b->SetMaster(a);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(b->GetRefCount(), 2);
    a->ClearLinks();
    b->ClearLinks();
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(a->m_master, nullptr);
    EXPECT_EQ(a->m_masterConfirmations, 0);
    a->Release(); // the sanitizer build reports anything left behind
    b->Release();

    // The clock link goes as well.
    quorvDev* port = m_make.Port(3);
    quorvDev* clock = m_make.Clock(port);
    port->AttachToClock(clock);
    // The fixture holds one, and the port holds two through its clock link and its master link.
    // ClearLinks must give back both.
    EXPECT_EQ(clock->GetRefCount(), 3);
    port->ClearLinks();
    EXPECT_EQ(port->m_clock, nullptr);
    EXPECT_EQ(clock->GetRefCount(), 1);
}

// ---- Announce data --------------------------------------------------------------------------

TEST_F(DevTest, AnnounceDataClimbsTheMasterChain)
{
    quorvDev* slave = m_make.Port(1);
    quorvDev* boundary = m_make.Port(2, 1, QUORV_TYPE_BOUNDARY_CLOCK);
    quorvDev* grandmaster = m_make.Port(3, 1, QUORV_TYPE_GRANDMASTER);
    slave->SetMaster(boundary); // the raw link counts, confirmed or not
    boundary->SetMaster(grandmaster);

    const PtpAnnounceBody announce = Announce(3);
    // The data goes up the chain with one step less at each device: 3 at the slave and 2 at the
    // boundary clock. The grandmaster gets 0 because of its type, where subtraction alone would
    // give 1.
    slave->SetAnnounceData(announce);
    EXPECT_EQ(+announce.stepsRemoved, 3);
    EXPECT_TRUE(slave->m_hasAnnounceData);
    EXPECT_EQ(+slave->m_announceData.stepsRemoved, 3);
    EXPECT_EQ(+boundary->m_announceData.stepsRemoved, 2);
    EXPECT_EQ(+grandmaster->m_announceData.stepsRemoved, 0);
    EXPECT_TRUE(grandmaster->m_hasAnnounceData);
}

TEST_F(DevTest, AnnounceDataPassesAClockEntryAsOneStep)
{
    quorvDev* port = m_make.Port(1, 1);
    quorvDev* clock = m_make.Clock(port);
    quorvDev* upstream = m_make.Port(2, 1, QUORV_TYPE_BOUNDARY_CLOCK);
    port->AttachToClock(clock);
    // The port is attached, so this sets the clock entry's master. The chain is then port, clock
    // entry, upstream.
    port->SetMaster(upstream);

    port->SetAnnounceData(Announce(5));
    EXPECT_EQ(+port->m_announceData.stepsRemoved, 5);
    // A port and its clock entry are the same device on the network, so passing between them takes
    // no step off: 5 and 5, then 4 upstream.
    EXPECT_EQ(+clock->m_announceData.stepsRemoved, 5);
    EXPECT_EQ(+upstream->m_announceData.stepsRemoved, 4);
}

TEST_F(DevTest, AnnounceDataStopsOnAMasterCycle)
{
    quorvDev* a = m_make.Port(1, 1, QUORV_TYPE_BOUNDARY_CLOCK);
    quorvDev* b = m_make.Port(2, 1, QUORV_TYPE_BOUNDARY_CLOCK);
    quorvDev* c = m_make.Port(3, 1, QUORV_TYPE_BOUNDARY_CLOCK);
    a->SetMaster(b);
    b->SetMaster(c);
    // Closes a ring of b and c that a leads into. The climb has to notice the device it has
    // already served, or it would go round without end.
    c->SetMaster(b);

    a->SetAnnounceData(Announce(10));
    EXPECT_EQ(+a->m_announceData.stepsRemoved, 10);
    EXPECT_EQ(+b->m_announceData.stepsRemoved, 9);
    EXPECT_EQ(+c->m_announceData.stepsRemoved, 8); // b is not visited a second time
}

TEST(DevAnnounce, FromVersion1Sync)
{
    const struct
    {
        uint8_t stratum;
        // Four characters without a terminator, so they are copied and compared as octets, never
        // as a string.
        const char identifier[4];
        uint8_t boundary;
        uint8_t clockClass, clockAccuracy, timeSource, priority2;
    } cases[] = {
        {0, {'A', 'T', 'O', 'M'}, 0, 6, 0x22, 0x10, 128},
        {1, {'G', 'P', 'S', 0}, 1, 9, 0x22, 0x20, 127},
        {2, {'n', 't', 'p', 0}, 0, 10, 0x2F, 0x50, 128},
        {3, {'H', 'a', 'N', 'd'}, 0, 248, 0x30, 0x60, 128},
        {4, {'I', 'N', 'I', 'T'}, 0, 251, 0xFD, 0x90, 128},
        {5, {'D', 'F', 'L', 'T'}, 0, 255, 0xFE, 0xA0, 128},
        {255, {'G', 'P', 'S', 'X'}, 0, 255, 0xFE, 0xA0, 128},
    };
    // The clock class follows the stratum, and the accuracy and time source follow the identifier.
    // All four characters count: "GPSX" is not "GPS" and gets the same values as "DFLT". A
    // grandmaster that is a boundary clock gets priority2 127 instead of 128.
    for (const auto& c : cases)
    {
        PtpV1SyncBody body;
        memset(&body, 0, sizeof(body));
        body.currentUtcOffset = 37;
        body.localClockStratum = c.stratum;
        memcpy(body.localClockIdentifier, c.identifier, 4);
        // Carried over bit by bit into the unsigned field, where -4000 reads as 61536.
        body.localClockVariance = -4000;
        body.grandmasterIsBoundaryClock = c.boundary;
        body.grandmasterCommunicationTechnology = 1;
        const uint8_t uuid[6] = {0x00, 0x1B, 0x19, 0xAA, 0xBB, 0xCC};
        memcpy(body.grandmasterClockUuid, uuid, 6);
        body.localStepsRemoved = 2;

        const PtpAnnounceBody data = AnnounceFromV1(body);
        SCOPED_TRACE(int(c.stratum));
        EXPECT_EQ(+data.currentUtcOffset, 37);
        EXPECT_EQ(+data.reserved, 0);
        EXPECT_EQ(+data.grandmasterPriority1, 128);
        EXPECT_EQ(+data.grandmasterClockQuality.clockClass, c.clockClass);
        EXPECT_EQ(+data.grandmasterClockQuality.clockAccuracy, c.clockAccuracy);
        EXPECT_EQ(+data.timeSource, c.timeSource);
        EXPECT_EQ(+data.grandmasterClockQuality.offsetScaledLogVariance, uint16_t(-4000));
        EXPECT_EQ(+data.grandmasterPriority2, c.priority2);
        // The 6-octet UUID becomes an 8-octet identity by putting FF FE between its third and
        // fourth octet.
        const uint8_t identity[8] = {0x00, 0x1B, 0x19, 0xFF, 0xFE, 0xAA, 0xBB, 0xCC};
        EXPECT_EQ(memcmp(data.grandmasterIdentity, identity, 8), 0);
        EXPECT_EQ(+data.stepsRemoved, 2);
    }

    // A grandmaster on another communication technology has no EUI-64 identity.
    PtpV1SyncBody body;
    // Filled with 0xAB so that a UUID copied by mistake would show; zeros would make the check
    // pass for nothing.
    memset(&body, 0xAB, sizeof(body));
    body.grandmasterCommunicationTechnology = 2;
    const uint8_t zero[8] = {};
    EXPECT_EQ(memcmp(AnnounceFromV1(body).grandmasterIdentity, zero, 8), 0);
}

// ---- Flags and time stamps ------------------------------------------------------------------

TEST_F(DevTest, Version1FlagsAreSetAndCleared)
{
    quorvDev* device = m_make.Port(1);
    device->m_flagField[0] = 0x04; // unicastFlag
    device->m_flagField[1] = 0x3C; // UTC offset valid, timescale, traceable

    // Only the second octet is looked at. 0x0B has bits 0, 1 and 3 set: the two leap flags go to
    // 0x3C and make 0x3F, and ASSIST adds 0x02 to the first octet, which makes 0x06.
    const uint8_t set[2] = {0xFF, 0x0B}; // LI_61, LI_59, ASSIST
    device->SetFlagsFromV1(set);
    EXPECT_EQ(device->m_flagField[0], 0x06);
    EXPECT_EQ(device->m_flagField[1], 0x3F);

    // 0xF4 is every bit except those three. The same three flags are cleared, the unicast and UTC
    // flags stay, and the extra bits have no effect.
    const uint8_t clear[2] = {0xFF, 0xF4};
    device->SetFlagsFromV1(clear);
    EXPECT_EQ(device->m_flagField[0], 0x04);
    EXPECT_EQ(device->m_flagField[1], 0x3C);
}

TEST_F(DevTest, Version1OriginTimestamp)
{
    quorvDev* device = m_make.Port(1);
    // The top bit of the 32-bit seconds is set, so widening to 48 bits must be unsigned; a sign
    // extension would fill the first two octets with FF.
    device->SetOriginTimestampFromV1({0x89ABCDEF, 123456789});
    const uint8_t seconds[6] = {0x00, 0x00, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(memcmp(device->m_originTimestamp.secondsField, seconds, 6), 0);
    EXPECT_EQ(+device->m_originTimestamp.nanosecondsField, 123456789u);
}

// ---- Types and states -----------------------------------------------------------------------

TEST_F(DevTest, DetectedTypeOfAStandAloneDevice)
{
    const struct
    {
        int32_t type;
        bool keepsAnnounce;
    } cases[] = {{-1, false}, {0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {5, false}};
    // Types 0, 1 and 2 may carry announce data, the others lose it, and the data itself is zeroed
    // along with its flag. Type 5 also gives up its domain and sdoId. The data is set before the
    // type, since the change of type is what drops it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        quorvDev* device = m_make.Port(1);
        device->m_sdoId = 0x100;
        device->m_domain = 24;
        device->SetAnnounceData(Announce(1));
        device->SetDetectedType(c.type);
        EXPECT_EQ(device->GetType(), c.type);
        EXPECT_EQ(device->m_hasAnnounceData, c.keepsAnnounce);
        EXPECT_EQ(+device->m_announceData.stepsRemoved, c.keepsAnnounce ? 1 : 0);
        EXPECT_EQ(device->m_sdoId, c.type == 5 ? -1 : 0x100);
        EXPECT_EQ(device->m_domain, c.type == 5 ? -1 : 24);
    }
}

TEST_F(DevTest, HandSetTypeBlocksDetection)
{
    quorvDev* device = m_make.Port(1);
    device->SetAnnounceData(Announce(1));
    device->SetType(QUORV_TYPE_GRANDMASTER);
    EXPECT_TRUE(device->m_typeHandSet);
    device->SetDetectedType(QUORV_TYPE_SLAVE);
    EXPECT_EQ(device->GetType(), QUORV_TYPE_GRANDMASTER);
    EXPECT_TRUE(device->m_hasAnnounceData);

    // Unknown is no choice a user can make, so the earlier choice stays and still blocks
    // detection. ClearTypeHandSet is the way back to a detected type.
    device->SetType(QUORV_TYPE_UNKNOWN); // ignored
    EXPECT_EQ(device->GetType(), QUORV_TYPE_GRANDMASTER);

    device->ClearTypeHandSet();
    device->SetDetectedType(QUORV_TYPE_SLAVE);
    EXPECT_EQ(device->GetType(), QUORV_TYPE_SLAVE);
}

TEST_F(DevTest, HandSetMonitorKeepsNoDomain)
{
    quorvDev* device = m_make.Port(1);
    device->SetType(QUORV_TYPE_MONITOR);
    EXPECT_EQ(device->m_sdoId, -1);
    EXPECT_EQ(device->m_domain, -1);
    // The message carries domain 7, yet a Monitor must not pick it up again from its traffic.
    device->UpdateFromMessage(V2Message(nullptr, QUORV_MSG_MANAGEMENT, 1, 7), true);
    EXPECT_EQ(device->m_sdoId, -1);
    EXPECT_EQ(device->m_domain, -1);
}

TEST_F(DevTest, TypesOfAPortAndItsClock)
{
    quorvDev* port = m_make.Port(1, 1);
    quorvDev* clock = m_make.Clock(port);
    port->AttachToClock(clock);
    EXPECT_EQ(port->GetType(), QUORV_TYPE_BOUNDARY_CLOCK);

    port->SetAnnounceData(Announce(1));
    // A port of a clock does not take this type and stays a boundary clock. It therefore keeps its
    // announce data too, as that depends on the type it ends up with.
    port->SetDetectedType(QUORV_TYPE_ORDINARY_CLOCK);
    EXPECT_EQ(port->GetType(), QUORV_TYPE_BOUNDARY_CLOCK);
    EXPECT_TRUE(port->m_hasAnnounceData);

    port->SetDetectedType(QUORV_TYPE_TRANSPARENT_CLOCK);
    EXPECT_EQ(port->GetType(), QUORV_TYPE_TRANSPARENT_CLOCK);
    EXPECT_EQ(clock->GetType(), QUORV_TYPE_TRANSPARENT_CLOCK);
    EXPECT_FALSE(port->m_hasAnnounceData);

    // A clock whose type was set by hand keeps it; its port still follows detection.
    clock->SetType(QUORV_TYPE_BOUNDARY_CLOCK);
    // The hand-set flag is looked at on each object for itself, so the port follows detection
    // while the clock does not.
    port->SetDetectedType(QUORV_TYPE_TRANSPARENT_CLOCK);
    EXPECT_EQ(port->GetType(), QUORV_TYPE_TRANSPARENT_CLOCK);
    EXPECT_EQ(clock->GetType(), QUORV_TYPE_BOUNDARY_CLOCK);

    // Setting a port's type by hand sets the clock's, and clearing it clears both flags.
    port->SetType(QUORV_TYPE_GRANDMASTER);
    EXPECT_EQ(clock->GetType(), QUORV_TYPE_GRANDMASTER);
    EXPECT_TRUE(port->m_typeHandSet);
    port->ClearTypeHandSet();
    EXPECT_FALSE(port->m_typeHandSet);
    EXPECT_FALSE(clock->m_typeHandSet);
}

// A port of a clock takes only the clock types 2 and 3 and hands every detected type to its clock
// entry; what each forgets follows the type it ends with, not the type that was detected.
TEST_F(DevTest, DetectedTypeOfAPortOfAClock)
{
    const struct
    {
        int32_t detected;
        int32_t portType;
        bool portKeepsAnnounce;
        bool clockKeepsAnnounce;
    } cases[] = {{-1, 2, true, false}, {0, 2, true, true},  {1, 2, true, true}, {2, 2, true, true},
                 {3, 3, false, false}, {4, 2, true, false}, {5, 2, true, false}};
    // In the line for type 4 the port stays 2 and keeps its announce data, while the clock entry
    // becomes 4 and loses its own. Type 5 leaves the port's domain at 0 in the same way, because
    // the port never becomes a Monitor.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.detected);
        quorvDev* port = m_make.Port(1);
        quorvDev* clock = m_make.Clock(port);
        port->AttachToClock(clock);
        port->SetAnnounceData(Announce(1)); // reaches the clock entry through the port's master link
        port->SetDetectedType(c.detected);
        EXPECT_EQ(port->GetType(), c.portType);
        EXPECT_EQ(clock->GetType(), c.detected);
        EXPECT_EQ(port->m_hasAnnounceData, c.portKeepsAnnounce);
        EXPECT_EQ(clock->m_hasAnnounceData, c.clockKeepsAnnounce);
        EXPECT_EQ(port->m_domain, 0);
    }
}

TEST_F(DevTest, HandSetTypeBlocksEveryDetectedType)
{
    // Covers every type from Unknown to Monitor, so a type that would drop announce data or the
    // domain must not do so when it is refused.
    for (int32_t detected = QUORV_TYPE_UNKNOWN; detected <= QUORV_TYPE_MONITOR; ++detected)
    {
        SCOPED_TRACE(detected);
        quorvDev* device = m_make.Port(1);
        device->SetType(QUORV_TYPE_GRANDMASTER);
        device->SetAnnounceData(Announce(1));
        device->SetDetectedType(detected);
        EXPECT_EQ(device->GetType(), QUORV_TYPE_GRANDMASTER);
        EXPECT_TRUE(device->m_hasAnnounceData);
        EXPECT_EQ(device->m_domain, 0);
        EXPECT_EQ(device->m_sdoId, 0);
    }
}

TEST_F(DevTest, StateSideEffects)
{
    const struct
    {
        int32_t state;
        bool resetsRates;
        bool forgetsAnnounce;
    } cases[] = {{0, true, false}, {1, false, false}, {2, false, false}, {3, false, true},
                 {4, false, true}, {5, true, false},  {6, true, true},   {7, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        quorvDev* device = m_make.Port(1);
        // The messages at 1000 and 1100 are counted together, and the one at 2000 closes that
        // second: two messages give an interval of 0.5 and the text "2/s". It also opens the next
        // count, which is why the time is 2000 and the count 1.
        for (int64_t now : {1000, 1100, 2000})
        {
            device->UpdateAnnounceRate(&now);
            device->UpdateSyncRate(&now);
            device->UpdateDelayReqRate(&now);
            device->UpdateManagementRate(&now);
        }
        // Has to come before SetState, as the test is about what the change of state takes away.
        device->SetAnnounceData(Announce(1));
        device->SetState(c.state);
        EXPECT_EQ(device->GetState(), c.state);
        for (double interval : {device->m_announceInterval, device->m_syncInterval,
                                device->m_delayReqInterval, device->m_managementInterval})
            EXPECT_EQ(interval, c.resetsRates ? 0 : 0.5);
        EXPECT_EQ(device->m_syncRateText, c.resetsRates ? "" : "2/s");
        EXPECT_EQ(device->m_announceTime, c.resetsRates ? 0 : 2000);
        EXPECT_EQ(device->m_delayReqCount, c.resetsRates ? 0u : 1u);
        EXPECT_EQ(device->m_hasAnnounceData, !c.forgetsAnnounce);
        EXPECT_EQ(+device->m_announceData.stepsRemoved, c.forgetsAnnounce ? 0 : 1);
    }
}

// ---- Rates ----------------------------------------------------------------------------------

TEST_F(DevTest, SyncRateFromTheLastFullSecond)
{
    quorvDev* device = m_make.Port(1);
    // All three fall in one second, and nothing is worked out until a message of a later second
    // arrives.
    for (int64_t now : {5000, 5300, 5999})
        device->UpdateSyncRate(&now);
    EXPECT_EQ(device->GetSyncInterval(), 0); // nothing before the first second
    EXPECT_EQ(device->m_syncRateText, "");
    const int64_t next = 6000;
    device->UpdateSyncRate(&next);
    // Three messages are reported as 4/s, because rates are rounded to a power of two, as PTP
    // intervals are.
    EXPECT_EQ(device->GetSyncInterval(), 0.25);
    EXPECT_EQ(device->m_syncRateText, "4/s");

    // A null time is the reset: time, count, interval and text all go back to their first values.
    device->UpdateSyncRate(nullptr);
    EXPECT_EQ(device->m_syncTime, 0);
    EXPECT_EQ(device->m_syncCount, 0u);
    EXPECT_EQ(device->GetSyncInterval(), 0);
    EXPECT_EQ(device->m_syncRateText, "");
}

TEST_F(DevTest, SlowAnnounceRates)
{
    const struct
    {
        int64_t period;
        double interval;
        const char* text;
    } cases[] = {{2000, 2, "1/2s"}, {1000, 1, "1/s"}, {8000, 8, "1/8s"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.period);
        quorvDev* device = m_make.Port(1);
        // Four messages, one to a period. Each later one finds a count of 1, so the interval is
        // the time since the message before it, rounded to whole seconds.
        for (int64_t now = 1700000000000LL; now < 1700000000000LL + 4 * c.period; now += c.period)
            device->UpdateAnnounceRate(&now);
        EXPECT_EQ(device->m_announceInterval, c.interval);
        EXPECT_EQ(device->m_announceRateText, c.text);
    }
}

TEST_F(DevTest, BurstOfDelayRequestsIsCountedWhole)
{
    // A monitoring station polling many ports sends hundreds of requests a second.
    quorvDev* device = m_make.Port(1);
    for (int64_t i = 0; i < 600; ++i)
    {
        const int64_t now = 10000 + i;
        device->UpdateDelayReqRate(&now);
    }
    // Well past 255, so the counter must be wider than eight bits; the 300 management messages
    // below ask the same of theirs.
    EXPECT_EQ(device->m_delayReqCount, 600u);
    const int64_t next = 11000;
    device->UpdateDelayReqRate(&next);
    // The base-2 logarithm of 600 is about 9.23, which rounds to 9, and 2 to the power of 9 is
    // 512.
    EXPECT_EQ(device->m_delayReqInterval, 1.0 / 512);
    EXPECT_EQ(device->m_delayReqRateText, "512/s");

    for (int64_t i = 0; i < 300; ++i)
    {
        const int64_t now = 20000 + i;
        device->UpdateManagementRate(&now);
    }
    EXPECT_EQ(device->m_managementCount, 300u);
}

TEST(FormatMessageRate, IntervalsAndTexts)
{
    const struct
    {
        uint32_t count;
        int64_t last, now;
        double interval;
        const char* text;
    } cases[] = {
        {0, 0, 1000, 0, ""},
        {2, 0, 0, 0.5, "2/s"},
        {3, 0, 0, 0.25, "4/s"},
        {5, 0, 0, 0.25, "4/s"},
        {6, 0, 0, 0.125, "8/s"},
        {12, 0, 0, 1.0 / 16, "16/s"},
        {65536, 0, 0, 1.0 / 65536, "65536/s"},
        {1, 1000, 3499, 2, "1/2s"},
        {1, 1000, 3500, 3, "1/3s"}, // halves away from zero
        {1, 1000, 2499, 1, "1/s"},
        // One message per period is never less than a second apart: early in the next second,
        // or with the clock gone back.
        {1, 1999, 2100, 1, "1/s"},
        {1, 5000, 1000, 1, "1/s"},
    };
    // Two or more messages are rounded to a power of two by their logarithm: 5 goes down to 4, 6
    // goes up to 8, 12 up to 16. A single message uses the time between last and now instead: 2499
    // ms gives 2 and 2500 ms gives 3, never less than 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        // A text from before must be overwritten even when the result is empty, as for a count of
        // 0.
        wxString text = "stale";
        EXPECT_EQ(FormatMessageRate(c.count, &c.last, &c.now, &text), c.interval);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(FormatMessageRate(c.count, &c.last, &c.now, nullptr), c.interval);
    }
}

// ---- Updates from traffic -------------------------------------------------------------------

TEST_F(DevTest, InterfaceHysteresis)
{
    quorvDev* device = new quorvDev(&m_lock, Identity(1, 1), V2Message(m_intfA, QUORV_MSG_SYNC, 1), true);
    m_make.Keep(device);

    // Every frame on the other interface takes one off the hold of 100. After the hundredth it is
    // 0, but the device moves only with the next one.
    for (int i = 0; i < 100; ++i)
        device->UpdateFromMessage(V2Message(m_intfB, QUORV_MSG_SYNC, 1), true);
    EXPECT_EQ(device->m_interface, m_intfA);
    EXPECT_TRUE(device->m_multipleInterfaces);
    EXPECT_EQ(device->m_interfaceHold, 0);

    device->UpdateFromMessage(V2Message(m_intfB, QUORV_MSG_SYNC, 1), true);
    EXPECT_EQ(device->m_interface, m_intfB);
    EXPECT_FALSE(device->m_multipleInterfaces);
    EXPECT_EQ(device->m_interfaceHold, 100);
    EXPECT_EQ(m_intfA->GetRefCount(), 2); // fixture and the first message
    // The fixture, the 101 messages made on this interface and the device itself.
    EXPECT_EQ(m_intfB->GetRefCount(), 103);

    // One frame on the current interface restarts the count.
    for (int i = 0; i < 99; ++i)
        device->UpdateFromMessage(V2Message(m_intfA, QUORV_MSG_SYNC, 1), true);
    device->UpdateFromMessage(V2Message(m_intfB, QUORV_MSG_SYNC, 1), true);
    // Starts from a full hold again thanks to the single frame above. 100 frames only bring it
    // down to 0, so the device stays where it is, although 199 of the last 200 frames came from
    // the other interface.
    for (int i = 0; i < 100; ++i)
        device->UpdateFromMessage(V2Message(m_intfA, QUORV_MSG_SYNC, 1), true);
    EXPECT_EQ(device->m_interface, m_intfB);

    // Messages that merely name the device do not move it.
    for (int i = 0; i < 200; ++i)
        device->UpdateFromMessage(V2Message(m_intfA, QUORV_MSG_DELAY_RESP, 7), false);
    EXPECT_EQ(device->m_interface, m_intfB);
}

TEST_F(DevTest, HeaderPortNumberNeverMakesOrUnmakesAClockEntry)
{
    quorvDev* port = new quorvDev(&m_lock, Identity(1, 5), V2Message(nullptr, QUORV_MSG_SYNC, 5), true);
    m_make.Keep(port);
    quorvDev* clock = m_make.Clock(port);

    // 0xFFFE and 0xFFFF are reserved, so a header that carries one leaves the port at 5, while an
    // ordinary 6 is taken over. The clock entry keeps its number in all three cases, even for 6,
    // since losing it would turn the entry into a port.
    const struct
    {
        uint16_t header;
        uint16_t port, clock;
    } cases[] = {{0xFFFE, 5, 0xFFFE}, {0xFFFF, 5, 0xFFFE}, {6, 6, 0xFFFE}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header);
        port->UpdateFromMessage(V2Message(nullptr, QUORV_MSG_SYNC, c.header), true);
        clock->UpdateFromMessage(V2Message(nullptr, QUORV_MSG_SYNC, c.header), true);
        EXPECT_EQ(+port->m_portIdentity.portNumber, c.port);
        EXPECT_EQ(+clock->m_portIdentity.portNumber, c.clock);
        EXPECT_TRUE(clock->IsClockEntry());
        EXPECT_FALSE(port->IsClockEntry());
    }

    // The version 1 header's port number is guarded the same way.
    quorvMsg* v1 = V2Message(nullptr, QUORV_MSG_SYNC, 1);
    v1->m_ptpHeaderAt = 0;
    v1->m_ptpV1HeaderAt = v1->RecordOffset(CopyAt<PtpV1Header>(v1, PTP_AT));
    v1->GetPtpV1Header()->sourcePortId = 0xFFFE;
    port->UpdateFromMessage(v1, true);
    EXPECT_EQ(+port->m_portIdentity.portNumber, 6);
    // The frame is used for everything else; only its port number is turned down.
    EXPECT_EQ(port->m_version, 1);
}

TEST_F(DevTest, NamedMessagesKeepTheSendersOwnVersionAndTransport)
{
    quorvDev* device = new quorvDev(&m_lock, Identity(1, 1), V2Message(nullptr, QUORV_MSG_SYNC, 1, 0), false);
    m_make.Keep(device);

    quorvMsg* udp = V2Message(nullptr, QUORV_MSG_DELAY_RESP, 1, 3);
    udp->m_protocol = QUORV_PROTOCOL_IPV4;
    udp->GetPtpHeader()->version = 0x12;
    device->UpdateFromMessage(udp, false); // not yet a sender: follows the naming message
    EXPECT_EQ(device->m_version, 0x12);
    EXPECT_EQ(device->m_protocol, QUORV_PROTOCOL_IPV4);
    EXPECT_EQ(device->m_delayMechanism, QUORV_DELAY_E2E);
    EXPECT_EQ(device->m_domain, 3);

    quorvMsg* own = V2Message(nullptr, QUORV_MSG_PDELAY_RESP_FOLLOW_UP, 1, 4, {1700000999, 1000});
    own->m_vlanAt = own->RecordOffset(CopyAt<VlanTag>(own, VLAN_AT));
    own->GetVlan()->tci = 0x0FFF;
    device->UpdateFromMessage(own, true);
    EXPECT_EQ(device->m_version, 2);
    EXPECT_EQ(device->m_protocol, QUORV_PROTOCOL_IEEE8023);
    EXPECT_EQ(device->m_transportSpecific, 1);
    EXPECT_EQ(device->m_delayMechanism, QUORV_DELAY_P2P);
    EXPECT_EQ(device->m_vlanId, 0x0FFF);
    EXPECT_EQ(device->GetLastSeen(), 1700000999001LL);

    // Once the device has sent a frame itself, version and transport are left alone by messages
    // that merely name it. The VLAN and the delay mechanism still follow such a message: this one
    // has no VLAN tag and is a Delay_Resp, hence -1 and E2E.
    device->UpdateFromMessage(udp, false);
    EXPECT_EQ(device->m_version, 2);
    EXPECT_EQ(device->m_protocol, QUORV_PROTOCOL_IEEE8023);
    EXPECT_EQ(device->m_vlanId, -1);
    EXPECT_EQ(device->m_delayMechanism, QUORV_DELAY_E2E);

    // A version 2.1 sender keeps the transportSpecific it had.
    quorvMsg* v21 = V2Message(nullptr, QUORV_MSG_SYNC, 1);
    v21->GetPtpHeader()->version = 0x12;
    // In version 2.1 the high four bits are the top of the sdoId, so 3 gives 0x300. They are not
    // read as a transportSpecific there, which stays at 1.
    v21->GetPtpHeader()->majorSdoIdMessageType = 0x30;
    device->UpdateFromMessage(v21, true);
    EXPECT_EQ(device->m_transportSpecific, 1);
    EXPECT_EQ(device->m_sdoId, 0x300);
}

TEST_F(DevTest, LastSeenAndCounters)
{
    quorvDev* device = m_make.Port(1);
    // Without a capture time the current time stands in.
    ClockSetMilliseconds(1700000000123LL);
    device->SetLastSeen(nullptr);
    EXPECT_EQ(device->GetLastSeen(), 1700000000123LL);
    // The hand-set time is not tied to this device, so it is taken back before anything else asks
    // for the current time.
    ClockUseSystemTime();
    const quorvCaptureTime time = {12, 345678};
    device->SetLastSeen(&time);
    // The 345678 microseconds are cut to 345 ms: 12 * 1000 + 345.
    EXPECT_EQ(device->GetLastSeen(), 12345);

    device->m_messageCount[13] = 4;
    EXPECT_EQ(device->GetMessageCount(13), 4);
    // A type without any messages reads as 0, and so does a negative one, which must not be used
    // as an index.
    EXPECT_EQ(device->GetMessageCount(14), 0);
    EXPECT_EQ(device->GetMessageCount(-1), 0);
    EXPECT_EQ(device->GetPortIdentity(), &device->m_portIdentity);
}

TEST_F(DevTest, ActivityTimeIsTheReadingOfTheRunUnderWay)
{
    quorvDev* device = m_make.Port(1);
    quorvMsg* sync = V2Message(nullptr, QUORV_MSG_SYNC, 1);
    const int64_t start = 1700000000000LL;
    ClockSetMilliseconds(start);
    {
        // A run reads the clock once, when it begins. The time is moved on right after it, so
        // m_lastActivity shows whether that one reading or a new one was used.
        quorvClockRun run;
        ClockSetMilliseconds(start + 1500);
        device->UpdateFromMessage(sync, true);
        EXPECT_EQ(device->m_lastActivity, start);
        {
            // An inner run takes its own reading and, when it ends, gives way to the outer one, so
            // the two must be nested like scopes.
            quorvClockRun inner;
            device->UpdateFromMessage(sync, true);
            EXPECT_EQ(device->m_lastActivity, start + 1500);
        }
        // The run that was under way before the inner one is under way again.
        device->UpdateFromMessage(sync, true);
        EXPECT_EQ(device->m_lastActivity, start);
    }
    // Outside a run every frame reads the clock.
    device->UpdateFromMessage(sync, true);
    EXPECT_EQ(device->m_lastActivity, start + 1500);
    ClockUseSystemTime();
}

// Links learned from traffic can make a chain longer than the steps the data announces: the count
// ends at 0 instead of wrapping to 65535.
TEST_F(DevTest, StepsRemovedStopsAtZero)
{
    const struct
    {
        uint16_t announced;
        uint16_t first, second;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {65535, 65534, 65533}};
    // With 1 announced, the first master gets 0 and the second stays at 0. With 65535 the full
    // 16-bit range counts down as usual, to 65534 and 65533.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.announced);
        quorvDev* port = m_make.Port(1);
        quorvDev* first = m_make.Port(2, 1, QUORV_TYPE_BOUNDARY_CLOCK);
        quorvDev* second = m_make.Port(3, 1, QUORV_TYPE_ORDINARY_CLOCK);
        port->SetMaster(first);
        first->SetMaster(second);
        port->SetAnnounceData(Announce(c.announced));
        EXPECT_EQ(+port->m_announceData.stepsRemoved, c.announced);
        EXPECT_EQ(+first->m_announceData.stepsRemoved, c.first);
        EXPECT_EQ(+second->m_announceData.stepsRemoved, c.second);
    }
}

// A clock entry adds up its ports' counts, which can each be past 2^31 after days of traffic.
TEST_F(DevTest, AttachToClockAddsCountsPastThirtyTwoBits)
{
    quorvDev* port = m_make.Port(1, 1);
    quorvDev* clock = m_make.Clock(port);
    // Adding the 1 below gives 2147483648, one more than a signed 32-bit number can hold. The two
    // Announce counts add up to 8589934590, which needs more than 32 bits even unsigned, so the
    // counters have to be 64 bits wide.
    port->m_messageCount[QUORV_MSG_SYNC] = INT32_MAX;
    port->m_messageCount[QUORV_MSG_ANNOUNCE] = UINT32_MAX;
    clock->m_messageCount[QUORV_MSG_SYNC] = 1;
    clock->m_messageCount[QUORV_MSG_ANNOUNCE] = UINT32_MAX;
    port->AttachToClock(clock);
    EXPECT_EQ(uint64_t(clock->GetMessageCount(QUORV_MSG_SYNC)), uint64_t(INT32_MAX) + 1);
    EXPECT_EQ(uint64_t(clock->GetMessageCount(QUORV_MSG_ANNOUNCE)), 2 * uint64_t(UINT32_MAX));
}
