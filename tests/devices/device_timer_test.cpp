// The device list's one-second timer: deletion of silent devices, state ageing, grandmaster
// inference, the networks' refill and evaluation, and the notice blink, ticked by hand against a
// test clock while a live capture (of no interface) runs.
#include "devices/device_list_fixture.h"

#include "core/base/clock.h"
#include "core/base/result.h"
#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msglist.h"
#include "core/texts/formatters.h"
#include "devices/master_monitor_frame.h"

#include <functional>

using namespace quorvtest;

namespace
{
constexpr int64_t kNow = 1800000000000LL;

// The panel's own timer is stopped and the clock is fixed, so a test decides how often the handler
// runs and how old each record is to the millisecond. Tests build devices first, set their times
// relative to kNow, then call Tick and read the device states, the notices and the networks.
class DeviceTimerTest : public DeviceListPanelPcapTest
{
protected:
    void SetUp() override
    {
        DeviceListPanelPcapTest::SetUp();
        // A real firing while events are pumped would add an uncounted step and upset the tests
        // that expect a given state after one tick and another after two.
        m_panel->m_timer.Stop();
        ClockSetMilliseconds(kNow);
        PcapStartLiveCapture(m_store, m_panel);
        ASSERT_TRUE(PcapIsLiveCapture());
    }
    void TearDown() override
    {
        // A test that fails an ASSERT between its two toggles leaves the capture paused; this
        // undoes it before the base class tears down.
        if (PcapIsPaused())
            PcapTogglePause();
        ClockUseSystemTime();
        DeviceListPanelPcapTest::TearDown();
    }

    // Runs the timer handler directly, then pumps events until the notices it queued have arrived,
    // so a test may read Notices right afterwards. A failing ASSERT in here ends only Tick, not
    // the calling test.
    void Tick()
    {
        wxTimerEvent tick(m_panel->m_timer);
        m_panel->OnUpdateTimer(tick);
        ASSERT_TRUE(PumpUntilSettled()) << "what the tick queued to be handled";
    }

    // A listed device that sent its last message `silentMs` ago.
    quorvDev* Silent(quorvDev* device, int64_t silentMs)
    {
        // The time counts back from kNow, not from the current clock, so moving the clock forward
        // later ages the device by the same amount.
        device->m_lastActivity = kNow - silentMs;
        return Listed(device);
    }

    // Only addresses are compared and the device is never read, so this may be asked about one
    // that the panel has already dropped.
    bool IsListed(const quorvDev* device)
    {
        quorvLocker locker(&m_lock);
        const std::vector<quorvDev*>& listed = m_panel->m_devices;
        return std::find(listed.begin(), listed.end(), device) != listed.end();
    }

    // A network of the test key whose devices capture on the capture-file interface.
    quorvNet* TestNet()
    {
        auto* net =
            new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr);
        m_panel->AddNet(net);
        // The creator's reference is given up once the panel has the network, so callers get a
        // borrowed pointer and must not release it.
        net->Release();
        return net;
    }
    void OnInterface(quorvDev* device)
    {
        quorvPcapIntf* intf = PcapGetInterface(static_cast<uint32_t>(PcapGetFileInterfaceIndex()));
        // The pointer stored in the device needs a reference of its own.
        intf->AddRef();
        device->m_interface = intf;
    }
};

