#include "messages/message_list_panel.h"

#include "controls/builtin_bitmap.h"
#include "controls/palette.h"
#include "core/base/ids.h"
#include "core/base/types.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/prefs_memory.h"
#include "core/store/msg.h"
#include "messages/colour_rules_dialog.h"
#include "resources/image_ids.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace
{
using ButtonMember = quorvBitmapButton* quorvMessageListPanel::*;
using HandlerMember = void (quorvMessageListPanel::*)(wxMouseEvent&);

// The header buttons in the order they sit in the header, navigation first. A navigation
// button is shown only while the list is at least `minimumWidth` pixels wide, so that they
// vanish from the response button's end as the panel narrows and the next-same-type button goes
// last.
struct HeaderButton
{
    ButtonMember button;
    int id;
    const char* toolTip;
    HandlerMember handler;
    int32_t images;   // the first number of the small button's run
    int minimumWidth; // 0: never hidden by width
};

const HeaderButton NAVIGATION_BUTTONS[] = {
    {&quorvMessageListPanel::m_previousSameTypeButton, ID_PREVIOUS_SAME_TYPE,
     wxTRANSLATE("Go to the previous message of the same type"),
     &quorvMessageListPanel::OnPreviousSameTypeButton, QUORV_IMAGE_PREVIOUS_SAME_TYPE_BUTTON, 475},
    {&quorvMessageListPanel::m_nextAnnounceButton, ID_NEXT_ANNOUNCE,
     wxTRANSLATE("Go to the first or next announce message"), &quorvMessageListPanel::OnNextAnnounceButton,
     QUORV_IMAGE_NEXT_ANNOUNCE_BUTTON, 500},
    {&quorvMessageListPanel::m_nextSyncButton, ID_NEXT_SYNC,
     wxTRANSLATE("Go to the first or next sync message"), &quorvMessageListPanel::OnNextSyncButton,
     QUORV_IMAGE_NEXT_SYNC_BUTTON, 525},
    {&quorvMessageListPanel::m_nextFollowUpButton, ID_NEXT_FOLLOW_UP,
     wxTRANSLATE("Go to the first or next follow up message"), &quorvMessageListPanel::OnNextFollowUpButton,
     QUORV_IMAGE_NEXT_FOLLOW_UP_BUTTON, 550},
    {&quorvMessageListPanel::m_nextRequestButton, ID_NEXT_REQUEST,
     wxTRANSLATE("Go to the first or next request message"), &quorvMessageListPanel::OnNextRequestButton,
     QUORV_IMAGE_NEXT_REQUEST_BUTTON, 575},
    {&quorvMessageListPanel::m_nextResponseButton, ID_NEXT_RESPONSE,
     wxTRANSLATE("Go to the first or next response message"), &quorvMessageListPanel::OnNextResponseButton,
     QUORV_IMAGE_NEXT_RESPONSE_BUTTON, 600},
    {&quorvMessageListPanel::m_nextSameTypeButton, ID_NEXT_SAME_TYPE,
     wxTRANSLATE("Go to the next message of the same type"), &quorvMessageListPanel::OnNextSameTypeButton,
     QUORV_IMAGE_NEXT_SAME_TYPE_BUTTON, 450},
};

// The tools right of the navigation buttons; the rate label sits between the two rate buttons.
const HeaderButton TOOL_BUTTONS[] = {
    {nullptr, ID_AUTO_SCROLL, wxTRANSLATE("Automatically scroll to the most recently captured message"),
     &quorvMessageListPanel::OnAutoScrollClick, QUORV_IMAGE_AUTO_SCROLL_SWITCH, 0},
    {nullptr, ID_AUTO_JUMP,
     wxTRANSLATE("Automatically jump to the most recently captured message of the same type"),
     &quorvMessageListPanel::OnAutoJumpClick, QUORV_IMAGE_AUTO_JUMP_SWITCH, 0},
    {&quorvMessageListPanel::m_slowerRateButton, ID_SLOWER_UPDATE_RATE,
     wxTRANSLATE("Reduce list update rate (slow down)"), &quorvMessageListPanel::OnSlowerUpdateRate,
     QUORV_IMAGE_SLOWER_UPDATE_BUTTON, 0},
    {&quorvMessageListPanel::m_fasterRateButton, ID_FASTER_UPDATE_RATE,
     wxTRANSLATE("Increase list update rate (speed up)"), &quorvMessageListPanel::OnFasterUpdateRate,
     QUORV_IMAGE_FASTER_UPDATE_BUTTON, 0},
    {&quorvMessageListPanel::m_colourizationButton, ID_COLOURIZATION_RULES,
     wxTRANSLATE("Define colorization rules for message types"),
     &quorvMessageListPanel::OpenColourizationRules, QUORV_IMAGE_COLOUR_RULES_BUTTON, 0},
};

wxFont ArialFont(int points, wxFontStyle style = wxFONTSTYLE_NORMAL)
{
    return wxFont(points, wxFONTFAMILY_SWISS, style, wxFONTWEIGHT_NORMAL, false, "Arial");
}

// The least width the list asks of its pane: room for its scroll bars; the columns scroll.
constexpr int LIST_LEAST_WIDTH = 60;

bool IsSwitch(const HeaderButton& spec)
{
    return spec.id == ID_AUTO_SCROLL || spec.id == ID_AUTO_JUMP;
}

// Switches take their picture for "on" first, so that a switch that is on never shows its normal
// picture in between.
void SetImages(quorvBitmapButton* button, int32_t run)
{
    if (auto* toggle = dynamic_cast<quorvBitmapToggleButton*>(button))
        toggle->SetToggledBitmap(quorvBuiltinBitmap(run + QUORV_IMAGE_ON));
    quorvSetButtonImages(button, run);
}

quorvPrefsLayout* LayoutPrefs()
{
    quorvPrefs* prefs = GetPreferences();
    return prefs ? prefs->GetLayout() : nullptr;
}
} // namespace

