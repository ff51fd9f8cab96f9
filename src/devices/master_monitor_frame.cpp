/*
 * Builds the window that shows the masters of one PTP network and lets the user change the key
 * selecting that network: version, protocol, SdoId, domain and VLAN. Both constructors settle the
 * key members first, since Create builds the controls and fills them from those members, and then
 * call UpdateDisplay. Afterwards each handler of a key control checks its input, stores it in the
 * member and calls UpdateDisplay again when there is something to refresh. The rest shares the
 * list's width among its columns, after a resize or a column drag, and takes the window off the
 * parent panel's books when it closes.
 */
#include "devices/master_monitor_frame.h"

#include "controls/builtin_bitmap.h"
#include "controls/palette.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "devices/device_list_panel.h"
#include "resources/builtin_images.h"

#include <algorithm>
#include <utility>

#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/statline.h>

// In pixels, 445 in all. These are the initial widths, and also the base and the lower limit in
// ShareColumnWidths.
const int kMonitorColumnMinWidth[QUORV_MONITOR_COLUMNS] = {100, 25, 25, 25, 75, 25, 25, 100, 45};

namespace
{
wxFont Arial(int points, wxFontWeight weight = wxFONTWEIGHT_NORMAL)
{
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, "Arial");
}

wxBitmap Builtin(int number)
{
    return wxBitmap(GetBuiltinImage(number));
}

// The order gives the index in the version choice, on which ShowKey relies. 0x12 is 18 as a
// number, so the tests for a version above 2 hold for it.
const uint32_t kVersionCodes[3] = {1, 2, 0x12};
} // namespace

wxIMPLEMENT_CLASS(quorvMasterMonitorFrame, wxFrame);

wxBEGIN_EVENT_TABLE(quorvMasterMonitorFrame, quorvFrame)
    EVT_CLOSE(quorvMasterMonitorFrame::OnClose)
    EVT_CHOICE(ID_MASTER_MONITOR_VERSION, quorvMasterMonitorFrame::OnVersionChoice)
    EVT_CHOICE(ID_MASTER_MONITOR_PROTOCOL, quorvMasterMonitorFrame::OnProtocolChoice)
    EVT_COMBOBOX(ID_MASTER_MONITOR_VLAN, quorvMasterMonitorFrame::OnVlanComboBox)
    EVT_LIST_COL_END_DRAG(ID_MASTER_MONITOR_LIST, quorvMasterMonitorFrame::OnColumnEndDrag)
wxEND_EVENT_TABLE()

namespace
{
const long kFrameStyle =
    wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLOSE_BOX | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE;
} // namespace

// Takes the key from a device. Whatever the device cannot supply, or everything if it is null,
// stays at the members' default values.
quorvMasterMonitorFrame::quorvMasterMonitorFrame(wxWindow* parent, quorvDev* device, bool smallFont)
    : m_smallFont(smallFont)
{
    quorvDev* keyDevice = device;
    // A clock entry carries no traffic fields of its own: its ports do.
    if (device && device->IsClockEntry())
    {
        // Cleared first, so that a clock entry without a port in the list leads to the default key
        // and not to the entry's own fields.
        keyDevice = nullptr;
        if (auto* list = dynamic_cast<quorvDevList*>(parent))
        {
            // The list is locked during the walk, and the first port that belongs to the clock
            // supplies the key.
            quorvLocker locker(list->GetLock());
            for (quorvDev* port : list->m_devices)
                if (port->m_clock == device)
                {
                    keyDevice = port;
                    break;
                }
        }
    }
    if (keyDevice)
    {
        quorvLocker locker(keyDevice->GetLock());
        m_version = keyDevice->m_version;
        m_protocol = keyDevice->m_protocol;
        m_vlanId = keyDevice->m_vlanId;
        // A domain of -1 means none is known. SdoId and domain are then both left at their
        // defaults, so the key never mixes a real SdoId with a default domain.
        if (keyDevice->m_domain != -1)
        {
            m_sdoId = static_cast<uint16_t>(keyDevice->m_sdoId);
            m_domain = static_cast<uint8_t>(keyDevice->m_domain);
        }
    }
    // The key members must be set by now, because Create reaches ShowKey, which writes them into
    // the controls.
    Create(parent, ID_MASTER_MONITOR_FRAME, _("Master Monitor"), wxDefaultPosition, wxDefaultSize,
           kFrameStyle);
    UpdateDisplay();
}

