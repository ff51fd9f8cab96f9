#include "controls/subpanel.h"

#include "controls/builtin_bitmap.h"
#include "controls/extension_frame.h"
#include "controls/palette.h"
#include "core/base/model.h"
#include "core/settings/prefs_layout.h"
#include "resources/image_ids.h"

#include <gtk/gtk.h>

#include <algorithm>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/intl.h>

namespace
{
// The header buttons and the first picture of each one's run.
struct HeaderButtonImages
{
    quorvBitmapButton* quorvSubPanel::*button;
    int32_t run;
};
const HeaderButtonImages HEADER_BUTTON_IMAGES[] = {
    {&quorvSubPanel::m_secondScreenButton, QUORV_IMAGE_SECOND_SCREEN_BUTTON},
    {&quorvSubPanel::m_embedButton, QUORV_IMAGE_EMBED_BUTTON},
    {&quorvSubPanel::m_detachButton, QUORV_IMAGE_DETACH_BUTTON},
    {&quorvSubPanel::m_hideButton, QUORV_IMAGE_HIDE_BUTTON},
};

wxFont ArialFont(int points, wxFontStyle style, wxFontWeight weight)
{
    return wxFont(points, wxFONTFAMILY_SWISS, style, weight, false, "Arial");
}
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(quorvSubPanel, wxScrolledWindow);

wxBEGIN_EVENT_TABLE(quorvSubPanel, quorvScrolled)
    EVT_SIZE(quorvSubPanel::OnSize)
wxEND_EVENT_TABLE()

quorvSubPanel::quorvSubPanel()
{
    Init();
}

quorvSubPanel::quorvSubPanel(const wxString& title, quorvSplitter* splitter, int side)
{
    Init();
    m_splitter = splitter;
    m_outerSplitter = splitter ? dynamic_cast<quorvSplitter*>(splitter->GetParent()) : nullptr;
    m_side = side;
    if (splitter)
        splitter->Slot(side) = this;
    Create(splitter, ID_SUB_PANEL, wxDefaultPosition, wxDefaultSize,
           wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    m_titleLabel->SetText(title);
}

void quorvSubPanel::Init()
{
    m_topSizer = nullptr;
    m_headerPanel = nullptr;
    m_headerSizer = nullptr;
    m_titleLabel = nullptr;
    m_toolSizer1 = nullptr;
    m_toolSizer2 = nullptr;
    m_toolSizer3 = nullptr;
    m_buttonSizer = nullptr;
    m_secondScreenButton = nullptr;
    m_embedButton = nullptr;
    m_detachButton = nullptr;
    m_hideButton = nullptr;
    m_content = nullptr;
    m_extensionFrame = nullptr;
    for (int32_t& value : m_frameRect)
        value = -1;
    m_side = 0;
    m_outerSide = 0;
    m_splitter = nullptr;
    m_outerSplitter = nullptr;
}

quorvSubPanel::~quorvSubPanel()
{
    // When the frame itself is being destroyed (it holds a detached panel among its children),
    // its destructor has already cleared m_extensionFrame.
    if (m_titleLabel)
        g_signal_handlers_disconnect_by_data(m_titleLabel->GetHandle(), this);
    if (m_extensionFrame)
    {
        quorvExtensionFrame* frame = m_extensionFrame;
        m_extensionFrame = nullptr;
        frame->m_subPanel = nullptr;
        // Out of the parent's child list first: the parent, perhaps being destroyed right now,
        // must not destroy the frame once more while its delayed destruction is pending.
        if (wxWindow* parent = frame->GetParent())
            parent->RemoveChild(frame);
        frame->Destroy();
    }
}

bool quorvSubPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style)
{
    quorvScrolled::Create(parent, id, pos, size, style, "panel");
    CreateControls();
    m_topSizer->SetSizeHints(this);
    Centre();
    return true;
}

void quorvSubPanel::CreateControls()
{
    SetForegroundColour(QUORV_TEXT_GREY);
    SetBackgroundColour(*wxWHITE);
    SetFont(ArialFont(8, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));

    m_topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_topSizer);

