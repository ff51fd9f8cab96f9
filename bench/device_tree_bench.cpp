// Device tree rebuild and refresh times in a real data-view control (run under Xvfb): 2,000
// devices, 20 grandmasters with 99 followers each. Each figure is the median of 15 runs; the
// rebuild is timed once with only the root row expanded and once with every grandmaster expanded
// again by the rebuild. Optional argument: the number of grandmasters (followers stay 99 each).
#include "controls/controls.h"
#include "controls/x11_backend.h"
#include "gui_bench.h"
#include "core/base/types.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "devices/device_tree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>

namespace
{
// Puts the clock number, high byte first, into the last two identity bytes, so devices of one port
// differ only there: 1307 (0x051B) gives 0x05, 0x1B. The caller receives the creation reference
// and has to release it.
quorvDev* MakeDevice(wxMutex* lock, uint16_t clock, uint8_t port, int32_t type)
{
    PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, uint8_t(clock >> 8), uint8_t(clock)},
                                port};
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
    // Text that is not a number counts as 0 grandmasters. Followers are numbered 1000 + m * 100 +
    // f in 16 bits, so identities stay distinct up to 645 grandmasters; with 20 the last follower
    // is 2998.
    const int masters = argc > 1 ? std::atoi(argv[1]) : 20;
    if (!BenchStartToolkit(argc, argv))
        return 1;
    {
        // The block ends before the toolkit is shut down at the end of main, so that the loop, its
        // activator and the lock are gone by then.
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        wxMutex lock(wxMUTEX_RECURSIVE);
        auto* list = new quorvDevList(&lock);
        for (int m = 0; m < masters; ++m)
        {
            quorvDev* master = MakeDevice(&lock, uint16_t(m), 1, QUORV_TYPE_GRANDMASTER);
            list->AddDevice(master);
            for (int f = 0; f < 99; ++f)
            {
                quorvDev* follower = MakeDevice(&lock, uint16_t(1000 + m * 100 + f), 1, QUORV_TYPE_SLAVE);
                for (int confirm = 0; confirm < 3; ++confirm)
                    follower->SetMaster(master);
                list->AddDevice(follower);
                follower->Release();
            }
            // Given up only after the last follower, since each SetMaster above still uses this
            // pointer.
            master->Release();
        }

        auto* frame = new wxFrame(nullptr, wxID_ANY, "device tree bench", wxPoint(0, 0), wxSize(1200, 800));
        auto* view = new quorvDataView(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_NO_HEADER);
        auto* model = new quorvDataViewModel(&lock, list, view);
        view->AssociateModel(model);
        // AssociateModel took a reference of its own; dropping the creation reference leaves the
        // view to free the model.
        model->DecRef();
        frame->Show();
        // Lets the window get mapped and laid out before anything is timed.
        for (int i = 0; i < 20; ++i)
            wxYield();

        // The collapsed pass has to come first: the marks set for the second pass are not cleared
        // again here.
        for (bool expandAll : {false, true})
        {
            if (expandAll)
                for (quorvDeviceTreeNode* row : model->GetRoot()->m_children)
                    row->m_expanded = 1;
            // Without the repaint in the figure, BenchMedianMs still pumps after stopping its
            // clock, so one run's painting does not slow the next. The median of 15 is the sorted
            // entry 7.
            const double rebuild = BenchMedianMs(15, view, false, [&] { model->Rebuild(false); });
            const double rebuildPaint = BenchMedianMs(15, view, true, [&] { model->Rebuild(false); });
            const double refresh = BenchMedianMs(15, view, false, [&] { model->RefreshNodes(nullptr); });
            const double refreshPaint = BenchMedianMs(15, view, true, [&] { model->RefreshNodes(nullptr); });
            std::printf("devices %zu, %s: Rebuild %.1f ms (with repaint %.1f ms), RefreshNodes %.2f ms (with "
                        "repaint %.1f ms)\n",
                        list->m_devices.size(), expandAll ? "every master expanded" : "root row expanded",
                        rebuild, rebuildPaint, refresh, refreshPaint);
        }
        // Deleted at once instead of through Destroy, so the view goes while the list and the lock
        // its model was given still exist.
        delete frame;
        wxTheApp->ProcessPendingEvents();
        list->Release();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
