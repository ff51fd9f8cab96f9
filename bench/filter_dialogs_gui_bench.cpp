// The filter commands' and dialogs' costs with many devices, run on demand under an X server
// (xvfb-run -a -s "-screen 0 1920x1080x24"):
//   save-filtered dialog: built with 10,000 devices (every row's name and identity copied);
//   interface change: unchecking an interface whose 10,000 devices turn Unknown, with the queued
//                     work after it pumped (the device list of the frame is the core's today, so
//                     the state lines of the device views are not part of it yet).
// Two made-up live interfaces; nothing is captured. Settings and the log go to a fresh folder.
#include "app/app_ids.h"
#include "app/main_frame.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "dialogs/save_filtered_dialog.h"
#include "gui_bench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <wx/init.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kDevices = 10000;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void AddDevices(quorvDevList* devices, int32_t interfaceIndex)
{
    for (int i = 0; i < kDevices; ++i)
    {
        PtpPortIdentity identity = quorvtest::Identity(static_cast<uint8_t>(i), 1);
        identity.clockIdentity[5] = static_cast<uint8_t>(i >> 8);
        auto* device = new quorvDev(devices->GetLock(), identity, nullptr, true);
        quorvPcapIntf* intf = PcapGetInterface(static_cast<uint32_t>(interfaceIndex));
        intf->AddRef();
        device->m_interface = intf;
        device->SetState(6);
        devices->AddDevice(device);
        device->Release();
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (BenchUseFreshHome().empty())
        return 2;
    setenv("GDK_BACKEND", "x11", 1);
    wxApp::SetInstance(new quorvBenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    quorvtest::UseFakeDevices(
        {{"benchA", 0, {{AF_INET, "10.242.0.1"}}}, {"benchB", 0, {{AF_INET, "10.242.0.2"}}}});
    {
        auto* frame =
            new quorvMainFrame(nullptr, "bench.pcap", ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                               wxSize(1920, 1080), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        frame->Show();
        for (int i = 0; i < 50; ++i)
            BenchPump(frame);
        AddDevices(frame->m_deviceList, 1);

        const Clock::time_point built = Clock::now();
        auto* dialog = new quorvSaveFilteredDialog(frame, frame->m_deviceList, false);
        printf("save-filtered dialog with %d devices: %.1f ms\n", kDevices, Ms(built));
        dialog->Destroy();
        BenchPump(frame);

        const Clock::time_point changed = Clock::now();
        wxCommandEvent uncheck(wxEVT_MENU, ID_INTERFACE_FILTER_ALL + 3);
        uncheck.SetInt(0);
        frame->ProcessWindowEvent(uncheck);
        BenchPump(frame);
        const double changeMs = Ms(changed);
        int unknown = 0;
        for (quorvDev* device : frame->m_deviceList->m_devices)
            unknown += device->m_state == 0;
        printf("interface change resetting %d devices (%d now Unknown): %.1f ms\n", kDevices, unknown,
               changeMs);
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
    return 0;
}
