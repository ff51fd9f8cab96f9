// The window tree inside the main window: the middle row with the main splitter, the two inner
// splitters and the four sub panels that host the content panels.
#include "app/app_ids.h"
#include "app/main_frame.h"
#include "app/event_log.h"
#include "controls/palette.h"

#include "app/main_status.h"
#include "controls/bitmap_button.h"
#include "controls/builtin_bitmap.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "core/settings/prefs_filters.h"
#include "resources/builtin_images.h"
#include "core/base/types.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msglist.h"
#include "details/message_details_panel.h"
#include "devices/device_list_panel.h"
#include "messages/message_list_panel.h"

#include <wx/intl.h>
#include <wx/statline.h>
#include <wx/taskbar.h>
#include <wx/tooltip.h>

namespace
{
// Background of the two counter columns, which carry QUORV_BLUE text; the top bar uses the reverse
// scheme, white on QUORV_BLUE.
const wxColour PALE_BLUE(210, 228, 246);
// wxCLIP_CHILDREN keeps a parent from painting over its child windows, which would flicker, and
// wxFULL_REPAINT_ON_RESIZE redraws the whole window on a size change instead of just the newly
// exposed strip.
constexpr long PANEL_STYLE = wxCLIP_CHILDREN | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE;
constexpr long SPLITTER_STYLE = PANEL_STYLE | wxSP_3DSASH;

quorvSplitter* NewSplitter(wxWindow* parent, int id)
{
    auto* splitter = new quorvSplitter(parent, id, wxDefaultPosition, wxDefaultSize, SPLITTER_STYLE);
    // With a minimum pane size of 0 wxSplitterWindow lets the user drag the sash to the edge and
    // so drop a pane; 1 keeps both panes in place.
    splitter->SetMinimumPaneSize(1);
    splitter->SetForegroundColour(QUORV_BLUE);
    splitter->SetBackgroundColour(*wxWHITE);
    return splitter;
}

// The side is 0 for the pane passed first to SplitHorizontally and 1 for the second;
// CreateSplitters has to keep the two in step.
quorvSubPanel* NewSubPanel(const wxString& title, quorvSplitter* splitter, int side)
{
    auto* subPanel = new quorvSubPanel(title, splitter, side);
    subPanel->SetForegroundColour(*wxWHITE);
    subPanel->SetBackgroundColour(QUORV_BLUE);
    return subPanel;
}
// The family is the fallback: where the named face is not installed, wxWidgets picks another
// sans-serif font instead of failing.
wxFont ArialFont(int points, wxFontWeight weight, const wxString& face = "Arial")
{
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, face);
}

wxBitmap Builtin(int number)
{
    return wxBitmap(GetBuiltinImage(number));
}

// A 5 x 5 spacer that takes the room left over.
void AddStretch(wxSizer* sizer, int flag)
{
    // Proportion 1 gives the spacers of one sizer equal shares of the spare length. The last
    // argument is a border width, which has no effect here because the callers pass alignment
    // flags only, without wxALL or a side.
    sizer->Add(5, 5, 1, flag, 5);
}

// The labels share wxID_STATIC, so they can't be told apart by id; code that changes one later
// needs the pointer returned here.
quorvLabel* NewLabel(wxWindow* parent, const wxString& text)
{
    return new quorvLabel(parent, wxID_STATIC, text, wxDefaultPosition, wxDefaultSize, 0);
}

// Takes the tip as untranslated source text and translates it here. The button has no picture
// until SetControlImages gives it its images.
quorvBitmapButton* NewButton(wxWindow* parent, const wxString& tip)
{
    auto* button = new quorvBitmapButton(parent, wxID_STATIC, wxNullBitmap);
    button->SetToolTip(wxGetTranslation(tip));
    return button;
}