TEST_F(DeviceTimerTest, SilentPortsGoAfterTheDurationClockEntriesStay)
{
    // The limit is inclusive: a port silent for exactly 60000 ms stays, and one millisecond more
    // removes it.
    quorvDev* kept = Silent(m_maker.Port(1), 60000);
    quorvDev* gone = Silent(m_maker.Port(2), 60001);
    // Two expired neighbours catch a loop that erases one element and then steps over the one that
    // moved into its place.
    quorvDev* adjacent1 = Silent(m_maker.Port(3), 90000);
    quorvDev* adjacent2 = Silent(m_maker.Port(4), 90000);
    // Two ports with the same clock number share a clock entry, which is reached below through
    // m_clock.
    quorvDev* port1 = Silent(m_maker.Port(5, 1), 0);
    quorvDev* port2 = Silent(m_maker.Port(5, 2), 0);
    quorvDev* entry = port2->m_clock;
    ASSERT_NE(entry, nullptr);
    // By this time the entry would count as silent for the whole of kNow, so only its being a
    // clock entry can keep it listed.
    entry->m_lastActivity = 0;
    Tick();
    EXPECT_TRUE(IsListed(kept));
    EXPECT_FALSE(IsListed(gone));
    EXPECT_FALSE(IsListed(adjacent1));
    EXPECT_FALSE(IsListed(adjacent2)) << "the device after a deleted one is visited too";
    EXPECT_TRUE(IsListed(entry));
    EXPECT_TRUE(IsListed(port1) && IsListed(port2));
    const std::vector<SeenNotice> removed = Notices(ID_DEVICE_REMOVED);
    // The three are the ports silent for 60001, 90000 and 90000 ms.
    ASSERT_EQ(removed.size(), 3u);
    for (const SeenNotice& seen : removed)
        EXPECT_EQ(seen.value, 0) << "removed for inactivity";
    EXPECT_EQ(m_panel->m_model->FindNode(gone), nullptr);

    // With the toggle off nothing goes, and the setting follows the toggle.
    ClockSetMilliseconds(kNow + 3600000);
    // An hour on, kept has been silent for 3660000 ms and would go at once if the toggle were on.
    m_panel->m_autoDeleteButton->SetValue(false);
    Tick();
    // The test sends no button event, so it is the tick that has to carry the toggle's value into
    // the preferences.
    EXPECT_FALSE(GetPreferences()->GetLayout()->m_autoDelete);
    EXPECT_TRUE(IsListed(kept));
    m_panel->m_autoDeleteButton->SetValue(true);
    Tick();
    EXPECT_TRUE(GetPreferences()->GetLayout()->m_autoDelete);
    EXPECT_FALSE(IsListed(kept));
    // By now port1 and port2 have been silent for an hour as well, and the entry still has to
    // stay.
    EXPECT_TRUE(IsListed(entry));
}

