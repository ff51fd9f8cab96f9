#include "core/model/devlist.h"

#include "core/model/dev.h"
#include "core/model/net.h"
#include "core/base/types.h"
#include "core/wire/byteorder.h"
#include "core/fake_devices.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

using namespace quorvtest;

namespace
{
// A list that, like the device list panel, learns of every device added through the virtual slot.
class RecordingList : public quorvDevList
{
public:
    using quorvDevList::quorvDevList;
    void AddDevice(quorvDev* device) override
    {
        quorvDevList::AddDevice(device);
        m_added.push_back(device);
    }
    std::vector<quorvDev*> m_added;
};

class DevListTest : public ::testing::Test
{
protected:
    ~DevListTest() override { m_list.Clear(); }

    size_t TypeListSize(int32_t type) const { return m_list.m_devicesByType[TypeListIndex(type)].size(); }
    size_t TypeListTotal() const
    {
        size_t total = 0;
        for (const std::vector<quorvDev*>& devices : m_list.m_devicesByType)
            total += devices.size();
        return total;
    }
    bool InTypeLists(const quorvDev* device) const
    {
        for (const std::vector<quorvDev*>& devices : m_list.m_devicesByType)
            for (const quorvDev* listed : devices)
                if (listed == device)
                    return true;
        return false;
    }
    // Listed devices that are clock entries of the given clock.
    std::vector<quorvDev*> ClockEntries(uint8_t clock) const
    {
        std::vector<quorvDev*> entries;
        for (quorvDev* device : m_list.m_devices)
            if (device->IsClockEntry() && device->m_portIdentity.clockIdentity[7] == clock)
                entries.push_back(device);
        return entries;
    }
    void AddAll(std::initializer_list<quorvDev*> devices)
    {
        for (quorvDev* device : devices)
            m_list.AddDevice(device);
    }
    // Confirms a master the way repeated traffic does.
    static void Follow(quorvDev* device, quorvDev* master)
    {
        for (int i = 0; i < 3; ++i)
            device->SetMaster(master);
    }

    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvtest::DeviceMaker m_make{&m_lock};
    RecordingList m_list{&m_lock};
};

TEST_F(DevListTest, FirstPortOfAClockIsListedAlone)
{
    quorvDev* port = m_make.Port(1, 1, QUORV_TYPE_ORDINARY_CLOCK);
    m_list.AddDevice(port);
    EXPECT_EQ(m_list.m_devices, std::vector<quorvDev*>{port});
    EXPECT_EQ(TypeListSize(QUORV_TYPE_ORDINARY_CLOCK), 1u);
    EXPECT_EQ(port->m_clock, nullptr);
    EXPECT_EQ(port->GetRefCount(), 3); // the test, m_devices, the per-type vector

    // Listing it again changes nothing.
    m_list.AddDevice(port);
    EXPECT_EQ(m_list.m_devices.size(), 1u);
    EXPECT_EQ(port->GetRefCount(), 3);
}

TEST_F(DevListTest, SecondPortCreatesOneClockEntryAndAThirdReusesIt)
{
    quorvDev* first = m_make.Port(1, 1, QUORV_TYPE_ORDINARY_CLOCK);
    quorvDev* other = m_make.Port(2, 1, QUORV_TYPE_SLAVE);
    quorvDev* second = m_make.Port(1, 2);
    m_list.AddDevice(first);
    m_list.AddDevice(other);
    m_list.AddDevice(second);

    const std::vector<quorvDev*> entries = ClockEntries(1);
    ASSERT_EQ(entries.size(), 1u);
    quorvDev* clock = entries[0];
    EXPECT_EQ(clock->GetType(), QUORV_TYPE_BOUNDARY_CLOCK);
    EXPECT_EQ(clock->m_portIdentity.portNumber, QUORV_CLOCK_ENTRY_PORT);
    EXPECT_EQ(first->m_clock, clock);
    EXPECT_EQ(second->m_clock, clock);
    EXPECT_EQ(other->m_clock, nullptr);
    // The clock entry is listed before the port whose arrival made it, and reported as added.
    EXPECT_EQ(m_list.m_devices, (std::vector<quorvDev*>{first, other, clock, second}));
    EXPECT_EQ(m_list.m_added, (std::vector<quorvDev*>{first, other, clock, second}));
    // The first port keeps its per-type entry, the second gets none, the clock entry has its own.
    EXPECT_EQ(TypeListSize(QUORV_TYPE_ORDINARY_CLOCK), 1u);
    EXPECT_EQ(TypeListSize(QUORV_TYPE_SLAVE), 1u);
    EXPECT_EQ(m_list.m_devicesByType[QUORV_TYPE_BOUNDARY_CLOCK], std::vector<quorvDev*>{clock});
    EXPECT_EQ(TypeListTotal(), 3u);
    // m_devices, the per-type vector, and each port's clock and master links.
    EXPECT_EQ(clock->GetRefCount(), 2 + 2 * 2);

    quorvDev* third = m_make.Port(1, 3);
    m_list.AddDevice(third);
    EXPECT_EQ(ClockEntries(1), entries);
    EXPECT_EQ(third->m_clock, clock);
    EXPECT_EQ(third->GetMaster(), clock);
    EXPECT_EQ(m_list.m_devices.size(), 5u);
    EXPECT_EQ(TypeListTotal(), 3u);
}

TEST_F(DevListTest, ListedClockEntryAttachesThePortsOfItsClock)
{
    quorvDev* a = m_make.Port(1, 1);
    quorvDev* b = m_make.Port(2, 1);
    quorvDev* c = m_make.Port(1, 2);
    m_list.AddDevice(a);
    m_list.AddDevice(b);
    quorvDev* clock = new quorvDev(a);
    m_list.AddDevice(clock);
    clock->Release();
    EXPECT_EQ(a->m_clock, clock);
    EXPECT_EQ(b->m_clock, nullptr);

    m_list.AddDevice(c);
    EXPECT_EQ(c->m_clock, clock);
    EXPECT_EQ(ClockEntries(1).size(), 1u);
}

TEST_F(DevListTest, FindDeviceMatchesAnyPortOnEitherSide)
{
    quorvDev* other = m_make.Port(2, 1);
    quorvDev* first = m_make.Port(1, 4);
    quorvDev* second = m_make.Port(1, 5);
    quorvDev* wildcard = m_make.Port(3, QUORV_ALL_PORTS);
    AddAll({other, first, second, wildcard});
    quorvDev* clock = ClockEntries(1).at(0);

    struct Case
    {
        PtpPortIdentity identity;
        quorvDev* expected;
    };
    const Case cases[] = {
        {Identity(1, 5), second},
        {Identity(1, QUORV_ALL_PORTS), first},
        {Identity(1, QUORV_CLOCK_ENTRY_PORT), clock},
        {Identity(1, 6), nullptr},
        {Identity(3, 7), wildcard},
        {Identity(3, QUORV_ALL_PORTS), wildcard},
        {Identity(4, QUORV_ALL_PORTS), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.identity.clockIdentity[7]) << ":" << c.identity.portNumber);
        EXPECT_EQ(m_list.FindDevice(c.identity), c.expected);
    }
}