// Holds source text, not translations: CreateTopBar looks the translation up when it builds the
// labels, since this static table is set up before the program can choose a language.
struct FilterGroupText
{
    const char* caption;
    const char* tip;
};
// The position in this table is the filter number. It must agree with the QUORV_FILTER_ constants
// and with the order in which FilterLabelTexts fills its array, because the same index picks the
// caption, value label, button and sizer of a group. The size is a literal 5, so
// QUORV_FILTER_COUNT may not grow beyond it without new rows.
const FilterGroupText FILTER_GROUPS[5] = {
    {"Interface(s):", "Change Interface(s) Filter"}, {"Protocol(s):", "Change Protocol(s) Filter"},
    {"Domain(s):", "Change Domain(s) Filter"},       {"Message(s):", "Change Message(s) Filter"},
    {"Device(s):", "Change Device(s) Filter"},
};

struct CounterText
{
    const char* caption; // none for the total
    const char* tip;
};
// The row number is the index into m_messageCounters, so reordering rows moves the captions away
// from their numbers. If QUORV_MESSAGE_COUNTERS grows without a new row here, the extra entry is
// zero-filled and yields a counter with neither caption nor tip.
const CounterText MESSAGE_COUNTERS[QUORV_MESSAGE_COUNTERS] = {
    {nullptr, "Number of received messages"},          {"ANN", "Number of received announce messages"},
    {"SYN", "Number of received sync messages"},       {"FUP", "Number of received follow up messages"},
    {"REQ", "Number of received request messages"},    {"RES", "Number of received response messages"},
    {"SIG", "Number of received signalling messages"}, {"MNG", "Number of received management messages"},
    {"OTH", "Number of received other messages"},
};
// Follows the same rules as the message table, with the row number as the index into
// m_deviceCounters and the total in row 0.
const CounterText DEVICE_COUNTERS[QUORV_DEVICE_COUNTERS] = {
    {nullptr, "Number of discovered devices"},          {"GM", "Number of discovered grandmasters"},
    {"OC", "Number of discovered ordinary clocks"},     {"BC", "Number of discovered boundary clocks"},
    {"TC", "Number of discovered transparent clocks"},  {"SLA", "Number of discovered slaves"},
    {"MON", "Number of discovered monitoring devices"}, {"OTH", "Number of discovered other devices"},
};