bool quorvMessageListPanel::s_widthPending[QUORV_MESSAGE_COLUMN_COUNT] = {};

wxIMPLEMENT_DYNAMIC_CLASS(quorvMessageListPanel, wxPanel);

wxBEGIN_EVENT_TABLE(quorvMessageListPanel, quorvPanel)
    EVT_WINDOW_DESTROY(quorvMessageListPanel::OnDestroy)
    EVT_SIZE(quorvMessageListPanel::OnSize)
    EVT_LIST_ITEM_SELECTED(ID_MESSAGE_LIST_CTRL, quorvMessageListPanel::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(ID_MESSAGE_LIST_CTRL, quorvMessageListPanel::OnItemDeselected)
    EVT_LIST_COL_END_DRAG(ID_MESSAGE_LIST_CTRL, quorvMessageListPanel::OnColumnEndDrag)
    EVT_LIST_ITEM_RIGHT_CLICK(ID_MESSAGE_LIST_CTRL, quorvMessageListPanel::OnItemRightClick)
    EVT_MENU(ID_MENU_ASSOCIATED, quorvMessageListPanel::OnMenuAssociated)
    EVT_MENU(ID_MENU_ASSOCIATED_OTHER, quorvMessageListPanel::OnMenuAssociatedOther)
    EVT_MENU(ID_MENU_ASSOCIATED_REQUEST, quorvMessageListPanel::OnMenuAssociatedRequest)
    EVT_MENU(ID_MENU_ASSOCIATED_RESPONSE, quorvMessageListPanel::OnMenuAssociatedResponse)
    EVT_MENU(ID_MENU_NEXT_SAME_TYPE, quorvMessageListPanel::OnMenuNextSameType)
    EVT_MENU(ID_MENU_NEXT_ANNOUNCE, quorvMessageListPanel::OnMenuNextAnnounce)
    EVT_MENU(ID_MENU_NEXT_SYNC, quorvMessageListPanel::OnMenuNextSync)
    EVT_MENU(ID_MENU_NEXT_FOLLOW_UP, quorvMessageListPanel::OnMenuNextFollowUp)
    EVT_MENU(ID_MENU_NEXT_REQUEST, quorvMessageListPanel::OnMenuNextRequest)
    EVT_MENU(ID_MENU_NEXT_RESPONSE, quorvMessageListPanel::OnMenuNextResponse)
    EVT_MENU(ID_MENU_PREVIOUS_SAME_TYPE, quorvMessageListPanel::OnMenuPreviousSameType)
wxEND_EVENT_TABLE()

quorvMessageListPanel::quorvMessageListPanel() : quorvMsgList(nullptr)
{
    m_smallFont = false;
    Init();
}

quorvMessageListPanel::quorvMessageListPanel(wxMutex* lock, wxWindow* parent) : quorvMsgList(lock)
{
    m_smallFont = false;
    Init();
    Create(parent, ID_MESSAGE_LIST_PANEL, wxDefaultPosition, wxDefaultSize,
           wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
}

quorvMessageListPanel::~quorvMessageListPanel()
{
    m_sliceTimer.Stop();
    m_releaseTimer.Stop();
    EndProgress(false);
    m_greyTimer.Stop();
    // The windows around go on without the panel, unless they go with it.
    wxWindow* top = wxGetTopLevelParent(this);
    if (!top || !top->IsBeingDeleted())
        m_greying.Step(false, std::chrono::hours(1));
    ClearRows();
    ReleaseGoneReferences(true);
    quorvReleaseAndClear(m_prefs);
}

void quorvMessageListPanel::Init()
{
    m_listCtrl = nullptr;
    m_selectedRow = -1;
    m_releasedRows = 0;
    m_nextMessageNumber = 0;
    m_prefs = GetPreferences();
    if (m_prefs)
        m_prefs->AddRef();
    m_limitIcon = nullptr;
    m_previousSameTypeButton = nullptr;
    m_nextAnnounceButton = nullptr;
    m_nextSyncButton = nullptr;
    m_nextFollowUpButton = nullptr;
    m_nextRequestButton = nullptr;
    m_nextResponseButton = nullptr;
    m_nextSameTypeButton = nullptr;
    m_autoScrollButton = nullptr;
    m_autoJumpButton = nullptr;
    m_slowerRateButton = nullptr;
    m_updateRateLabel = nullptr;
    m_fasterRateButton = nullptr;
    m_colourizationButton = nullptr;
    m_memoryCheckCounter = 10;
    m_memoryUsage = 0;
    m_updating = false;
    m_reloadPending = false;
    m_walkStopped = false;
    m_memorySampler = quorvReadMemoryUsage;
    m_sliceTimer.m_run = [this] { RunSlice(); };
    m_releaseTimer.m_run = [this] { ReleaseGoneReferences(false); };
    m_greyTimer.m_run = [this] { UngreyStep(); };
}

bool quorvMessageListPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style)
{
    quorvPanel::Create(parent, id, pos, size, style, "panel");
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre();
    return true;
}

quorvSubPanel* quorvMessageListPanel::GetHost() const
{
    wxWindow* parent = GetParent();
    // The sub panel's own destructor has run by the time the toolkit destroys its children.
    if (!parent || parent->IsBeingDeleted())
        return nullptr;
    return dynamic_cast<quorvSubPanel*>(parent);
}

void quorvMessageListPanel::CreateControls()
{
    quorvSubPanel* host = GetHost();
    SetForegroundColour(QUORV_WHITE);
    SetBackgroundColour(QUORV_BLUE);
    SetFont(ArialFont(8));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    m_listCtrl = new quorvMessageListCtrl(this, ID_MESSAGE_LIST_CTRL, &m_rowStore,
                                          wxLC_REPORT | wxLC_SINGLE_SEL | wxFULL_REPAINT_ON_RESIZE |
                                              wxCLIP_CHILDREN | wxBORDER_SIMPLE,
                                          "listCtrl");
    // The generic list asks for the width of all its columns, which a narrow pane cannot give:
    // laid out that wide, the pane would cut its right part, the vertical scroll bar with it. It
    // takes the pane's width and scrolls its columns sideways instead.
    m_listCtrl->SetMinSize(wxSize(LIST_LEAST_WIDTH, -1));
    sizer->Add(m_listCtrl, 1, wxEXPAND | wxALL, 10);
    // Also when only its client area changes: the horizontal scroll bar came or went.
    m_listCtrl->Bind(wxEVT_SIZE, &quorvMessageListPanel::OnListSize, this);
    m_listCtrl->Bind(wxEVT_MOUSEWHEEL, &quorvMessageListPanel::OnListMouseWheel, this);
    m_listCtrl->Bind(wxEVT_LIST_KEY_DOWN, &quorvMessageListPanel::OnListKey, this);

    if (host)
    {
        KeepRoomForLargestTitle();
        wxWindow* header = host->m_headerPanel;
        m_limitIcon = new quorvBitmap(header, wxID_STATIC, quorvBuiltinBitmap(QUORV_IMAGE_LIST_LIMIT),
                                      wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
        host->m_toolSizer1->Add(m_limitIcon, 0, wxALIGN_CENTER_VERTICAL | wxALL, 0);
        host->m_toolSizer1->ShowItems(false);

        wxBoxSizer* tools = host->m_toolSizer3;
        auto addButton = [&](const HeaderButton& spec, quorvBitmapButton* button)
        {
            button->SetToolTip(wxGetTranslation(spec.toolTip));
            button->Bind(wxEVT_LEFT_UP, spec.handler, this, spec.id);
            SetImages(button, QuorvButtonImages(spec.images, false));
            tools->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 1);
        };
        for (const HeaderButton& spec : NAVIGATION_BUTTONS)
        {
            auto* button = new quorvBitmapButton(header, spec.id, wxNullBitmap, wxDefaultPosition,
                                                 wxDefaultSize, 0, "staticBitmap");
            this->*spec.button = button;
            addButton(spec, button);
            host->m_yieldingTools.push_back(button);
        }
        for (const HeaderButton& spec : TOOL_BUTTONS)
        {
            quorvBitmapButton* button;
            if (IsSwitch(spec))
            {
                auto* toggle = new quorvBitmapToggleButton(header, spec.id, wxNullBitmap, wxDefaultPosition,
                                                           wxDefaultSize, 0, "staticBitmap");
                (spec.id == ID_AUTO_SCROLL ? m_autoScrollButton : m_autoJumpButton) = toggle;
                if (spec.id == ID_AUTO_SCROLL)
                    toggle->SetValue(true);
                button = toggle;
            }
            else
            {
                button = new quorvBitmapButton(header, spec.id, wxNullBitmap, wxDefaultPosition,
                                               wxDefaultSize, 0, "staticBitmap");
                this->*spec.button = button;
            }
            addButton(spec, button);
            if (spec.id == ID_SLOWER_UPDATE_RATE)
            {
                // A stored rate off the sequence would leave both buttons without effect.
                int32_t rate = 200;
                if (quorvPrefsLayout* layout = LayoutPrefs())
                {
                    quorvLocker locker(layout->GetLock());
                    if (!quorvIsUpdateRate(layout->m_updateRate))
                        layout->m_updateRate = 200;
                    rate = layout->m_updateRate;
                }
                m_updateRateLabel = new quorvLabel(header, wxID_STATIC, quorvUpdateRateText(rate),
                                                   wxDefaultPosition, wxDefaultSize, 0, "staticText");
                m_updateRateLabel->SetFont(ArialFont(8, wxFONTSTYLE_ITALIC));
                tools->Add(m_updateRateLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
            }
        }
    }

    m_listCtrl->SetBackgroundColour(QUORV_EMPTY_GREY);
    m_listCtrl->ClearAll();
    m_rowStore.m_columnIndexes.clear();
    ShowColumn(0, false);
    for (int column = 1; column < QUORV_MESSAGE_COLUMN_COUNT; ++column)
        if (IsColumnShown(column))
            ShowColumn(column, false);

    m_listCtrl->DragAcceptFiles(true);
    m_listCtrl->Bind(wxEVT_DROP_FILES, &quorvMessageListPanel::OnDropFiles, this);
}

bool quorvMessageListPanel::Show(bool show)
{
    if (quorvSubPanel* host = GetHost())
        host->KeepFrameRect(LayoutPrefs(), QUORV_PANEL_MESSAGES);
    return quorvPanel::Show(show);
}

void quorvMessageListPanel::StoreLayout()
{
    quorvSubPanel* host = GetHost();
    quorvPrefsLayout* layout = LayoutPrefs();
    if (host && layout)
        host->StoreLayout(layout, QUORV_PANEL_MESSAGES);
}

void quorvMessageListPanel::OnDestroy(wxWindowDestroyEvent& event)
{
    // The destroy events of the list and of the panel's other children come here too. When the
    // sub panel goes, its destructor has dropped the frame before this runs: the main window
    // stores the layout through StoreLayout before it destroys anything.
    if (event.GetEventObject() == static_cast<wxObject*>(static_cast<quorvPanel*>(this)))
        StoreLayout();
    event.Skip();
}

void quorvMessageListPanel::OnSize(wxSizeEvent& event)
{
    int width = event.GetSize().GetWidth();
    quorvSubPanel* host = GetHost();
    // Embedded, the panel is as wide as the main splitter's left side. Only while that splitter
    // is split with our splitter on its left does its sash say so; unsplit, it reads 0.
    if (host && host->m_splitter && host->GetParent() == host->m_splitter)
    {
        quorvSplitter* outer = host->m_outerSplitter;
        if (outer && outer->IsSplit() && outer->GetWindow1() == host->m_splitter)
            width = outer->GetSashPosition();
    }
    BeginUpdate();
    if (host && m_nextSameTypeButton)
    {
        bool changed = false;
        for (const HeaderButton& spec : NAVIGATION_BUTTONS)
        {
            quorvBitmapButton* button = this->*spec.button;
            const bool show = width >= spec.minimumWidth;
            if (button->IsShown() != show)
            {
                button->Show(show);
                changed = true;
            }
        }
        // A header whose other tools take more room (the wide look's larger images) would be cut:
        // the buttons go further, in the same order, while it does not fit.
        static const std::vector<const HeaderButton*> order = []
        {
            std::vector<const HeaderButton*> buttons;
            for (const HeaderButton& spec : NAVIGATION_BUTTONS)
                buttons.push_back(&spec);
            std::stable_sort(buttons.begin(), buttons.end(),
                             [](const HeaderButton* a, const HeaderButton* b)
                             { return a->minimumWidth > b->minimumWidth; });
            return buttons;
        }();
        for (const HeaderButton* spec : order)
        {
            quorvBitmapButton* button = this->*spec->button;
            if (host->m_headerSizer->CalcMin().x <= width)
                break;
            if (button->IsShown())
            {
                button->Hide();
                changed = true;
            }
        }
        if (changed)
            host->m_headerPanel->Layout();
    }
    EndUpdate();
    event.Skip();
}

void quorvMessageListPanel::OnListSize(wxSizeEvent& event)
{
    AutoSizeColumns(event);
    // The list scrolls a row into view for the rows' height at that moment. A horizontal scroll
    // bar that the toolkit shows only afterwards (columns widened or shown, the numbers' column
    // grown) takes its height from the bottom, over the row that was followed, and no later update
    // scrolls while nothing new comes. Once the list has laid itself out for the new size, the
    // followed row is brought into view again.
    if (m_followAfterSize)
        return;
    m_followAfterSize = true;
    CallAfter(
        [this]
        {
            m_followAfterSize = false;
            // The control's own count: a rebuild may be under way.
            const long count = m_listCtrl ? m_listCtrl->GetItemCount() : 0;
            if (count <= 0)
                return;
            if (m_autoScrollButton && m_autoScrollButton->m_value)
                m_listCtrl->EnsureVisible(count - 1);
            else if (m_autoJumpButton && m_autoJumpButton->m_value && m_selectedRow >= 0 &&
                     m_selectedRow < count)
                m_listCtrl->EnsureVisible(long(m_selectedRow));
        });
}

quorvMessageListPanel::ListState quorvMessageListPanel::ReadListState() const
{
    // The store's count and size tell every change of what it holds without reading a message
    // (the oldest and newest ones are cold by the next tick): every message added raises the
    // count, every one removed lowers the size, and a Clear, which sets the count back, also
    // empties the rows.
    ListState state{};
    {
        quorvLocker locker(m_lock);
        state[0] = m_count;
        state[1] = m_messages.size();
        const quorvPrefsMemory* memory = m_prefs ? m_prefs->GetMemory() : nullptr;
        state[2] = memory ? memory->m_listLimit : 0;
    }
    state[3] = m_rowStore.m_rows.size();
    state[4] = uint64_t(m_releasedRows);
    state[5] = m_nextMessageNumber;
    state[6] = uint64_t(m_selectedRow);
    state[7] = (m_autoScrollButton && m_autoScrollButton->m_value ? 1 : 0) |
               (m_autoJumpButton && m_autoJumpButton->m_value ? 2 : 0);
    return state;
}

bool quorvMessageListPanel::UpdateListWhenChanged()
{
    const ListState before = ReadListState();
    if (m_listStateKnown && before == m_listState)
        return false;
    // Beyond the rows and the selection that the list state holds: the control's own row count
    // and whether an update or a reload goes on in later turns of the loop.
    const auto underWay = [this]
    {
        return std::array<uint64_t, 2>{uint64_t(m_listCtrl ? m_listCtrl->GetItemCount() : -1),
                                       uint64_t(m_updating) | uint64_t(m_reloadPending) << 1 |
                                           uint64_t(m_sliceTimer.IsRunning()) << 2};
    };
    const std::array<uint64_t, 2> underWayBefore = underWay();
    // A slice of enabling that changed windows on the screen leaves the toolkit their layout and
    // drawing for the loop's next turn; the walk in the same stretch would hold the window for both:
    // it waits for a turn of its own, after the events that came meanwhile.
    if (std::exchange(m_ungreyDrew, false) && !m_updating && !m_sliceTimer.IsRunning())
        m_sliceTimer.StartOnce(1);
    else
        UpdateList();
    FitNumberColumn();
    // The store as the update found it, the rows as it left them: messages a capture thread
    // stores while the update runs, or right after it, differ from this at the next tick and are
    // listed then, however little arrives afterwards.
    ListState after = ReadListState();
    // Rows, released rows, next message number and selection.
    const bool rowsChanged = !std::equal(before.begin() + 3, before.begin() + 7, after.begin() + 3);
    std::copy(before.begin(), before.begin() + 2, after.begin());
    m_listState = after;
    m_listStateKnown = true;
    return rowsChanged || underWay() != underWayBefore;
}

void quorvMessageListPanel::StepUpdateRate(bool slower)
{
    int32_t rate = 200;
    if (quorvPrefsLayout* layout = LayoutPrefs())
    {
        quorvLocker locker(layout->GetLock());
        layout->m_updateRate = slower ? quorvSlowerUpdateRate(layout->m_updateRate)
                                      : quorvFasterUpdateRate(layout->m_updateRate);
        rate = layout->m_updateRate;
    }
    if (m_updateRateLabel)
    {
        m_updateRateLabel->BeginUpdate();
        m_updateRateLabel->SetLabel(quorvUpdateRateText(rate));
        m_updateRateLabel->EndUpdate();
    }
}

void quorvMessageListPanel::OnSlowerUpdateRate(wxMouseEvent& event)
{
    StepUpdateRate(true);
    event.Skip();
}

void quorvMessageListPanel::OnFasterUpdateRate(wxMouseEvent& event)
{
    StepUpdateRate(false);
    event.Skip();
}

// The clicked toggle flips itself after these handlers (they skip), so at most one stays on.
void quorvMessageListPanel::OnAutoScrollClick(wxMouseEvent& event)
{
    if (m_autoJumpButton)
        m_autoJumpButton->SetValue(false);
    event.Skip();
}

void quorvMessageListPanel::OnAutoJumpClick(wxMouseEvent& event)
{
    if (m_autoScrollButton)
        m_autoScrollButton->SetValue(false);
    event.Skip();
}

void quorvMessageListPanel::StopFollowingNewest()
{
    for (quorvBitmapToggleButton* toggle : {m_autoScrollButton, m_autoJumpButton})
        if (toggle && toggle->m_value)
            toggle->SetValue(false);
}

void quorvMessageListPanel::OnListMouseWheel(wxMouseEvent& event)
{
    // Scrolling by hand means the user wants to stay where the list is.
    StopFollowingNewest();
    event.Skip();
}

void quorvMessageListPanel::OnListKey(wxListEvent& event)
{
    // Moving through the rows by keys, like the wheel, takes the view over: following the newest
    // message would pull the row the keys reached out of view at the next update.
    switch (event.GetKeyCode())
    {
    case WXK_UP:
    case WXK_DOWN:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD_PAGEUP:
    case WXK_NUMPAD_PAGEDOWN:
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_END:
        StopFollowingNewest();
        break;
    default:
        break;
    }
    event.Skip();
}

// The panel opens nothing itself: the main window opens the file as from its File menu, after
// this handler has returned. The panel's grandparent is the splitter that embeds its sub panel or
// the sub panel's detached frame; from either the command travels up to the main window.
void quorvMessageListPanel::OnDropFiles(wxDropFilesEvent& event)
{
    wxWindow* target = GetGrandParent();
    if (event.GetNumberOfFiles() > 1)
    {
        wxMessageBox(wxGetTranslation("Can not open more than one capture file at the same time."),
                     wxGetTranslation("Error"), wxOK | wxICON_ERROR, target);
        return;
    }
    if (event.GetNumberOfFiles() < 1)
        return;
    const wxString path = event.GetFiles()[0];
    // Only the name counts, case-sensitively; whether the file can be read is the main window's
    // concern when it opens it.
    if (path.EndsWith(".pcap") || path.EndsWith(".pcapng"))
    {
        auto* command = new wxCommandEvent(wxEVT_BUTTON, ID_OPEN_CAPTURE_FILE);
        command->SetString(path);
        (target ? target : static_cast<wxWindow*>(this))->GetEventHandler()->QueueEvent(command);
        return;
    }
    wxMessageBox(wxGetTranslation("Can not open file. Invalid file type."), wxGetTranslation("Error"),
                 wxOK | wxICON_ERROR, target);
}

// Also the main window's menu entry, with a blank event. The release is not passed on: the button
// keeps its pressed image until its hover timer finds the pointer gone.
void quorvMessageListPanel::OpenColourizationRules(wxMouseEvent&)
{
    auto* dialog =
        new quorvColourizationRulesDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, m_smallFont);
    dialog->ShowModal();
    dialog->Destroy();
}

void quorvMessageListPanel::SetSmallFont(bool smallFont)
{
    quorvPanel::SetSmallFont(smallFont);
    BeginUpdate();
    const int points = smallFont ? 7 : 8;
    SetFont(ArialFont(points));
    for (const HeaderButton& spec : NAVIGATION_BUTTONS)
        if (quorvBitmapButton* button = this->*spec.button)
            SetImages(button, QuorvButtonImages(spec.images, smallFont));
    for (const HeaderButton& spec : TOOL_BUTTONS)
    {
        quorvBitmapButton* button = spec.id == ID_AUTO_SCROLL ? m_autoScrollButton
                                    : spec.id == ID_AUTO_JUMP ? m_autoJumpButton
                                                              : this->*spec.button;
        if (button)
            SetImages(button, QuorvButtonImages(spec.images, smallFont));
        // The label sits between the rate buttons and is upright from the first switch on.
        if (spec.id == ID_SLOWER_UPDATE_RATE && m_updateRateLabel)
            m_updateRateLabel->SetFont(ArialFont(points));
    }
    if (m_listCtrl)
    {
        m_listCtrl->SetFont(ArialFont(points));
        ResizeColumns();
    }
    // The host has set the title's font for the look already.
    KeepRoomForLargestTitle();
    Layout();
    EndUpdate();
}