// What FindDevice answered when it scanned every listed device: the first match in list order.
quorvDev* ScanFor(const quorvDevList& list, const PtpPortIdentity& identity)
{
    for (quorvDev* device : list.m_devices)
        if (PortIdentityMatches(&device->m_portIdentity, &identity))
            return device;
    return nullptr;
}

TEST_F(DevListTest, FindDeviceFollowsTheListThroughItsChanges)
{
    quorvDev* a = m_make.Port(1, 1);
    quorvDev* b = m_make.Port(1, 2);
    quorvDev* twin = m_make.Port(1, 1); // a second device with a's identity, listed after it
    quorvDev* wildcard = m_make.Port(2, QUORV_ALL_PORTS);
    quorvDev* clock = nullptr;

    struct Step
    {
        const char* change;
        std::function<void()> apply;
        std::vector<std::pair<PtpPortIdentity, quorvDev**>> lookups; // the expected device by address
    };
    quorvDev* none = nullptr;
    const Step steps[] = {
        {"add a", [&] { m_list.AddDevice(a); }, {{Identity(1, 1), &a}, {Identity(1, QUORV_ALL_PORTS), &a}}},
        {"add b, which brings its clock entry",
         [&]
         {
             m_list.AddDevice(b);
             clock = ClockEntries(1).at(0);
         },
         {{Identity(1, 2), &b},
          {Identity(1, QUORV_ALL_PORTS), &a},
          {Identity(1, QUORV_CLOCK_ENTRY_PORT), &clock}}},
        {"add the twin", [&] { m_list.AddDevice(twin); }, {{Identity(1, 1), &a}}},
        {"add a again", [&] { m_list.AddDevice(a); }, {{Identity(1, 1), &a}}},
        {"remove a",
         [&] { m_list.RemoveDevice(a); },
         {{Identity(1, 1), &twin}, {Identity(1, QUORV_ALL_PORTS), &clock}}},
        {"b moves to port 7",
         [&] { b->m_portIdentity.portNumber = 7; },
         {{Identity(1, 2), &none}, {Identity(1, 7), &b}}},
        {"add a port of any number", [&] { m_list.AddDevice(wildcard); }, {{Identity(2, 5), &wildcard}}},
        {"remove the clock entry with its ports",
         [&] { m_list.RemoveDevice(clock); },
         {{Identity(1, QUORV_ALL_PORTS), &none}, {Identity(1, 7), &none}, {Identity(2, 5), &wildcard}}},
        {"clear", [&] { m_list.Clear(); }, {{Identity(2, 5), &none}, {Identity(1, 1), &none}}},
        {"add a after the clear", [&] { m_list.AddDevice(a); }, {{Identity(1, 1), &a}}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.change);
        step.apply();
        for (const auto& lookup : step.lookups)
        {
            SCOPED_TRACE(testing::Message()
                         << int(lookup.first.clockIdentity[7]) << ":" << lookup.first.portNumber);
            EXPECT_EQ(m_list.FindDevice(lookup.first), *lookup.second);
            EXPECT_EQ(m_list.FindDevice(lookup.first), ScanFor(m_list, lookup.first));
        }
    }
}

