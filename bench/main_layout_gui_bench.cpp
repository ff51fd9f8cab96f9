// The main window's size handler, which builds the fonts and bitmaps of the wide or narrow look
// anew on every size event: one run at a narrow (1399) and at a wide (1400) width, alone and with
// the toolkit's work that follows it (layout, repaint). Resizing by dragging sends a size event
// for every step of the pointer, so a run should stay well under 10 ms.
//
// Run on demand under an X server: xvfb-run -a -s "-screen 0 1920x1080x24" main_layout_gui_bench
// Settings and the log go to a fresh temporary folder.
#include "gui_bench.h"

#include "app/app_ids.h"
#include "app/main_frame.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const std::string folder = BenchUseFreshHome();
    if (folder.empty())
        return 2;
    if (!BenchStartToolkit(argc, argv))
        return 2;
    {
        // A capture file lets the frame start also where no capture interface exists: an empty one,
        // only its header, so that the counters stay at zero.
        const std::string capture = folder + "/empty.pcap";
        const uint32_t header[6] = {0xa1b2c3d4u, 0x00040002u, 0, 0, 65535, 1};
        if (FILE* file = fopen(capture.c_str(), "wb"))
        {
            fwrite(header, sizeof header, 1, file);
            fclose(file);
        }
        auto* frame = new quorvMainFrame(nullptr, wxString::FromUTF8(capture), ID_MAIN_FRAME, "Quorvane",
                                         wxDefaultPosition, wxSize(1400, 900),
                                         wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        frame->Show();
        frame->SetSize(0, 0, 1400, 900);
        for (int i = 0; i < 50; ++i)
            BenchPump(frame);
        const int runs = 200;
        for (int width : {1399, 1400})
        {
            const auto run = [frame, width]
            {
                wxSizeEvent size(wxSize(width, 900), frame->GetId());
                size.SetEventObject(frame);
                frame->OnSize(size);
            };
            const double alone = BenchMedianMs(runs, frame, false, run);
            const double withToolkit = BenchMedianMs(runs / 4, frame, true, run);
            printf("OnSize at %d px (%s): %.3f ms; with the toolkit's layout and repaint after it %.3f ms "
                   "(median of %d and %d runs)\n",
                   width, width <= 1399 ? "narrow" : "wide", alone, withToolkit, runs, runs / 4);
        }
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
    return 0;
}
