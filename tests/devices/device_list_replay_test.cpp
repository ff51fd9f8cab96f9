// The device list and a master monitor following a real PTP changeover as it happens: the shared
// capture e1_changeover_udp4.pcap (made with linuxptp: clock B, then the better clock A, then B
// again once A was stopped) is replayed with tcpreplay at its recorded pace onto a veth pair whose
// other end the panel captures live. Needs root and a private network namespace; skipped
// otherwise, never run on this machine's own interfaces.
#include "devices/device_list_fixture.h"

#include "core/base/model.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "core/texts/formatters.h"
#include "devices/master_monitor_frame.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <wx/filename.h>
#include <wx/process.h>
#include <wx/utils.h>

using namespace quorvtest;

namespace
{
// Once per test process: every test runs in a process of its own.
bool EnterPrivateNetwork()
{
    static const bool entered = geteuid() == 0 && unshare(CLONE_NEWNET) == 0;
    return entered;
}

// Asked of ip: /sys/class/net shows the namespace that mounted it, not this one.
bool LinkIsUp(const char* name)
{
    return system((std::string("ip link show ") + name + " | grep -q 'state UP'").c_str()) == 0;
}

// Where the capture's clocks took over, in seconds after its first frame, from the slave's ptp4l
// log (logs/e1_changeover_udp4/s.log, "selected best master clock", CLOCK_MONOTONIC stamps) and
// the log's start line (monotonic 2481.56 = epoch 1797071164.871; first frame 1797071165.206).
constexpr double kLogToCapture = -2481.56 + (1797071164.871 - 1797071165.206);
constexpr double kBestB = 2487.929 + kLogToCapture;
constexpr double kBestA = 2491.931 + kLogToCapture;
constexpr double kBestBAgain = 2503.677 + kLogToCapture;
const uint8_t kClockA[8] = {0x02, 0x00, 0x00, 0xFF, 0xFE, 0x05, 0x01, 0x01};
const uint8_t kClockB[8] = {0x02, 0x00, 0x00, 0xFF, 0xFE, 0x05, 0x02, 0x01};

class DeviceListReplayTest : public DeviceListPanelPcapTest
{
protected:
    // The namespace's own interfaces, through libpcap itself.
    void StartCaptureLayer() override
    {
        if (!EnterPrivateNetwork())
            GTEST_SKIP() << "needs root and a private network namespace (unshare(CLONE_NEWNET))";
        if (!wxFileName::IsFileExecutable("/usr/bin/tcpreplay"))
            GTEST_SKIP() << "tcpreplay is not installed (tools/setup.sh)";
        ASSERT_EQ(system("ip link add qrep0 type veth peer name qrep1 && ip link set qrep0 up && "
                         "ip link set qrep1 up"),
                  0);
        ASSERT_TRUE(PumpUntil([] { return LinkIsUp("qrep0") && LinkIsUp("qrep1"); }, 3000));
        ASSERT_EQ(PcapInitialize(&m_lock), QUORV_RESULT_SUCCESS);
    }
    void SetUp() override
    {
        DeviceListPanelPcapTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        quorvPcapIntf* capture = nullptr;
        for (uint32_t i = 0; PcapGetInterface(i); ++i)
            if (PcapGetInterface(i)->m_name == "qrep1")
                capture = PcapGetInterface(i);
        ASSERT_NE(capture, nullptr);
        quorvLocker locker(&m_lock);
        GetPreferences()->GetFilters()->m_interfaces = {capture->m_index};
    }
    void TearDown() override
    {
        if (m_replay > 0 && wxProcess::Exists(m_replay))
            wxProcess::Kill(m_replay, wxSIGKILL);
        DeviceListPanelPcapTest::TearDown();
    }

    long m_replay = 0;
};

quorvDev* PortOf(quorvDevList* list, const uint8_t* clock)
{
    for (quorvDev* device : list->m_devices)
        if (!device->IsClockEntry() && memcmp(device->GetPortIdentity()->clockIdentity, clock, 8) == 0)
            return device;
    return nullptr;
}

TEST_F(DeviceListReplayTest, ChangeoverFollowsPtp4lsLogs)
{
    wxMouseEvent blank;
    m_panel->OpenMasterMonitor(blank);
    ASSERT_EQ(m_panel->m_masterMonitors.size(), 1u);
    quorvMasterMonitorFrame* monitor = m_panel->m_masterMonitors[0];
    monitor->Move(1000, 600);
    EXPECT_EQ(monitor->GetTitle(), "IPv4, PTPv2, Domain 0");

    PcapStartLiveCapture(m_store, m_panel);
    const std::string file = std::string(QUORV_CAPTURES) + "/e1_changeover_udp4.pcap";
    m_replay =
        wxExecute(wxString::FromUTF8(("/usr/bin/tcpreplay -q -i qrep0 " + file).c_str()), wxEXEC_ASYNC);
    ASSERT_GT(m_replay, 0);
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [start]
    { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

    // What the monitor shows as best master, each time it changes, and when A turned Passive.
    const wxString textA = ClockIdentityToText(kClockA), textB = ClockIdentityToText(kClockB);
    std::vector<std::pair<double, wxString>> bests;
    double passiveA = -1;
    bool changeoverShown = false;
    while (seconds() < 30)
    {
        PumpFor(100);
        const wxString shown = monitor->m_gmClockIdLabel->GetLabel().AfterLast(' ');
        if (shown.StartsWith("0x") && (bests.empty() || bests.back().second != shown))
            bests.emplace_back(seconds(), shown);
        changeoverShown |= monitor->m_changeoverSizer->GetItem(size_t(1))->GetWindow()->IsShown();
        quorvLocker locker(&m_lock);
        if (quorvDev* a = PortOf(m_panel, kClockA))
            if (passiveA < 0 && a->GetState() == QUORV_STATE_PASSIVE)
                passiveA = seconds();
    }
    std::string timeline;
    for (const auto& best : bests)
        timeline += wxString::Format(" %.1f s %s;", best.first, best.second).ToStdString();
    std::printf("best masters shown:%s A passive at %.1f s (ptp4l: B %.1f, A %.1f, B %.1f)\n",
                timeline.c_str(), passiveA, kBestB, kBestA, kBestBAgain);
    ASSERT_EQ(bests.size(), 3u) << timeline;
    EXPECT_EQ(bests[0].second, textB);
    EXPECT_NEAR(bests[0].first, kBestB, 5.0);
    EXPECT_EQ(bests[1].second, textA);
    EXPECT_NEAR(bests[1].first, kBestA, 5.0);
    EXPECT_EQ(bests[2].second, textB);
    EXPECT_NEAR(bests[2].first, kBestBAgain, 5.0);
    EXPECT_GT(passiveA, bests[1].first);
    EXPECT_LE(passiveA, bests[2].first + 1.0);
    EXPECT_TRUE(changeoverShown);
    // The tree lists both clocks' ports.
    quorvLocker locker(&m_lock);
    for (const uint8_t* clock : {kClockA, kClockB})
    {
        quorvDev* port = PortOf(m_panel, clock);
        ASSERT_NE(port, nullptr);
        EXPECT_NE(m_panel->m_model->FindNode(port), nullptr);
    }
}
} // namespace
