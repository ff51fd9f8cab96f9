/*
 * Builds the about box and, while doing so, asks the web host over HTTP which version is the
 * latest. The constructor with a parent stores the font flag and calls Create, which runs
 * CreateControls and then fits the finished dialog. CreateControls lays out the header and body,
 * waits for RequestLatestVersion, and sets the fonts last, because they depend on the answer. The
 * text of the latest-version label doubles as state: "-" means no version is known, and both the
 * underlining and the download click test for it.
 */
#include "dialogs/about_dialog.h"

#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "controls/palette.h"
#include "core/base/version.h"
#include "dialogs/dialog_look.h"
#include "resources/builtin_images.h"

#include <memory>

#include <wx/protocol/http.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/utils.h>

#ifndef QUORV_WEB_HOST
// Must be a string literal, since AboutWebHost returns it as a plain char pointer.
#define QUORV_WEB_HOST "quorvane.example"
#endif
#ifndef QUORV_WEB_PORT
#define QUORV_WEB_PORT 0
#endif

namespace
{
const char kCopyright[] = "Copyright (c) 2026 The Quorvane developers";
const char kTrademark[] = "Quorvane and Tavrenic are names of the Quorvane project.";
// The body's first bytes that count; the rest is never read.
const size_t kVersionBytes = 20;

// The common part of the web link and the download address. A port of 8080 gives
// "quorvane.example:8080"; port 0 leaves the colon and number out.
wxString HostAddress()
{
    const wxString host = AboutWebHost();
    return AboutWebPort() ? wxString::Format("%s:%u", host, static_cast<unsigned>(AboutWebPort())) : host;
}
} // namespace

const char* AboutWebHost()
{
    return QUORV_WEB_HOST;
}

unsigned short AboutWebPort()
{
    return static_cast<unsigned short>(QUORV_WEB_PORT);
}

wxString AboutWebLink()
{
    return wxString::Format("https://%s", HostAddress());
}

wxString AboutDownloadAddress()
{
    return "https://" + HostAddress() + "/dl/suse/quorvane.x86_64.rpm";
}

// Each failure, from a bad host name to a reply outside 2xx, returns the struct's defaults, "-"
// and false, so the caller needs no separate error path.
quorvLatestVersion RequestLatestVersion(const wxString& host, unsigned short port)
{
    quorvLatestVersion result;
    wxHTTP http;
    http.SetHeader("Content-type", "text/html; charset=utf-8");
    http.SetTimeout(3);
    // A waiting socket must not run the event loop: the main timer, queued events and the user's
    // Exit would run under the half-built dialog.
    http.SetFlags(wxSOCKET_BLOCK);
    // wxHTTP only notes the address here; the connection itself is made by GetInputStream below.
    const bool named = port ? http.Connect(host, port) : http.Connect(host);
    if (!named)
        return result;
    // The stream belongs to the caller, hence the unique_ptr, and is null when the request fails.
    // The status is known only after this call.
    std::unique_ptr<wxInputStream> stream(http.GetInputStream("/latest.ver"));
    // Only a success reply carries the version: a redirect's or an error's body is a web page.
    const int status = http.GetResponse();
    if (stream && http.GetError() == wxPROTO_NOERR && status >= 200 && status < 300)
    {
        // One byte longer than the longest read, so the terminator has room even after a full 20
        // bytes.
        char bytes[kVersionBytes + 1] = {};
        stream->Read(bytes, kVersionBytes);
        // Ends the text after the bytes that really arrived: the body "3.2.1" plus a line feed
        // reads 6 bytes, puts the zero at index 6, and the next line keeps "3.2.1". Without a line
        // feed BeforeFirst keeps everything read.
        bytes[stream->LastRead() <= kVersionBytes ? stream->LastRead() : kVersionBytes] = '\0';
        result.text = wxString(bytes, wxConvLibc).BeforeFirst('\n');
        result.replied = true;
    }
    // The stream works on the http object's socket, so it has to go before the connection is
    // closed.
    stream.reset();
    http.Close();
    return result;
}

wxIMPLEMENT_DYNAMIC_CLASS(quorvAboutDialog, wxDialog);

