// The device list panel: construction, layout, font switch, title, filter field and details text.
// The device list overrides and the commands are in device_list_panel_events.cpp, the device
// timer in device_list_panel_timer.cpp.
#include "devices/device_list_panel.h"

#include "controls/builtin_bitmap.h"
#include "controls/extension_frame.h"
#include "controls/filter_box.h"
#include "controls/palette.h"
#include "controls/subpanel.h"
#include "core/base/ids.h"
#include "core/base/types.h"
#include "core/model/dev.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "devices/device_tree.h"
#include "resources/builtin_images.h"

#include <functional>
#include <string>
#include <string_view>

#include <wx/image.h>
#include <wx/time.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statline.h>

// Creation by class name goes through the default constructor, which leaves a panel without lock,
// window or controls until Create is called.
wxIMPLEMENT_DYNAMIC_CLASS(quorvDeviceListPanel, wxPanel);

// Device notices are button command events, so EVT_BUTTON catches them by their id. State and type
// changes have no entry here and climb on to the parent windows. What this table does not match is
// looked up in quorvPanel's.
wxBEGIN_EVENT_TABLE(quorvDeviceListPanel, quorvPanel)
    EVT_TEXT(ID_DEVICE_FILTER_TEXT, quorvDeviceListPanel::OnFilterText)
    EVT_BUTTON(ID_DEVICE_ADDED, quorvDeviceListPanel::OnDeviceEvent)
    EVT_BUTTON(ID_DEVICE_MASTER_CHANGED, quorvDeviceListPanel::OnDeviceEvent)
    EVT_BUTTON(ID_DEVICE_REMOVED, quorvDeviceListPanel::OnDeviceEvent)
    EVT_QUORV_NETWORK(ID_NETWORK_EVENT, quorvDeviceListPanel::OnNetworkEvent)
    EVT_MENU(ID_MENU_OPEN_MASTER_MONITOR, quorvDeviceListPanel::OnMenuOpenMasterMonitor)
    EVT_MENU(ID_MENU_EDIT_DEVICE_PREFERENCES, quorvDeviceListPanel::OnMenuEditPreferences)
    EVT_MENU(ID_MENU_APPLY_DEVICE_FILTER, quorvDeviceListPanel::OnMenuApplyDeviceFilter)
    EVT_MENU(ID_MENU_DELETE_DEVICE, quorvDeviceListPanel::OnMenuDeleteDevice)
    EVT_TIMER(ID_DEVICE_LIST_TIMER, quorvDeviceListPanel::OnUpdateTimer)
wxEND_EVENT_TABLE()

namespace
{

// The swiss family is the fallback for a system that has no font of this name.
wxFont Arial(int points, wxFontWeight weight = wxFONTWEIGHT_NORMAL, wxFontStyle style = wxFONTSTYLE_NORMAL,
             bool underlined = false)
{
    return wxFont(points, wxFONTFAMILY_SWISS, style, weight, underlined, "Arial");
}

wxBitmap Builtin(int32_t number)
{
    return quorvBuiltinBitmap(number);
}

// The six header tools: the first picture of each one's small run, and whether it is an on/off
// switch with a picture for on.
struct ToolImages
{
    // Passed through QuorvButtonImages for the wanted size before use. The picture for on lies
    // QUORV_IMAGE_ON after the number that gives.
    int32_t run;
    bool onOff;
};
// The order must match the button array in SetToolImages, which pairs the two by index. Only entry
// 3 may be true: its button is the toggle button that the cast there relies on.
const ToolImages kToolImages[6] = {
    {QUORV_IMAGE_MASTER_MONITOR_BUTTON, false},     {QUORV_IMAGE_EDIT_DEVICE_BUTTON, false},
    {QUORV_IMAGE_DELETE_DEVICE_BUTTON, false},      {QUORV_IMAGE_AUTO_DELETE_SWITCH, true},
    {QUORV_IMAGE_SHORTER_INACTIVITY_BUTTON, false}, {QUORV_IMAGE_LONGER_INACTIVITY_BUTTON, false},
};

} // namespace

// Turns the time left into hours, minutes and seconds. For 90061000 ms there are 1501 whole
// minutes, so the parts are 25 hours, 1 minute and 90061 % 60 = 1 second, shown as 25:01:01.
wxString LeapSecondNotice(int64_t ms, bool leap59)
{
    // The hours are not wrapped at a day: a leap second is announced up to months ahead.
    const int64_t minutes = ms / 60000;
    const wxString time =
        wxString::Format("%02d:%02d:%02ld", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60),
                         static_cast<long>((ms / 1000) % 60));
    // The sign stands before the literal 1, giving (-1) for a removed second and (+1) for an
    // inserted one.
    return wxString::Format(wxGetTranslation("LEAP SECOND (%c1) SCHEDULED: %s"), leap59 ? '-' : '+', time);
}

// The division drops the fraction, so 10999 ms still counts as imminent and 11000 ms does not. A
// time already past, being negative, counts too.
bool IsLeapSecondImminent(int64_t ms)
{
    return ms / 1000 < 11;
}

// Pads the text to six characters so that short durations take a similar width in the header: 60
// gives "60 s" and two spaces. A longer text is not cut.
wxString InactivityDurationText(int32_t seconds)
{
    const wxString text = wxString::Format("%u s", static_cast<unsigned>(seconds));
    return wxString::Format("%-6s", text);
}

quorvDeviceListPanel::quorvDeviceListPanel() : quorvDevList(nullptr)
{
    Init();
}