// One counter column: its bitmap, the total and one caption-and-counter group per kind.
void FillCounterColumn(quorvPanel* panel, wxBoxSizer* column, quorvBitmap*& bitmap, int bitmapBorder,
                       const CounterText* texts, int count, wxBoxSizer** sizers, quorvLabel** captions,
                       quorvLabel** counters)
{
    const wxFont bold = ArialFont(10, wxFONTWEIGHT_BOLD);
    // The label becomes a child window of the panel but is placed by the group's sizer: the sizer
    // handles geometry only, while the panel owns and destroys the window.
    const auto addLabel = [&](wxBoxSizer* sizer, const wxString& text, const char* tip)
    {
        quorvLabel* label = NewLabel(panel, text);
        label->SetFont(bold);
        if (tip)
            label->SetToolTip(wxGetTranslation(tip));
        sizer->Add(label, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        return label;
    };
    // The parameter is a reference to the frame's member pointer, so this assignment is what fills
    // m_messagesBitmap or m_devicesBitmap. The picture itself follows in SetControlImages.
    bitmap = new quorvBitmap(panel, wxID_STATIC, wxNullBitmap);
    column->Add(bitmap, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, bitmapBorder);
    for (int i = 0; i < count; ++i)
    {
        // Stretch goes between groups, not before the first: nine counters get eight spacers here,
        // and the caller adds one more below the last group.
        if (i > 0)
            AddStretch(column, wxALIGN_CENTER_HORIZONTAL);
        sizers[i] = new wxBoxSizer(wxVERTICAL);
        column->Add(sizers[i], 0, wxEXPAND, 5);
        // Entry 0 stays null because the total has no caption, so a loop over the caption array
        // must test each pointer before using it.
        captions[i] = texts[i].caption ? addLabel(sizers[i], wxGetTranslation(texts[i].caption), texts[i].tip)
                                       : nullptr;
        // The dash stands in until a real number is set, so a fresh window does not claim a count
        // of zero.
        counters[i] = addLabel(sizers[i], "-", texts[i].tip);
    }
}

// The two layout bitmaps at the foot of a counter column.
void AddLayoutBitmaps(wxWindow* panel, wxBoxSizer* column, wxStaticBitmap*& first, wxStaticBitmap*& second)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // Both pointers are references to frame members. The two columns mirror each other: the
    // message column passes its maximize bitmap first and its even-split bitmap second, the device
    // column the other way round.
    first = new wxStaticBitmap(panel, wxID_STATIC, wxNullBitmap);
    second = new wxStaticBitmap(panel, wxID_STATIC, wxNullBitmap);
    row->Add(first, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(second, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}
} // namespace

// Builds the window tree from the outside in, and the order matters. The menu bar must exist
// before the check marks are set, m_frameSizer before CreateTopBar adds to it, and m_middleRow
// before the columns are put in it. Images come after the widgets they go to, and the first timer
// tick comes last.
void quorvMainFrame::CreateControls()
{
    SetMenuBar(CreateMenuBar());

    m_frameSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_frameSizer);
    CreateTopBar();
    m_middleRow = new wxBoxSizer(wxHORIZONTAL);
    // Proportion 1 against the top bar's 0: extra window height goes to the middle row, and the
    // top bar keeps its natural height.
    m_frameSizer->Add(m_middleRow, 1, wxEXPAND, 5);

    CreateCounterColumns();
    // Column check marks from the layout: message columns 1 to 9 and device columns 3 to 16 have
    // menu items.
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        // Held over both loops, so the check marks of the two column sets reflect one state of the
        // layout settings.
        quorvLocker locker(layout->GetLock());
        for (int id = ID_MENU_MESSAGE_COLUMN_FIRST; id <= ID_MENU_MESSAGE_COLUMN_LAST; ++id)
            if (wxMenuItem* item = GetMenuBar()->FindItem(id))
                item->Check(layout->m_messageColumns[id - ID_MENU_MESSAGE_COLUMNS]);
        // The first device item maps to column 3, since FIRST - (FIRST - 3) = 3, and the next one
        // to column 4. Ids without a menu item are skipped.
        for (int id = ID_MENU_DEVICE_COLUMN_FIRST; id <= ID_MENU_DEVICE_COLUMN_LAST; ++id)
            if (wxMenuItem* item = GetMenuBar()->FindItem(id))
                item->Check(layout->m_deviceColumns[id - (ID_MENU_DEVICE_COLUMN_FIRST - 3)]);
    }
    // Slot numbers follow the pane order given to SplitVertically: 0 is the left pane with
    // messages, 1 the right pane with devices.
    m_mainSplitter->Slot(0) = m_messagesSplitter;
    m_mainSplitter->Slot(1) = m_devicesSplitter;
    // Dereferences the widgets of the top bar and both counter columns, so it can't move above
    // CreateCounterColumns. It also replaces the provisional filter labels with texts from the
    // stored settings.
    SetControlImages();
    CreateContentPanels();
    ConnectCaptureButtons();
    // The filter bar's buttons and the preferences button (display filter and dialog commands).
    ConnectDialogCommands();
    // The View menu's splitters and layout bitmaps (view commands).
    ConnectViewCommands();

    if (wxTaskBarIcon::IsAvailable())
    {
        // Created only where the desktop has a tray. A wxTaskBarIcon is not a child window, so
        // destroying the frame does not delete it; it has to be removed separately.
        m_trayIcon = new wxTaskBarIcon();
        m_trayIcon->SetIcon(wxIcon(GetBuiltinImage(QUORV_IMAGE_PRODUCT_ICON)), "Quorvane");
    }

    wxTimerEvent tick(m_mainTimer);
    m_mainTimer.SetOwner(this, ID_MAIN_TIMER);
    m_mainTimer.Start(QUORV_MAIN_TIMER_MS, wxTIMER_CONTINUOUS);
    m_tickCounter = 0;
    m_tickNumber = 0;
    wxToolTip::Enable(true);
    // The delay is in milliseconds and applies to tooltips of the whole application, not just to
    // this window.
    wxToolTip::SetDelay(100);
    // Runs the timer handler once directly instead of waiting a full QUORV_MAIN_TIMER_MS. It
    // stands at the end so that the handler finds the panels built and both tick counters at zero.
    OnTimer(tick);
}

