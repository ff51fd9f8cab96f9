#include "controls/extension_frame.h"

#include "controls/palette.h"
#include "controls/subpanel.h"
#include "resources/builtin_images.h"

#include <gtk/gtk.h>

wxIMPLEMENT_CLASS(quorvExtensionFrame, wxFrame);

wxBEGIN_EVENT_TABLE(quorvExtensionFrame, quorvFrame)
    EVT_CLOSE(quorvExtensionFrame::OnClose)
    EVT_SIZE(quorvExtensionFrame::OnSize)
wxEND_EVENT_TABLE()

quorvExtensionFrame::quorvExtensionFrame() : m_panelSizer(nullptr), m_subPanel(nullptr) {}

quorvExtensionFrame::quorvExtensionFrame(wxWindow* parent, quorvSubPanel* subPanel)
    : m_panelSizer(nullptr), m_subPanel(subPanel)
{
    wxString title;
    if (subPanel && subPanel->m_titleLabel)
        title = subPanel->m_titleLabel->GetLabelText();
    Create(parent, ID_EXTENSION_FRAME, title, wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
}

quorvExtensionFrame::~quorvExtensionFrame()
{
    if (m_subPanel && m_subPanel->m_extensionFrame == this)
        m_subPanel->m_extensionFrame = nullptr;
    m_subPanel = nullptr;
}

bool quorvExtensionFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
{
    quorvFrame::Create(parent, id, title, pos, size, style, "frame");
    SetForegroundColour(*wxWHITE);
    SetBackgroundColour(QUORV_BLUE);
    SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
    CreateControls();
    SetIcon(GetIconResource("256/icon_256.xpm"));
    Centre(wxBOTH);
    // A frame shown for the first time can be mapped while its window still stands at 0,0, the
    // place it was given not yet applied; openbox then leaves it there, over the main window's
    // corner. A frame shown again is sized while the toolkit reckons it without decorations, and
    // came out larger, and higher up, by its title bar each time. Once the frame is on screen
    // (the window manager's placement and decorations have arrived by then) it is given again the
    // place and size the program gave it.
    if (GtkWidget* widget = GetHandle())
    {
        const auto mapped = [](GtkWidget*, GdkEvent*, gpointer data) -> gboolean
        {
            auto* frame = static_cast<quorvExtensionFrame*>(data);
            if (frame->m_keepRectOnMap)
            {
                frame->m_keepRectOnMap = false;
                if (!frame->IsMaximized() && frame->GetRect() != frame->m_rectOnMap)
                    frame->SetSize(frame->m_rectOnMap);
            }
            return FALSE;
        };
        g_signal_connect(widget, "map-event", G_CALLBACK(+mapped), this);
    }
    return true;
}

void quorvExtensionFrame::CreateControls()
{
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(frameSizer);
    m_panelSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_panelSizer, 1, wxEXPAND, 5);
}

bool quorvExtensionFrame::Show(bool show)
{
    GtkWidget* widget = GetHandle();
    if (show && widget && !gtk_widget_get_mapped(widget))
    {
        m_rectOnMap = GetRect();
        m_keepRectOnMap = true;
    }
    const bool result = quorvFrame::Show(show);
    if (!show)
    {
        if (m_panelSizer && m_panelSizer->GetItemCount() > 0)
            m_panelSizer->Detach(0);
    }
    else if (m_subPanel)
    {
        const wxSize size = m_subPanel->GetSize();
        if (m_subPanel->GetParent() != this)
            m_subPanel->Reparent(this);
        // A second Show without a hide between must not add the panel twice (the toolkit asserts).
        if (m_panelSizer && !m_panelSizer->GetItem(m_subPanel))
            m_panelSizer->Add(m_subPanel, 1, wxEXPAND | wxTOP | wxBOTTOM, 5);
        SetSize(size);
        m_subPanel->Show();
        SendSizeEvent();
    }
    return result;
}

void quorvExtensionFrame::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
    quorvFrame::DoSetSize(x, y, width, height, sizeFlags);
    if (m_keepRectOnMap)
        m_rectOnMap = GetRect();
}

void quorvExtensionFrame::OnSize(wxSizeEvent& event)
{
    // While the frame is being mapped, and again as the window manager places it, GTK lays it out
    // for a moment at a pixel or two, before the size it was given arrives. Laid out then, the
    // panel would be squeezed below what its notebook's tabs and its scroll bars need, and GTK
    // complains. The panel keeps its size until the frame holds at least its least size again.
    if (m_subPanel && m_subPanel->GetParent() == this && m_subPanel->IsShown())
    {
        const wxSize client = GetClientSize();
        // The sizer's border above and below the panel.
        const wxSize least = m_subPanel->GetMinSize() + wxSize(0, 10);
        if (client.x < least.x || client.y < least.y)
            return;
    }
    event.Skip();
}

void quorvExtensionFrame::OnClose(wxCloseEvent& event)
{
    // Not skipped: the frame stays alive for the next detach, SetEmbedded hides it.
    if (m_subPanel)
        m_subPanel->SetEmbedded(true);
    else
        event.Skip();
}

wxIcon quorvExtensionFrame::GetIconResource(const wxString& name)
{
    if (name == "256/icon_256.xpm")
        return wxIcon(GetBuiltinImage(QUORV_IMAGE_ABOUT));
    return wxNullIcon;
}
