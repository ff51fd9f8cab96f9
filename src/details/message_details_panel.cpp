#include "details/message_details_panel.h"

#include "details/field_label.h"

#include "controls/extension_frame.h"
#include "controls/palette.h"
#include "controls/subpanel.h"
#include "core/base/model.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_colouring.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msg.h"
#include "core/texts/datetime.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "details/header_tlv_panel.h"

#include <gtk/gtk.h>

#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace
{
// The summary's colour while colouring is off, as a stored colour value.
constexpr int64_t QUORV_UNCOLOURED = 0xFFFFAF;
constexpr long QUORV_PANE_STYLE = wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE;
constexpr int QUORV_GRID_COLUMNS = 18;

struct PageInfo
{
    const char* title;
    int id;
};

// Creation titles; the body pages get their message type's text when they are added.
const PageInfo QUORV_PAGE_INFO[QUORV_PAGE_COUNT] = {
    {"Ethernet II", ID_ETHERNET_PAGE},
    {"VLAN", ID_VLAN_PAGE},
    {"HSR", ID_HSR_PAGE},
    {"IPv4", ID_IPV4_PAGE},
    {"IPv6", ID_IPV6_PAGE},
    {"UDP", ID_UDP_PAGE},
    {"PTP", ID_PTP_PAGE},
    {"Sync", ID_SYNC_PAGE},
    {"Delay Resp.", ID_DELAY_RESP_PAGE},
    {"Announce", ID_ANNOUNCE_PAGE},
    {"Management", ID_MANAGEMENT_PAGE},
    {"Signalling", ID_SIGNALLING_PAGE},
    {"PTP", ID_PTP_V1_PAGE},
    {"Event", ID_V1_EVENT_PAGE},
    {"Follow Up", ID_V1_FOLLOW_UP_PAGE},
    {"Delay Resp.", ID_V1_DELAY_RESP_PAGE},
    {"VSS-Monitoring", ID_TRAILER_PAGE},
};

// The pages whose values read "-" while no message is shown; the others keep their last texts.
constexpr bool QUORV_CLEARED_WHEN_EMPTY[QUORV_PAGE_COUNT] = {
    true, true, false, true,  true,  true,  true,  true,  true,
    true, true, false, false, false, false, false, false,
};

wxColour StoredColour(int64_t value)
{
    return wxColour(uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF), uint8_t((value >> 16) & 0xFF));
}

wxFont ArialFont(bool smallFont, wxFontWeight weight = wxFONTWEIGHT_NORMAL)
{
    return wxFont(smallFont ? 7 : 8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, "Arial");
}

using Snapshot = quorvDetailsSnapshot;

Snapshot TakeSnapshot(quorvMsg* msg)
{
    Snapshot s;
    quorvLocker locker(msg->GetLock());
    s.at[QUORV_PAGE_ETHERNET] = msg->m_ethernetAt;
    s.at[QUORV_PAGE_VLAN] = msg->m_vlanAt;
    s.at[QUORV_PAGE_HSR] = msg->m_hsrAt;
    s.at[QUORV_PAGE_IPV4] = msg->m_ipv4At;
    s.at[QUORV_PAGE_IPV6] = msg->m_ipv6At;
    s.at[QUORV_PAGE_UDP] = msg->m_udpAt;
    s.at[QUORV_PAGE_PTP] = msg->m_ptpV1HeaderAt ? 0 : msg->m_ptpHeaderAt;
    s.at[QUORV_PAGE_PTP_V1] = msg->m_ptpV1HeaderAt;
    s.at[QUORV_PAGE_SYNC] = msg->m_timestampAt;
    s.at[QUORV_PAGE_DELAY_RESP] = msg->m_requestingPortIdentityAt ? msg->m_timestampAt : 0;
    s.at[QUORV_PAGE_ANNOUNCE] = msg->m_announceBodyAt ? msg->m_timestampAt : 0;
    s.at[QUORV_PAGE_MANAGEMENT] = msg->m_managementBodyAt;
    s.at[QUORV_PAGE_SIGNALLING] = msg->m_targetPortIdentityAt;
    s.at[QUORV_PAGE_V1_EVENT] = msg->m_v1SyncBodyAt;
    s.at[QUORV_PAGE_V1_FOLLOW_UP] = msg->m_v1FollowUpBodyAt;
    s.at[QUORV_PAGE_V1_DELAY_RESP] = msg->m_v1DelayRespBodyAt;
    s.hasTrailer = msg->m_trailerParts != 0;
    // Trailer fields are placed from the end of the frame by the trailer page's fill.
    s.at[QUORV_PAGE_TRAILER] = s.hasTrailer ? 1 : 0;
    s.messageType = msg->m_messageType;
    s.protocol = msg->m_protocol;
    s.length = msg->m_length;
    s.data = msg->m_data;
    s.captureTime = msg->m_captureTime;
    // The lock is recursive: these take it again inside.
    s.version = msg->GetVersion();
    s.domain = msg->GetDomain();
    s.sequenceId = msg->GetSequenceId();
    return s;
}

// The body page of a message type, or QUORV_PAGE_COUNT for none.
quorvDetailsPage BodyPage(const Snapshot& s)
{
    if (s.version == 1)
    {
        switch (s.messageType)
        {
        case 0:
        case 1:
            return QUORV_PAGE_V1_EVENT;
        case 8:
            return QUORV_PAGE_V1_FOLLOW_UP;
        case 9:
            return QUORV_PAGE_V1_DELAY_RESP;
        default:
            return QUORV_PAGE_COUNT;
        }
    }
    switch (s.messageType)
    {
    case 0:
    case 1:
    case 2:
    case 6:
    case 8:
        return QUORV_PAGE_SYNC;
    case 3:
    case 7:
    case 9:
    case 10:
        return QUORV_PAGE_DELAY_RESP;
    case 11:
        return QUORV_PAGE_ANNOUNCE;
    case 12:
        return QUORV_PAGE_SIGNALLING;
    case 13:
        return QUORV_PAGE_MANAGEMENT;
    default:
        return QUORV_PAGE_COUNT;
    }
}

const quorvDetailsField* FindField(const std::vector<quorvDetailsField>& fields, const wxObject* source)
{
    for (const quorvDetailsField& field : fields)
        if (field.caption == source || field.value == source)
            return &field;
    return nullptr;
}
} // namespace

