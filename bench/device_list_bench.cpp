// The device list panel's tree redraw, RedrawTree (run under Xvfb), which the main window runs
// five times a second: 2,000 devices (20 grandmasters with 99 followers each, one network each)
// in the panel, hosted in a sub panel, with a selected grandmaster whose picture is an image file.
// Median of 25 runs, without and with the repaint that follows; before it, the details shown for
// no selection. Then the device timer's tick over the same devices while a live capture (of no
// interface) runs and the store holds 1,000,000 messages of theirs: the tick holds the model lock,
// so the capture threads wait for all of it.
#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "controls/x11_backend.h"
#include "device_panel_bench.h"
#include "gui_bench.h"
#include "core/base/clock.h"
#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/net.h"
#include "core/settings/prefs.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "devices/device_list_panel.h"
#include "devices/device_tree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/sizer.h>

namespace
{
constexpr int kStoredMessages = 1000000;

quorvDev* MakeDevice(wxMutex* lock, uint16_t clock, int32_t type, int16_t domain)
{
    PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, uint8_t(clock >> 8), uint8_t(clock)}, 1};
    auto* device = new quorvDev(lock, identity, nullptr, true);
    device->m_type = type;
    device->m_state = type == QUORV_TYPE_GRANDMASTER ? QUORV_STATE_MASTER : QUORV_STATE_SLAVE;
    device->m_version = 2;
    device->m_protocol = QUORV_PROTOCOL_IPV4;
    device->m_domain = domain;
    device->m_sdoId = 0;
    device->m_vlanId = -1;
    device->m_lastActivity = ClockNowMilliseconds();
    device->m_announceTime = device->m_delayReqTime = device->m_lastActivity;
    device->m_announceInterval = device->m_delayReqInterval = 1;
    quorvPcapIntf* intf = PcapGetInterface(uint32_t(PcapGetFileInterfaceIndex()));
    intf->AddRef();
    device->m_interface = intf;
    return device;
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchStartToolkit(argc, argv))
        return 1;
    wxInitAllImageHandlers();
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        wxMutex lock(wxMUTEX_RECURSIVE);
        // No interface of this machine: the live capture below starts no thread.
        quorvtest::UseFakeDevices({});
        // A clock that stands still: no device ages or goes while the store is filled and the ticks
        // run, so that every tick does the same work.
        ClockSetMilliseconds(1800000000000LL);
        PcapInitialize(&lock);
        CreatePreferences(&lock, PcapGetFileInterfaceIndex());

        auto* frame = new wxFrame(nullptr, wxID_ANY, "device list bench", wxPoint(0, 0), wxSize(1400, 900));
        wxTheApp->SetTopWindow(frame);
        auto* panel = BenchDevicePanel(&lock, frame);

        const wxString picture = wxFileName::CreateTempFileName("quorvbench") + ".png";
        wxImage(200, 150).SaveFile(picture, wxBITMAP_TYPE_PNG);
        quorvDev* selected = nullptr;
        for (int m = 0; m < 20; ++m)
        {
            auto* net = new quorvNet(&lock, 2, QUORV_PROTOCOL_IPV4, 0, int16_t(m), -1, nullptr);
            panel->AddNet(net);
            net->Release();
            quorvDev* master = MakeDevice(&lock, uint16_t(m), QUORV_TYPE_GRANDMASTER, int16_t(m));
            panel->AddDevice(master);
            if (!selected)
            {
                selected = master;
                master->m_imageFile = picture;
            }
            for (int f = 0; f < 99; ++f)
            {
                quorvDev* follower =
                    MakeDevice(&lock, uint16_t(1000 + m * 100 + f), QUORV_TYPE_SLAVE, int16_t(m));
                for (int confirm = 0; confirm < 3; ++confirm)
                    follower->SetMaster(master);
                panel->AddDevice(follower);
                follower->Release();
            }
            master->Release();
        }
        panel->UpdateList();
        for (int i = 0; i < 20; ++i)
            wxYield();
        // What every tree redraw repeats while no device is selected, as after a start.
        const double empty = BenchMedianMs(25, frame, false, [&] { panel->ShowDeviceDetails(); });
        std::printf("ShowDeviceDetails, nothing selected %.3f ms\n", empty);
        panel->m_selectedDevice = selected;
        for (int i = 0; i < 20; ++i)
            wxYield();

        const double title = BenchMedianMs(25, frame, false, [&] { panel->RedrawTree(); });
        const double titlePaint = BenchMedianMs(25, frame, true, [&] { panel->RedrawTree(); });
        std::printf("devices %zu, rows %u: RedrawTree %.2f ms (with repaint %.1f ms)\n",
                    panel->m_devices.size(), panel->m_model->GetRoot()->GetChildCount(true), title,
                    titlePaint);

        // The store: Sync, Follow_Up, Delay_Req and now and then an Announce of every device.
        quorvMemoryLimits limits;
        limits.mode = QUORV_MEMORY_MODE_COUNT;
        limits.maxMessages = kStoredMessages;
        auto* store = new quorvMsgList(&lock, limits);
        std::vector<quorvDev*> devices = panel->m_devices;
        const int32_t pattern[] = {QUORV_MSG_SYNC, QUORV_MSG_FOLLOW_UP, QUORV_MSG_DELAY_REQ,
                                   QUORV_MSG_SYNC, QUORV_MSG_FOLLOW_UP, QUORV_MSG_ANNOUNCE};
        std::vector<uint8_t> bytes(64, 0);
        {
            quorvLocker locker(&lock);
            for (int added = 0; added < kStoredMessages; ++added)
            {
                auto* message =
                    new quorvMsg(&lock, store->m_count + 1, nullptr, nullptr, store->m_memoryManager,
                                 bytes.data(), uint32_t(bytes.size()), quorvCaptureTime{0, 0});
                message->m_messageType = pattern[(added / int(devices.size())) % 6];
                message->SetDevice(devices[size_t(added) % devices.size()]);
                store->Add(message);
                message->Release();
            }
        }
        PcapStartLiveCapture(store, panel);
        panel->m_timer.Stop();
        wxTimerEvent tick(panel->m_timer);
        const double tickMs = BenchMedianMs(25, frame, false, [&] { panel->OnUpdateTimer(tick); });
        size_t listed = 0;
        for (quorvNet* net : panel->m_networks)
            listed += net->m_masters.size() + net->m_slaves.size();
        std::printf(
            "devices %zu (after the ticks), networks %zu (%zu masters and slaves), stored messages %zu: "
            "device timer tick %.2f ms\n",
            panel->m_devices.size(), panel->m_networks.size(), listed, store->m_messages.size(), tickMs);
        PcapStopCapture();
        ClockUseSystemTime();

        delete frame;
        wxTheApp->ProcessPendingEvents();
        {
            quorvLocker locker(&lock);
            store->Clear();
        }
        store->Release();
        wxRemoveFile(picture);
        ReleasePreferences();
        PcapTerminate();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