// For two-step creation: it only sets the fields, and the caller must call Create afterwards. The
// box then uses the normal font sizes.
quorvAboutDialog::quorvAboutDialog()
{
    Init();
}

// The order matters: Init would reset the font flag if it ran later, and the title label exists
// only once Create has returned.
quorvAboutDialog::quorvAboutDialog(wxWindow* parent, bool smallFont)
{
    Init();
    // CreateControls reads the flag.
    m_smallFont = smallFont;
    Create(parent);
    SetTitle("About Quorvane");
    m_titleLabel->SetText("About Quorvane");
}

quorvAboutDialog::~quorvAboutDialog() = default;

// The class gives its fields no initial values, so each constructor must call this before anything
// reads them.
void quorvAboutDialog::Init()
{
    m_mainSizer = nullptr;
    m_titleLabel = nullptr;
    m_headerButtonSizer = nullptr;
    m_closeButton = nullptr;
    m_bodySizer = nullptr;
    m_logo = nullptr;
    m_headingLabel = nullptr;
    m_versionCaption = nullptr;
    m_versionLabel = nullptr;
    m_latestVersionCaption = nullptr;
    m_latestVersionLabel = nullptr;
    m_copyrightLabel = nullptr;
    m_rightsLabel = nullptr;
    m_trademarkLabel = nullptr;
    m_webLinkLabel = nullptr;
    m_smallFont = false;
}

// Fitting comes after CreateControls because the size follows from the sizers' content. The
// version request runs inside this call, so the box appears only once it has ended.
bool quorvAboutDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                              const wxSize& size, long style)
{
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    FitAndCentreDialog(this);
    return true;
}

