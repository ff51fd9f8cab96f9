// The application object: reads the command line (at most one capture file, and -h / --help),
// registers the image handlers and opens the main window, which does everything else.
#pragma once

#include <wx/app.h>
#include <wx/cmdline.h>

class quorvApplication : public wxApp
{
public:
    quorvApplication();
    ~quorvApplication() override;

    bool OnInit() override;
    int OnExit() override;
    // Replaces the toolkit's own switches: only the file parameter and -h / --help exist.
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    // The capture file named on the command line, verbatim; empty when none was named.
    wxString m_captureFile;

private:
    wxDECLARE_CLASS(quorvApplication);
    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(quorvApplication);

// The toolkit leaves the character type locale at "C", while the core converts paths and texts
// with the C library: a home folder or a file named with non-ASCII letters would not convert.
// Takes LC_CTYPE from the environment; numbers keep the C locale, so settings files read back
// everywhere.
void quorvUseEnvironmentCharacterType();

// Idle and update-UI events only for the windows that ask for them; set once, before the main
// window is made.
void quorvSendIdleOnlyWhereAsked();
