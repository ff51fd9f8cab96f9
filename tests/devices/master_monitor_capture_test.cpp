// The master monitor over the devices of a shared capture, against tshark's dissection of the
// same file (reference/<file>.tsv): every row's announced values are those of the clock's last
// Announce.
#include "controls/windows.h"
#include "core/base/model.h"
#include "core/base/result.h"
#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "core/store/msglist.h"
#include "core/texts/formatters.h"
#include "devices/capture_layer.h"
#include "devices/master_monitor_frame.h"
#include "gui_main.h"
#include "devices/tshark_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace quorvtest;

namespace
{
// One object plays both parts the test needs: the window that parents the monitor, and the device
// list that the capture reader fills and the monitor reads.
class CaptureListPanel : public quorvPanel, public quorvDevList
{
public:
    CaptureListPanel(wxMutex* lock, wxWindow* parent) : quorvPanel(parent, wxID_ANY), quorvDevList(lock) {}
};

// The announced values of a clock's last Announce, as tshark writes them.
struct Announced
{
    // Kept as text, so the comparisons further down are of strings. The order counts:
    // ReadLastAnnounces fills the struct by position.
    std::string priority1, clockClass, accuracy, variance, priority2, grandmaster;
};

// Keyed by tshark's clock identity ("0x..." in small letters).
std::map<std::string, Announced> ReadLastAnnounces(const std::string& tsv)
{
    // The table has a row for each dissected message. A later Announce of the same clock
    // overwrites the earlier one, so what remains in the map is the last.
    std::map<std::string, Announced> last;
    const TsharkTable table = ReadTsharkTable(tsv);
    const size_t type = table.Column("ptp.v2.messagetype"), clock = table.Column("ptp.v2.clockidentity"),
                 p1 = table.Column("ptp.v2.an.priority1"),
                 cls = table.Column("ptp.v2.an.grandmasterclockclass"),
                 acc = table.Column("ptp.v2.an.grandmasterclockaccuracy"),
                 var = table.Column("ptp.v2.an.grandmasterclockvariance"),
                 p2 = table.Column("ptp.v2.an.priority2"),
                 gm = table.Column("ptp.v2.an.grandmasterclockidentity");
    for (const std::vector<std::string>& f : table.rows)
    {
        // The empty check must come first, as std::stoul throws on an empty string. Base 0 lets it
        // read both "0xb" and "11".
        if (f[type].empty() || std::stoul(f[type], nullptr, 0) != QUORV_MSG_ANNOUNCE)
            continue;
        last[f[clock]] = {f[p1], f[cls], f[acc], f[var], f[p2], f[gm]};
    }
    return last;
}

// tshark writes hex digits in small letters and the formatters may not ("0xFE"), so the program's
// texts pass through here before they are compared.
std::string Lower(wxString text)
{
    return text.Lower().ToStdString();
}

class MasterMonitorCaptureTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        StartFileCaptureLayer(&m_lock);
        m_store = new quorvMsgList(&m_lock);
        m_panel = new CaptureListPanel(&m_lock, m_frame);
    }
    void TearDown() override
    {
        // The test stops the capture itself, but an ASSERT can end it before that. Stopping comes
        // first here, ahead of clearing the lists that the reader was given.
        PcapStopCapture();
        if (m_monitor)
            m_monitor->Destroy();
        // Destroying a frame is deferred to the event loop's idle time. Pumping lets the monitor
        // go while its device list is still filled.
        PumpFor(20);
        {
            quorvLocker locker(&m_lock);
            m_panel->Clear();
            m_store->Clear();
        }
        FrameTest::TearDown();
        m_store->Release();
        StopFileCaptureLayer();
    }

    // Recursive, so a thread that already holds it, as the test does around Evaluate, can take it
    // again.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList* m_store = nullptr;
    CaptureListPanel* m_panel = nullptr;
    quorvMasterMonitorFrame* m_monitor = nullptr;
};