    m_headerPanel = new quorvPanel(this, ID_SUB_PANEL_HEADER, wxDefaultPosition, wxDefaultSize,
                                   wxCLIP_CHILDREN | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, "panel");
    m_headerPanel->SetForegroundColour(*wxWHITE);
    m_headerPanel->SetBackgroundColour(QUORV_HEADER_BLUE);
    m_topSizer->Add(m_headerPanel, 0, wxEXPAND);
    m_headerSizer = new wxBoxSizer(wxHORIZONTAL);
    m_headerPanel->SetSizer(m_headerSizer);

    m_titleLabel = new quorvLabel(m_headerPanel, wxID_STATIC, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  0, "staticText");
    m_titleLabel->SetFont(ArialFont(10, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD));
    m_headerSizer->Add(m_titleLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 10);
    g_signal_connect_swapped(m_titleLabel->GetHandle(), "style-updated",
                             G_CALLBACK(+[](quorvSubPanel* panel) { panel->OnTitleRestyled(); }), this);

    m_toolSizer1 = new wxBoxSizer(wxHORIZONTAL);
    m_headerSizer->Add(m_toolSizer1, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    m_headerSizer->Add(5, 5, 1);
    m_toolSizer2 = new wxBoxSizer(wxHORIZONTAL);
    m_headerSizer->Add(m_toolSizer2, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_headerSizer->Add(5, 5, 1);
    m_toolSizer3 = new wxBoxSizer(wxHORIZONTAL);
    m_headerSizer->Add(m_toolSizer3, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_headerSizer->Add(5, 5, 1);
    m_buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    m_headerSizer->Add(m_buttonSizer, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    struct ButtonSpec
    {
        quorvBitmapButton* quorvSubPanel::*button;
        const char* toolTip;
        int rightBorder;
    };
    const ButtonSpec buttons[] = {
        {&quorvSubPanel::m_secondScreenButton, wxTRANSLATE("Show on second screen (maximized)"), 1},
        {&quorvSubPanel::m_embedButton, wxTRANSLATE("Embed into main window"), 1},
        {&quorvSubPanel::m_detachButton, wxTRANSLATE("Detach from main window"), 1},
        {&quorvSubPanel::m_hideButton, wxTRANSLATE("Hide"), 5},
    };
    for (const ButtonSpec& spec : buttons)
    {
        auto* button = new quorvBitmapButton(m_headerPanel, wxID_STATIC, wxNullBitmap, wxDefaultPosition,
                                             wxDefaultSize, 0, "staticBitmap");
        this->*spec.button = button;
        m_buttonSizer->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, spec.rightBorder);
        button->SetToolTip(wxGetTranslation(spec.toolTip));
    }
    // Bound handlers run before the buttons' own release handling, which follows as they skip.
    m_secondScreenButton->Bind(wxEVT_LEFT_UP, &quorvSubPanel::ShowOnSecondScreen, this, wxID_STATIC);
    m_embedButton->Bind(wxEVT_LEFT_UP, &quorvSubPanel::OnEmbedButton, this, wxID_STATIC);
    m_detachButton->Bind(wxEVT_LEFT_UP, &quorvSubPanel::OnDetachButton, this, wxID_STATIC);
    m_hideButton->Bind(wxEVT_LEFT_UP, &quorvSubPanel::ToggleShown, this, wxID_STATIC);

    SetButtonImages(false);
    m_secondScreenButton->Show(wxDisplay::GetCount() > 1);
    m_embedButton->Hide();
}

void quorvSubPanel::SetButtonImages(bool compact)
{
    for (const HeaderButtonImages& images : HEADER_BUTTON_IMAGES)
        quorvSetButtonImages(this->*images.button, QuorvButtonImages(images.run, compact));
}

void quorvSubPanel::KeepFrameRect(quorvPrefsLayout* layout, int panel)
{
    if (!m_extensionFrame || !m_extensionFrame->IsShown() || m_extensionFrame->IsMaximized())
        return;
    const wxRect rect = m_extensionFrame->GetRect();
    const int32_t values[4] = {rect.x, rect.y, rect.width, rect.height};
    quorvLocker locker(layout ? layout->GetLock() : nullptr);
    for (int i = 0; i < 4; ++i)
    {
        m_frameRect[i] = values[i];
        if (layout)
            layout->m_panelRect[panel][i] = values[i];
    }
}

void quorvSubPanel::StoreLayout(quorvPrefsLayout* layout, int panel) const
{
    const bool hidden = !IsShown();
    const bool detached = m_extensionFrame && m_extensionFrame->IsShown();
    const wxRect rect = detached ? m_extensionFrame->GetRect() : wxRect();
    const int32_t values[4] = {rect.x, rect.y, rect.width, rect.height};
    quorvLocker locker(layout->GetLock());
    layout->m_panelHidden[panel] = hidden;
    if (detached)
    {
        for (int i = 0; i < 4; ++i)
            layout->m_panelRect[panel][i] = values[i];
    }
}

void quorvSubPanel::LeaveSplitter()
{
    if (!m_splitter)
        return;
    m_splitter->RemovePane(this);
    m_splitter->Slot(m_side) = nullptr;
    if (!m_outerSplitter)
        return;
    if (m_outerSplitter->m_paneOne == m_splitter)
        m_outerSide = 0;
    else if (m_outerSplitter->m_paneTwo == m_splitter)
        m_outerSide = 1;
    if (!m_splitter->m_paneOne && !m_splitter->m_paneTwo)
    {
        m_outerSplitter->RemovePane(m_splitter);
        m_outerSplitter->Slot(m_outerSide) = nullptr;
    }
}

void quorvSubPanel::SetEmbedded(bool embed)
{
    m_detachButton->Show(embed);
    m_embedButton->Show(!embed);
    m_headerPanel->Layout();
    // The hosted panel's Show records where the frame is while it is still on screen.
    if (m_content)
        m_content->Show(true);

    if (embed)
    {
        if (m_extensionFrame)
            m_extensionFrame->Hide();
        if (m_splitter)
        {
            if (m_outerSplitter)
            {
                m_splitter->Reparent(m_outerSplitter);
                m_outerSplitter->PlacePane(m_splitter, m_outerSide, wxSPLIT_VERTICAL);
            }
            Reparent(m_splitter);
            m_splitter->PlacePane(this, m_side, wxSPLIT_HORIZONTAL);
        }
        // The main window's size handlers put the sashes at the stored ratios again.
        if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
            top->SendSizeEvent();
        if (m_outerSplitter)
            m_outerSplitter->SendSizeEvent();
        if (m_splitter)
            m_splitter->SendSizeEvent();
    }
    else
    {
        LeaveSplitter();
        if (!m_extensionFrame)
        {
            m_extensionFrame = new quorvExtensionFrame(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, this);
            m_extensionFrame->Bind(wxEVT_SHOW, &quorvSubPanel::OnFrameShow, this);
        }
        Reparent(m_extensionFrame);
        m_extensionFrame->Show(true);

        const wxRect current = m_extensionFrame->GetRect();
        const auto pick = [](int32_t stored, int now) { return stored == -1 ? now : stored; };
        m_extensionFrame->Move(pick(m_frameRect[0], current.x), pick(m_frameRect[1], current.y));
        m_extensionFrame->SetSize(pick(m_frameRect[2], current.width), pick(m_frameRect[3], current.height));
    }
    Refresh(true);
}

void quorvSubPanel::ToggleShown(wxEvent& event)
{
    if (!IsShown())
    {
        Show();
        SetEmbedded(true);
    }
    else
    {
        if (m_extensionFrame && m_extensionFrame->IsShown())
            m_extensionFrame->Hide();
        LeaveSplitter();
        Hide();
    }
    event.Skip();
}

void quorvSubPanel::ShowOnSecondScreen(wxEvent& event)
{
    if (!m_extensionFrame || !m_extensionFrame->IsShown())
        SetEmbedded(false);
    if (m_extensionFrame)
    {
        // The display the main window is on; the primary one when it is on none.
        wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        const int found = top ? wxDisplay::GetFromWindow(top) : wxNOT_FOUND;
        const unsigned count = wxDisplay::GetCount();
        const unsigned current = found == wxNOT_FOUND ? 0 : static_cast<unsigned>(found);
        unsigned target = current == 0 ? 1 : 0;
        // With a single display the other one does not exist: stay where the main window is.
        if (target >= count)
            target = current < count ? current : 0;
        const wxRect area = count > 0 ? wxDisplay(target).GetClientArea() : wxDisplay().GetClientArea();
        m_extensionFrame->Move(area.GetTopLeft());
        m_extensionFrame->Maximize(true);
    }
    event.Skip();
}

void quorvSubPanel::SetCompactLayout(bool compact)
{
    if (!m_titleLabel)
        return;
    m_titleRestylePending = m_titleRestylePending || !m_lookSet || compact != m_compact;
    m_lookSet = true;
    m_compact = compact;
    Freeze();
    m_titleLabel->SetFont(ArialFont(compact ? 8 : 10, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    SetButtonImages(compact);
    if (auto* content = dynamic_cast<quorvPanel*>(m_content))
        content->SetSmallFont(compact);
    m_headerPanel->Layout();
    Layout();
    Refresh();
    Thaw();
}

void quorvSubPanel::OnTitleRestyled()
{
    // GTK applies a new font when it next validates styles, so the look's layout measured the title
    // in the old font: narrowed, the header kept the normal title's height. Embedded, the main
    // window measures every label again after its change of look; in its own window the panel
    // does it for its header here, as the title takes the font.
    if (!m_titleRestylePending)
        return;
    m_titleRestylePending = false;
    if (GetParent() == m_splitter)
        return;
    m_titleLabel->InvalidateBestSize();
    m_headerPanel->Layout();
    Layout();
    // GTK is amid its own layout of the window now and kept the header's old allocation: a new
    // one is asked for.
    gtk_widget_queue_resize(m_extensionFrame ? m_extensionFrame->GetHandle() : m_headerPanel->GetHandle());
}

wxSize quorvSubPanel::GetMinSize() const
{
    wxSize least = quorvScrolled::GetMinSize();
    if (!m_headerSizer)
        return least;
    int header = m_headerSizer->CalcMin().x;
    for (const wxWindow* tool : m_yieldingTools)
        if (tool->IsShown())
            header -=
                tool->GetSize().x + m_headerSizer->GetItem(const_cast<wxWindow*>(tool), true)->GetBorder();
    const int content = m_content ? m_content->GetMinSize().x : 0;
    least.x = std::max({least.x, header, content});
    return least;
}

void quorvSubPanel::OnDetachButton(wxMouseEvent& event)
{
    if (!m_extensionFrame || !m_extensionFrame->IsShown())
        SetEmbedded(false);
    event.Skip();
}

void quorvSubPanel::OnEmbedButton(wxMouseEvent& event)
{
    if (m_extensionFrame && m_extensionFrame->IsShown())
        SetEmbedded(true);
    event.Skip();
}

void quorvSubPanel::OnFrameShow(wxShowEvent& event)
{
    // The toolkit marks a frame shown again when the X server reports it mapped, also when the
    // frame was hidden before that report came: a panel hidden or embedded right after it was
    // detached would leave its frame counted as shown while nothing is on screen, and the next
    // embed or detach command would act on that. GTK itself still has the frame hidden then; the
    // toolkit's mark is made to agree.
    GtkWidget* widget = m_extensionFrame ? m_extensionFrame->GetHandle() : nullptr;
    if (event.IsShown() && widget && !gtk_widget_get_visible(widget))
        m_extensionFrame->Hide();
    event.Skip();
}

void quorvSubPanel::OnSize(wxSizeEvent& event)
{
    // Embedded, the main window decides the look for all panels by its own width.
    if (GetParent() != m_splitter)
        SetCompactLayout(event.GetSize().GetWidth() <= QUORV_COMPACT_MAX_WIDTH);
    event.Skip();
}