// Random adds, re-adds, removals, port number changes and clears, with every lookup compared to a
// scan of the list, duplicate identities, wildcard port numbers and clock identities that differ
// in their first byte included.
TEST_F(DevListTest, FindDeviceGivesTheScansAnswerThroughRandomChanges)
{
    std::mt19937 random(20261213);
    const auto pick = [&random](size_t count) { return size_t(random() % count); };
    constexpr size_t CLOCKS = 12; // and one more that is never listed
    const uint16_t ports[] = {1, 2, 3, 4, QUORV_CLOCK_ENTRY_PORT, QUORV_ALL_PORTS};
    const uint16_t portsOfAdds[] = {1, 2, 3, QUORV_ALL_PORTS};
    const auto identity = [&](size_t clock, uint16_t portNumber)
    {
        PtpPortIdentity id = Identity(uint8_t(clock % 6 + 1), portNumber);
        id.clockIdentity[0] = uint8_t(clock / 6);
        return id;
    };
    const auto check = [&](const PtpPortIdentity& id)
    {
        ASSERT_EQ(m_list.FindDevice(id), ScanFor(m_list, id))
            << int(id.clockIdentity[0]) << "/" << int(id.clockIdentity[7]) << ":" << id.portNumber;
    };

    size_t removals = 0;
    size_t clears = 0;
    for (int op = 0; op < 4000; ++op)
    {
        SCOPED_TRACE(testing::Message() << "operation " << op);
        const size_t listed = m_list.m_devices.size();
        const size_t kind = pick(100);
        if (kind < 45 || listed == 0)
            m_list.AddDevice(m_make.Port(identity(pick(CLOCKS), portsOfAdds[pick(std::size(portsOfAdds))])));
        else if (kind < 50)
            m_list.AddDevice(m_make.Clock(m_make.Port(identity(pick(CLOCKS), 1))));
        else if (kind < 55)
        {
            m_list.AddDevice(m_list.m_devices[pick(listed)]);
            EXPECT_EQ(m_list.m_devices.size(), listed);
        }
        else if (kind < 85)
        {
            m_list.RemoveDevice(m_list.m_devices[pick(listed)]);
            ++removals;
        }
        else if (kind < 99)
        {
            // The packet handler renumbers a port as its frames say.
            quorvDev* device = m_list.m_devices[pick(listed)];
            if (!device->IsClockEntry())
                device->m_portIdentity.portNumber = ports[pick(4)];
        }
        else
        {
            m_list.Clear();
            ++clears;
        }

        for (int i = 0; i < 8; ++i)
            check(identity(pick(CLOCKS + 1), ports[pick(std::size(ports))]));
        for (const quorvDev* device : m_list.m_devices)
            check(device->m_portIdentity);
        if (HasFatalFailure())
            return;
    }
    // The walk did reach the paths it is meant to compare.
    EXPECT_GT(removals, 500u);
    EXPECT_GT(clears, 10u);
}