TEST_F(DeviceTimerTest, StatesAgeWhenTheirMessagesStop)
{
    struct Case
    {
        const char* name;
        int32_t state;
        int32_t version;
        // Writes the interval and the time of the message kind that keeps the state alive.
        std::function<void(quorvDev*)> record;
        int32_t afterOne;
        int32_t afterTwo;
    };
    auto announce = [](double interval, int64_t age)
    {
        // The capture is by value because the returned function runs after the arguments of
        // announce are gone.
        return [=](quorvDev* d)
        {
            d->m_announceInterval = interval;
            d->m_announceTime = kNow - age;
        };
    };
    auto request = [](double interval, int64_t age)
    {
        return [=](quorvDev* d)
        {
            d->m_delayReqInterval = interval;
            d->m_delayReqTime = kNow - age;
        };
    };
    auto management = [](int64_t age) { return [=](quorvDev* d) { d->m_managementTime = kNow - age; }; };
    // Rows on either side of a limit differ by one millisecond. A version 2 master at 2 s is
    // dropped after three intervals, 6000 ms, but at 0.25 s it still holds at 3000 ms, where three
    // intervals would be only 750 ms, so short intervals have a floor. Version 1 rows allow longer
    // silence: 12000 ms for a master at 1 s.
    const Case cases[] = {
        {"master 0.25 s, 3000 ms", QUORV_STATE_MASTER, 2, announce(0.25, 3000), 1, 1},
        {"master 0.25 s, 3001 ms", QUORV_STATE_MASTER, 2, announce(0.25, 3001), 5, 5},
        {"master 2 s, 6001 ms", QUORV_STATE_MASTER, 2, announce(2, 6001), 5, 5},
        {"version 1 master, 12000 ms", QUORV_STATE_MASTER, 1, announce(1, 12000), 1, 1},
        {"version 1 master, 12001 ms", QUORV_STATE_MASTER, 1, announce(1, 12001), 5, 5},
        {"slave 2 s, 10000 ms", QUORV_STATE_SLAVE, 2, request(2, 10000), 3, 3},
        {"slave 2 s, 10001 ms", QUORV_STATE_SLAVE, 2, request(2, 10001), 6, 7},
        {"version 1 slave, 20001 ms", QUORV_STATE_SLAVE, 1, request(1, 20001), 6, 7},
        {"active, 60000 ms", QUORV_STATE_ACTIVE, 2, management(60000), 4, 4},
        {"active at 8 s, 60001 ms", QUORV_STATE_ACTIVE, 2,
         [](quorvDev* d)
         {
             // The interval is set to show that a long one does not stretch the limit of 60000 ms.
             d->m_managementInterval = 8;
             d->m_managementTime = kNow - 60001;
         },
         6, 7},
        {"temporarily disabled 1 s, 15001 ms", QUORV_STATE_TEMPORARILY_DISABLED, 2, request(1, 15001), 7, 7},
        {"unknown without records", QUORV_STATE_UNKNOWN, 2, [](quorvDev*) {}, 0, 0},
        {"passive without records", QUORV_STATE_PASSIVE, 2, [](quorvDev*) {}, 5, 5},
    };
    std::vector<quorvDev*> devices;
    uint8_t clock = 1;
    for (const Case& c : cases)
    {
        // A clock number for each case keeps the rows from sharing a clock entry.
        quorvDev* d = m_maker.Port(clock++, 1, QUORV_TYPE_BOUNDARY_CLOCK);
        d->m_version = c.version;
        d->m_state = c.state;
        c.record(d);
        // The last activity is current, so no row is deleted and ageing is tested alone.
        devices.push_back(Silent(d, 0));
    }
    Tick();
    size_t changed = 0;
    for (size_t i = 0; i < devices.size(); ++i)
    {
        EXPECT_EQ(devices[i]->m_state, cases[i].afterOne) << cases[i].name;
        changed += cases[i].afterOne != cases[i].state;
    }
    const std::vector<SeenNotice> notices = Notices(ID_DEVICE_STATE_CHANGED);
    // Rows that keep their state must stay silent, so the number of notices has to equal the
    // number of rows that changed.
    EXPECT_EQ(notices.size(), changed);
    for (const SeenNotice& seen : notices)
        for (size_t i = 0; i < devices.size(); ++i)
        {
            // Notices are matched by device, so their order does not matter here.
            if (seen.device == devices[i])
            {
                EXPECT_EQ(seen.value, cases[i].state) << cases[i].name << ": the previous state";
            }
        }
    // A device moves one step per tick; one whose requests stopped moves on at the next, since
    // entering the disabled state resets its records.
    Tick();
    // The clock has not moved between the ticks, so a second step such as 6 to 7 comes from the
    // reset records and not from more elapsed time.
    for (size_t i = 0; i < devices.size(); ++i)
        EXPECT_EQ(devices[i]->m_state, cases[i].afterTwo) << cases[i].name;
}

TEST_F(DeviceTimerTest, GrandmasterServedThroughAMasterIsInferredAndDropped)
{
    quorvDev* gm = Silent(m_maker.Port(1, 1, QUORV_TYPE_GRANDMASTER), 0);
    quorvDev* bc = m_maker.Port(2, 1, QUORV_TYPE_BOUNDARY_CLOCK);
    // The state, interval and fresh Announce time together keep bc a master through the tick;
    // otherwise it could age first and no longer serve gm.
    bc->m_state = QUORV_STATE_MASTER;
    bc->m_announceInterval = 1;
    bc->m_announceTime = kNow;
    Silent(bc, 0);
    for (int i = 0; i < 3; ++i)
        bc->SetMaster(gm);
    // Served through a clock entry whose port is a master.
    quorvDev* gm2 = Silent(m_maker.Port(3, 1, QUORV_TYPE_GRANDMASTER), 0);
    quorvDev* p1 = Silent(m_maker.Port(4, 1, QUORV_TYPE_BOUNDARY_CLOCK), 0);
    quorvDev* p2 = Silent(m_maker.Port(4, 2, QUORV_TYPE_BOUNDARY_CLOCK), 0);
    ASSERT_NE(p2->m_clock, nullptr);
    p2->m_clock->m_lastActivity = kNow;
    // The link to gm2 hangs on the clock entry while the master state below is set on its port p2,
    // so the inference has to combine the two.
    p2->m_clock->SetMaster(gm2);
    (void)p1;
    p2->m_state = QUORV_STATE_MASTER;
    p2->m_announceInterval = 1;
    p2->m_announceTime = kNow;
    // Not a grandmaster by type: never inferred.
    quorvDev* oc = Silent(m_maker.Port(5, 1, QUORV_TYPE_ORDINARY_CLOCK), 0);
    quorvDev* follower = Silent(m_maker.Port(6, 1, QUORV_TYPE_BOUNDARY_CLOCK), 0);
    follower->m_state = QUORV_STATE_MASTER;
    follower->m_announceTime = kNow;
    for (int i = 0; i < 3; ++i)
        follower->SetMaster(oc);

    Tick();
    EXPECT_EQ(gm->m_state, QUORV_STATE_MASTER_INFERRED);
    EXPECT_EQ(gm2->m_state, QUORV_STATE_MASTER_INFERRED);
    // The follower is a live master just like bc, so only the type of oc keeps it from being
    // inferred.
    EXPECT_EQ(oc->m_state, QUORV_STATE_UNKNOWN);
    std::vector<SeenNotice> notices = Notices(ID_DEVICE_STATE_CHANGED);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].device, gm);
    EXPECT_EQ(notices[0].value, QUORV_STATE_UNKNOWN);

    // Clearing lets the count after the next tick cover that tick alone.
    m_notices.clear();
    bc->SetState(QUORV_STATE_SLAVE);
    // A fresh request time keeps the new slave state from ageing, so the one notice expected is
    // that of gm falling back.
    bc->m_delayReqTime = kNow;
    Tick();
    EXPECT_EQ(gm->m_state, QUORV_STATE_UNKNOWN);
    EXPECT_EQ(gm2->m_state, QUORV_STATE_MASTER_INFERRED);
    notices = Notices(ID_DEVICE_STATE_CHANGED);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].value, QUORV_STATE_MASTER_INFERRED);
}