int64_t MessageTypeColour(quorvPrefsColouring* colouring, int32_t messageType)
{
    quorvLocker locker(colouring->GetLock());
    switch (messageType)
    {
    case 0:
        return colouring->m_syncColour;
    case 1:
        return colouring->m_delayReqColour;
    case 2:
        return colouring->m_pdelayReqColour;
    case 3:
        return colouring->m_pdelayRespColour;
    case 6:
        return colouring->m_monitoringReqColour;
    case 7:
        return colouring->m_monitoringRespColour;
    case 8:
        return colouring->m_followUpColour;
    case 9:
        return colouring->m_delayRespColour;
    case 10:
        return colouring->m_pdelayRespFollowUpColour;
    case 11:
        return colouring->m_announceColour;
    case 12:
        return colouring->m_signallingColour;
    case 13:
        return colouring->m_managementColour;
    default:
        return colouring->m_otherColour;
    }
}

wxIMPLEMENT_DYNAMIC_CLASS(quorvMessageDetailsPanel, wxPanel);

wxBEGIN_EVENT_TABLE(quorvMessageDetailsPanel, quorvPanel)
    EVT_WINDOW_DESTROY(quorvMessageDetailsPanel::OnDestroy)
    EVT_RIGHT_UP(quorvMessageDetailsPanel::OnContextMenu)
    EVT_MOTION(quorvMessageDetailsPanel::OnDetailsMotion)
    EVT_SPLITTER_SASH_POS_CHANGED(ID_DETAILS_SPLITTER, quorvMessageDetailsPanel::OnSashChanged)
    EVT_MENU(ID_COPY_TEXT, quorvMessageDetailsPanel::OnCopyText)
    EVT_MENU(ID_COPY_RAW_DATA, quorvMessageDetailsPanel::OnCopyRawData)
wxEND_EVENT_TABLE()

quorvMessageDetailsPanel::quorvMessageDetailsPanel()
{
    Init();
}

quorvMessageDetailsPanel::quorvMessageDetailsPanel(wxWindow* parent)
{
    Init();
    Create(parent, ID_DETAILS_PANEL, wxDefaultPosition, wxDefaultSize,
           wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN);
}

quorvMessageDetailsPanel::~quorvMessageDetailsPanel()
{
    if (m_message)
        m_message->Release();
    m_message = nullptr;
    if (m_prefs)
        m_prefs->Release();
    m_prefs = nullptr;
}

void quorvMessageDetailsPanel::Init()
{
    m_splitter = nullptr;
    m_topPanel = nullptr;
    m_summaryWindow = nullptr;
    m_summaryType = m_summaryLength = m_summaryProtocol = nullptr;
    m_summaryDomain = m_summarySequenceId = m_summaryReceiveTime = nullptr;
    m_notebook = nullptr;
    for (int page = 0; page < QUORV_PAGE_COUNT; ++page)
    {
        m_pages[page] = nullptr;
        m_layerStart[page] = 0;
    }
    m_moreTlvsPage = nullptr;
    m_rawDataPanel = nullptr;
    m_rawDataGrid = nullptr;
    m_message = nullptr;
    m_prefs = GetPreferences();
    if (m_prefs)
        m_prefs->AddRef();
    m_selectedPageTitle.clear();
    m_selectedText.clear();
    m_selectedRawData.clear();
}

