// Opening the device preferences dialog (run under Xvfb) with 200 pictures in the images folder,
// a third of them in subfolders: the dialog lists them all while it is built. Median of 9 runs of
// building, showing and destroying it.
#include "controls/x11_backend.h"
#include "core/model/dev.h"
#include "core/settings/prefs.h"
#include "devices/device_prefs_dialog.h"
#include "gui_bench.h"

#include <cstdio>
#include <cstdlib>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    // The preferences (and their images folder) live under HOME: never the user's own.
    const wxString home = wxFileName::CreateTempFileName("quorvbench");
    wxRemoveFile(home);
    wxFileName::Mkdir(home, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    setenv("HOME", home.utf8_str(), 1);
    if (!BenchStartToolkit(argc, argv))
        return 1;
    wxInitAllImageHandlers();
    double median = 0;
    int listed = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        wxMutex lock(wxMUTEX_RECURSIVE);
        CreatePreferences(&lock);
        const wxString images = GetPreferences()->GetImagesDir();
        wxFileName::Mkdir(images, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxImage picture(128, 128);
        picture.SetRGB(wxRect(0, 0, 128, 64), 40, 120, 200);
        for (int i = 0; i < 200; ++i)
        {
            const wxString folder = i % 3 == 0 ? images + wxString::Format("group%d/", i % 10) : images;
            wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            picture.SaveFile(folder + wxString::Format("device%03d.png", i), wxBITMAP_TYPE_PNG);
        }

        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "device preferences bench", wxPoint(0, 0), wxSize(800, 600));
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        BenchPump(frame);
        const PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01}, 1};
        auto* device = new quorvDev(&lock, identity, nullptr, true);
        median = BenchMedianMs(9, frame, true,
                               [&]
                               {
                                   auto* dialog = new quorvDevicePreferencesDialog(frame, device, false);
                                   dialog->Show();
                                   BenchPump(dialog);
                                   listed = int(dialog->m_imageChoice->GetCount());
                                   // Now, not at idle time: its reference on the device goes with
                                   // it while the lock stands.
                                   delete dialog;
                               });
        device->Release();
        frame->Destroy();
        ReleasePreferences();
    }
    wxFileName::Rmdir(home, wxPATH_RMDIR_RECURSIVE);
    std::printf("device preferences dialog with %d choices: median %.1f ms to open (target 1000 ms)\n",
                listed, median);
    wxEntryCleanup();
    return 0;
}