// Init has to run before Create: it clears the control pointers that Create fills, and fetches the
// preferences that the header tools read.
quorvDeviceListPanel::quorvDeviceListPanel(wxMutex* lock, wxWindow* parent) : quorvDevList(lock)
{
    Init();
    Create(parent, ID_DEVICE_LIST_PANEL, wxDefaultPosition, wxDefaultSize,
           wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
}

// The timer stops first, so that no tick is delivered to a panel being taken apart. The release
// pairs with the AddRef in Init.
quorvDeviceListPanel::~quorvDeviceListPanel()
{
    m_timer.Stop();
    if (m_prefs)
        m_prefs->Release();
    m_prefs = nullptr;
}

// Gives each pointer a known value before any window exists. The header tool pointers stay null
// for good when the parent is no sub panel, which is why SetToolImages and SetSmallFont test them.
void quorvDeviceListPanel::Init()
{
    m_filterLabel = nullptr;
    m_filterText = nullptr;
    m_resetFilterBitmap = nullptr;
    m_tree = nullptr;
    m_detailsTitle = nullptr;
    m_noticeLabel = nullptr;
    m_portIdentityCaption = m_portIdentityValue = nullptr;
    m_portStateCaption = m_portStateValue = nullptr;
    m_stateBitmap = nullptr;
    m_addressCaption = m_addressValue = nullptr;
    m_delayMechCaption = m_delayMechValue = nullptr;
    m_vendorCaption = m_vendorValue = nullptr;
    m_announceRateCaption = m_announceRateValue = nullptr;
    m_deviceNameCaption = m_deviceNameValue = nullptr;
    m_syncRateCaption = m_syncRateValue = nullptr;
    m_managementCaption = m_managementValue = nullptr;
    m_requestRateCaption = m_requestRateValue = nullptr;
    m_gmQualityCaption = m_gmQualityValue = nullptr;
    m_deviceBitmap = nullptr;
    m_model = nullptr;
    // There may be no preferences, so users of m_prefs test it first. The panel holds its own
    // reference until its destructor.
    m_prefs = GetPreferences();
    if (m_prefs)
        m_prefs->AddRef();
    m_selectedDevice = nullptr;
    m_openMonitorButton = m_editPrefsButton = m_deleteButton = nullptr;
    m_autoDeleteButton = nullptr;
    m_decreaseButton = m_increaseButton = nullptr;
    m_inactivityLabel = nullptr;
    m_noticeCountdown = 0;
}

// Second step of the construction. The window must exist before CreateControls makes children of
// it, and the size hints come after that because they are worked out from the finished sizer.
bool quorvDeviceListPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                  long style)
{
    quorvPanel::Create(parent, id, pos, size, style, "panel");
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

// Null when the panel sits directly in some other window or has no parent yet. Each caller has to
// allow for that, as the title, the header tools and the stored layout all belong to the sub
// panel.
quorvSubPanel* quorvDeviceListPanel::GetSubPanel() const
{
    return dynamic_cast<quorvSubPanel*>(GetParent());
}

// Builds the window from the outside in, then connects the handlers. The order counts: the model
// needs the tree, the handlers need the detail labels, and the timer starts last so that its first
// tick finds a complete panel.
void quorvDeviceListPanel::CreateControls()
{
    // The panel.
    SetBackgroundColour(QUORV_BLUE);
    SetForegroundColour(*wxWHITE);
    SetFont(Arial(8));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    // The inner panel with the filter row, the tree and the details.
    auto* inner = new quorvPanel(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                 wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "panel");
    inner->SetForegroundColour(QUORV_TEXT_GREY);
    inner->SetBackgroundColour(*wxWHITE);
    // The margin of 10 pixels leaves the blue of the outer panel visible as a frame around the
    // white inner one.
    sizer->Add(inner, 1, wxEXPAND | wxALL, 10);
    auto* innerSizer = new wxBoxSizer(wxVERTICAL);
    inner->SetSizer(innerSizer);

    auto* filterRow = new wxBoxSizer(wxHORIZONTAL);
    innerSizer->Add(filterRow, 0, wxALIGN_RIGHT | wxTOP | wxRIGHT, 10);
    m_filterLabel = new quorvLabel(inner, wxID_STATIC, wxGetTranslation("Filter:"), wxDefaultPosition,
                                   wxDefaultSize, 0, "staticText");
    filterRow->Add(m_filterLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_filterText = new quorvTextCtrl(inner, ID_DEVICE_FILTER_TEXT, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "text");
    // Limits what the user can type to 30 characters.
    m_filterText->SetMaxLength(30);
    filterRow->Add(m_filterText, 0, wxALIGN_CENTER_VERTICAL, 0);
    m_resetFilterBitmap = new wxStaticBitmap(inner, wxID_STATIC, Builtin(QUORV_IMAGE_RESET_FILTER),
                                             wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    m_resetFilterBitmap->SetToolTip(wxGetTranslation("Reset Filter"));
    filterRow->Add(m_resetFilterBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_tree = new quorvDataView(inner, ID_DEVICE_TREE, wxDefaultPosition, wxDefaultSize,
                               wxDV_NO_HEADER | wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE,
                               wxDefaultValidator, "dataviewCtrl");
    m_tree->SetForegroundColour(QUORV_TEXT_GREY);
    m_tree->SetBackgroundColour(*wxWHITE);
    m_tree->SetFont(Arial(8));
    m_tree->LoadExpanderIcons();
    innerSizer->Add(m_tree, 1, wxEXPAND | wxALL, 10);
    // The model shares the list's lock, because the capture threads change the devices that its
    // rows stand for.
    m_model = new quorvDataViewModel(GetLock(), this, m_tree);
    m_tree->AssociateModel(m_model);
    // AssociateModel took a reference of its own, so the one from the creation is given up here.
    // From now on the tree keeps the model alive, and m_model may be used only as long as the tree
    // exists.
    m_model->DecRef();

    // This must come before the Bind calls below, two of which use labels made in it.
    CreateDetails(inner, innerSizer);

    // Handlers on the controls. The destroy handler reaches the panel for its children too;
    // it looks at the event's object.
    Bind(wxEVT_DESTROY, &quorvDeviceListPanel::OnDestroy, this, ID_DEVICE_LIST_PANEL);
    quorvBindFilterReset(m_filterText, m_resetFilterBitmap);
    m_tree->Bind(wxEVT_SIZE, &quorvDeviceListPanel::OnTreeSize, this);
    m_managementValue->Bind(wxEVT_LEFT_UP, &quorvDeviceListPanel::OnManagementLinkClick, this);
    m_gmQualityValue->Bind(wxEVT_LEFT_UP, &quorvDeviceListPanel::OnManagementLinkClick, this);
    m_tree->Bind(wxEVT_DATAVIEW_ITEM_COLLAPSED, &quorvDeviceListPanel::OnItemCollapsed, this, ID_DEVICE_TREE);
    m_tree->Bind(wxEVT_DATAVIEW_ITEM_EXPANDED, &quorvDeviceListPanel::OnItemExpanded, this, ID_DEVICE_TREE);
    m_tree->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &quorvDeviceListPanel::OnSelectionChanged, this,
                 ID_DEVICE_TREE);
    m_tree->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &quorvDeviceListPanel::OnContextMenu, this,
                 ID_DEVICE_TREE);

    // Without a sub panel there is no header to put the tools in, and the panel works without
    // them.
    if (quorvSubPanel* sub = GetSubPanel())
        CreateHeaderTools(sub);

    m_tree->SetIndent(2);
    // The empty details.
    wxDataViewEvent blank;
    // The handler is called directly with an event that names no item, to bring the details into
    // their state for no selection. It needs the labels and both bitmaps to exist.
    OnSelectionChanged(blank);
    // The owner and id are set before the start, so that the ticks, one a second, reach
    // OnUpdateTimer through the event table.
    m_timer.SetOwner(this, ID_DEVICE_LIST_TIMER);
    m_timer.Start(1000, wxTIMER_CONTINUOUS);
}

// Lays out the heading, a grid of captions and values on the left and the device picture on the
// right. The captions and values are made from a table, so a new pair in an existing row
// arrangement needs only a member and a table entry, plus its place in SetSmallFont and
// ShowDeviceDetails.
void quorvDeviceListPanel::CreateDetails(wxWindow* inner, wxSizer* innerSizer)
{
    auto* details = new quorvPanel(inner, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                   wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "panel");
    details->SetForegroundColour(QUORV_TEXT_GREY);
    details->SetBackgroundColour(*wxWHITE);
    innerSizer->Add(details, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* detailsSizer = new wxBoxSizer(wxVERTICAL);
    details->SetSizer(detailsSizer);

    // The labels become children of the details panel, not of the sizer they are added to. The
    // caption is translated here, so the table below holds the untranslated texts.
    auto label = [details](const char* text)
    {
        return new quorvLabel(details, wxID_STATIC, wxGetTranslation(text), wxDefaultPosition, wxDefaultSize,
                              0, "staticText");
    };
    auto* headingRow = new wxBoxSizer(wxHORIZONTAL);
    detailsSizer->Add(headingRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_detailsTitle = label("Device Details");
    headingRow->Add(m_detailsTitle, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    m_noticeLabel = label("");
    m_noticeLabel->SetForegroundColour(QUORV_WARNING_RED);
    m_noticeLabel->SetFont(Arial(8, wxFONTWEIGHT_BOLD));
    headingRow->Add(m_noticeLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxBOTTOM, 5);
    detailsSizer->Add(new wxStaticLine(details, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                       wxLI_HORIZONTAL, "staticLine"),
                      0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    detailsSizer->Add(body, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* grid = new wxBoxSizer(wxVERTICAL);
    body->Add(grid, 1, wxEXPAND);
    // Holds the addresses of the member pointers rather than their values, which are still null at
    // this point; the loop stores the new labels through them.
    struct Cell
    {
        const char* caption;
        quorvLabel** captionLabel;
        quorvLabel** value;
    };
    const Cell rows[5][2] = {
        {{"Port Identity:", &m_portIdentityCaption, &m_portIdentityValue},
         {"Port State:", &m_portStateCaption, &m_portStateValue}},
        {{"Address:", &m_addressCaption, &m_addressValue},
         {"Delay Mech.:", &m_delayMechCaption, &m_delayMechValue}},
        {{"Vendor:", &m_vendorCaption, &m_vendorValue},
         {"Ann. Rate:", &m_announceRateCaption, &m_announceRateValue}},
        {{"Device:", &m_deviceNameCaption, &m_deviceNameValue},
         {"Sync Rate:", &m_syncRateCaption, &m_syncRateValue}},
        {{"Management:", &m_managementCaption, &m_managementValue},
         {"Req. Rate:", &m_requestRateCaption, &m_requestRateValue}},
    };
    for (const auto& row : rows)
    {
        // One spacer goes before each of the five rows, one before the quality row and one after
        // it. All seven weigh the same, so spare height is shared evenly around the six rows.
        grid->AddStretchSpacer(1);
        auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
        grid->Add(rowSizer, 0, wxEXPAND);
        for (const Cell& cell : row)
        {
            auto* cellSizer = new wxBoxSizer(wxHORIZONTAL);
            rowSizer->Add(cellSizer, 1, wxALIGN_CENTER_VERTICAL);
            *cell.captionLabel = label(cell.caption);
            cellSizer->Add(*cell.captionLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
            *cell.value = label("-");
            // Compares which member the cell fills, not the label in it. The state value gets no
            // share of the spare width, so that its picture follows the text directly; the spacer
            // after the picture takes the rest.
            if (cell.value == &m_portStateValue)
            {
                cellSizer->Add(*cell.value, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
                m_stateBitmap = new quorvBitmap(details, wxID_STATIC, wxNullBitmap, wxDefaultPosition,
                                                wxDefaultSize, 0, "staticBitmap");
                cellSizer->Add(m_stateBitmap, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
                cellSizer->AddStretchSpacer(1);
            }
            else
                cellSizer->Add(*cell.value, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        }
    }
    grid->AddStretchSpacer(1);
    // This row stands outside the table because its long text needs the width of both columns.
    auto* qualityRow = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(qualityRow, 0, wxEXPAND);
    m_gmQualityCaption = label("GM Clock Quality:");
    qualityRow->Add(m_gmQualityCaption, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    m_gmQualityValue = label("-");
    qualityRow->Add(m_gmQualityValue, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    grid->AddStretchSpacer(1);

    auto* imageColumn = new wxBoxSizer(wxVERTICAL);
    body->Add(imageColumn, 0, wxEXPAND);
    // With its counterpart below the picture, this centres the picture vertically beside the grid.
    imageColumn->AddStretchSpacer(1);
    m_deviceBitmap = new quorvBitmap(details, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                     "staticBitmap");
    imageColumn->Add(m_deviceBitmap, 0, wxALIGN_CENTER_HORIZONTAL);
    imageColumn->AddStretchSpacer(1);
}

// The tools are children of the sub panel's header, so they lie outside this panel's window tree.
// Mouse events do not climb to parent windows either, so the handlers are bound on the buttons
// themselves and not in the event table.
void quorvDeviceListPanel::CreateHeaderTools(quorvSubPanel* sub)
{
    wxWindow* header = sub->m_headerPanel;
    auto button = [header](wxWindowID id, const char* tip)
    {
        auto* made = new quorvBitmapButton(header, id, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                           "staticBitmap");
        made->SetToolTip(wxGetTranslation(tip));
        return made;
    };
    m_openMonitorButton = button(ID_OPEN_MASTER_MONITOR_BUTTON, "Open Master Monitor");
    m_editPrefsButton =
        button(ID_EDIT_DEVICE_PREFERENCES_BUTTON,
               "Edit preferences (i.e. vendor, name, management address) of the selected device");
    m_deleteButton = button(ID_DELETE_DEVICE_BUTTON, "Delete selected device");
    m_autoDeleteButton = new quorvBitmapToggleButton(header, ID_AUTO_DELETE_BUTTON, wxNullBitmap,
                                                     wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    m_autoDeleteButton->SetToolTip(wxGetTranslation("Automatically delete inactive devices"));
    m_decreaseButton =
        button(ID_DECREASE_INACTIVITY_BUTTON, "Reduce duration of inactivity before automatic deletion");
    m_inactivityLabel =
        new quorvLabel(header, wxID_STATIC, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    m_increaseButton =
        button(ID_INCREASE_INACTIVITY_BUTTON, "Increase duration of inactivity before automatic deletion");
    // Comes after all six buttons are made, since they start with a null bitmap and SetToolImages
    // passes over a null pointer without a word.
    SetToolImages(false);
    // These values hold when there are no preferences: deletion switched on after 60 seconds.
    bool autoDelete = true;
    int32_t duration = 60;
    if (m_prefs)
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        // The lock covers just the two copies and ends with this block, before any control is
        // touched.
        quorvLocker locker(layout->GetLock());
        autoDelete = layout->m_autoDelete;
        duration = layout->m_inactivityDuration;
    }
    m_autoDeleteButton->SetValue(autoDelete);
    m_inactivityLabel->SetFont(Arial(8, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_ITALIC));
    m_inactivityLabel->SetText(InactivityDurationText(duration));

    const int flags = wxALIGN_CENTER_VERTICAL | wxRIGHT;
    sub->m_toolSizer2->Add(m_openMonitorButton, 0, flags, 1);
    sub->m_toolSizer2->Add(m_editPrefsButton, 0, flags, 1);
    sub->m_toolSizer2->Add(m_deleteButton, 0, flags, 1);
    sub->m_toolSizer3->Add(m_autoDeleteButton, 0, flags, 1);
    sub->m_toolSizer3->Add(m_decreaseButton, 0, flags, 1);
    sub->m_toolSizer3->Add(m_inactivityLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    sub->m_toolSizer3->Add(m_increaseButton, 0, flags, 1);
    m_openMonitorButton->Bind(wxEVT_LEFT_UP, &quorvDeviceListPanel::OpenMasterMonitor, this);
    m_editPrefsButton->Bind(wxEVT_LEFT_UP, &quorvDeviceListPanel::OnEditPreferences, this);
    m_deleteButton->Bind(wxEVT_LEFT_UP, &quorvDeviceListPanel::OnDeleteSelectedDevice, this);
    m_decreaseButton->Bind(wxEVT_LEFT_UP, &quorvDeviceListPanel::OnDecreaseInactivity, this);
    m_increaseButton->Bind(wxEVT_LEFT_UP, &quorvDeviceListPanel::OnIncreaseInactivity, this);
    // The tools were added to sizers of a header that already exists, so it has to be arranged
    // anew for them to get their places.
    sub->m_headerPanel->Layout();
}

// Gives the tools their pictures in the wanted size. It is used both when the header is built and
// on each font switch, so it must work on buttons that already show pictures.
void quorvDeviceListPanel::SetToolImages(bool small)
{
    quorvBitmapButton* buttons[6] = {m_openMonitorButton, m_editPrefsButton, m_deleteButton,
                                     m_autoDeleteButton,  m_decreaseButton,  m_increaseButton};
    for (int i = 0; i < 6; ++i)
    {
        // The whole array is null when the panel has no sub panel.
        if (!buttons[i])
            continue;
        // The size variant is worked out once and serves both pictures of a switch: the toggled
        // one at run + QUORV_IMAGE_ON and the ordinary ones through quorvSetButtonImages.
        const int32_t run = QuorvButtonImages(kToolImages[i].run, small);
        if (kToolImages[i].onOff)
            static_cast<quorvBitmapToggleButton*>(buttons[i])
                ->SetToggledBitmap(Builtin(run + QUORV_IMAGE_ON));
        quorvSetButtonImages(buttons[i], run);
    }
}

// Applies the 7 or 8 point font to the controls and then repeats the work that depends on it.
// ShowDeviceDetails and OnTreeSize open update brackets of their own, so these nest inside the
// pair here.
void quorvDeviceListPanel::SetSmallFont(bool small)
{
    quorvPanel::SetSmallFont(small);
    BeginUpdate();
    SetToolImages(small);
    const int points = small ? 7 : 8;
    const wxFont font = Arial(points);
    // Null without header tools, unlike the controls below, which CreateControls makes in every
    // case.
    if (m_inactivityLabel)
        m_inactivityLabel->SetFont(font);
    m_filterLabel->SetFont(font);
    m_filterText->SetFont(font);
    m_tree->SetFont(font);
    m_detailsTitle->SetFont(Arial(points, wxFONTWEIGHT_BOLD));
    // The management value is left out because its font depends on whether it is shown as a link;
    // it follows separately.
    for (quorvLabel* label :
         {m_portIdentityCaption, m_portIdentityValue,  m_portStateCaption,    m_portStateValue,
          m_addressCaption,      m_addressValue,       m_delayMechCaption,    m_delayMechValue,
          m_vendorCaption,       m_vendorValue,        m_announceRateCaption, m_announceRateValue,
          m_deviceNameCaption,   m_deviceNameValue,    m_syncRateCaption,     m_syncRateValue,
          m_managementCaption,   m_requestRateCaption, m_requestRateValue,    m_gmQualityCaption,
          m_gmQualityValue})
        label->SetFont(font);
    // A dash is what the label shows without an address. Any other text is a link and must keep
    // its underline through the font change.
    const bool link = m_managementValue->GetLabel() != "-";
    m_managementValue->SetFont(Arial(points, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL, link));
    // The device picture and the font of the management value also follow the font size, and both
    // are set there.
    ShowDeviceDetails();
    // The tree's size has not changed, so no size event would come by itself. One is made up with
    // the current size to have the column widths worked out for the new font.
    wxSizeEvent size(m_tree->GetSize(), m_tree->GetId());
    size.SetEventObject(m_tree);
    OnTreeSize(size);
    EndUpdate();
}

// The frame's rectangle is dealt with before the visibility changes. The layout passed on is null
// when there are no preferences.
bool quorvDeviceListPanel::Show(bool show)
{
    if (quorvSubPanel* sub = GetSubPanel())
        sub->KeepFrameRect(m_prefs ? m_prefs->GetLayout() : nullptr, QUORV_PANEL_DEVICES);
    return quorvPanel::Show(show);
}

// Writes whether the panel is hidden and, if it floats, where its frame is. It needs the windows
// intact, so it must be called before they are destroyed; without a sub panel or preferences it
// does nothing.
void quorvDeviceListPanel::StoreLayout()
{
    quorvSubPanel* sub = GetSubPanel();
    if (!sub || !m_prefs)
        return;
    quorvPrefsLayout* layout = m_prefs->GetLayout();
    const bool hidden = !sub->IsShown();
    // A docked sub panel has the splitter as its parent. The frame is tested as well because its
    // position and size are read next.
    const bool detached = sub->GetParent() != sub->m_splitter && sub->m_extensionFrame;
    wxRect rect;
    if (detached)
    {
        // A maximised frame keeps the rectangle it had before, which the toolkit reports as its
        // restored geometry only through the window manager; store what it shows.
        rect = wxRect(sub->m_extensionFrame->GetPosition(), sub->m_extensionFrame->GetSize());
    }
    // Taken only now, so that the window queries above run without the lock.
    quorvLocker locker(layout->GetLock());
    layout->m_panelHidden[QUORV_PANEL_DEVICES] = hidden;
    // A docked panel leaves the stored rectangle alone, so the last floating position outlasts a
    // session in which it stayed docked.
    if (detached)
    {
        // The stored order is x, y, width, height.
        const int32_t values[4] = {rect.x, rect.y, rect.width, rect.height};
        for (int i = 0; i < 4; ++i)
            layout->m_panelRect[QUORV_PANEL_DEVICES][i] = values[i];
    }
}

void quorvDeviceListPanel::OnDestroy(wxWindowDestroyEvent& event)
{
    // The sub panel is half destroyed by now and the panel's children send their destroy events
    // here too: the layout was stored by StoreLayout before any window went. Only the timer stops.
    if (event.GetEventObject() == this)
        m_timer.Stop();
    // Lets the remaining handlers for the destruction run as well.
    event.Skip();
}

// Builds the rows anew, which is needed when devices come or go or the filter changes; RedrawTree
// only refreshes the rows there are. The stale mark is cleared first, so one set while the rebuild
// runs is not wiped out.
void quorvDeviceListPanel::UpdateList()
{
    m_treeStale = false;
    ++m_rebuildCount;
    BeginUpdate();
    m_model->Rebuild(m_smallFont);
    Refresh(true);
    EndUpdate();
}

// A hash of every device field the tree, the title and the details show, of the rows and of the
// selection. A message from a device moves its last activity; the device timer's ageing moves
// states and rates; a leap second notice counts down in time, so it is never the same.
uint64_t quorvDeviceListPanel::ShownSignature()
{
    // The order of the mixed values counts, because each step multiplies what came before: two
    // devices that swap places give another hash. The unsigned arithmetic wraps on overflow, which
    // is well defined.
    uint64_t hash = 0xCBF29CE484222325ull;
    const auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * 0x100000001B3ull; };
    // The strings' own characters, not copies: this runs five times a second over every device.
    const auto text = [](const wxString& shown)
    { return std::hash<std::wstring_view>()(std::wstring_view(shown.wx_str(), shown.length())); };
    {
        // Held over the whole loop, since the string views read the devices' characters in place
        // and a capture thread could otherwise replace them meanwhile.
        quorvLocker locker(GetLock());
        mix(m_devices.size());
        for (quorvDev* d : m_devices)
        {
            mix(uint64_t(d->m_lastActivity));
            // State goes into the upper half and type into the lower. The casts through uint32_t
            // keep a negative type from spreading its sign bits over the state: state 6 with type
            // -1 gives 0x00000006FFFFFFFF.
            mix(uint64_t(uint32_t(d->m_state)) << 32 | uint32_t(d->m_type));
            // The two flag bytes fill the low 16 bits and the profile lies above them: profile 1
            // with flags 0x02 and 0x01 gives 0x10201.
            mix(uint64_t(uint32_t(d->m_profile)) << 16 | d->m_flagField[0] << 8 | d->m_flagField[1]);
            for (const wxString* shown :
                 {&d->m_deviceName, &d->m_vendorName, &d->m_imageFile, &d->m_address, &d->m_managementAddress,
                  &d->m_announceRateText, &d->m_syncRateText, &d->m_delayReqRateText})
                mix(text(*shown));
        }
        // The same count that RedrawTree puts into the title, so a changed number of rows forces a
        // redraw even if no device field moved.
        mix(m_model->GetRoot()->GetChildCount(true));
        // The mask covers both leap second bits that ShowDeviceDetails tests. With either set, the
        // current time enters the hash and the countdown is redrawn.
        if (m_selectedDevice && (m_selectedDevice->m_flagField[1] & 0x03))
            mix(uint64_t(wxGetUTCTimeMillis().GetValue()));
    }
    // Only the address is used, so this needs no lock.
    mix(uint64_t(reinterpret_cast<uintptr_t>(m_selectedDevice)));
    // The shift frees the lowest bit for the font size: a countdown of 7 gives 14 with the normal
    // font and 15 with the small one.
    mix(uint64_t(uint32_t(m_noticeCountdown)) << 1 | (m_smallFont ? 1 : 0));
    return hash;
}

// Refreshes the rows, the title and the details if something they show has changed, and tells
// whether it did. An unchanged signature returns before any control is touched, which keeps
// frequent calls cheap.
bool quorvDeviceListPanel::RedrawTree()
{
    const uint64_t signature = ShownSignature();
    // The flag makes the first call draw whatever the hash is, as no value of it is reserved for
    // "nothing shown yet".
    if (m_shownSignatureKnown && signature == m_shownSignature)
        return false;
    // Stored from before the redraw. A device that changes while the redraw runs, or an image path
    // or countdown that ShowDeviceDetails itself changes, therefore differs at the next call and
    // is drawn then.
    m_shownSignature = signature;
    m_shownSignatureKnown = true;
    // Needs the Thaw at the end, so nothing in between may return early.
    m_tree->Freeze();
    m_model->RefreshNodes(nullptr);
    uint32_t rows;
    {
        // Only the count is taken under the lock; the text and the windows follow without it.
        quorvLocker locker(GetLock());
        rows = m_model->GetRoot()->GetChildCount(true);
    }
    // The title is padded to 25 characters: "Devices (12)" has 12, so 13 spaces follow.
    const wxString title = wxString::Format(
        "%-25s", wxString::Format(wxGetTranslation("Devices (%u)"), static_cast<unsigned>(rows)));
    if (quorvSubPanel* sub = GetSubPanel())
    {
        sub->m_titleLabel->BeginUpdate();
        sub->m_titleLabel->SetText(title);
        sub->m_titleLabel->EndUpdate();
        sub->m_titleLabel->Refresh(true);
        // A detached panel shows the same title on its own frame.
        if (sub->m_extensionFrame)
            sub->m_extensionFrame->SetTitle(title);
    }
    ShowDeviceDetails();
    m_tree->Thaw();
    return true;
}

// The model must know the new text before UpdateList, because the rebuild is what applies it to
// the rows.
void quorvDeviceListPanel::OnFilterText(wxCommandEvent& event)
{
    m_model->SetFilterText(m_filterText->GetValue());
    UpdateList();
    event.Skip();
}

// Fits the columns to the new width. SetSmallFont also calls this with an event of its own making,
// so it should rely on nothing but the size in the event; Skip passes a real one on to the tree.
void quorvDeviceListPanel::OnTreeSize(wxSizeEvent& event)
{
    BeginUpdate();
    m_model->ResizeColumns(event.GetSize().GetWidth(), m_smallFont);
    EndUpdate();
    event.Skip();
}

// Shows the device's picture, or the one for no selection, and keeps the last one built. Details
// are redrawn often, while decoding and scaling an image file is slow, so the picture is rebuilt
// only when the device, its image path, its vendor or the font size differs.
void quorvDeviceListPanel::SetDeviceBitmap(quorvDev* device)
{
    wxString imageFile;
    wxString vendorName;
    if (device)
    {
        quorvLocker locker(device->GetLock());
        imageFile = device->m_imageFile;
        vendorName = device->m_vendorName;
    }
    BitmapCache& cache = m_bitmapCache;
    // The last test covers the first call, when the other fields may happen to match but no
    // picture has been built.
    if (cache.device != device || cache.imageFile != imageFile || cache.vendorName != vendorName ||
        cache.small != m_smallFont || !cache.bitmap.IsOk())
    {
        cache.device = device;
        cache.imageFile = imageFile;
        cache.vendorName = vendorName;
        cache.small = m_smallFont;
        if (device)
        {
            // Called with no lock held here: GetBitmap locks for its own copies and decodes
            // outside the lock, which holding it across the call would undo.
            cache.bitmap = device->GetBitmap(m_smallFont);
            // GetBitmap forgets a path that does not load: key the picture by what is left.
            quorvLocker locker(device->GetLock());
            // If the failed path stayed in the key, the next call would find it different from the
            // device's now empty one and build the default picture again.
            cache.imageFile = device->m_imageFile;
        }
        else
        {
            cache.bitmap = quorvBuiltinBitmap(QUORV_IMAGE_NO_DEVICE_SELECTED);
            // The device pictures come out of GetBitmap already at 64 pixels for the small font;
            // this one has to be scaled here to match.
            if (m_smallFont)
                cache.bitmap = wxBitmap(cache.bitmap.ConvertToImage().Rescale(64, 64, wxIMAGE_QUALITY_HIGH));
        }
    }
    // IsSameAs compares the shared image data, not the pixels, so it is cheap, and an unchanged
    // picture causes no repaint.
    if (!m_deviceBitmap->GetBitmap().IsSameAs(cache.bitmap))
        m_deviceBitmap->SetBitmap(cache.bitmap);
}

// Remembers the number shown, so that redraws with the same state neither load the picture nor
// repaint it.
void quorvDeviceListPanel::SetStateImage(int image)
{
    if (image == m_stateImage)
        return;
    m_stateImage = image;
    m_stateBitmap->SetBitmap(Builtin(image));
}

// Fills the details from the selected device in two steps: it copies the fields under the lock,
// then writes the labels without it. Both the path without a device and the normal one must end
// with Layout and EndUpdate.
void quorvDeviceListPanel::ShowDeviceDetails()
{
    BeginUpdate();
    const int points = m_smallFont ? 7 : 8;
    quorvDev* d = m_selectedDevice;
    if (!d)
    {
        m_detailsTitle->SetText(wxGetTranslation("Device Details"));
        m_noticeLabel->SetText(wxEmptyString);
        m_noticeLabel->Show();
        // Otherwise a countdown started by the previous device would show its greeting for the
        // next one selected.
        m_noticeCountdown = 0;
        SetDeviceBitmap(nullptr);
        for (quorvLabel* label : {m_portIdentityValue, m_addressValue, m_vendorValue, m_deviceNameValue,
                                  m_managementValue, m_gmQualityValue, m_portStateValue, m_delayMechValue,
                                  m_announceRateValue, m_syncRateValue, m_requestRateValue})
            label->ClearText();
        // The label may still have the blue underlined look of a link from the last device.
        m_managementValue->SetForegroundColour(QUORV_TEXT_GREY);
        m_managementValue->SetFont(Arial(points));
        SetStateImage(QUORV_IMAGE_STATE_UNKNOWN);
        Layout();
        EndUpdate();
        return;
    }

    // These have no initial values because the locked block below sets each of them on every path.
    // A new one must be copied there too.
    wxString management;
    int32_t state, version, type;
    bool handSet, hasAnnounce;
    uint8_t leapFlags;
    PtpAnnounceBody announce;
    PtpPortIdentity identity;
    wxString address, vendor, name, announceRate, syncRate, requestRate;
    double announceInterval, syncInterval, requestInterval;
    int32_t delayMechanism;
    const quorvNet* net;
    wxString netLabel;
    {
        // One lock for all copies makes them belong to the same moment, so a state is never shown
        // with the rates of another. No control is touched while the capture threads have to wait.
        quorvLocker locker(d->GetLock());
        management = d->m_managementAddress;
        state = d->m_state;
        version = d->m_version;
        type = d->m_type;
        handSet = d->m_typeHandSet;
        leapFlags = d->m_flagField[1];
        hasAnnounce = d->m_hasAnnounceData;
        announce = d->m_announceData;
        identity = d->m_portIdentity;
        address = d->m_address;
        vendor = d->m_vendorName;
        name = d->m_deviceName;
        announceInterval = d->m_announceInterval;
        announceRate = d->m_announceRateText;
        syncInterval = d->m_syncInterval;
        syncRate = d->m_syncRateText;
        requestInterval = d->m_delayReqInterval;
        requestRate = d->m_delayReqRateText;
        delayMechanism = d->m_delayMechanism;
        // The label is copied while the lock is held. Afterwards the pointer serves only to tell
        // whether a network was found and is not followed any more.
        net = FindNetOfDevice(d);
        if (net)
            netLabel = net->GetLabel();
    }

    const wxString typeText = DeviceTypeToText(type, version, handSet);
    if (net)
        m_detailsTitle->SetText(
            wxString::Format(wxGetTranslation("Device Details (%s, Network: %s)"), typeText, netLabel));
    else
        m_detailsTitle->SetText(wxString::Format(wxGetTranslation("Device Details (%s)"), typeText));

    const bool leap61 = leapFlags & 0x01;
    const bool leap59 = leapFlags & 0x02;
    // Only a master, whether reported or inferred, gets the notice; other devices may carry the
    // same flags without it.
    if ((state == QUORV_STATE_MASTER || state == QUORV_STATE_MASTER_INFERRED) && (leap61 || leap59))
    {
        const int64_t ms = d->GetTimeToLeapSecond();
        // Sets the count again on every redraw in the last seconds. Once the flags are gone, the
        // branches below show the greeting until the count has fallen below 1.
        if (IsLeapSecondImminent(ms))
            m_noticeCountdown = 7;
        // If both flags are set, leap59 decides and the notice shows -1.
        m_noticeLabel->SetText(LeapSecondNotice(ms, leap59));
        m_noticeLabel->Show();
    }
    else if (m_noticeCountdown < 1)
    {
        m_noticeLabel->SetText(wxEmptyString);
        m_noticeLabel->Show();
    }
    else
        m_noticeLabel->SetText(wxGetTranslation("HAPPY NEW UTC OFFSET!"));

    // Takes the lock itself, so it stands after the block that held it.
    SetDeviceBitmap(d);
    m_portIdentityValue->SetText(PortIdentityToText(identity));
    m_addressValue->SetText(address);
    if (vendor.empty())
        m_vendorValue->ClearText();
    else
        m_vendorValue->SetText(vendor);
    if (name.empty())
        m_deviceNameValue->ClearText();
    else
        m_deviceNameValue->SetText(name);
    // Text, colour and underline change together, in both directions, since the same label serves
    // a device with an address and the next one without.
    if (!management.empty())
    {
        m_managementValue->SetText(management);
        m_managementValue->SetForegroundColour(QUORV_BLUE);
        m_managementValue->SetFont(Arial(points, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL, true));
    }
    else
    {
        m_managementValue->ClearText();
        m_managementValue->SetForegroundColour(QUORV_TEXT_GREY);
        m_managementValue->SetFont(Arial(points));
    }
    // The announce body has meaning only once the device has sent one. Accuracy appears twice, as
    // the raw hexadecimal code and as text.
    if (hasAnnounce)
        m_gmQualityValue->SetText(
            wxString::Format("P1 %u, CC %u, CA 0x%02X (%s), CV %u, P2 %u, SR %u",
                             static_cast<unsigned>(announce.grandmasterPriority1),
                             static_cast<unsigned>(announce.grandmasterClockQuality.clockClass),
                             static_cast<unsigned>(announce.grandmasterClockQuality.clockAccuracy),
                             ClockAccuracyToText(announce.grandmasterClockQuality.clockAccuracy),
                             static_cast<unsigned>(announce.grandmasterClockQuality.offsetScaledLogVariance),
                             static_cast<unsigned>(announce.grandmasterPriority2),
                             static_cast<unsigned>(announce.stepsRemoved)));
    else
        m_gmQualityValue->ClearText();

    // Worked out once and used twice: it extends the state text and overrides the picture below.
    const bool illegal = IsIllegalMaster(this, d);
    wxString stateText = DeviceStateToText(state);
    if (illegal)
        stateText += wxGetTranslation(" (illegal!)");
    m_portStateValue->SetText(stateText);

    int image;
    // The order of the tests is a ranking. This port number wins over everything, and an illegal
    // master must be caught before the range test, which would give it the picture of an active
    // port. That range relies on the state constants from master to active being consecutive.
    if (identity.portNumber == 0xFFFE)
        image = QUORV_IMAGE_STATE_UNKNOWN;
    else if (illegal)
        image = QUORV_IMAGE_STATE_DISABLED;
    else if (state >= QUORV_STATE_MASTER && state <= QUORV_STATE_ACTIVE)
        image = type == QUORV_TYPE_MONITOR ? QUORV_IMAGE_STATE_MONITOR_ACTIVE : QUORV_IMAGE_STATE_ACTIVE;
    else if (state == QUORV_STATE_PASSIVE)
        image = QUORV_IMAGE_STATE_PASSIVE;
    else if (state == QUORV_STATE_TEMPORARILY_DISABLED)
        image = QUORV_IMAGE_STATE_TEMPORARILY_DISABLED;
    else if (state == QUORV_STATE_PERMANENTLY_DISABLED)
        image = QUORV_IMAGE_STATE_DISABLED;
    else
        image = QUORV_IMAGE_STATE_UNKNOWN;
    SetStateImage(image);

    // The mask brings the value into the byte that the function takes; -1 becomes 0xFF.
    m_delayMechValue->SetText(DelayMechanismToText(static_cast<uint8_t>(delayMechanism & 0xFF)));
    // PTP version 1 has no announce messages, so it has no such rate. For all three rates the
    // interval decides, not the text: exactly 0 means there is nothing to show.
    if (version == 1 || announceInterval == 0)
        m_announceRateValue->ClearText();
    else
        m_announceRateValue->SetText(announceRate);
    if (syncInterval == 0)
        m_syncRateValue->ClearText();
    else
        m_syncRateValue->SetText(syncRate);
    if (requestInterval == 0)
        m_requestRateValue->ClearText();
    else
        m_requestRateValue->SetText(requestRate);
    // The new texts differ in width, so the labels are placed again before the update ends and the
    // result is painted.
    Layout();
    EndUpdate();
}
