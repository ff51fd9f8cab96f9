// The device list panel's title refresh (run under Xvfb), which the main window runs five times a
// second: 2,000 devices (20 grandmasters with 99 followers each) in the panel, hosted in a sub
// panel, with a selected grandmaster whose picture is an image file. Median of 25 runs, without
// and with the repaint that follows.
#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "controls/x11_backend.h"
#include "gui_bench.h"
#include "core/base/types.h"
#include "core/model/dev.h"
#include "core/settings/prefs.h"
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
quorvDev* MakeDevice(wxMutex* lock, uint16_t clock, int32_t type)
{
    PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, uint8_t(clock >> 8), uint8_t(clock)}, 1};
    auto* device = new quorvDev(lock, identity, nullptr, true);
    device->m_type = type;
    device->m_state = type == QUORV_TYPE_GRANDMASTER ? QUORV_STATE_MASTER : QUORV_STATE_SLAVE;
    device->m_version = 2;
    device->m_protocol = QUORV_PROTOCOL_IPV4;
    device->m_domain = 0;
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
        CreatePreferences(&lock);

        auto* frame = new wxFrame(nullptr, wxID_ANY, "device list bench", wxPoint(0, 0), wxSize(1400, 900));
        wxTheApp->SetTopWindow(frame);
        auto* outer = new quorvSplitter(frame, 10201, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        auto* inner = new quorvSplitter(outer, 10207, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        outer->m_paneOne = inner;
        auto* sub = new quorvSubPanel("Devices", inner, 0);
        auto* panel = new quorvDeviceListPanel(&lock, sub);
        sub->m_topSizer->Add(panel, 1, wxEXPAND | wxALL, 5);
        sub->m_content = panel;
        inner->Initialize(sub);
        outer->Initialize(inner);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(outer, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();

        const wxString picture = wxFileName::CreateTempFileName("quorvbench") + ".png";
        wxImage(200, 150).SaveFile(picture, wxBITMAP_TYPE_PNG);
        quorvDev* selected = nullptr;
        for (int m = 0; m < 20; ++m)
        {
            quorvDev* master = MakeDevice(&lock, uint16_t(m), QUORV_TYPE_GRANDMASTER);
            panel->AddDevice(master);
            if (!selected)
            {
                selected = master;
                master->m_imageFile = picture;
            }
            for (int f = 0; f < 99; ++f)
            {
                quorvDev* follower = MakeDevice(&lock, uint16_t(1000 + m * 100 + f), QUORV_TYPE_SLAVE);
                for (int confirm = 0; confirm < 3; ++confirm)
                    follower->SetMaster(master);
                panel->AddDevice(follower);
                follower->Release();
            }
            master->Release();
        }
        panel->UpdateList();
        panel->m_selectedDevice = selected;
        for (int i = 0; i < 20; ++i)
            wxYield();

        const double title = BenchMedianMs(25, frame, false, [&] { panel->UpdateTitle(); });
        const double titlePaint = BenchMedianMs(25, frame, true, [&] { panel->UpdateTitle(); });
        std::printf("devices %zu, rows %u: UpdateTitle %.2f ms (with repaint %.1f ms)\n",
                    panel->m_devices.size(), panel->m_model->GetRoot()->GetChildCount(true), title,
                    titlePaint);

        delete frame;
        wxTheApp->ProcessPendingEvents();
        wxRemoveFile(picture);
        ReleasePreferences();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