TEST_F(DevListTest, FindNetNeedsAllFiveParts)
{
    quorvNet* net =
        new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr);
    quorvNet* tagged = new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, 10, nullptr);
    m_list.AddNet(net);
    m_list.AddNet(tagged);
    EXPECT_EQ(net->GetRefCount(), 2);

    struct Case
    {
        const char* name;
        int32_t version;
        int32_t protocol;
        int16_t sdoId;
        int16_t domain;
        int16_t vlanId;
        quorvNet* expected;
    };
    const Case cases[] = {
        {"same key", NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, net},
        {"same domain on VLAN 10", NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, 10, tagged},
        {"version", 0x12, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr},
        {"transport", NET_VERSION, QUORV_PROTOCOL_IPV6, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr},
        {"sdoId", NET_VERSION, NET_PROTOCOL, 0x100, NET_DOMAIN, NET_VLAN, nullptr},
        {"domain", NET_VERSION, NET_PROTOCOL, NET_SDO_ID, 1, NET_VLAN, nullptr},
        {"VLAN", NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, 11, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_list.FindNet(c.version, c.protocol, c.sdoId, c.domain, c.vlanId), c.expected);
    }

    quorvDev* device = m_make.Port(1, 1);
    EXPECT_EQ(m_list.FindNetOfDevice(device), net);
    device->m_vlanId = 10;
    EXPECT_EQ(m_list.FindNetOfDevice(device), tagged);
    device->m_domain = 3;
    EXPECT_EQ(m_list.FindNetOfDevice(device), nullptr);

    // The networks listed anew in the other order: each device key still finds its own network,
    // not the one that now stands where its network stood before.
    device->m_domain = NET_DOMAIN;
    device->m_vlanId = NET_VLAN;
    EXPECT_EQ(m_list.FindNetOfDevice(device), net);
    m_list.Clear();
    m_list.AddNet(tagged);
    m_list.AddNet(net);
    device->m_vlanId = 10;
    EXPECT_EQ(m_list.FindNetOfDevice(device), tagged);
    device->m_vlanId = NET_VLAN;
    EXPECT_EQ(m_list.FindNetOfDevice(device), net);
    device->m_vlanId = 10;
    EXPECT_EQ(m_list.FindNetOfDevice(device), tagged);

    net->Release();
    tagged->Release();
}

TEST_F(DevListTest, GetDeviceByIndex)
{
    quorvDev* a = m_make.Port(1, 1);
    quorvDev* b = m_make.Port(2, 1);
    m_list.AddDevice(a);
    m_list.AddDevice(b);
    EXPECT_EQ(m_list.GetDevice(0), a);
    EXPECT_EQ(m_list.GetDevice(1), b);
    EXPECT_EQ(m_list.GetDevice(2), nullptr);
    EXPECT_EQ(m_list.GetDevice(0xFFFFFFFFu), nullptr);
}

TEST_F(DevListTest, RemovingAClockEntryRemovesItsPortsFirst)
{
    quorvDev* first = m_make.Port(1, 1);
    quorvDev* other = m_make.Port(2, 1);
    quorvDev* second = m_make.Port(1, 2);
    quorvDev* third = m_make.Port(1, 3);
    AddAll({first, other, second, third});
    quorvDev* clock = ClockEntries(1).at(0);
    clock->AddRef();

    m_list.RemoveDevice(clock);
    EXPECT_EQ(m_list.m_devices, std::vector<quorvDev*>{other});
    EXPECT_EQ(TypeListTotal(), 1u);
    for (quorvDev* port : {first, second, third})
    {
        EXPECT_EQ(port->GetRefCount(), 1) << port->m_portIdentity.portNumber;
        // A removed port still names its clock: its display name shows the port number.
        EXPECT_EQ(port->m_clock, clock) << port->m_portIdentity.portNumber;
        EXPECT_EQ(port->m_master, nullptr) << port->m_portIdentity.portNumber;
    }
    // Beside the test, only the removed ports' clock links hold the clock entry.
    EXPECT_EQ(clock->GetRefCount(), 1 + 3);
    clock->Release();
}