// A grandmaster seen only through a boundary clock's Announce sends nothing itself.
TEST_F(DeviceTimerTest, FollowedGrandmasterIsNotDeletedAsInactive)
{
    // Ten times the inactivity limit, so only being named as a master can save it.
    quorvDev* gm = Silent(m_maker.Port(1, 1, QUORV_TYPE_GRANDMASTER), 600000);
    quorvDev* bc = Silent(m_maker.Port(2, 1, QUORV_TYPE_BOUNDARY_CLOCK), 0);
    // Unlike in the inference test, bc is not put into the master state: being followed is enough
    // to be kept.
    for (int i = 0; i < 3; ++i)
        bc->SetMaster(gm);
    Tick();
    EXPECT_TRUE(IsListed(gm));
    // With its only follower gone, gm is judged by its own silence and goes at the next tick.
    m_panel->DeleteDevice(bc, true);
    Tick();
    EXPECT_FALSE(IsListed(gm));
}

TEST_F(DeviceTimerTest, HiddenPanelDoesNothingPausedCaptureOnlyEvaluates)
{
    quorvNet* net = TestNet();
    quorvDev* master = m_maker.Master(1);
    // Both the Announce and the last activity are 100000 ms old, so a full tick would remove the
    // device, and each check below shows a step that was left out.
    master->m_announceTime = kNow - 100000;
    OnInterface(master);
    Silent(master, 100000);

    // Hidden: no deletion, no ageing, no evaluation.
    wxCommandEvent menu;
    m_sub->ToggleShown(menu);
    // Hiding takes effect through the event loop, and a tick sent before that would still find the
    // panel visible.
    ASSERT_TRUE(PumpUntil([this] { return !m_panel->IsShownOnScreen(); })) << "the panel to be hidden";
    ASSERT_TRUE(PumpUntilSettled()) << "the hiding to be handled";
    Tick();
    EXPECT_TRUE(IsListed(master));
    EXPECT_EQ(master->m_state, QUORV_STATE_MASTER);
    EXPECT_EQ(net->m_owner, nullptr);
    EXPECT_EQ(net->GetBestMaster(), nullptr);
    m_sub->ToggleShown(menu);
    ASSERT_TRUE(PumpUntil([this] { return m_panel->IsShownOnScreen(); })) << "the panel to be shown again";
    ASSERT_TRUE(PumpUntilSettled()) << "the showing to be handled";

    // Paused: the network is refilled and evaluated, the devices stay as they are.
    PcapTogglePause();
    // The same stale master is now put into the network and chosen as best, since evaluation does
    // not look at how old its Announce is while paused.
    Tick();
    EXPECT_TRUE(IsListed(master));
    EXPECT_EQ(master->m_state, QUORV_STATE_MASTER);
    EXPECT_EQ(net->m_owner, m_panel);
    EXPECT_EQ(net->GetBestMaster(), master);
    PcapTogglePause();

    // The first tick with the panel shown and the capture running deletes what the earlier ones
    // spared.
    Tick();
    EXPECT_FALSE(IsListed(master));
}