// Takes a complete key instead of reading it from a device. A VLAN of -1 stands for untagged
// traffic.
quorvMasterMonitorFrame::quorvMasterMonitorFrame(wxWindow* parent, int version, int protocol, uint16_t sdoId,
                                                 uint8_t domain, int16_t vlanId, bool smallFont)
    : m_smallFont(smallFont), m_version(version), m_protocol(protocol), m_sdoId(sdoId), m_domain(domain),
      m_vlanId(vlanId)
{
    Create(parent, ID_MASTER_MONITOR_FRAME, _("Master Monitor"), wxDefaultPosition, wxDefaultSize,
           kFrameStyle);
    UpdateDisplay();
}

// CreateControls must run before the size hints are set, since it installs the sizer that GetSizer
// returns. Centring comes after that, when the window has its fitted size.
bool quorvMasterMonitorFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& pos, const wxSize& size, long style)
{
    quorvFrame::Create(parent, id, title, pos, size, style, "frame");
    SetForegroundColour(*wxWHITE);
    SetBackgroundColour(QUORV_BLUE);
    CreateControls();
    GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    wxIcon icon;
    icon.CopyFromBitmap(Builtin(QUORV_IMAGE_WINDOW_ICON));
    SetIcon(icon);
    return true;
}

// The controls are made first, then sized, filled and given columns, and only then bound to their
// handlers. The three filling steps use the member pointers directly, so they cannot move ahead of
// the creation.
void quorvMasterMonitorFrame::CreateControls()
{
    SetFont(Arial(m_smallFont ? 7 : 8));
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(frameSizer);

    CreateHeader(frameSizer);

    // Body.
    auto* body = new quorvPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    body->SetForegroundColour(QUORV_TEXT_GREY);
    body->SetBackgroundColour(*wxWHITE);
    frameSizer->Add(body, 1, wxEXPAND | wxALL, 10);
    // CreateKeyRow and CreateStatusRow add their rows to this sizer, so it has to exist before
    // they are called.
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    body->SetSizer(m_mainSizer);

    CreateKeyRow(body);
    m_mainSizer->Add(new wxStaticLine(body, wxID_STATIC), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    CreateStatusRow(body);

    // List area.
    auto* listArea = new wxBoxSizer(wxVERTICAL);
    m_mainSizer->Add(listArea, 1, wxEXPAND);
    listArea->Add(new wxStaticLine(body, wxID_STATIC), 0, wxEXPAND);
    m_masterList = new quorvMasterList(body, ID_MASTER_MONITOR_LIST, wxDefaultPosition, wxDefaultSize,
                                       wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE);
    listArea->Add(m_masterList, 1, wxEXPAND);

    SizeForFont();
    ShowKey();
    AddListColumns();

    // Mouse and key events do not travel up to the parent window as command events do, so these
    // handlers are bound on the controls themselves and not listed in the event table.
    m_closeButton->Bind(wxEVT_LEFT_UP, &quorvMasterMonitorFrame::OnCloseButton, this);
    m_sdoIdText->Bind(wxEVT_KEY_UP, &quorvMasterMonitorFrame::OnSdoIdKeyUp, this);
    m_domainText->Bind(wxEVT_KEY_UP, &quorvMasterMonitorFrame::OnDomainKeyUp, this);
    m_vlanComboBox->Bind(wxEVT_KEY_UP, &quorvMasterMonitorFrame::OnVlanText, this);
    // Bound after AddListColumns, so that OnListSize finds the columns it sets the widths of.
    m_masterList->Bind(wxEVT_SIZE, &quorvMasterMonitorFrame::OnListSize, this);
    // The generic list's header window is public but of a private class: found among the list's
    // children by its address.
    for (wxWindow* child : m_masterList->GetChildren())
        if (static_cast<void*>(child) == static_cast<void*>(m_masterList->m_headerWin))
            m_listHeader = child;
    // If the header window was not found, the pointer keeps no window and OnColumnEndDrag falls
    // back to a deferred call.
    if (m_listHeader)
    {
        // The program sends idle events only to the windows that ask for them.
        m_listHeader->SetExtraStyle(m_listHeader->GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
        m_listHeader->Bind(wxEVT_IDLE, &quorvMasterMonitorFrame::OnListHeaderIdle, this);
    }
    // The focus goes to the list and not to a key choice, because UpdateDisplay does nothing while
    // a choice has it, and the constructors call it next.
    m_masterList->SetFocus();
}

void quorvMasterMonitorFrame::CreateHeader(wxSizer* frameSizer)
{
    auto* header = new quorvPanel(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                  wxCLIP_CHILDREN | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE);
    header->SetForegroundColour(*wxWHITE);
    header->SetBackgroundColour(QUORV_HEADER_BLUE);
    frameSizer->Add(header, 0, wxEXPAND);
    auto* headerSizer = new wxBoxSizer(wxHORIZONTAL);
    header->SetSizer(headerSizer);
    // This text is only a start: UpdateDisplay replaces it with the current key.
    m_titleLabel = new quorvLabel(header, wxID_STATIC, _("Master Monitor"));
    m_titleLabel->SetFont(
        wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD, false, "Arial"));
    headerSizer->Add(m_titleLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    // The stretching space takes up the free width and so keeps the close button at the right
    // edge.
    headerSizer->AddStretchSpacer();
    m_closeButton = new quorvBitmapButton(header, wxID_STATIC,
                                          Builtin(QuorvButtonImages(QUORV_IMAGE_HIDE_BUTTON, m_smallFont)));
    m_closeButton->SetToolTip(_("Close window"));
    headerSizer->Add(m_closeButton, 0, wxALIGN_CENTER_VERTICAL);
}

void quorvMasterMonitorFrame::CreateKeyRow(wxWindow* body)
{
    auto* keyRow = new wxBoxSizer(wxHORIZONTAL);
    m_mainSizer->Add(keyRow, 0, wxEXPAND | wxALL, 5);
    // Each group gets the same proportion of the row, so the groups grow evenly with the window.
    // The sizer is returned for the caller to add the control.
    auto group = [&](const wxString& caption)
    {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        if (!caption.empty())
            sizer->Add(new quorvLabel(body, wxID_STATIC, caption), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        keyRow->Add(sizer, 1, wxALIGN_CENTER_VERTICAL);
        return sizer;
    };
    auto* versionGroup = group(_("Version"));
    m_versionChoice = new quorvChoice(body, ID_MASTER_MONITOR_VERSION);
    versionGroup->Add(m_versionChoice, 1, wxALIGN_CENTER_VERTICAL);
    keyRow->Add(10, 5);
    auto* protocolGroup = group(_("Protocol"));
    m_protocolChoice = new quorvChoice(body, ID_MASTER_MONITOR_PROTOCOL);
    protocolGroup->Add(m_protocolChoice, 1, wxALIGN_CENTER_VERTICAL);
    keyRow->Add(10, 5);
    // No caption here, because this group's label changes with the version and therefore has to be
    // kept as a member.
    auto* keyGroup = group(wxString());
    m_keyLabel = new quorvLabel(body, wxID_STATIC, _("Domain"));
    keyGroup->Add(m_keyLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    // Prefix, field and slash sit in a sizer of their own, so that one ShowItems call hides or
    // shows all three when the version changes.
    m_sdoIdSizer = new wxBoxSizer(wxHORIZONTAL);
    m_sdoIdSizer->Add(new quorvLabel(body, wxID_STATIC, "0x"), 0, wxALIGN_CENTER_VERTICAL);
    m_sdoIdText = new quorvTextCtrl(body, ID_MASTER_MONITOR_SDOID);
    // Three hex digits give at most 0xFFF, which fits the 16-bit member.
    m_sdoIdText->SetMaxLength(3);
    m_sdoIdSizer->Add(m_sdoIdText, 0, wxALIGN_CENTER_VERTICAL);
    m_sdoIdSizer->Add(new quorvLabel(body, wxID_STATIC, "/"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT,
                      2);
    keyGroup->Add(m_sdoIdSizer, 0, wxALIGN_CENTER_VERTICAL);
    m_domainText = new quorvTextCtrl(body, ID_MASTER_MONITOR_DOMAIN);
    // Three digits still allow up to 999, so OnDomainKeyUp has to enforce the limit of 255.
    m_domainText->SetMaxLength(3);
    keyGroup->Add(m_domainText, 1, wxALIGN_CENTER_VERTICAL);
    keyRow->Add(10, 5);
    keyRow->Add(10, 5);
    auto* vlanGroup = group(_("VLAN"));
    // The field can be typed in as well as picked from: typing ends in OnVlanText, picking in
    // OnVlanComboBox.
    m_vlanComboBox = new quorvComboBox(body, ID_MASTER_MONITOR_VLAN, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, 0, nullptr, wxCB_DROPDOWN);
    vlanGroup->Add(m_vlanComboBox, 1, wxALIGN_CENTER_VERTICAL);
}

// Three columns: the announced clock data, the device itself, and time with the issue indicators.
// The labels start empty and get their texts from UpdateDisplay or ShowEmpty.
void quorvMasterMonitorFrame::CreateStatusRow(wxWindow* body)
{
    auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
    m_mainSizer->Add(statusRow, 0, wxEXPAND);
    auto* dataColumn = new wxBoxSizer(wxVERTICAL);
    auto line = [&](wxSizer* sizer)
    {
        auto* label = new quorvLabel(body, wxID_STATIC, wxEmptyString);
        sizer->Add(label, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 2);
        return label;
    };
    statusRow->Add(dataColumn, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 10);
    m_priority1Label = line(dataColumn);
    m_clockClassLabel = line(dataColumn);
    m_clockAccuracyLabel = line(dataColumn);
    m_clockVarianceLabel = line(dataColumn);
    m_priority2Label = line(dataColumn);
    m_gmClockIdLabel = line(dataColumn);
    m_stepsRemovedLabel = line(dataColumn);
    statusRow->Add(new wxStaticLine(body, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
                   wxEXPAND | wxTOP | wxBOTTOM, 10);
    auto* deviceColumn = new wxBoxSizer(wxVERTICAL);
    statusRow->Add(deviceColumn, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 10);
    m_masterBitmap = new quorvBitmap(body, wxID_STATIC, Builtin(QUORV_IMAGE_DEFAULT_DEVICE));
    deviceColumn->Add(m_masterBitmap, 0, wxALIGN_CENTER_HORIZONTAL);
    // The name has its own sizer so that it can be hidden with its space when no vendor is known.
    m_nameSizer = new wxBoxSizer(wxHORIZONTAL);
    deviceColumn->Add(m_nameSizer, 0, wxALIGN_CENTER_HORIZONTAL);
    m_nameLabel = new quorvLabel(body, wxID_STATIC, wxEmptyString);
    m_nameSizer->Add(m_nameLabel, 0, wxTOP, 2);
    m_identityLabel = line(deviceColumn);
    m_addressLabel = line(deviceColumn);
    statusRow->Add(new wxStaticLine(body, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
                   wxEXPAND | wxTOP | wxBOTTOM, 10);
    auto* timeColumn = new wxBoxSizer(wxVERTICAL);
    statusRow->Add(timeColumn, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 10);
    m_timeLabel = line(timeColumn);
    m_utcOffsetLabel = line(timeColumn);
    m_timeSourceLabel = line(timeColumn);
    // Puts the same image on both sides of the text and returns the sizer, through which
    // UpdateDisplay shows or hides the whole indicator. All of them are still visible when Create
    // sets the size hints, so the minimum size leaves room for them.
    auto indicator = [&](const wxString& text, int image)
    {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(new quorvBitmap(body, wxID_STATIC, Builtin(image)), 0, wxALIGN_CENTER_VERTICAL);
        sizer->Add(new quorvLabel(body, wxID_STATIC, text), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
        sizer->Add(new quorvBitmap(body, wxID_STATIC, Builtin(image)), 0, wxALIGN_CENTER_VERTICAL);
        timeColumn->Add(sizer, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 4);
        return sizer;
    };
    m_changeoverSizer = indicator(_("Master Changeover"), QUORV_IMAGE_MASTER_CHANGEOVER);
    m_multipleMastersSizer = indicator(_("Multiple Masters"), QUORV_IMAGE_MULTIPLE_MASTERS);
    m_intervalsSizer = indicator(_("Diverse Ann. Intervals"), QUORV_IMAGE_DIVERSE_ANNOUNCE_INTERVALS);
    m_delayMechanismsSizer = indicator(_("Diverse Del. Mechanisms"), QUORV_IMAGE_DIVERSE_DELAY_MECHANISMS);
}

// Applies the sizes for the small or normal font in one place. It needs the header, key row,
// status row and list to exist.
void quorvMasterMonitorFrame::SizeForFont()
{
    m_titleLabel->SetFont(Arial(m_smallFont ? 8 : 10, wxFONTWEIGHT_BOLD));
    quorvSetButtonImages(m_closeButton, QuorvButtonImages(QUORV_IMAGE_HIDE_BUTTON, m_smallFont));
    // The minimum size makes the sizer respect the width and the current size applies it at once.
    // The height is kept in both.
    auto setWidth = [](wxWindow* window, int width)
    {
        window->SetMinSize(wxSize(width, window->GetMinSize().GetHeight()));
        window->SetSize(wxSize(width, window->GetSize().GetHeight()));
    };
    const int keyWidth = m_smallFont ? 110 : 140;
    setWidth(m_versionChoice, keyWidth);
    setWidth(m_protocolChoice, keyWidth);
    setWidth(m_vlanComboBox, keyWidth);
    setWidth(m_sdoIdText, m_smallFont ? 35 : 50);
    setWidth(m_domainText, m_smallFont ? 55 : 70);
    m_nameLabel->SetFont(Arial(m_smallFont ? 7 : 8, wxFONTWEIGHT_BOLD));
    m_identityLabel->SetFont(Arial(m_smallFont ? 7 : 8, wxFONTWEIGHT_BOLD));
    m_masterList->SetFont(Arial(m_smallFont ? 7 : 8));
}

// Fills the key controls from the members. It appends to the choices without clearing them, so a
// second call would double their entries.
void quorvMasterMonitorFrame::ShowKey()
{
    for (uint32_t code : kVersionCodes)
        m_versionChoice->Append(VersionToText(code));
    // Versions 1 and 2 map to indices 0 and 1, and any other version selects the last entry.
    m_versionChoice->SetSelection(m_version == 1 || m_version == 2 ? m_version - 1 : 2);
    const bool withSdoId = m_version > 2;
    m_keyLabel->SetLabel(withSdoId ? _("SdoId/Domain") : _("Domain"));
    m_sdoIdSizer->ShowItems(withSdoId);
    // Counts through the protocol codes, which therefore have to be consecutive between these two.
    for (int32_t protocol = QUORV_PROTOCOL_IPV4; protocol <= QUORV_PROTOCOL_IEEE8023; ++protocol)
        m_protocolChoice->Append(ProtocolToText(protocol));
    m_protocolChoice->SetStringSelection(ProtocolToText(m_protocol));
    // ChangeValue sets the text without sending a change event, unlike SetValue.
    m_sdoIdText->ChangeValue(wxString::Format("%03X", (unsigned)m_sdoId));
    m_domainText->ChangeValue(wxString::Format("%u", (unsigned)m_domain));
    m_vlanComboBox->Append("None");
    // Untagged is the only list entry. A VLAN number is written into the edit field and not added
    // to the list.
    if (m_vlanId == -1)
        m_vlanComboBox->SetSelection(0);
    else
        m_vlanComboBox->ChangeValue(wxString::Format("%u", (unsigned)m_vlanId));
}

void quorvMasterMonitorFrame::AddListColumns()
{
    m_masterList->SetBackgroundColour(QUORV_EMPTY_GREY);
    // The order has to match the cells built in MakeRow and the minimum widths.
    static const char* const titles[QUORV_MONITOR_COLUMNS] = {"Name",       "Type",       "Priority 1",
                                                              "Clk. Class", "Clk. Acc.",  "Clk. Var.",
                                                              "Priority 2", "GM Clk. ID", "Steps Rem."};
    for (int column = 0; column < QUORV_MONITOR_COLUMNS; ++column)
    {
        // Name, clock accuracy and grandmaster ID are left-aligned, the other columns centred.
        const bool left = column == 0 || column == 4 || column == 7;
        m_masterList->InsertColumn(column, wxGetTranslation(titles[column]),
                                   left ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE,
                                   kMonitorColumnMinWidth[column]);
    }
    // The -1 says that no column was dragged, so all of them share the spare width.
    ShareColumnWidths(m_masterList->GetSize().GetWidth(), -1);
}

void quorvMasterMonitorFrame::FocusList()
{
    m_masterList->SetFocus();
}

// Gives null if the parent is not a device list. UpdateDisplay then shows the empty state.
quorvDevList* quorvMasterMonitorFrame::GetDevList() const
{
    return dynamic_cast<quorvDevList*>(GetParent());
}

void quorvMasterMonitorFrame::RemoveFromPanel()
{
    if (auto* panel = dynamic_cast<quorvDeviceListPanel*>(GetParent()))
        panel->RemoveMasterMonitor(this);
}

// Skipping the event lets the close go on to the next handler after the panel has dropped this
// window.
void quorvMasterMonitorFrame::OnClose(wxCloseEvent& event)
{
    RemoveFromPanel();
    event.Skip();
}

// Destroy sends no close event, so OnClose does not run on this path and the panel has to be told
// here. A frame is deleted later and not inside Destroy, so the event can still be skipped
// afterwards.
void quorvMasterMonitorFrame::OnCloseButton(wxMouseEvent& event)
{
    RemoveFromPanel();
    Destroy();
    event.Skip();
}

void quorvMasterMonitorFrame::OnVersionChoice(wxCommandEvent& event)
{
    event.Skip();
    const uint8_t version = ParseVersionText(m_versionChoice->GetStringSelection());
    // The display refuses to refresh while a key choice has the focus.
    FocusList();
    // Zero is not a usable version, and picking the current one again changes nothing. The focus
    // has been moved by then in either case.
    if (version == 0 || version == m_version)
        return;
    m_version = version;
    if (version < 3)
    {
        m_keyLabel->SetLabel(_("Domain"));
        m_sdoIdSizer->ShowItems(false);
        // The SdoId is no part of the key below version 3. Going from 0x12 to 2 and back therefore
        // shows 000 and not the earlier value.
        m_sdoId = 0;
    }
    else
    {
        m_keyLabel->SetLabel(_("SdoId/Domain"));
        m_sdoIdSizer->ShowItems(true);
        m_sdoIdText->ChangeValue(wxString::Format("%03X", (unsigned)m_sdoId));
    }
    UpdateDisplay();
}

void quorvMasterMonitorFrame::OnProtocolChoice(wxCommandEvent& event)
{
    event.Skip();
    const int32_t protocol = TextToProtocol(m_protocolChoice->GetStringSelection());
    // Moved before the range check, so that a rejected or unchanged choice does not keep the focus
    // and block the periodic refresh.
    FocusList();
    if (protocol < QUORV_PROTOCOL_IPV4 || protocol > QUORV_PROTOCOL_IEEE8023 || protocol == m_protocol)
        return;
    m_protocol = protocol;
    UpdateDisplay();
}

namespace
{
// Writes the filtered text back and puts the caret inside it.
void WriteBack(wxTextEntry* entry, const wxString& text, long caret)
{
    // The text is written only if the filter changed it, which spares a needless change event
    // while typing.
    if (entry->GetValue() != text)
        entry->SetValue(text);
    // The caret may lie behind the shortened text: position 5 in a text of 3 characters becomes 3.
    entry->SetInsertionPoint(std::clamp(caret, 0L, static_cast<long>(text.length())));
}
} // namespace

void quorvMasterMonitorFrame::OnSdoIdKeyUp(wxKeyEvent& event)
{
    event.Skip();
    long from = 0;
    long to = 0;
    m_sdoIdText->GetSelection(&from, &to);
    // Setting the insertion point would remove a selection the user is just making, so the field
    // is left alone while one exists.
    if (from != to)
        return;
    wxString text = m_sdoIdText->GetValue();
    long caret = m_sdoIdText->GetInsertionPoint();
    KeepHexDigits(text, caret);
    WriteBack(m_sdoIdText, text, caret);
    unsigned long value = 0;
    // An empty field does not convert and counts as SdoId 0. The field itself stays empty, so the
    // user can go on typing.
    if (!text.ToULong(&value, 16))
        value = 0;
    m_sdoId = static_cast<uint16_t>(value);
    UpdateDisplay();
}

// Keeps the domain within 0 to 255 by taking back the digit that exceeds it. An empty field counts
// as 0.
void quorvMasterMonitorFrame::OnDomainKeyUp(wxKeyEvent& event)
{
    event.Skip();
    wxString text = m_domainText->GetValue();
    long caret = m_domainText->GetInsertionPoint();
    KeepDigits(text, caret);
    unsigned long value = 0;
    if (!text.ToULong(&value))
        value = 0;
    // Typing 6 after 25 gives 256 with the caret at 3: the character at index 2 goes, leaving 25
    // and the caret at 2. With at most three digits in the field, one removal is enough to fit the
    // 8-bit member.
    if (value > 255)
    {
        // The digit just typed goes; at the start there is none before the caret, so the first.
        text.erase(caret > 0 ? caret - 1 : 0, 1);
        caret = std::max(caret - 1, 0L);
        if (!text.ToULong(&value))
            value = 0;
    }
    WriteBack(m_domainText, text, caret);
    m_domain = static_cast<uint8_t>(value);
    UpdateDisplay();
}

void quorvMasterMonitorFrame::OnVlanText(wxKeyEvent& event)
{
    // If the text counts as a selected list entry it was not typed as a number, and OnVlanComboBox
    // takes care of it.
    if (!m_vlanComboBox->GetStringSelection().empty())
    {
        event.Skip();
        return;
    }
    wxString text = m_vlanComboBox->GetValue();
    long caret = m_vlanComboBox->GetInsertionPoint();
    // An empty field or "None" keeps this -1, the value for untagged.
    long value = -1;
    if (!text.empty() && text != "None")
    {
        KeepDigits(text, caret);
        // Four digits are enough for the largest ID, 4095.
        text.Truncate(4);
        caret = std::min(caret, 4L);
        WriteBack(m_vlanComboBox, text, caret + 1);
        // Letters alone leave an empty field: untagged, as a cleared one.
        if (!text.empty() && !text.ToLong(&value))
            value = -1;
        // A value such as 4096 is reported and then dropped: the return comes before the member is
        // set, so the display keeps the last valid VLAN.
        if (value > 4095)
        {
            wxMessageBox(wxString::Format(_("%d is not a valid VLAN ID. Valid range: 0 - 4095"), (int)value),
                         _("Invalid VLAN ID"), wxOK | wxICON_ERROR, this);
            return;
        }
    }
    event.Skip();
    // Key releases that leave the value as it was, such as those of the arrow keys, cause no
    // refresh. The value lies between -1 and 4095 here and fits 16 bits.
    if (value != m_vlanId)
    {
        m_vlanId = static_cast<int16_t>(value);
        UpdateDisplay();
    }
}

// "None" is the only entry ShowKey puts into the list, so any pick means untagged and the text
// need not be read.
void quorvMasterMonitorFrame::OnVlanComboBox(wxCommandEvent& event)
{
    event.Skip();
    FocusList();
    if (m_vlanId != -1)
    {
        m_vlanId = -1;
        UpdateDisplay();
    }
}

// Starts from the minimum widths and spreads what is left of the list's width. A width of 632
// leaves 632 - 2 - 445 = 185: each of the nine columns gains 20, and the first also gets the
// remainder of 5, which makes it 125.
void quorvMasterMonitorFrame::ShareColumnWidths(int width, int dragged)
{
    int widths[QUORV_MONITOR_COLUMNS];
    int rest = width - 2;
    for (int column = 0; column < QUORV_MONITOR_COLUMNS; ++column)
    {
        widths[column] = kMonitorColumnMinWidth[column];
        rest -= widths[column];
    }
    if (dragged < 0 ? rest != 0 : rest > 0)
    {
        // After a drag, the dragged column takes no share, so the spare width is divided among one
        // column fewer.
        const int shares = dragged < 0 ? QUORV_MONITOR_COLUMNS : QUORV_MONITOR_COLUMNS - 1;
        const int quotient = rest / shares;
        bool first = true;
        for (int column = 0; column < QUORV_MONITOR_COLUMNS; ++column)
        {
            if (column == dragged)
                continue;
            // The remainder of the division goes to the first column that takes a share, so no
            // pixel is lost.
            const int share = widths[column] + quotient + (first ? rest % shares : 0);
            first = false;
            // In a list narrower than the minimum widths together, the shares are negative. The
            // limit then keeps the columns at their minimum and the total exceeds the list.
            widths[column] = std::max(share, kMonitorColumnMinWidth[column]);
        }
    }
    for (int column = 0; column < QUORV_MONITOR_COLUMNS; ++column)
        m_masterList->SetColumnWidth(column, widths[column]);
}

// The new width comes from the event. The update bracket joins the separate column changes into
// one step.
void quorvMasterMonitorFrame::OnListSize(wxSizeEvent& event)
{
    BeginUpdate();
    ShareColumnWidths(event.GetSize().GetWidth(), -1);
    EndUpdate();
    event.Skip();
}

void quorvMasterMonitorFrame::OnColumnEndDrag(wxListEvent& event)
{
    // The list's header resizes the dragged column live and applies the last dragged width once
    // more at its next idle time, after this event: sharing the widths now would be undone.
    m_draggedColumn = event.GetColumn();
    // Without a header window there is no idle event to wait for, so the sharing is put off until
    // the current event has been handled.
    if (!m_listHeader)
        CallAfter([this] { ShareAfterDrag(); });
    event.Skip();
}

// Idle events also come when nothing was dragged, and ShareAfterDrag then returns at once.
void quorvMasterMonitorFrame::OnListHeaderIdle(wxIdleEvent& event)
{
    // The header's own idle work (the dragged width) has run before its idle event.
    ShareAfterDrag();
    event.Skip();
}

void quorvMasterMonitorFrame::ShareAfterDrag()
{
    if (m_draggedColumn < 0)
        return;
    // The pending column is reset to -1 as it is read, so one drag leads to one sharing, however
    // many idle events follow.
    const int dragged = std::exchange(m_draggedColumn, -1);
    BeginUpdate();
    ShareColumnWidths(m_masterList->GetSize().GetWidth(), dragged);
    EndUpdate();
}