TEST_F(DevListTest, RemovingAMasterCutsTheConfirmedLinksToIt)
{
    quorvDev* master = m_make.Port(1, 1, QUORV_TYPE_GRANDMASTER);
    quorvDev* slaveA = m_make.Port(2, 1, QUORV_TYPE_SLAVE);
    quorvDev* slaveB = m_make.Port(3, 1, QUORV_TYPE_SLAVE);
    quorvDev* unconfirmed = m_make.Port(4, 1, QUORV_TYPE_SLAVE);
    quorvDev* clockPort = m_make.Port(5, 1);
    quorvDev* clockPort2 = m_make.Port(5, 2);
    AddAll({master, slaveA, slaveB, unconfirmed, clockPort, clockPort2});
    Follow(slaveA, master);
    Follow(slaveB, master);
    unconfirmed->SetMaster(master);
    clockPort->SetMaster(master);
    quorvDev* clock = ClockEntries(5).at(0);
    ASSERT_EQ(clock->GetMaster(), master);

    m_list.RemoveDevice(master);
    // Consecutive listed devices with the same master are both visited.
    EXPECT_EQ(slaveA->GetMaster(), nullptr);
    EXPECT_EQ(slaveB->GetMaster(), nullptr);
    EXPECT_EQ(clock->GetMaster(), nullptr);
    // A link not yet confirmed stays; it is invisible anyway.
    EXPECT_EQ(unconfirmed->m_master, master);
    EXPECT_EQ(m_list.FindDevice(Identity(1, 1)), nullptr);
    EXPECT_EQ(TypeListSize(QUORV_TYPE_GRANDMASTER), 0u);
    EXPECT_EQ(master->GetRefCount(), 2); // the test and the unconfirmed link
}

// Traffic can make two devices each the other's master. Removing one cuts only the links to it
// that are confirmed, so each removed device must also give up its own master, or the two keep
// each other alive once both are gone.
TEST_F(DevListTest, RemovedDevicesThatFollowEachOtherAreFreed)
{
    for (const int confirmations : {1, 3})
    {
        SCOPED_TRACE(confirmations);
        // Made outside the maker, whose clean-up would cut the links that the list has to cut.
        quorvDev* a = new quorvDev(&m_lock, Identity(1, 1), nullptr, true);
        quorvDev* b = new quorvDev(&m_lock, Identity(2, 1), nullptr, true);
        AddAll({a, b});
        for (int i = 0; i < confirmations; ++i)
        {
            a->SetMaster(b);
            b->SetMaster(a);
        }

        m_list.RemoveDevice(a);
        EXPECT_EQ(a->m_master, nullptr);
        EXPECT_EQ(a->m_masterConfirmations, 0);
        // The listed device keeps an unconfirmed link to the removed one.
        EXPECT_EQ(b->m_master, confirmations < 3 ? a : nullptr);
        m_list.RemoveDevice(b);
        EXPECT_TRUE(m_list.m_devices.empty());
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(b->GetRefCount(), 1);
        a->Release();
        b->Release();
    }
}

// A port attached to a clock entry takes the clock's type without a report; removal still finds
// the per-type entry it was given under its old type.
TEST_F(DevListTest, RemovalFindsThePerTypeEntryWhereverItIs)
{
    quorvDev* first = m_make.Port(1, 1, QUORV_TYPE_ORDINARY_CLOCK);
    quorvDev* second = m_make.Port(1, 2);
    m_list.AddDevice(first);
    m_list.AddDevice(second);
    ASSERT_EQ(first->GetType(), QUORV_TYPE_BOUNDARY_CLOCK);
    ASSERT_EQ(TypeListSize(QUORV_TYPE_ORDINARY_CLOCK), 1u);

    m_list.RemoveDevice(first);
    EXPECT_EQ(TypeListSize(QUORV_TYPE_ORDINARY_CLOCK), 0u);
    EXPECT_EQ(first->GetRefCount(), 1);
}