bool quorvMessageDetailsPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                      long style)
{
    quorvPanel::Create(parent, id, pos, size, style, "panel");
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void quorvMessageDetailsPanel::BindMouse(wxWindow* window, bool rightUp)
{
    if (rightUp)
        window->Bind(wxEVT_RIGHT_UP, &quorvMessageDetailsPanel::OnContextMenu, this, window->GetId());
    window->Bind(wxEVT_MOTION, &quorvMessageDetailsPanel::OnDetailsMotion, this, window->GetId());
}

void quorvMessageDetailsPanel::CreateControls()
{
    SetForegroundColour(QUORV_WHITE);
    SetBackgroundColour(QUORV_BLUE);
    SetFont(ArialFont(false));
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(mainSizer);

    m_splitter = new quorvSplitter(this, ID_DETAILS_SPLITTER, wxDefaultPosition, wxSize(100, 100),
                                   wxSP_3D | wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE,
                                   "splitterWindow");
    m_splitter->SetMinimumPaneSize(1);
    m_splitter->SetForegroundColour(QUORV_BLUE);
    m_splitter->SetBackgroundColour(QUORV_WHITE);

    m_topPanel = new quorvPanel(m_splitter, ID_DETAILS_TOP_PANEL, wxDefaultPosition, wxDefaultSize,
                                QUORV_PANE_STYLE, "panel");
    m_topPanel->SetForegroundColour(QUORV_TEXT_GREY);
    m_topPanel->SetBackgroundColour(QUORV_WHITE);
    auto* topSizer = new wxBoxSizer(wxHORIZONTAL);
    m_topPanel->SetSizer(topSizer);

    m_summaryWindow = new quorvScrolled(m_topPanel, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                        QUORV_PANE_STYLE, "scrolledWindow");
    m_summaryWindow->SetForegroundColour(QUORV_TEXT_GREY);
    m_summaryWindow->SetBackgroundColour(wxColour(255, 255, 175));
    topSizer->Add(m_summaryWindow, 1, wxEXPAND | wxTOP | wxBOTTOM | wxLEFT, 10);
    auto* summarySizer = new wxBoxSizer(wxVERTICAL);
    m_summaryWindow->SetSizer(summarySizer);
    quorvLabel** lines[] = {&m_summaryType,   &m_summaryLength,     &m_summaryProtocol,
                            &m_summaryDomain, &m_summarySequenceId, &m_summaryReceiveTime};
    for (size_t i = 0; i < 6; ++i)
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        summarySizer->Add(row, 0, wxEXPAND, 5);
        *lines[i] = new quorvFieldLabel(m_summaryWindow, wxID_STATIC, i == 0 ? "No packet selected..." : "",
                                        wxDefaultPosition, wxDefaultSize, 0, "staticText");
        row->Add(*lines[i], 0, i == 0 ? wxEXPAND | wxALL : wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }

    auto* notebookSizer = new wxBoxSizer(wxHORIZONTAL);
    topSizer->Add(notebookSizer, 2, wxEXPAND | wxALL, 5);
    m_notebook = new quorvNotebook(m_topPanel, ID_DETAILS_NOTEBOOK, wxDefaultPosition, wxDefaultSize,
                                   wxNB_TOP | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "notebook");
    for (int page = 0; page < QUORV_PAGE_COUNT; ++page)
    {
        auto* window = new quorvScrolled(m_notebook, QUORV_PAGE_INFO[page].id, wxDefaultPosition,
                                         wxDefaultSize, QUORV_PANE_STYLE, "scrolledWindow");
        window->SetForegroundColour(QUORV_TEXT_GREY);
        window->SetBackgroundColour(QUORV_WHITE);
        window->SetSizer(new wxBoxSizer(wxVERTICAL));
        m_pages[page] = window;
        m_notebook->AddPage(window, QUORV_PAGE_INFO[page].title, false);
    }
    notebookSizer->Add(m_notebook, 1, wxEXPAND | wxALL | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 5);
    // Out of the notebook until a message has more TLVs than get pages of their own.
    m_moreTlvsPage = new quorvScrolled(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       QUORV_PANE_STYLE, "scrolledWindow");
    m_moreTlvsPage->SetForegroundColour(QUORV_TEXT_GREY);
    m_moreTlvsPage->SetBackgroundColour(QUORV_WHITE);
    m_moreTlvsPage->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_moreTlvsPage->Hide();
    BuildLinkPages();
    BuildPtpPages();
    BuildManagementPages();
    BuildTrailerPage();

    m_rawDataPanel = new quorvPanel(m_splitter, ID_RAW_DATA_PANEL, wxDefaultPosition, wxDefaultSize,
                                    QUORV_PANE_STYLE, "panel");
    m_rawDataPanel->SetForegroundColour(QUORV_TEXT_GREY);
    m_rawDataPanel->SetBackgroundColour(QUORV_WHITE);
    auto* rawSizer = new wxBoxSizer(wxVERTICAL);
    m_rawDataPanel->SetSizer(rawSizer);
    m_rawDataGrid = new quorvGrid(m_rawDataPanel, ID_RAW_DATA_GRID, wxDefaultPosition, wxSize(200, 150),
                                  QUORV_PANE_STYLE, "grid");
    m_rawDataGrid->SetDefaultColSize(20);
    m_rawDataGrid->SetDefaultRowSize(20);
    // Narrow panes still get every column: 180 pixels give 25 and 8.
    m_rawDataGrid->SetColMinimalAcceptableWidth(1);
    rawSizer->Add(m_rawDataGrid, 1, wxEXPAND | wxALL, 10);

    m_splitter->SplitHorizontally(m_topPanel, m_rawDataPanel, 200);
    m_splitter->m_paneOne = m_topPanel;
    m_splitter->m_paneTwo = m_rawDataPanel;
    mainSizer->Add(m_splitter, 1, wxEXPAND | wxALL, 10);

    Bind(wxEVT_DESTROY, &quorvMessageDetailsPanel::OnDestroy, this, GetId());
    m_splitter->Bind(wxEVT_SIZE, &quorvMessageDetailsPanel::OnSplitterSize, this, m_splitter->GetId());
    BindMouse(m_splitter, true);
    BindMouse(m_topPanel, true);
    BindMouse(m_summaryWindow, true);
    for (quorvLabel* line : {m_summaryType, m_summaryLength, m_summaryProtocol, m_summaryDomain,
                             m_summarySequenceId, m_summaryReceiveTime})
        BindMouse(line, false);
    BindMouse(m_notebook, true);
    for (quorvScrolled* page : m_pages)
        BindMouse(page, true);
    BindMouse(m_moreTlvsPage, true);
    for (quorvScrolled* page : m_pages)
        page->Bind(wxEVT_PAINT, &quorvMessageDetailsPanel::OnPagePaint, this);
    m_moreTlvsPage->Bind(wxEVT_PAINT, &quorvMessageDetailsPanel::OnPagePaint, this);
    BindMouse(m_rawDataPanel, true);
    m_rawDataGrid->Bind(wxEVT_SIZE, &quorvMessageDetailsPanel::OnRawDataSize, this, m_rawDataGrid->GetId());
    m_summaryWindow->Bind(wxEVT_SIZE, &quorvMessageDetailsPanel::OnSummarySize, this);
    m_topPanel->Bind(wxEVT_SIZE, &quorvMessageDetailsPanel::OnTopPanelSize, this);
    BindMouse(m_rawDataGrid, false);
    // The cells are drawn on a child window of the grid, which never passes its motion on.
    BindMouse(m_rawDataGrid->GetGridWindow(), false);

    m_rawDataGrid->EnableEditing(false);

    m_summaryWindow->SetScrollbars(20, 20, 50, 50, 0, 0);
    m_summaryWindow->ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
    for (quorvScrolled* page : m_pages)
        page->SetScrollbars(20, 20, 50, 50, 0, 0);
    m_moreTlvsPage->SetScrollbars(20, 20, 50, 50, 0, 0);

    m_rawDataGrid->SetDefaultCellBackgroundColour(QUORV_EMPTY_GREY);
    m_rawDataGrid->SetDefaultCellTextColour(QUORV_TEXT_GREY);
    m_rawDataGrid->CreateGrid(0, QUORV_GRID_COLUMNS, wxGrid::wxGridSelectCells);
    m_rawDataGrid->SetColLabelSize(0);
    m_rawDataGrid->SetRowLabelSize(0);
    m_rawDataGrid->EnableGridLines(false);
    m_rawDataGrid->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    m_rawDataGrid->SetDefaultCellBackgroundColour(QUORV_WHITE);

    SetMessage(nullptr, true);
}

quorvLabel* quorvMessageDetailsPanel::AddRow(quorvDetailsPage page, const wxString& caption, uint32_t offset,
                                             int32_t length)
{
    quorvScrolled* window = m_pages[page];
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* captionLabel =
        new quorvFieldLabel(window, wxID_STATIC, caption, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    auto* valueLabel =
        new quorvFieldLabel(window, wxID_STATIC, "-", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    // Only a page's first row has a border above it; the caption's own border spaces the rest.
    const bool first = m_pageFields[page].empty();
    window->GetSizer()->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | (first ? wxTOP : 0), 5);
    row->Add(captionLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(valueLabel, 0, wxALIGN_CENTER_VERTICAL);
    BindMouse(captionLabel, true);
    BindMouse(valueLabel, true);
    m_pageFields[page].push_back({captionLabel, valueLabel, offset, length});
    return valueLabel;
}

bool quorvMessageDetailsPanel::Show(bool show)
{
    if (auto* host = dynamic_cast<quorvSubPanel*>(GetParent()))
        host->KeepFrameRect(m_prefs ? m_prefs->GetLayout() : nullptr, QUORV_PANEL_DETAILS);
    return quorvPanel::Show(show);
}

void quorvMessageDetailsPanel::StoreLayout()
{
    auto* host = dynamic_cast<quorvSubPanel*>(GetParent());
    if (host && m_prefs)
        host->StoreLayout(m_prefs->GetLayout(), QUORV_PANEL_DETAILS);
}

void quorvMessageDetailsPanel::OnDestroy(wxWindowDestroyEvent& event)
{
    // The layout was stored by the owner before destruction began; children are half gone here,
    // so nothing is read. TLV pages and labels send destroy events of their own, which pass.
    event.Skip();
}

void quorvMessageDetailsPanel::OnSashChanged(wxSplitterEvent& event)
{
    const int height = m_splitter->GetSize().GetHeight();
    if (height > 0 && m_prefs)
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        layout->m_detailsSashRatio = double(m_splitter->GetSashPosition()) / height;
    }
    event.Skip();
}

void quorvMessageDetailsPanel::OnSplitterSize(wxSizeEvent& event)
{
    if (m_prefs)
    {
        double ratio;
        {
            quorvPrefsLayout* layout = m_prefs->GetLayout();
            quorvLocker locker(layout->GetLock());
            ratio = layout->m_detailsSashRatio;
        }
        m_splitter->SetSashRatio(ratio);
        m_splitter->Refresh();
    }
    event.Skip();
}

wxColour quorvMessageDetailsPanel::TypeColour(int32_t messageType) const
{
    if (!m_prefs)
        return StoredColour(QUORV_UNCOLOURED);
    quorvPrefsColouring* colouring = m_prefs->GetColouring();
    bool active;
    {
        quorvLocker locker(colouring->GetLock());
        active = colouring->m_active != 0;
    }
    return StoredColour(active ? MessageTypeColour(colouring, messageType) : QUORV_UNCOLOURED);
}

quorvHeaderTlvPanel* quorvMessageDetailsPanel::TakeTlvPanel(size_t index)
{
    if (index < m_tlvPool.size())
        return m_tlvPool[index];
    // The toolkit hands a page's creation size to GTK as the least the notebook must give it, more
    // than a short details pane has: the notebook, allocated less than its tabs and that page
    // need, makes GTK complain at every layout. A least size set through the toolkit does not
    // reach GTK, so GTK's own request is dropped; GTK then counts only what the page's scroll bars
    // need, the notebook sizes the page, which scrolls. The creation size itself stays large
    // enough for both scroll bars: at 20 x 20 GTK cannot fit them into the page's first
    // allocation and complains.
    auto* panel = new quorvHeaderTlvPanel();
    panel->m_smallFont = m_smallFont;
    panel->Create(m_notebook, ID_HEADER_TLV_PANEL, wxDefaultPosition, wxSize(200, 150));
    panel->SetMinSize(wxSize(20, 20));
    gtk_widget_set_size_request(panel->GetHandle(), -1, -1);
    m_tlvPool.push_back(panel);
    return panel;
}

void quorvMessageDetailsPanel::AddPageSelected(wxWindow* page, const wxString& title)
{
    const bool select =
        title == m_selectedPageTitle || (m_selectedPageTitle.empty() && title == "Ethernet II");
    // The toolkit never makes a hidden page the current one.
    page->Show();
    // Selecting a page hands it the keyboard focus: the user, moving through the message list
    // with the keys, would lose it at every message.
    wxWindow* focus = wxWindow::FindFocus();
    m_notebook->AddPage(page, title, select);
    if (focus && wxWindow::FindFocus() != focus)
        focus->SetFocus();
}

void quorvMessageDetailsPanel::EnterEmptyState()
{
    m_topPanel->SetBackgroundColour(QUORV_EMPTY_GREY);
    m_summaryWindow->SetBackgroundColour(QUORV_EMPTY_GREY);
    m_summaryWindow->Refresh();
    m_rawDataPanel->SetBackgroundColour(QUORV_EMPTY_GREY);
    m_rawDataPanel->Refresh();
    m_rawDataGrid->SetDefaultCellBackgroundColour(QUORV_EMPTY_GREY);
    m_summaryType->SetText("No more data available.");
    for (quorvLabel* line :
         {m_summaryLength, m_summaryProtocol, m_summaryDomain, m_summarySequenceId, m_summaryReceiveTime})
        line->SetText(wxString());
    for (int page = 0; page < QUORV_PAGE_COUNT; ++page)
        if (QUORV_CLEARED_WHEN_EMPTY[page])
            for (const quorvDetailsField& field : m_pageFields[page])
                field.value->ClearText();
    m_rawDataGrid->ClearGrid();
    FitSummaryLines();
}

void quorvMessageDetailsPanel::SetMessage(quorvMsg* msg, bool force)
{
    BeginUpdate();
    if (!force && msg == m_message)
    {
        EndUpdate();
        return;
    }
    if (m_notebook->GetSelection() != wxNOT_FOUND)
        m_selectedPageTitle = m_notebook->GetPageText(size_t(m_notebook->GetSelection()));
    // TLV pages first: they are reused, so they leave the notebook and wait hidden.
    for (quorvHeaderTlvPanel* panel : m_tlvPanels)
    {
        const int index = m_notebook->FindPage(panel);
        if (index != wxNOT_FOUND)
            m_notebook->RemovePage(size_t(index));
        panel->Hide();
    }
    m_tlvPanels.clear();
    m_tlvStarts.clear();
    m_tlvFields.clear();
    m_moreTlvFields.clear();
    DropStaleTlvPool();
    while (m_notebook->GetPageCount() > 0)
    {
        wxWindow* page = m_notebook->GetPage(0);
        m_notebook->RemovePage(0);
        page->Hide();
    }
    if (m_rawDataGrid->GetNumberRows() > 0)
        m_rawDataGrid->DeleteRows(0, m_rawDataGrid->GetNumberRows());

    if (msg)
        msg->AddRef();
    if (m_message)
        m_message->Release();
    m_message = msg;

    if (!msg)
    {
        EnterEmptyState();
        EndUpdate();
        return;
    }

    // One locked read of everything shown; the records behind the offsets never change.
    const Snapshot s = TakeSnapshot(msg);
    m_topPanel->SetBackgroundColour(QUORV_WHITE);
    m_summaryWindow->SetBackgroundColour(TypeColour(s.messageType));
    m_summaryWindow->Refresh();
    m_rawDataPanel->SetBackgroundColour(QUORV_WHITE);
    m_rawDataPanel->Refresh();
    m_rawDataGrid->SetDefaultCellBackgroundColour(QUORV_WHITE);
    m_rawDataGrid->SetDefaultCellFont(ArialFont(m_smallFont));

    FillSummary(s);
    AddLayerPages(s);
    FillLinkPages(msg, s);
    FillPtpPages(msg, s);
    FillManagementPages(msg, s);
    AddTlvPages(msg);
    if (s.hasTrailer)
        FillTrailerPage(msg, s);
    if (s.hasTrailer)
        AddPageSelected(m_pages[QUORV_PAGE_TRAILER], QUORV_PAGE_INFO[QUORV_PAGE_TRAILER].title);
    FillRawData(s);
    for (quorvScrolled* page : m_pages)
        if (m_notebook->FindPage(page) != wxNOT_FOUND)
            FitPage(page);
    m_topPanel->Layout();
    // Other tabs and pages may need more room than the last message's, or less.
    m_notebookLeastStale = true;
    ShowNotebookIfItFits();
    EndUpdate();
}

void quorvMessageDetailsPanel::ShowMessage(quorvMsg* msg)
{
    if (msg)
    {
        m_emptyPending = false;
        SetMessage(msg, false);
        return;
    }
    if (m_emptyPending || !m_message)
        return;
    m_emptyPending = true;
    CallAfter(
        [this]
        {
            if (!m_emptyPending)
                return;
            m_emptyPending = false;
            SetMessage(nullptr, false);
        });
}

void quorvMessageDetailsPanel::FitPage(quorvScrolled* page)
{
    page->FitInside();
    m_measureAgain.insert(page);
}

void quorvMessageDetailsPanel::OnPagePaint(wxPaintEvent& event)
{
    auto* page = dynamic_cast<quorvScrolled*>(event.GetEventObject());
    if (page && m_measureAgain.erase(page))
        CallAfter(&quorvMessageDetailsPanel::MeasurePageAgain, page);
    event.Skip();
}

void quorvMessageDetailsPanel::MeasurePageAgain(quorvScrolled* page)
{
    // The labels' sizes were cached before GTK had applied their new fonts or texts.
    for (wxWindow* child : page->GetChildren())
        child->InvalidateBestSize();
    page->FitInside();
}

void quorvMessageDetailsPanel::FillSummary(const quorvDetailsSnapshot& s)
{
    m_summaryType->SetText(wxString::Format("%s (%s)", MessageTypeToText(s.messageType),
                                            VersionToShortText(uint32_t(s.version))));
    m_summaryLength->SetText("Length: " + ByteCountText(s.length));
    m_summaryProtocol->SetText(wxString::Format("Protocol: %s", ProtocolToText(s.protocol)));
    m_summaryDomain->SetText(wxString::Format("Domain: %u", unsigned(uint8_t(s.domain))));
    m_summarySequenceId->SetText(wxString::Format("Sequence ID: %u", unsigned(uint16_t(s.sequenceId))));
    m_summaryReceiveTime->SetText(wxString::Format("Receive Time: %s.%06ld",
                                                   FormatTimeOfDay(uint64_t(s.captureTime.seconds)),
                                                   long(s.captureTime.microseconds)));
    FitSummaryLines();
}

namespace
{
// How many lines the toolkit's word wrapping makes of the label's text within width pixels: words
// go on a line while they fit; a word wider than a line takes lines of its own.
int WrappedLineCount(const quorvLabel* label, const wxString& text, int width)
{
    const wxArrayString words = wxSplit(text, ' ', 0);
    const int space = label->GetTextExtent(" ").x;
    int lines = 0, used = 0;
    for (const wxString& word : words)
    {
        const int w = label->GetTextExtent(word).x;
        if (lines && used + space + w <= width)
        {
            used += space + w;
            continue;
        }
        lines += std::max(1, (w + width - 1) / width);
        used = w > width ? w % width : w;
    }
    return std::max(lines, 1);
}
} // namespace

void quorvMessageDetailsPanel::FitSummaryLines()
{
    // Rows 2 to 6 and row 1 alike have 10 pixels left and right.
    const int width = m_summaryWindow->GetClientSize().x - 20;
    if (width <= 0)
        return;
    for (quorvLabel* line : {m_summaryType, m_summaryLength, m_summaryProtocol, m_summaryDomain,
                             m_summarySequenceId, m_summaryReceiveTime})
    {
        const wxString text = line->GetLabelText();
        if (text.empty())
        {
            line->SetMinSize(wxDefaultSize);
            continue;
        }
        const wxSize extent = line->GetTextExtent(text);
        // A word is never cut: one wider than the area widens the lines, and the area scrolls.
        int widestWord = 0;
        for (const wxString& word : wxSplit(text, ' ', 0))
            widestWord = std::max(widestWord, line->GetTextExtent(word).x);
        const int lineWidth = std::max(width, widestWord);
        const int lines = extent.x <= lineWidth ? 1 : WrappedLineCount(line, text, lineWidth);
        line->SetMinSize(wxSize(std::min(extent.x, lineWidth), lines * extent.y));
    }
    m_summaryWindow->Layout();
    m_summaryWindow->FitInside();
}

void quorvMessageDetailsPanel::OnSummarySize(wxSizeEvent& event)
{
    FitSummaryLines();
    event.Skip();
}

namespace
{
// GTK's own least size of the widget, without the size request the toolkit sets to the window's
// current size (with it, the least size never reads below the size given).
wxSize GtkLeastSize(GtkWidget* widget)
{
    GtkWidgetClass* widgetClass = GTK_WIDGET_GET_CLASS(widget);
    gint width = 0, height = 0, natural = 0;
    widgetClass->get_preferred_width(widget, &width, &natural);
    widgetClass->get_preferred_height(widget, &height, &natural);
    return wxSize(width, height);
}
} // namespace

void quorvMessageDetailsPanel::ShowNotebookIfItFits()
{
    // The sizer sizes the notebook while it is hidden too (its place is reserved).
    const wxSize given = m_notebook->GetSize();
    if (!m_notebook->IsShown())
    {
        // GTK measures a hidden widget as empty: the notebook is shown to be measured, and hidden
        // again before GTK next allocates or draws, should it still not fit. That is tried only
        // once the place reaches the least size last measured, or when the pages have changed.
        if (!m_notebookLeastStale && (given.x < m_notebookLeast.x || given.y < m_notebookLeast.y))
            return;
        m_notebook->Show();
    }
    // The toolkit gives every page it adds the page area of that moment as its size request, which
    // GTK takes for the page's least size: a notebook laid out wide never fitted a narrower place
    // again (hidden there for good, or squeezed below its request while shown). The pages scroll
    // their rows and need no more than GTK's own least size.
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        gtk_widget_set_size_request(m_notebook->GetPage(i)->GetHandle(), -1, -1);
    m_notebookLeast = GtkLeastSize(m_notebook->GetHandle());
    m_notebookLeastStale = false;
    if (given.x < m_notebookLeast.x || given.y < m_notebookLeast.y)
        m_notebook->Hide();
    else
        PlaceNotebookNow();
}

void quorvMessageDetailsPanel::PlaceNotebookNow()
{
    // Pages added or removed, a new font or the notebook shown from inside GTK's layout leave the
    // notebook marked for a layout that never comes: GTK draws the new tabs unplaced ("Drawing a
    // gadget with negative dimensions", once a tab, and an empty tab strip).
    GtkWidget* widget = m_notebook->GetHandle();
    if (!m_notebook->IsShown() || !gtk_widget_get_realized(widget))
        return;
    GtkRequisition request;
    gtk_widget_get_preferred_size(widget, &request, nullptr);
    const wxRect place = m_notebook->GetRect();
    GtkAllocation allocation = {place.x, place.y, place.width, place.height};
    gtk_widget_size_allocate(widget, &allocation);
}

void quorvMessageDetailsPanel::OnTopPanelSize(wxSizeEvent& event)
{
    // Laid out here, before the toolkit's own layout after this handler, so that a notebook
    // given too little is hidden before GTK allocates it. Inside GTK's layout the toolkit places
    // a shown window as its size is set, so a notebook that may come out too small leaves before
    // the layout (it loses no more than the panel does) and comes back below if it fits.
    const wxSize size = m_topPanel->GetSize();
    if (m_notebook->IsShown())
    {
        const wxSize shrink = m_topPanelLaidOut - size;
        const wxSize least = m_notebook->GetSize() - wxSize(std::max(shrink.x, 0), std::max(shrink.y, 0));
        if (least.x < m_notebookLeast.x || least.y < m_notebookLeast.y)
            m_notebook->Hide();
    }
    m_topPanelLaidOut = size;
    m_topPanel->Layout();
    ShowNotebookIfItFits();
    event.Skip();
}

void quorvMessageDetailsPanel::AddLayerPages(const quorvDetailsSnapshot& s)
{
    const quorvDetailsPage body = BodyPage(s);
    const wxString bodyTitle = MessageTypeToText(s.messageType);
    for (int page = 0; page < QUORV_PAGE_SYNC; ++page)
    {
        if (page == QUORV_PAGE_PTP)
        {
            // Either version's header page sits here, under the same text.
            const int header = s.at[QUORV_PAGE_PTP_V1] ? QUORV_PAGE_PTP_V1 : QUORV_PAGE_PTP;
            if (!s.at[header])
                continue;
            m_layerStart[header] = s.at[header] - 1u;
            AddPageSelected(m_pages[header], "PTP");
            continue;
        }
        if (!s.at[page])
            continue;
        m_layerStart[page] = s.at[page] - 1u;
        AddPageSelected(m_pages[page], QUORV_PAGE_INFO[page].title);
    }
    if (body != QUORV_PAGE_COUNT && s.at[body])
    {
        m_layerStart[body] = s.at[body] - 1u;
        AddPageSelected(m_pages[body], bodyTitle);
    }
    m_layerStart[QUORV_PAGE_TRAILER] = 0;
}

void quorvMessageDetailsPanel::AddTlvPages(quorvMsg* msg)
{
    // The count is read again before every pass, as the TLV list is the message's to change.
    for (uint32_t i = 0; i < QUORV_DETAILS_MAX_TLV_PAGES; ++i)
    {
        uint32_t count;
        {
            quorvLocker locker(msg->GetLock());
            count = msg->GetTlvCount();
        }
        if (i >= count)
            break;
        PtpTlv* tlv = msg->GetTlv(i);
        if (!tlv)
            break;
        const uint16_t at = msg->RecordOffset(tlv, PTP_TLV_HEADER_SIZE);
        if (!at)
            break;
        quorvHeaderTlvPanel* panel = TakeTlvPanel(i);
        // Only the header group is shown until the TLV's own fill shows what it needs.
#define QUORV_HIDE_GROUP(group, orientation)                                                                 \
    panel->m_##group##Sizer->ShowItems(panel->m_##group##Sizer == panel->m_tlvHeaderSizer);
#define QUORV_NO_ROW(group, stem, caption)
#define QUORV_NO_IMAGE(group, member)
        QUORV_HEADER_TLV_ROWS(QUORV_HIDE_GROUP, QUORV_NO_ROW, QUORV_NO_ROW, QUORV_NO_IMAGE)
#undef QUORV_HIDE_GROUP
#undef QUORV_NO_ROW
#undef QUORV_NO_IMAGE
        m_tlvPanels.push_back(panel);
        m_tlvStarts.push_back(at - 1u);
        m_tlvFields.push_back({{panel->m_tlvHeaderTypeCaption, panel->m_tlvHeaderTypeValue, 0, 2},
                               {panel->m_tlvHeaderLengthCaption, panel->m_tlvHeaderLengthValue, 2, 2}});
        // In the notebook before the fill: a page out of it is out of the window, where the toolkit
        // measures labels without their font, and a group shown for the first time on a reused page
        // would keep captions sized for another font.
        AddPageSelected(panel, TlvTypeToShortText(tlv->tlvType));
        FillTlvPage(panel, msg, tlv, m_tlvFields.back());
        panel->Layout();
    }
    if (m_tlvPanels.size() == QUORV_DETAILS_MAX_TLV_PAGES)
        AddMoreTlvsPage(msg, QUORV_DETAILS_MAX_TLV_PAGES);
}

void quorvMessageDetailsPanel::AddMoreTlvsPage(quorvMsg* msg, uint32_t first)
{
    const auto count = [msg]
    {
        quorvLocker locker(msg->GetLock());
        return msg->GetTlvCount();
    };
    if (count() <= first)
        return;
    // In the notebook before its rows are made, for the same reason as a TLV page.
    AddPageSelected(m_moreTlvsPage, QUORV_MORE_TLVS_TITLE);
    for (uint32_t i = first; i < count(); ++i)
    {
        const PtpTlv* tlv = msg->GetTlv(i);
        const uint16_t at = tlv ? msg->RecordOffset(tlv, PTP_TLV_HEADER_SIZE) : 0;
        if (!at)
            break;
        const size_t row = i - first;
        if (row == m_moreTlvRows.size())
        {
            auto* sizer = new wxBoxSizer(wxHORIZONTAL);
            const wxFont font = ArialFont(m_smallFont);
            auto* caption = new quorvFieldLabel(m_moreTlvsPage, wxID_STATIC, wxString(), wxDefaultPosition,
                                                wxDefaultSize, 0, "staticText");
            auto* value = new quorvFieldLabel(m_moreTlvsPage, wxID_STATIC, "-", wxDefaultPosition,
                                              wxDefaultSize, 0, "staticText");
            caption->SetFont(font);
            value->SetFont(font);
            m_moreTlvsPage->GetSizer()->Add(sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | (row == 0 ? wxTOP : 0),
                                            5);
            sizer->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
            sizer->Add(value, 0, wxALIGN_CENTER_VERTICAL);
            BindMouse(caption, true);
            BindMouse(value, true);
            m_moreTlvRows.push_back({caption, value, 0, 0});
        }
        quorvDetailsField& field = m_moreTlvRows[row];
        // The whole TLV, its type and length fields too, as a TLV page's rows count from there.
        field.offset = at - 1u;
        field.length = int32_t(PTP_TLV_HEADER_SIZE + tlv->lengthField);
        field.caption->SetText(wxString::Format("TLV %u:", unsigned(i + 1)));
        field.value->SetText(wxString::Format("%s (0x%04X), %s at 0x%04x", TlvTypeToText(tlv->tlvType),
                                              unsigned(tlv->tlvType), ByteCountText(tlv->lengthField),
                                              unsigned(field.offset)));
        field.caption->Show();
        field.value->Show();
        m_moreTlvFields.push_back(field);
    }
    for (size_t row = m_moreTlvFields.size(); row < m_moreTlvRows.size(); ++row)
    {
        m_moreTlvRows[row].caption->Hide();
        m_moreTlvRows[row].value->Hide();
    }
    FitPage(m_moreTlvsPage);
}

void quorvMessageDetailsPanel::FillRawData(const quorvDetailsSnapshot& s)
{
    const uint8_t* data = s.data;
    const uint32_t length = s.length;
    if (!length || !data)
        return;
    const int rows = int((uint64_t(length) + 15) / 16);
    // One attribute for the offset column instead of one per cell: a 64 KiB frame has 4096 rows.
    auto* offsetAttr = new wxGridCellAttr();
    offsetAttr->SetFont(ArialFont(m_smallFont, wxFONTWEIGHT_BOLD));
    offsetAttr->SetBackgroundColour(TypeColour(s.messageType));
    m_rawDataGrid->BeginBatch();
    m_rawDataGrid->SetColAttr(0, offsetAttr);
    m_rawDataGrid->AppendRows(rows);
    static const char hex[] = "0123456789abcdef";
    for (uint32_t j = 0; j < length; ++j)
    {
        const int row = int(j / 16);
        const int c = int(j % 16);
        if (c == 0)
            m_rawDataGrid->SetCellValue(row, 0, wxString::Format("0x%04x", unsigned(j & 0xFFFF)));
        const wxChar text[3] = {wxChar(hex[data[j] >> 4]), wxChar(hex[data[j] & 0xF]), 0};
        m_rawDataGrid->SetCellValue(row, c < 8 ? c + 1 : c + 2, wxString(text));
    }
    m_rawDataGrid->EndBatch();
}

namespace
{
// The grid's cell renderer keeps a few pixels of a cell's width beside its text.
constexpr int RAW_DATA_CELL_MARGIN = 6;

// The least width of a cell that shows `digits` of the widest hexadecimal digit after `prefix`.
int RawDataCellWidth(const wxWindow* grid, const wxFont& font, const wxString& prefix, int digits)
{
    const auto width = [&](const wxString& text)
    {
        int x = 0;
        grid->GetTextExtent(text, &x, nullptr, nullptr, nullptr, &font);
        return x;
    };
    int widest = 0;
    for (const char* digit = "0123456789abcdef"; *digit; ++digit)
        widest = std::max(widest, width(wxString(*digit)));
    return width(prefix) + digits * widest + RAW_DATA_CELL_MARGIN;
}
} // namespace

void quorvMessageDetailsPanel::OnRawDataSize(wxSizeEvent& event)
{
    const int width = event.GetSize().GetWidth() - 10;
    if (width > 0)
    {
        // A grid narrower than its cells' text scrolls sideways: squeezed, the offsets lost their
        // first digits and the bytes' digits ran into each other.
        const int offsetLeast =
            RawDataCellWidth(m_rawDataGrid, ArialFont(m_smallFont, wxFONTWEIGHT_BOLD), "0x", 4);
        const int byteLeast = RawDataCellWidth(m_rawDataGrid, ArialFont(m_smallFont), wxEmptyString, 2);
        m_rawDataGrid->SetColSize(0, std::max(int(width / 17.0 * 2.5), offsetLeast));
        const int first = m_rawDataGrid->GetColSize(0);
        const int other = std::max(int((width - first) / 17.0), byteLeast);
        for (int col = 1; col < QUORV_GRID_COLUMNS; ++col)
            m_rawDataGrid->SetColSize(col, other);
        m_rawDataGrid->Refresh(true);
    }
    event.Skip();
}

void quorvMessageDetailsPanel::SelectRawData(uint64_t offset, int32_t length)
{
    m_selectedRawData.clear();
    if (length <= 0)
        return;
    const uint64_t rows = uint64_t(m_rawDataGrid->GetNumberRows());
    for (uint64_t i = offset; i < offset + uint64_t(length); ++i)
    {
        const uint64_t row = i / 16;
        // Bytes past the frame have no cell: they are neither marked nor collected.
        if (row >= rows)
            break;
        const int c = int(i % 16);
        const int col = c < 8 ? c + 1 : c + 2;
        const wxString text = m_rawDataGrid->GetCellValue(int(row), col);
        if (text.empty())
            break;
        m_rawDataGrid->SelectBlock(int(row), col, int(row), col, true);
        m_selectedRawData += text;
    }
}

void quorvMessageDetailsPanel::OnDetailsMotion(wxMouseEvent& event)
{
    m_rawDataGrid->ClearSelection();
    m_selectedText.clear();
    m_selectedRawData.clear();
    if (!m_message)
        return;
    const wxObject* source = event.GetEventObject();
    wxWindow* current = m_notebook->GetCurrentPage();
    const quorvDetailsField* field = nullptr;
    uint64_t start = 0;
    for (int page = 0; current && page < QUORV_PAGE_COUNT && !field; ++page)
        if (m_pages[page] == current)
        {
            field = FindField(m_pageFields[page], source);
            start = m_layerStart[page];
        }
    // A queued event of a TLV page may name a label of a page since destroyed: the source is only
    // compared, never followed.
    for (size_t i = 0; current && i < m_tlvPanels.size() && !field; ++i)
        if (m_tlvPanels[i] == current)
        {
            field = FindField(m_tlvFields[i], source);
            start = m_tlvStarts[i];
        }
    // Its rows hold frame offsets.
    if (current && current == m_moreTlvsPage && !field)
        field = FindField(m_moreTlvFields, source);
    if (field)
    {
        m_selectedText = field->value->GetLabelText();
        SelectRawData(start + field->offset, field->length);
    }
    event.Skip();
}

void quorvMessageDetailsPanel::OnContextMenu(wxMouseEvent& event)
{
    if (!m_selectedText.empty() && !m_selectedRawData.empty())
    {
        wxMenu menu;
        menu.Append(ID_COPY_TEXT, "Copy Text", "Copy the selected textual value to the clipboard");
        menu.Append(ID_COPY_RAW_DATA, "Copy Raw Data",
                    "Copy the selected hexadecimal raw data to the clipboard");
        PopupMenu(&menu);
    }
    event.Skip();
}

void quorvMessageDetailsPanel::CopyToClipboard(const wxString& text)
{
    if (!wxTheClipboard->Open())
        return;
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

void quorvMessageDetailsPanel::OnCopyText(wxCommandEvent&)
{
    CopyToClipboard(m_selectedText);
}

void quorvMessageDetailsPanel::OnCopyRawData(wxCommandEvent&)
{
    CopyToClipboard(m_selectedRawData);
}

// Small-font switch.

// The pages whose labels follow the size; the others keep the font they were made with.
constexpr quorvDetailsPage QUORV_SIZED_PAGES[] = {
    QUORV_PAGE_ETHERNET, QUORV_PAGE_VLAN, QUORV_PAGE_IPV4,       QUORV_PAGE_IPV6,     QUORV_PAGE_UDP,
    QUORV_PAGE_PTP,      QUORV_PAGE_SYNC, QUORV_PAGE_DELAY_RESP, QUORV_PAGE_ANNOUNCE, QUORV_PAGE_MANAGEMENT,
};

void quorvMessageDetailsPanel::SetSmallFont(bool smallFont)
{
    // The hosts repeat the call on every size event; showing the message again each time would
    // rebuild its pages while the user drags the window's edge.
    if (m_fontsSet && smallFont == m_smallFont)
        return;
    m_fontsSet = true;
    m_smallFont = smallFont;
    BeginUpdate();
    const wxFont font = ArialFont(smallFont);
    SetFont(font);
    const wxFont bold = ArialFont(smallFont, wxFONTWEIGHT_BOLD);
    for (quorvLabel* line : {m_summaryType, m_summaryLength, m_summaryProtocol, m_summaryDomain,
                             m_summarySequenceId, m_summaryReceiveTime})
        line->SetFont(bold);
    m_notebook->SetFont(font);
    for (quorvDetailsPage page : QUORV_SIZED_PAGES)
    {
        for (wxWindow* child : m_pages[page]->GetChildren())
            if (auto* label = dynamic_cast<quorvLabel*>(child))
                label->SetFont(font);
        FitPage(m_pages[page]);
    }
    m_moreTlvsPage->SetFont(font);
    for (const quorvDetailsField& row : m_moreTlvRows)
    {
        row.caption->SetFont(font);
        row.value->SetFont(font);
    }
    DropStaleTlvPool();
    // The cells' least widths follow the font.
    wxSizeEvent gridSize(m_rawDataGrid->GetSize());
    OnRawDataSize(gridSize);
    if (m_message)
    {
        // SetMessage leaves the message it shows alone: it must see none shown to show it again.
        quorvMsg* shown = m_message;
        m_message = nullptr;
        SetMessage(shown, false);
        shown->Release();
    }
    else
        PlaceNotebookNow();
    EndUpdate();
}

void quorvMessageDetailsPanel::DropStaleTlvPool()
{
    if (!m_tlvPanels.empty() || m_tlvPool.empty() || m_tlvPool.front()->m_smallFont == m_smallFont)
        return;
    for (quorvHeaderTlvPanel* panel : m_tlvPool)
        panel->Destroy();
    m_tlvPool.clear();
}
