// The master monitor's refresh (run under Xvfb), which the device list's timer runs once a second
// for every open monitor: a network of 500 masters, each compared with the best, its announced
// values varied so that the verdicts and row colours differ. Median of 25 runs, without and with
// the repaint that follows.
#include "controls/windows.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "devices/master_monitor_frame.h"
#include "gui_bench.h"

#include <cstdio>
#include <wx/evtloop.h>
#include <wx/frame.h>

using namespace quorvtest;

namespace
{
// The parent a monitor looks its network up in: a window that is also the device list.
class BenchListPanel : public quorvPanel, public quorvDevList
{
public:
    BenchListPanel(wxMutex* lock, wxWindow* parent) : quorvPanel(parent, wxID_ANY), quorvDevList(lock) {}
};
} // namespace

int main(int argc, char** argv)
{
    if (!BenchStartToolkit(argc, argv))
        return 1;
    constexpr int kMasters = 500;
    double plain = 0;
    double painted = 0;
    int rows = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        wxMutex lock(wxMUTEX_RECURSIVE);
        DeviceMaker maker(&lock);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "master monitor bench", wxPoint(0, 0), wxSize(400, 300));
        wxTheApp->SetTopWindow(frame);
        auto* panel = new BenchListPanel(&lock, frame);
        frame->Show();

        auto* net = new quorvNet(&lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr);
        for (int i = 0; i < kMasters; ++i)
        {
            quorvDev* master =
                maker.Master(static_cast<uint8_t>(i / 4 + 1), static_cast<uint16_t>(i % 4 + 1));
            master->m_announceData.grandmasterPriority1 = static_cast<uint8_t>(100 + i % 50);
            master->m_announceData.grandmasterClockQuality.clockClass = static_cast<uint8_t>(6 + i % 3);
            if (i % 7 == 0)
                master->m_type = QUORV_TYPE_BOUNDARY_CLOCK;
            master->m_vendorName = "Vendor";
            master->m_deviceName = wxString::Format("Clock %d", i);
            master->AddRef();
            net->m_masters.push_back(master);
        }
        net->Evaluate();
        panel->AddNet(net);
        net->Release();

        auto* monitor = new quorvMasterMonitorFrame(panel, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN,
                                                    NET_VLAN, false);
        monitor->Show();
        BenchPump(monitor);
        plain = BenchMedianMs(25, monitor, false, [&] { monitor->UpdateDisplay(); });
        painted = BenchMedianMs(25, monitor, true, [&] { monitor->UpdateDisplay(); });
        rows = monitor->m_masterList->GetItemCount();
        // Now, while the lock and the devices still stand.
        delete frame;
    }
    std::printf("master monitor UpdateDisplay, %d rows: median %.1f ms, %.1f ms with the repaint "
                "(target 50 ms)\n",
                rows, plain, painted);
    wxEntryCleanup();
    return 0;
}