// A capture file is a finished recording: its devices are neither aged nor deleted.
TEST_F(DeviceTimerTest, CaptureFileDevicesStayTenMinutesOn)
{
    PcapStopCapture();
    ASSERT_FALSE(PcapIsLiveCapture());
    quorvDev* port = Silent(m_maker.Port(1), 0);
    quorvDev* master = Silent(m_maker.Master(2), 0);
    master->m_announceTime = kNow;
    // Ten minutes exceed both the deletion limit and the Announce limit, so a live capture would
    // have lost both devices.
    ClockSetMilliseconds(kNow + 600000);
    Tick();
    EXPECT_TRUE(IsListed(port));
    EXPECT_TRUE(IsListed(master));
    EXPECT_EQ(master->m_state, QUORV_STATE_MASTER);
    EXPECT_TRUE(Notices(ID_DEVICE_REMOVED).empty());
    EXPECT_TRUE(Notices(ID_DEVICE_STATE_CHANGED).empty());
}

TEST_F(DeviceTimerTest, NetworksAreRefilledWithTheMastersAndSlavesThatCapture)
{
    quorvNet* net = TestNet();
    struct Case
    {
        const char* name;
        int32_t state;
        bool onInterface;
        bool unicast;
        int16_t domain;
        int where; // 0 nowhere, 1 masters, 2 slaves
    };
    const Case cases[] = {
        {"master", QUORV_STATE_MASTER, true, false, NET_DOMAIN, 1},
        {"slave", QUORV_STATE_SLAVE, true, false, NET_DOMAIN, 2},
        {"passive", QUORV_STATE_PASSIVE, true, false, NET_DOMAIN, 0},
        {"without interface", QUORV_STATE_MASTER, false, false, NET_DOMAIN, 0},
        {"unicast", QUORV_STATE_MASTER, true, true, NET_DOMAIN, 0},
        {"without network", QUORV_STATE_MASTER, true, false, 5, 0},
    };
    std::vector<quorvDev*> devices;
    uint8_t clock = 1;
    for (const Case& c : cases)
    {
        // Every row starts as the same kind of master and is then altered, so a row differs from
        // the first only in what its name says.
        quorvDev* d = m_maker.Master(clock++);
        d->m_state = c.state;
        d->m_domain = c.domain;
        // Both times are current, so neither the masters nor the slave can age during the two
        // ticks.
        d->m_announceTime = d->m_delayReqTime = kNow;
        // In the first octet of the PTP flag field, 0x04 is the unicast flag.
        if (c.unicast)
            d->m_flagField[0] = 0x04;
        if (c.onInterface)
            OnInterface(d);
        devices.push_back(Silent(d, 0));
    }
    // Twice: the lists are emptied before each refill.
    Tick();
    Tick();
    for (size_t i = 0; i < devices.size(); ++i)
    {
        // Counting, rather than finding, shows a device that was entered twice because a list was
        // not emptied.
        const auto count = [&](const std::vector<quorvDev*>& list)
        { return std::count(list.begin(), list.end(), devices[i]); };
        EXPECT_EQ(count(net->m_masters), cases[i].where == 1 ? 1 : 0) << cases[i].name;
        EXPECT_EQ(count(net->m_slaves), cases[i].where == 2 ? 1 : 0) << cases[i].name;
    }
    // The first row is the only one that belongs among the masters.
    EXPECT_EQ(net->GetBestMaster(), devices[0]);
    EXPECT_EQ(net->m_owner, m_panel);
}

