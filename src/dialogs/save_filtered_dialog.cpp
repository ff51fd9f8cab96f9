/*
 * Builds a modal dialog of five filter rows and turns their state into five result pointers. ROWS,
 * m_captions, m_choices and m_lists share one row index, so the controls can be built and laid out
 * in loops. The constructor stores its arguments and calls Create, which builds the controls,
 * fills the lists and fits the window. Changing a choice shows or hides that row's list; the apply
 * button runs Collect row by row and closes the dialog only if each row succeeds. Collect maps
 * checked entries back to values by position or by text, so it depends on what FillLists appended.
 */
#include "dialogs/save_filtered_dialog.h"

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/palette.h"
#include "core/base/model.h"
#include "core/capture/pcap_intf.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/texts/texts.h"
#include "dialogs/dialog_look.h"

#include <wx/checklst.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>

namespace
{
struct RowSpec
{
    const char* caption;
    int choiceId;
    int listId;
    wxSize listSize;
    wxSize smallListSize;
    const char* emptyText;
};

// Indexed by the Row enum, so the entries must stay in its order: swapping two would put one
// criterion's caption, ids and error text on another's list.
const RowSpec ROWS[quorvSaveFilteredDialog::ROW_COUNT] = {
    {"Interface(s):", ID_SAVE_FILTERED_INTERFACE_CHOICE, ID_SAVE_FILTERED_INTERFACE_LIST, wxSize(250, 90),
     wxSize(150, 72), "Please select at least one interface!"},
    {"Protocol(s):", ID_SAVE_FILTERED_PROTOCOL_CHOICE, ID_SAVE_FILTERED_PROTOCOL_LIST, wxSize(250, 90),
     wxSize(150, 72), "Please select at least one protocol!"},
    {"Domain(s):", ID_SAVE_FILTERED_DOMAIN_CHOICE, ID_SAVE_FILTERED_DOMAIN_LIST, wxSize(250, 120),
     wxSize(150, 96), "Please select at least one domain!"},
    {"Message(s):", ID_SAVE_FILTERED_MESSAGE_CHOICE, ID_SAVE_FILTERED_MESSAGE_LIST, wxSize(250, 150),
     wxSize(150, 120), "Please select at least one message type!"},
    {"Device(s):", ID_SAVE_FILTERED_DEVICE_CHOICE, ID_SAVE_FILTERED_DEVICE_LIST, wxSize(250, 120),
     wxSize(150, 96), "Please select at least one device!"},
};

// A clock entry stands for all ports of its clock.
constexpr uint16_t kClockPortNumber = 0xFFFE;
constexpr uint16_t kAnyPortNumber = 0xFFFF;
} // namespace

// Sets only the order on screen: Collect gets the type back from the entry's text, so
// MessageTypeToText and TextToMessageType must agree on each number here.
const int32_t quorvSaveFilteredDialog::kMessageTypes[12] = {11, 0, 8, 1, 9, 2, 3, 10, 12, 13, 6, 7};

wxIMPLEMENT_DYNAMIC_CLASS(quorvSaveFilteredDialog, wxDialog);

wxBEGIN_EVENT_TABLE(quorvSaveFilteredDialog, quorvDialog)
    EVT_CHOICE(ID_SAVE_FILTERED_INTERFACE_CHOICE, quorvSaveFilteredDialog::OnSelectionChoice)
    EVT_CHOICE(ID_SAVE_FILTERED_PROTOCOL_CHOICE, quorvSaveFilteredDialog::OnSelectionChoice)
    EVT_CHOICE(ID_SAVE_FILTERED_DOMAIN_CHOICE, quorvSaveFilteredDialog::OnSelectionChoice)
    EVT_CHOICE(ID_SAVE_FILTERED_MESSAGE_CHOICE, quorvSaveFilteredDialog::OnSelectionChoice)
    EVT_CHOICE(ID_SAVE_FILTERED_DEVICE_CHOICE, quorvSaveFilteredDialog::OnSelectionChoice)
wxEND_EVENT_TABLE()

quorvSaveFilteredDialog::quorvSaveFilteredDialog()
{
    Init();
}

quorvSaveFilteredDialog::quorvSaveFilteredDialog(wxWindow* parent, quorvDevList* devices, bool smallFont)
{
    // Init resets m_devices and m_smallFont, so it runs before they are stored; both must be
    // stored before Create, which reads them while it builds and fills the rows.
    Init();
    m_devices = devices;
    m_smallFont = smallFont;
    Create(parent, ID_SAVE_FILTERED_DIALOG, wxGetTranslation("Filter Capture"), wxDefaultPosition,
           wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    SetTitle("Filter Capture");
    m_headerTitle->SetText("Filter Capture");
}

quorvSaveFilteredDialog::~quorvSaveFilteredDialog() = default;

void quorvSaveFilteredDialog::Init()
{
    m_interfaceFilter = nullptr;
    m_protocolFilter = nullptr;
    m_domainFilter = nullptr;
    m_messageTypeFilter = nullptr;
    m_deviceFilter = nullptr;
    m_selectedInterfaces.clear();
    m_selectedProtocols.clear();
    m_selectedDomains.clear();
    m_selectedMessageTypes.clear();
    m_selectedDevices.clear();
    m_deviceIdentities.clear();
    m_devices = nullptr;
    m_smallFont = false;
    m_topSizer = nullptr;
    m_headerTitle = nullptr;
    m_headerButtonSizer = nullptr;
    m_discardButton = m_applyButton = nullptr;
    for (int row = 0; row < ROW_COUNT; ++row)
    {
        m_captions[row] = nullptr;
        m_choices[row] = nullptr;
        m_lists[row] = nullptr;
    }
}

bool quorvSaveFilteredDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& pos, const wxSize& size, long style)
{
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    FitAndCentreDialog(this);
    return true;
}

