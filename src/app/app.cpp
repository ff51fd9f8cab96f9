#include "app/app.h"

#include "app/app_ids.h"
#include "app/main_frame.h"
#include "controls/message_box_wrap.h"

#include <clocale>

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
const wxCmdLineEntryDesc COMMAND_LINE[] = {
    {wxCMD_LINE_PARAM, nullptr, nullptr, "", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_SWITCH, "h", "help", "Show help on the possible command line parameters", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};
} // namespace

void quorvUseEnvironmentCharacterType()
{
    setlocale(LC_CTYPE, "");
}

wxIMPLEMENT_CLASS(quorvApplication, wxApp);

wxBEGIN_EVENT_TABLE(quorvApplication, wxApp)
wxEND_EVENT_TABLE()

quorvApplication::quorvApplication() {}

quorvApplication::~quorvApplication() = default;

void quorvApplication::OnInitCmdLine(wxCmdLineParser& parser)
{
    parser.SetDesc(COMMAND_LINE);
    parser.SetSwitchChars("-");
}

bool quorvApplication::OnCmdLineParsed(wxCmdLineParser& parser)
{
    if (parser.GetParamCount() > 0)
        m_captureFile = parser.GetParam(0);
    return true;
}

bool quorvApplication::OnInit()
{
    // Parses the command line; on -h, an unknown switch or a second file it prints the usage and
    // fails, before any window or log file exists.
    if (!wxApp::OnInit())
        return false;

    // The toolkit's library is built with its debug messages in ("window ... lost focus even
    // though it didn't have it"), which its log would print on the terminal: a user sees only
    // warnings and errors there. GTK's own warnings do not pass through this log.
    wxLog::SetLogLevel(wxLOG_Warning);

    quorvUseEnvironmentCharacterType();
    quorvWrapMessageBoxesWithinScreen();

    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);

    quorvSendIdleOnlyWhereAsked();

    const wxString title = wxGetTranslation("Quorvane");
    // Returns only with a usable frame: a failed start-up shows its box and ends the process.
    auto* frame = new quorvMainFrame(nullptr, m_captureFile, ID_MAIN_FRAME, title, wxDefaultPosition,
                                     wxSize(1024, 730), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
    frame->Show(true);
    return true;
}

void quorvSendIdleOnlyWhereAsked()
{
    // After every idle pass the toolkit would send idle and update-UI events to every window: with
    // a message shown that is hundreds of labels. Only windows that ask (wxWS_EX_PROCESS_IDLE) get
    // them; the toolkit's own idle work (OnInternalIdle) goes on for all, which is why the main
    // timer asks for a pass only after a tick that changed something (quorvTickTimer).
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}

int quorvApplication::OnExit()
{
    // The main frame's destructor has already shut everything down.
    return wxApp::OnExit();
}