void quorvAboutDialog::CreateControls()
{
    SetForegroundColour(*wxWHITE);
    SetBackgroundColour(QUORV_BLUE);
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_mainSizer);

    const quorvDialogHeader header = AddDialogHeader(this, m_mainSizer, m_smallFont, false);
    m_titleLabel = header.title;
    m_headerButtonSizer = header.buttonSizer;
    // The header was asked for no edit buttons, so the close button is added here. The title's
    // parent is the header panel, which the returned struct does not name.
    m_closeButton = CreateDialogBitmapButton(header.title->GetParent(), wxID_STATIC, m_smallFont,
                                             QUORV_IMAGE_HIDE_BUTTON, wxGetTranslation("Close Window"));
    m_headerButtonSizer->Add(m_closeButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 1);

    quorvPanel* body = AddDialogContent(this, m_mainSizer);
    // The cast holds because AddDialogContent gives its panel a wxBoxSizer.
    m_bodySizer = static_cast<wxBoxSizer*>(body->GetSizer());
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_bodySizer->Add(row, 1, wxEXPAND | wxALL, 5);

    auto* logoColumn = new wxBoxSizer(wxVERTICAL);
    row->Add(logoColumn, 0, wxEXPAND, 5);
    m_logo = new quorvBitmap(body, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxSize(256, 256), 0);
    logoColumn->Add(m_logo, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    row->Add(new wxStaticLine(body, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
             wxEXPAND | wxALL, 10);

    auto* text = new wxBoxSizer(wxVERTICAL);
    row->Add(text, 1, wxEXPAND, 5);
    // Makes a body label without placing it in a sizer; the text passes through wxGetTranslation.
    auto label = [body](const char* initial)
    {
        return new quorvLabel(body, wxID_STATIC, wxGetTranslation(initial), wxDefaultPosition, wxDefaultSize,
                              0, "staticText");
    };
    // A stretch of proportion 1. The text lines have proportion 0, so the spacers share the spare
    // height evenly.
    auto spacer = [text] { text->Add(0, 0, 1, wxALIGN_CENTER_HORIZONTAL, 5); };
    // Takes the member pointers by reference and fills them, so the labels stay reachable for the
    // later text, colour and font changes.
    auto versionRow = [&](quorvLabel*& caption, const char* captionText, quorvLabel*& value)
    {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        text->Add(line, 0, 0, 5);
        caption = label(captionText);
        line->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        value = label("-");
        line->Add(value, 0, wxALIGN_CENTER_VERTICAL, 5);
    };
    spacer();
    m_headingLabel = label("Tavrenic Quorvane");
    text->Add(m_headingLabel, 0, wxALL, 5);
    spacer();
    versionRow(m_versionCaption, "Version: ", m_versionLabel);
    versionRow(m_latestVersionCaption, "Latest Version available:", m_latestVersionLabel);
    spacer();
    m_copyrightLabel = label(kCopyright);
    m_rightsLabel = label("All rights reserved.");
    m_trademarkLabel = label(kTrademark);
    // The temporary UTF-8 buffer lives until the end of this statement, long enough for the label
    // to take its text.
    m_webLinkLabel = label(AboutWebLink().utf8_str());
    for (quorvLabel* line : {m_copyrightLabel, m_rightsLabel, m_trademarkLabel, m_webLinkLabel})
        text->Add(line, 0, wxALL, 5);
    spacer();
    row->Add(10, 10, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Mouse events do not travel up to the parent window, so each handler is bound to the control
    // that is clicked.
    m_closeButton->Bind(wxEVT_LEFT_UP, &quorvAboutDialog::OnCloseButton, this);
    m_latestVersionLabel->Bind(wxEVT_LEFT_UP, &quorvAboutDialog::OnDownloadLinkClick, this);
    m_webLinkLabel->Bind(wxEVT_LEFT_UP, &quorvAboutDialog::OnWebLinkClick, this);

    m_logo->SetBitmap(wxBitmap(GetBuiltinImage(QUORV_IMAGE_ABOUT)));
    m_versionLabel->SetText(GetVersionText());
    m_copyrightLabel->SetText(kCopyright);
    m_webLinkLabel->SetText(AboutWebLink());
    m_webLinkLabel->SetForegroundColour(QUORV_BLUE);
    m_latestVersionLabel->SetText("-");

    // Blocks until the host answers or the request gives up. Without a reply the label keeps its
    // "-" and the ordinary text colour.
    const quorvLatestVersion latest = RequestLatestVersion(AboutWebHost(), AboutWebPort());
    if (latest.replied)
    {
        m_latestVersionLabel->SetText(latest.text);
        m_latestVersionLabel->SetForegroundColour(QUORV_BLUE);
    }

    m_titleLabel->SetFont(DialogFont(m_smallFont, true, 8, 10));
    m_headingLabel->SetFont(DialogFont(m_smallFont, true, 7, 9));
    const wxFont normal = DialogFont(m_smallFont, false, 7, 8);
    // Goes before the underlined fonts below, which replace the normal one on the link labels.
    for (quorvLabel* line : {m_versionCaption, m_versionLabel, m_latestVersionCaption, m_latestVersionLabel,
                             m_copyrightLabel, m_rightsLabel, m_trademarkLabel, m_webLinkLabel})
        line->SetFont(normal);
    m_webLinkLabel->SetFont(normal.Underlined());
    if (wxControl::GetLabelText(m_latestVersionLabel->GetLabel()) != "-")
        m_latestVersionLabel->SetFont(normal.Underlined());
}

// EndModal requires that the box was opened with ShowModal.
void quorvAboutDialog::OnCloseButton(wxMouseEvent& event)
{
    EndModal(wxID_OK);
    event.Skip();
}

// Opens whatever the label shows, so the label must hold the bare address and no other words.
void quorvAboutDialog::OnWebLinkClick(wxMouseEvent& event)
{
    wxLaunchDefaultBrowser(wxControl::GetLabelText(m_webLinkLabel->GetLabel()), wxBROWSER_NEW_WINDOW);
    event.Skip();
}

// Does nothing while the label shows "-". The version text itself plays no part in the download
// address.
void quorvAboutDialog::OnDownloadLinkClick(wxMouseEvent& event)
{
    if (wxControl::GetLabelText(m_latestVersionLabel->GetLabel()) != "-")
        wxLaunchDefaultBrowser(AboutDownloadAddress(), wxBROWSER_NEW_WINDOW);
    event.Skip();
}