void quorvSaveFilteredDialog::CreateControls()
{
    SetFont(DialogFont(m_smallFont, false, 7, 8));
    SetForegroundColour(*wxWHITE);
    SetBackgroundColour(QUORV_BLUE);
    m_topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_topSizer);

    const quorvDialogHeader header = AddDialogHeader(this, m_topSizer, m_smallFont, true);
    m_headerTitle = header.title;
    m_headerButtonSizer = header.buttonSizer;
    m_discardButton = header.discard;
    m_applyButton = header.apply;

    quorvPanel* content = AddDialogContent(this, m_topSizer);
    wxSizer* contentSizer = content->GetSizer();
    // The order carries the meaning: index 0 is "All" and 1 is "Selected", and the code that reads
    // a choice tests only the index, not the text.
    wxArrayString choiceEntries;
    choiceEntries.Add(wxGetTranslation("All"));
    choiceEntries.Add(wxGetTranslation("Selected"));
    for (int row = 0; row < ROW_COUNT; ++row)
    {
        const RowSpec& spec = ROWS[row];
        auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
        const int edges =
            wxEXPAND | wxLEFT | wxRIGHT | (row == 0 ? wxTOP : 0) | (row == ROW_COUNT - 1 ? wxBOTTOM : 0);
        contentSizer->Add(rowSizer, 0, edges, 10);
        m_captions[row] = new quorvLabel(content, wxID_STATIC, wxGetTranslation(spec.caption));
        rowSizer->Add(m_captions[row], 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        auto* column = new wxBoxSizer(wxVERTICAL);
        rowSizer->Add(column, 0, wxEXPAND, 5);
        m_choices[row] =
            new quorvChoice(content, spec.choiceId, wxDefaultPosition, wxDefaultSize, choiceEntries);
        m_choices[row]->SetSelection(0);
        column->Add(m_choices[row], 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        m_lists[row] = new wxCheckListBox(content, spec.listId, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                          wxLB_SINGLE);
        // Matches the initial "All". A sizer gives hidden windows no room, so the dialog opens
        // with only the choices showing.
        m_lists[row]->Hide();
        column->Add(m_lists[row], 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        if (row < ROW_COUNT - 1)
            contentSizer->Add(
                new wxStaticLine(content, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
                wxEXPAND | wxALL, 5);
    }

    // Mouse events do not travel up to the parent window as command events do, so the handlers are
    // bound to the buttons themselves.
    m_discardButton->Bind(wxEVT_LEFT_UP, &quorvSaveFilteredDialog::OnCancel, this);
    m_applyButton->Bind(wxEVT_LEFT_UP, &quorvSaveFilteredDialog::OnOk, this);

    const wxSize captionSize(m_smallFont ? 100 : 150, -1);
    const wxSize choiceSize = m_smallFont ? wxSize(150, 20) : wxSize(250, 25);
    for (int row = 0; row < ROW_COUNT; ++row)
    {
        const wxSize listSize = m_smallFont ? ROWS[row].smallListSize : ROWS[row].listSize;
        m_captions[row]->SetMinSize(captionSize);
        m_captions[row]->SetSize(captionSize);
        m_choices[row]->SetMinSize(choiceSize);
        m_choices[row]->SetSize(choiceSize);
        m_lists[row]->SetMinSize(listSize);
        m_lists[row]->SetSize(listSize);
    }
    FillLists();
}

// Fills the lists in the form Collect expects: domain and device entries are found again by
// position, protocols and message types by their text. m_deviceIdentities is only appended to
// here, so it must be empty on entry, as Init leaves it.
void quorvSaveFilteredDialog::FillLists()
{
    for (wxCheckListBox* list : m_lists)
        list->Clear();

    // The capture-file pseudo-interface is last and not offered.
    const int32_t liveInterfaces = PcapGetFileInterfaceIndex();
    for (int32_t i = 0; i < liveInterfaces; ++i)
        if (quorvPcapIntf* intf = PcapGetInterface(static_cast<uint32_t>(i)))
        {
            wxString name;
            {
                // Held just long enough to copy the name; the list is changed after the lock is
                // released.
                quorvLocker locker(intf->GetLock());
                name = intf->m_name;
            }
            m_lists[ROW_INTERFACES]->Append(name);
        }
    for (int32_t protocol = 1; protocol <= 3; ++protocol)
        m_lists[ROW_PROTOCOLS]->Append(ProtocolToText(protocol));
    // The position is the domain number: entry 0 is domain 0 and entry 255 is domain 255. Sorting
    // or leaving out entries would break Collect.
    for (int domain = 0; domain < 256; ++domain)
        m_lists[ROW_DOMAINS]->Append(wxString::Format("%d", domain));
    for (int32_t type : kMessageTypes)
        m_lists[ROW_MESSAGE_TYPES]->Append(MessageTypeToText(type));

    // The device list then stays empty, so "Selected" in that row can only lead to the error box.
    if (!m_devices)
        return;
    wxArrayString names;
    for (size_t i = 0;; ++i)
    {
        wxString name;
        PtpPortIdentity identity;
        {
            // Taken anew for each device, so the list may change size between two rounds. That is
            // why the bound is tested under the same lock as the element access, and why identity
            // and name are copied out: the device pointer is not used after the lock is released.
            quorvLocker locker(m_devices->GetLock());
            if (i >= m_devices->m_devices.size())
                break;
            quorvDev* device = m_devices->m_devices[i];
            identity = device->m_portIdentity;
            name = device->GetDisplayName();
        }
        // A clock entry with port 0xFFFE is stored with 0xFFFF, while an ordinary port such as 1
        // is kept as it is.
        if (identity.portNumber == kClockPortNumber)
            identity.portNumber = kAnyPortNumber;
        // Grows in step with names, so list entry n belongs to m_deviceIdentities[n].
        m_deviceIdentities.push_back(identity);
        names.Add(name);
    }
    // One call: appending row by row costs a layout per row.
    m_lists[ROW_DEVICES]->Append(names);
}

// Finds the row by comparing the event's source with each choice. A list keeps its check marks
// while hidden, so switching to "All" and back restores the earlier selection. The window is then
// refitted, because a list that appears or disappears changes the height it needs.
void quorvSaveFilteredDialog::OnSelectionChoice(wxCommandEvent& event)
{
    for (int row = 0; row < ROW_COUNT; ++row)
        if (event.GetEventObject() == m_choices[row])
            m_lists[row]->Show(m_choices[row]->GetSelection() > 0);
    m_topSizer->Layout();
    m_topSizer->Fit(this);
    Centre(wxVERTICAL);
    event.Skip();
}

// Sets one row's result pointer. With "All", or with no selection at all (a negative index), the
// pointer becomes null and the vector keeps its old contents, so readers must go by the pointer.
// With "Selected" and nothing checked, the pointer is left unchanged.
bool quorvSaveFilteredDialog::Collect(int row)
{
    wxCheckListBox* list = m_lists[row];
    const bool all = m_choices[row]->GetSelection() <= 0;
    // Each case: the result field, its list emptied, and the value of a checked entry appended.
    auto take = [&](auto*& result, auto& selected, auto&& valueOf)
    {
        if (all)
        {
            result = nullptr;
            return true;
        }
        // Apply can run more than once: if three domains are checked and the device row then
        // fails, the next click collects the domains again, and without this the vector would hold
        // six.
        selected.clear();
        for (unsigned entry = 0; entry < list->GetCount(); ++entry)
            if (list->IsChecked(entry))
                selected.push_back(valueOf(entry));
        if (selected.empty())
        {
            wxMessageBox(ROWS[row].emptyText, "Error", wxOK | wxICON_ERROR);
            return false;
        }
        result = &selected;
        return true;
    };
    switch (row)
    {
    case ROW_INTERFACES:
        return take(m_interfaceFilter, m_selectedInterfaces,
                    [](unsigned entry) { return PcapGetInterface(entry); });
    case ROW_PROTOCOLS:
        return take(m_protocolFilter, m_selectedProtocols,
                    [list](unsigned entry) { return TextToProtocol(list->GetString(entry)); });
    case ROW_DOMAINS:
        return take(m_domainFilter, m_selectedDomains,
                    [](unsigned entry) { return static_cast<int16_t>(entry); });
    case ROW_MESSAGE_TYPES:
        return take(m_messageTypeFilter, m_selectedMessageTypes,
                    [list](unsigned entry) { return TextToMessageType(list->GetString(entry)); });
    case ROW_DEVICES:
        // These addresses stay valid only while m_deviceIdentities does not grow, so nothing may
        // be added to it after FillLists.
        return take(m_deviceFilter, m_selectedDevices,
                    [this](unsigned entry) { return &m_deviceIdentities[entry]; });
    default:
        return true;
    }
}

// Stops at the first row that fails, so one click shows at most one error box and the dialog stays
// open. Rows before it have already set their results, so the results form a complete set only
// once the dialog has ended with wxID_OK.
void quorvSaveFilteredDialog::OnOk(wxMouseEvent& event)
{
    for (int row = 0; row < ROW_COUNT; ++row)
        if (!Collect(row))
            return;
    EndModal(wxID_OK);
    event.Skip();
}

// Leaves the results alone; they may hold values from an earlier apply that failed, so the caller
// has to check the return code first.
void quorvSaveFilteredDialog::OnCancel(wxMouseEvent& event)
{
    EndModal(wxID_CANCEL);
    event.Skip();
}
