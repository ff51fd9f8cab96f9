// The about box: the program's name and version, the latest version the product's web host
// publishes (asked for over HTTP while the box is built), the legal lines and the web site link.
#pragma once

#include "controls/windows.h"

#include <wx/string.h>

class quorvBitmap;
class quorvBitmapButton;
class quorvLabel;
class wxBoxSizer;

enum
{
    ID_ABOUT_DIALOG = 24000,
};

// The product's web host, a build setting: the version request goes there, and the web link and
// the download address name it. Port 0 lets the client take the http port.
const char* AboutWebHost();
unsigned short AboutWebPort();
// "https://" and the host (with ":port" when a port is set).
wxString AboutWebLink();
wxString AboutDownloadAddress();

// What the latest-version label shows after the request: the text, and whether a reply was read
// (which gives the link colour).
struct quorvLatestVersion
{
    wxString text = "-";
    bool replied = false;
};
// The request itself: GET /latest.ver on host:port (port 0: the http port) with a 3 s time-out;
// only a 2xx reply counts, of which at most 20 bytes of the body are read and the part before
// the first line feed kept. The socket blocks, so no event of the program runs while it waits.
quorvLatestVersion RequestLatestVersion(const wxString& host, unsigned short port);

class quorvAboutDialog : public quorvDialog
{
public:
    quorvAboutDialog();
    quorvAboutDialog(wxWindow* parent, bool smallFont);
    ~quorvAboutDialog() override;

    bool
    Create(wxWindow* parent, wxWindowID id = ID_ABOUT_DIALOG, const wxString& caption = "QUORV About Dialog",
           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
           long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    void CreateControls();

    void OnCloseButton(wxMouseEvent& event);
    void OnWebLinkClick(wxMouseEvent& event);
    void OnDownloadLinkClick(wxMouseEvent& event);

    wxBoxSizer* m_mainSizer;
    quorvLabel* m_titleLabel;
    wxBoxSizer* m_headerButtonSizer;
    quorvBitmapButton* m_closeButton;
    wxBoxSizer* m_bodySizer;
    quorvBitmap* m_logo;
    quorvLabel* m_headingLabel;
    quorvLabel* m_versionCaption;
    quorvLabel* m_versionLabel;
    quorvLabel* m_latestVersionCaption;
    quorvLabel* m_latestVersionLabel;
    quorvLabel* m_copyrightLabel;
    quorvLabel* m_rightsLabel;
    quorvLabel* m_trademarkLabel;
    quorvLabel* m_webLinkLabel;
    bool m_smallFont;

private:
    void Init();

    wxDECLARE_DYNAMIC_CLASS(quorvAboutDialog);
};