// Stacks two rows in one panel: the upper row with banner, version and memory display, and the
// filter bar below. The widgets are direct children of m_topBar however deeply their sizers are
// nested. It adds the panel to m_frameSizer, which must exist already.
void quorvMainFrame::CreateTopBar()
{
    // The width of 74 is only a starting value, since wxEXPAND in the vertical frame sizer
    // stretches the panel to the window's width; -1 leaves the height to the content.
    m_topBar = new quorvPanel(this, ID_TOP_BAR, wxDefaultPosition, wxSize(74, -1), PANEL_STYLE);
    m_topBar->SetForegroundColour(*wxWHITE);
    m_topBar->SetBackgroundColour(QUORV_BLUE);
    m_topBar->SetFont(ArialFont(8, wxFONTWEIGHT_NORMAL));
    m_frameSizer->Add(m_topBar, 0, wxEXPAND | wxBOTTOM, 5);
    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    m_topBar->SetSizer(topSizer);
    m_upperRow = new wxBoxSizer(wxHORIZONTAL);
    topSizer->Add(m_upperRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    auto* left = new wxBoxSizer(wxHORIZONTAL);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    auto* right = new wxBoxSizer(wxHORIZONTAL);
    // Three parts of equal proportion put the version label in the middle of the window, as long
    // as neither the banner nor the memory display needs more than its third.
    for (wxBoxSizer* part : {left, middle, right})
        m_upperRow->Add(part, 1, wxEXPAND, 5);
    m_bannerBitmap = new quorvBitmap(m_topBar, wxID_STATIC, wxNullBitmap);
    left->Add(m_bannerBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    AddStretch(middle, wxALIGN_CENTER_VERTICAL);
    // Provisional text; SetControlImages replaces it with the result of GetVersionText.
    m_versionLabel = NewLabel(m_topBar, "v1.0.1");
    m_versionLabel->SetFont(ArialFont(10, wxFONTWEIGHT_BOLD, "Sans"));
    middle->Add(m_versionLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    AddStretch(middle, wxALIGN_CENTER_VERTICAL);

    // One stretch in front and none behind pushes the memory display to the right edge, whereas
    // the middle part has one on each side to centre its label.
    AddStretch(right, wxALIGN_CENTER_VERTICAL);
    m_memoryChipBitmap = new quorvBitmap(m_topBar, wxID_STATIC, wxNullBitmap);
    right->Add(m_memoryChipBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_memoryColumn = new wxBoxSizer(wxVERTICAL);
    right->Add(m_memoryColumn, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_memoryLabel = NewLabel(m_topBar, "0% (0/64MB)");
    m_memoryLabel->SetFont(ArialFont(8, wxFONTWEIGHT_BOLD));
    m_memoryColumn->Add(m_memoryLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 5);
    m_memoryGauge = new quorvGauge(m_topBar, wxID_STATIC, 100, wxDefaultPosition, wxSize(250, 20),
                                   wxGA_HORIZONTAL | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE);
    m_memoryGauge->SetValue(0);
    m_memoryGauge->SetForegroundColour(*wxWHITE);
    m_memoryGauge->SetBackgroundColour(QUORV_BLUE);
    m_memoryGauge->SetFont(ArialFont(8, wxFONTWEIGHT_NORMAL));
    m_memoryColumn->Add(m_memoryGauge, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    m_memoryStatusBitmap = new quorvBitmap(m_topBar, wxID_STATIC, wxNullBitmap);
    right->Add(m_memoryStatusBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_filterBar = new wxBoxSizer(wxHORIZONTAL);
    topSizer->Add(m_filterBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    m_filtersCaption = NewLabel(m_topBar, wxGetTranslation("Filters"));
    m_filtersCaption->SetFont(ArialFont(10, wxFONTWEIGHT_NORMAL));
    m_filterBar->Add(m_filtersCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    for (int i = 0; i < QUORV_FILTER_COUNT; ++i)
    {
        // Each group has a stretch before it and the last has none after it, so the groups spread
        // out over the bar while the last one sits next to the separator line.
        m_filterBar->Add(5, 5, 1, wxEXPAND, 5);
        // Each filter gets its own sizer so that UpdateFilterLabel can lay out the one group whose
        // text changed before it lays out the whole bar.
        m_filterGroups[i] = new wxBoxSizer(wxHORIZONTAL);
        m_filterBar->Add(m_filterGroups[i], 0, wxALIGN_CENTER_VERTICAL, 5);
        m_filterCaptions[i] = NewLabel(m_topBar, wxGetTranslation(FILTER_GROUPS[i].caption));
        m_filterGroups[i]->Add(m_filterCaptions[i], 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        // Provisional as well: SetFilterLabels writes the text that matches the stored filter.
        m_filterLabels[i] = NewLabel(m_topBar, wxGetTranslation("All"));
        m_filterGroups[i]->Add(m_filterLabels[i], 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 5);
        m_filterButtons[i] = NewButton(m_topBar, FILTER_GROUPS[i].tip);
        m_filterGroups[i]->Add(m_filterButtons[i], 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    }
    auto* line = new wxStaticLine(m_topBar, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
    // wxEXPAND gives the line the height of the bar.
    m_filterBar->Add(line, 0, wxEXPAND | wxALL, 5);
    m_controlCaption = NewLabel(m_topBar, wxGetTranslation("Control"));
    m_controlCaption->SetFont(ArialFont(10, wxFONTWEIGHT_NORMAL));
    m_filterBar->Add(m_controlCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pauseButton = NewButton(m_topBar, "Pause/Resume capturing");
    m_filterBar->Add(m_pauseButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 1);
    m_resetButton = NewButton(m_topBar, "Clear current capture");
    m_filterBar->Add(m_resetButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 1);
    m_preferencesButton = NewButton(m_topBar, "Preferences");
    m_filterBar->Add(m_preferencesButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);
}

void quorvMainFrame::CreateCounterColumns()
{
    m_messageCounterPanel =
        new quorvPanel(this, ID_MESSAGE_COUNTER_PANEL, wxDefaultPosition, wxSize(74, -1), PANEL_STYLE);
    m_messageCounterPanel->SetForegroundColour(QUORV_BLUE);
    m_messageCounterPanel->SetBackgroundColour(PALE_BLUE);
    m_messageCounterPanel->SetFont(ArialFont(8, wxFONTWEIGHT_NORMAL));
    m_middleRow->Add(m_messageCounterPanel, 0, wxEXPAND, 5);
    auto* messageColumn = new wxBoxSizer(wxVERTICAL);
    m_messageCounterPanel->SetSizer(messageColumn);
    FillCounterColumn(m_messageCounterPanel, messageColumn, m_messagesBitmap, 10, MESSAGE_COUNTERS,
                      QUORV_MESSAGE_COUNTERS, m_messageCounterSizers, m_messageCaptions, m_messageCounters);
    AddStretch(messageColumn, wxALIGN_CENTER_HORIZONTAL);
    AddLayoutBitmaps(m_messageCounterPanel, messageColumn, m_maximizeRightBitmap, m_leftSplitEvenBitmap);

    // Called between the two columns because it appends the main splitter to m_middleRow, and a
    // sizer lays its items out in the order they were added: message column, splitter, device
    // column.
    CreateSplitters();

    m_deviceCounterPanel =
        new quorvPanel(this, ID_DEVICE_COUNTER_PANEL, wxDefaultPosition, wxSize(74, -1), PANEL_STYLE);
    m_deviceCounterPanel->SetForegroundColour(QUORV_BLUE);
    m_deviceCounterPanel->SetBackgroundColour(PALE_BLUE);
    m_middleRow->Add(m_deviceCounterPanel, 0, wxEXPAND, 5);
    auto* deviceColumn = new wxBoxSizer(wxVERTICAL);
    m_deviceCounterPanel->SetSizer(deviceColumn);
    FillCounterColumn(m_deviceCounterPanel, deviceColumn, m_devicesBitmap, 5, DEVICE_COUNTERS,
                      QUORV_DEVICE_COUNTERS, m_deviceCounterSizers, m_deviceCaptions, m_deviceCounters);
    // Room at the foot of the column; only the wide and narrow layouts change their font.
    for (int pair = 0; pair < 2; ++pair)
    {
        AddStretch(deviceColumn, wxALIGN_CENTER_HORIZONTAL);
        auto* blanks = new wxBoxSizer(wxVERTICAL);
        deviceColumn->Add(blanks, 0, wxEXPAND, 5);
        for (int k = 0; k < 2; ++k)
        {
            // A reference to the array slot, so the assignment below stores the new label in the
            // frame. The index runs 0, 1 for the first pair and 2, 3 for the second, which means
            // m_blankLabels needs four entries.
            quorvLabel*& blank = m_blankLabels[pair * 2 + k];
            blank = NewLabel(m_deviceCounterPanel, wxEmptyString);
            blank->SetFont(ArialFont(10, wxFONTWEIGHT_BOLD));
            blanks->Add(blank, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        }
    }
    AddStretch(deviceColumn, wxALIGN_CENTER_HORIZONTAL);
    AddLayoutBitmaps(m_deviceCounterPanel, deviceColumn, m_rightSplitEvenBitmap, m_maximizeLeftBitmap);
}

// Gives the widgets their first pictures, in the wide variants. It replaces contents only and
// creates no windows.
void quorvMainFrame::SetControlImages()
{
    m_bannerBitmap->SetBitmap(Builtin(QUORV_IMAGE_BANNER_WIDE));
    m_versionLabel->SetText(GetVersionText());
    m_memoryChipBitmap->SetBitmap(Builtin(QUORV_IMAGE_MEMORY_CHIP_WIDE));
    m_memoryStatusBitmap->SetBitmap(Builtin(QUORV_IMAGE_MEMORY_RED_WIDE));
    m_messagesBitmap->SetBitmap(Builtin(QUORV_IMAGE_MESSAGES_WIDE));
    m_devicesBitmap->SetBitmap(Builtin(QUORV_IMAGE_DEVICES_WIDE));
    SetFilterLabels();
    for (quorvBitmapButton* button : m_filterButtons)
        quorvSetButtonImages(button, QuorvButtonImages(QUORV_IMAGE_FILTER_BUTTON, false));
    // SetFilterLabels may have changed the width of the texts, so each group is laid out again and
    // then the bar that holds them.
    for (wxBoxSizer* group : m_filterGroups)
        group->Layout();
    m_filterBar->Layout();
    quorvSetButtonImages(m_pauseButton, QuorvButtonImages(QUORV_IMAGE_PAUSE_BUTTON, false));
    quorvSetButtonImages(m_resetButton, QuorvButtonImages(QUORV_IMAGE_CLEAR_CAPTURE_BUTTON, false));
    quorvSetButtonImages(m_preferencesButton, QuorvButtonImages(QUORV_IMAGE_PREFERENCES_BUTTON, false));
    m_maximizeRightBitmap->SetBitmap(Builtin(QUORV_IMAGE_WIDEN_RIGHT_PANE));
    m_leftSplitEvenBitmap->SetBitmap(Builtin(QUORV_IMAGE_SPLIT_EVEN));
    m_rightSplitEvenBitmap->SetBitmap(Builtin(QUORV_IMAGE_SPLIT_EVEN));
    m_maximizeLeftBitmap->SetBitmap(Builtin(QUORV_IMAGE_WIDEN_LEFT_PANE));
}

// Writes the five value labels in one go from the stored filters. UpdateFilterLabel does the same
// for a single label once the window is in use, with extra steps for repainting and layout.
void quorvMainFrame::SetFilterLabels()
{
    wxString texts[QUORV_FILTER_COUNT];
    FilterLabelTexts(m_prefs->GetFilters(), texts);
    for (int i = 0; i < QUORV_FILTER_COUNT; ++i)
        m_filterLabels[i]->SetText(texts[i]);
}

// Each splitter must exist before its panes, which are created as its children. Both inner
// splitters are complete before the main splitter takes them as its own panes.
void quorvMainFrame::CreateSplitters()
{
    m_mainSplitter = NewSplitter(this, ID_MAIN_SPLITTER);

    m_messagesSplitter = NewSplitter(m_mainSplitter, ID_MESSAGES_SPLITTER);
    m_messagesSubPanel = NewSubPanel("Messages", m_messagesSplitter, 0);
    m_detailsSubPanel = NewSubPanel("Message Details", m_messagesSplitter, 1);
    // The first panel goes on top, and a positive sash position counts from the top edge, so the
    // message list starts out 300 pixels high.
    m_messagesSplitter->SplitHorizontally(m_messagesSubPanel, m_detailsSubPanel, 300);
    // The main sash stops where either side's panels would be cut.
    m_messagesSplitter->m_leastWidthOfPanes = true;

    m_devicesSplitter = NewSplitter(m_mainSplitter, ID_DEVICES_SPLITTER);
    m_devicesSubPanel = NewSubPanel("Devices", m_devicesSplitter, 0);
    m_eventsSubPanel = NewSubPanel("Events", m_devicesSplitter, 1);
    m_devicesSplitter->SplitHorizontally(m_devicesSubPanel, m_eventsSubPanel, 300);
    m_devicesSplitter->m_leastWidthOfPanes = true;

    // Here the sash position counts from the left, which gives the message side 512 pixels at
    // first.
    m_mainSplitter->SplitVertically(m_messagesSplitter, m_devicesSplitter, 512);
    // Proportion 1 between two columns of proportion 0: the splitter takes the width that the
    // counter columns leave.
    m_middleRow->Add(m_mainSplitter, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
}

void quorvMainFrame::CreateContentPanels()
{
    // Must list the sub panels in the order of the QUORV_PANEL_ constants, because the same index
    // selects the switch case below and the saved rectangle and hidden flag in the layout.
    quorvSubPanel* const subPanels[QUORV_PANEL_COUNT] = {m_messagesSubPanel, m_detailsSubPanel,
                                                         m_devicesSubPanel, m_eventsSubPanel};
    quorvPrefsLayout* layout = m_prefs->GetLayout();
    // ToggleShown is written as a mouse handler, so a call from code needs an event object to
    // pass.
    wxMouseEvent blank(wxEVT_NULL);
    for (int index = 0; index < QUORV_PANEL_COUNT; ++index)
    {
        quorvSubPanel* subPanel = subPanels[index];
        quorvPanel* content = nullptr;
        switch (index)
        {
        case QUORV_PANEL_MESSAGES:
            // The panel is the program's message store; the capture layer gets its store part.
            m_messageListPanel = new quorvMessageListPanel(m_lock, subPanel);
            // Stores the panel under its base type. ReloadMessageList uses dynamic_cast to get
            // from this pointer back to the panel and its rows.
            m_messageList = m_messageListPanel;
            content = m_messageListPanel;
            break;
        case QUORV_PANEL_DETAILS:
            m_detailsPanel = new quorvMessageDetailsPanel(subPanel);
            content = m_detailsPanel;
            break;
        case QUORV_PANEL_DEVICES:
            // Gets the same m_lock as the message list panel.
            m_deviceListPanel = new quorvDeviceListPanel(m_lock, subPanel);
            m_deviceList = m_deviceListPanel;
            content = m_deviceListPanel;
            break;
        // Stands for the events panel, the last entry of subPanels. A new panel kind needs its own
        // case above, or it would end up here as a second event log.
        default:
            m_eventLog = new quorvEventLogPanel(subPanel);
            content = m_eventLog;
            break;
        }
        subPanel->m_topSizer->Add(content, 1, wxEXPAND, 5);
        subPanel->m_content = content;
        bool hidden;
        {
            quorvLocker locker(layout->GetLock());
            for (int i = 0; i < 4; ++i)
                subPanel->m_frameRect[i] = layout->m_panelRect[index][i];
            // Copied into a local so that ToggleShown runs after the layout lock has been
            // released.
            hidden = layout->m_panelHidden[index];
        }
        // The call flips the state, so it relies on a new sub panel starting out visible. It comes
        // after m_content and m_frameRect are filled, so the toggle finds the panel complete.
        if (hidden)
            subPanel->ToggleShown(blank);
    }
}