TEST_F(DevListTest, DeviceChangedMovesTheDeviceToItsNewType)
{
    quorvDev* device = m_make.Port(1, 1, QUORV_TYPE_UNKNOWN);
    m_list.AddDevice(device);
    ASSERT_EQ(TypeListSize(QUORV_TYPE_UNKNOWN), 1u);

    device->m_treeNode = device; // any row
    m_list.DeviceChanged(device, nullptr, QUORV_STATE_UNKNOWN, QUORV_TYPE_UNKNOWN);
    EXPECT_EQ(TypeListSize(QUORV_TYPE_UNKNOWN), 1u);
    EXPECT_EQ(device->m_treeNode, device);

    device->SetDetectedType(QUORV_TYPE_GRANDMASTER);
    m_list.DeviceChanged(device, nullptr, QUORV_STATE_UNKNOWN, QUORV_TYPE_UNKNOWN);
    EXPECT_EQ(TypeListSize(QUORV_TYPE_UNKNOWN), 0u);
    EXPECT_EQ(m_list.m_devicesByType[QUORV_TYPE_GRANDMASTER], std::vector<quorvDev*>{device});
    EXPECT_EQ(device->GetRefCount(), 3);

    // A changed master drops the tree's back pointers.
    quorvDev* master = m_make.Port(2, 1);
    m_list.AddDevice(master);
    device->m_treeNode = device;
    Follow(device, master);
    m_list.DeviceChanged(device, nullptr, QUORV_STATE_UNKNOWN, QUORV_TYPE_GRANDMASTER);
    EXPECT_EQ(device->m_treeNode, nullptr);

    // A port of a clock loses its own per-type entry at its first reported type change.
    quorvDev* port = m_make.Port(3, 1, QUORV_TYPE_ORDINARY_CLOCK);
    quorvDev* port2 = m_make.Port(3, 2);
    m_list.AddDevice(port);
    m_list.AddDevice(port2);
    port->SetDetectedType(QUORV_TYPE_TRANSPARENT_CLOCK);
    m_list.DeviceChanged(port, port->GetMaster(), QUORV_STATE_UNKNOWN, QUORV_TYPE_BOUNDARY_CLOCK);
    EXPECT_FALSE(InTypeLists(port));
    EXPECT_EQ(port->GetRefCount(), 2); // the test and m_devices
}

TEST_F(DevListTest, DeviceChangedLeavesARemovedDeviceOutside)
{
    quorvDev* device = m_make.Port(1, 1, QUORV_TYPE_UNKNOWN);
    m_list.AddDevice(device);
    m_list.RemoveDevice(device);
    device->SetDetectedType(QUORV_TYPE_SLAVE);
    m_list.DeviceChanged(device, nullptr, QUORV_STATE_UNKNOWN, QUORV_TYPE_UNKNOWN);
    EXPECT_EQ(TypeListTotal(), 0u);
    EXPECT_EQ(device->GetRefCount(), 1);
}

// Traffic can make two devices each the other's master; Clear still frees every device.
TEST_F(DevListTest, ClearEmptiesEveryListAndLeavesNoCycles)
{
    quorvDev* a = m_make.Port(1, 1, QUORV_TYPE_GRANDMASTER);
    quorvDev* b = m_make.Port(2, 1, QUORV_TYPE_ORDINARY_CLOCK);
    quorvDev* p1 = m_make.Port(3, 1);
    quorvDev* p2 = m_make.Port(3, 2);
    AddAll({a, b, p1, p2});
    quorvDev* clock = ClockEntries(3).at(0);
    clock->AddRef();
    // a follows b, b follows the clock, and the clock (through its port) follows a.
    Follow(a, b);
    Follow(b, clock);
    p1->SetMaster(a);
    ASSERT_EQ(clock->GetMaster(), a);

    quorvNet* net =
        new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr);
    m_list.AddNet(net);
    a->SetState(QUORV_STATE_MASTER);
    a->AddRef();
    net->m_masters.push_back(a);
    net->Evaluate();
    ASSERT_EQ(net->GetBestMaster(), a);
    net->Release();

    m_list.Clear();
    EXPECT_TRUE(m_list.m_devices.empty());
    EXPECT_EQ(TypeListTotal(), 0u);
    EXPECT_TRUE(m_list.m_networks.empty());
    for (quorvDev* device : {a, b, p1, p2, clock})
        EXPECT_EQ(device->GetRefCount(), 1) << device->m_portIdentity.clockIdentity[7];
    clock->Release();
}
} // namespace