TEST_F(DeviceTimerTest, ExpiringSelectedDeviceEmptiesTheDetailsFirst)
{
    quorvDev* device = Silent(m_maker.Port(1), 0);
    // The second device stays listed, so the test also shows that the selection does not jump to a
    // neighbour.
    Silent(m_maker.Port(2), 0);
    m_panel->UpdateList();
    ASSERT_TRUE(PumpUntilSettled()) << "the updated list to be shown";
    ClickRow(device);
    ASSERT_EQ(m_panel->m_selectedDevice, device);
    // The device expires only after it was selected, as clicking needs a row that is still there.
    device->m_lastActivity = kNow - 60001;
    Tick();
    EXPECT_EQ(m_panel->m_selectedDevice, nullptr);
    EXPECT_EQ(Text(m_panel->m_portIdentityValue), "-");
    EXPECT_FALSE(m_panel->m_tree->GetSelection().IsOk());
    ASSERT_EQ(Notices(ID_DEVICE_REMOVED).size(), 1u);
    // Redrawing must not bring back details of the removed device.
    m_panel->RedrawTree();
    EXPECT_EQ(Text(m_panel->m_portIdentityValue), "-");
}

TEST_F(DeviceTimerTest, NoticeBlinksWhileTheCountdownRuns)
{
    quorvDev* device = Silent(m_maker.Port(1, 1, QUORV_TYPE_SLAVE), 0);
    m_panel->UpdateList();
    ASSERT_TRUE(PumpUntilSettled()) << "the updated list to be shown";
    ClickRow(device);
    m_panel->m_noticeCountdown = 3;
    m_panel->ShowDeviceDetails();
    ASSERT_EQ(Text(m_panel->m_noticeLabel), "HAPPY NEW UTC OFFSET!");
    // Starting from 3 the label is hidden, shown and hidden again; the fourth tick finds the
    // countdown at its end and leaves the label hidden.
    const bool shown[] = {false, true, false, false};
    for (int i = 0; i < 4; ++i)
    {
        Tick();
        EXPECT_EQ(m_panel->m_noticeLabel->IsShown(), shown[i]) << i;
    }
    EXPECT_EQ(m_panel->m_noticeCountdown, 0);
}
TEST_F(DeviceTimerTest, OpenMonitorsFollowEveryTickAndTheClearedList)
{
    TestNet();
    quorvDev* master = m_maker.Master(1);
    master->m_announceTime = kNow;
    OnInterface(master);
    Silent(master, 0);
    wxMouseEvent blank;
    m_panel->OpenMasterMonitor(blank);
    ASSERT_EQ(m_panel->m_masterMonitors.size(), 1u);
    quorvMasterMonitorFrame* monitor = m_panel->m_masterMonitors[0];
    monitor->Move(1700, 960);
    // Filled by the tick, which puts the master into its network.
    EXPECT_EQ(monitor->m_masterList->GetItemCount(), 0);
    Tick();
    ASSERT_EQ(monitor->m_masterList->GetItemCount(), 1);
    EXPECT_EQ(monitor->m_identityLabel->GetLabel(), PortIdentityToText(Identity(1, 1)));

    // A hidden panel refreshes nothing.
    wxCommandEvent menu;
    m_sub->ToggleShown(menu);
    ASSERT_TRUE(PumpUntil([this] { return !m_panel->IsShownOnScreen(); })) << "the panel to be hidden";
    ASSERT_TRUE(PumpUntilSettled()) << "the hiding to be handled";
    // Changed while the panel is hidden, so the label must keep showing 128 until a tick after the
    // panel is back.
    master->m_announceData.grandmasterPriority1 = 90;
    Tick();
    EXPECT_EQ(monitor->m_priority1Label->GetLabel(), "Priority 1: 128");
    m_sub->ToggleShown(menu);
    ASSERT_TRUE(PumpUntil([this] { return m_panel->IsShownOnScreen(); })) << "the panel to be shown again";
    ASSERT_TRUE(PumpUntilSettled()) << "the showing to be handled";
    Tick();
    EXPECT_EQ(monitor->m_priority1Label->GetLabel(), "Priority 1: 90");

    // Emptied with the list.
    m_panel->Clear();
    // No tick runs in between: Clear itself has to empty the open monitors.
    EXPECT_EQ(monitor->m_masterList->GetItemCount(), 0);
    EXPECT_EQ(monitor->m_identityLabel->GetLabel(), "");
    monitor->Close();
    // The frame goes away through the event loop, so the panel's list is waited for instead of
    // being read at once.
    ASSERT_TRUE(PumpUntil([this] { return m_panel->m_masterMonitors.empty(); }));
}
} // namespace