TEST_F(MasterMonitorCaptureTest, ChangeoverMastersMatchTshark)
{
    const std::string file = "e1_changeover_udp4.pcap";
    const std::map<std::string, Announced> announced =
        ReadLastAnnounces(std::string(QUORV_CAPTURES) + "/reference/" + file + ".tsv");
    // More or fewer clocks would mean that the reference table no longer fits the two rows
    // expected below.
    ASSERT_EQ(announced.size(), 2u) << "clocks A and B";
    const std::string path = std::string(QUORV_TEST_DATA) + "/captures/" + file;
    ASSERT_EQ(PcapOpenCaptureFile(wxString::FromUTF8(path.c_str()), m_store, m_panel), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000));
    PcapStopCapture();

    // A file's devices stay Unknown: the announcing ports are made the Masters of their network.
    std::vector<quorvDev*> masters;
    quorvNet* net = nullptr;
    {
        // The lock is held while the devices and their network are read and changed, and given up
        // before the monitor is built.
        quorvLocker locker(&m_lock);
        for (quorvDev* device : m_panel->m_devices)
            if (!device->IsClockEntry() &&
                announced.count(Lower(ClockIdentityToText(device->GetPortIdentity()->clockIdentity))))
                masters.push_back(device);
        ASSERT_EQ(masters.size(), 2u);
        net = m_panel->FindNetOfDevice(masters[0]);
        ASSERT_NE(net, nullptr);
        ASSERT_EQ(m_panel->FindNetOfDevice(masters[1]), net);
        for (quorvDev* master : masters)
        {
            master->m_state = QUORV_STATE_MASTER;
            // The network's list of masters gets a reference of its own for each device put into
            // it.
            master->AddRef();
            net->m_masters.push_back(master);
        }
        // Evaluated after both masters are in, so that the best one is chosen between them.
        net->Evaluate();
    }
    m_monitor = new quorvMasterMonitorFrame(m_panel, masters[0], false);
    m_monitor->Show();
    ASSERT_TRUE(PumpUntil([this] { return m_monitor->IsShownOnScreen(); }));
    // Called directly, so the checks need not wait for a refresh.
    m_monitor->UpdateDisplay();
    EXPECT_EQ(m_monitor->GetTitle(), "IPv4, PTPv2, Domain 0");

    quorvListCtrl* list = m_monitor->m_masterList;
    ASSERT_EQ(list->GetItemCount(), 2);
    // A (priority1 100) is best; B (110) loses on priority1.
    EXPECT_EQ(list->GetItemText(0, 2), "100");
    EXPECT_EQ(list->GetItemBackgroundColour(0), wxColour(187, 255, 204));
    EXPECT_EQ(list->GetItemText(1, 2), "110 (!)");
    EXPECT_EQ(list->GetItemBackgroundColour(1), wxColour(255, 198, 198));
    EXPECT_EQ(m_monitor->m_priority1Label->GetLabel(), "Priority 1: 100");
    for (long row = 0; row < 2; ++row)
    {
        // The row's clock, by its address (the name column shows a display name).
        const wxString identity = list->GetItemText(row, 7);
        // Column 7 is the grandmaster's identity, while the map is keyed by the sending clock. The
        // lookup works because both clocks announce themselves as grandmaster; the last check of
        // the loop confirms it.
        auto expected = announced.find(Lower(identity));
        ASSERT_NE(expected, announced.end()) << identity;
        const Announced& a = expected->second;
        wxString priority1 = list->GetItemText(row, 2);
        // The losing row carries the mark in this cell: "110 (!)" becomes "110", which is what
        // tshark has.
        priority1.Replace(" (!)", "");
        EXPECT_EQ(priority1, a.priority1) << row;
        EXPECT_EQ(list->GetItemText(row, 3), a.clockClass) << row;
        // "Within 25 ns (0x20)" or "Unknown (0xFE)": the code in brackets is tshark's.
        EXPECT_TRUE(Lower(list->GetItemText(row, 4)).find("(" + a.accuracy + ")") != std::string::npos)
            << list->GetItemText(row, 4) << " / " << a.accuracy;
        EXPECT_EQ(list->GetItemText(row, 5), a.variance) << row;
        EXPECT_EQ(list->GetItemText(row, 6), a.priority2) << row;
        EXPECT_EQ(Lower(list->GetItemText(row, 7)), a.grandmaster) << row;
    }
}
} // namespace
