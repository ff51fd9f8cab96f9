// The save-filtered dialog: for each of five criteria (capture interfaces, protocols, domains,
// message types, sending devices) "All" or "Selected" with a check list of what passes. After OK
// the caller reads the five results (null for "All") and hands them to the filtered save.
//
// The devices are offered as copies of their port identities, taken when the rows are built: the
// device list's timer may delete devices while this dialog and the caller's file dialog are open,
// and a result must neither point into a freed device nor slide onto another one.
#pragma once

#include "controls/windows.h"
#include "core/wire/records.h"

#include <cstdint>
#include <vector>

class quorvBitmapButton;
class quorvChoice;
class quorvDevList;
class quorvLabel;
class quorvPcapIntf;
class wxCheckListBox;
class wxSizer;

enum
{
    ID_SAVE_FILTERED_DIALOG = 20000,
    ID_SAVE_FILTERED_INTERFACE_CHOICE = 20001,
    ID_SAVE_FILTERED_INTERFACE_LIST = 20002,
    ID_SAVE_FILTERED_PROTOCOL_CHOICE = 20003,
    ID_SAVE_FILTERED_PROTOCOL_LIST = 20004,
    ID_SAVE_FILTERED_DOMAIN_CHOICE = 20005,
    ID_SAVE_FILTERED_DOMAIN_LIST = 20006,
    ID_SAVE_FILTERED_MESSAGE_CHOICE = 20007,
    ID_SAVE_FILTERED_MESSAGE_LIST = 20008,
    ID_SAVE_FILTERED_DEVICE_CHOICE = 20009,
    ID_SAVE_FILTERED_DEVICE_LIST = 20010,
};

class quorvSaveFilteredDialog : public quorvDialog
{
public:
    // Rows, top to bottom.
    enum Row
    {
        ROW_INTERFACES,
        ROW_PROTOCOLS,
        ROW_DOMAINS,
        ROW_MESSAGE_TYPES,
        ROW_DEVICES,
        ROW_COUNT
    };
    // The message types offered, in row order.
    static const int32_t kMessageTypes[12];

    quorvSaveFilteredDialog();
    quorvSaveFilteredDialog(wxWindow* parent, quorvDevList* devices, bool smallFont);
    ~quorvSaveFilteredDialog() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    void OnSelectionChoice(wxCommandEvent& event);
    void OnOk(wxMouseEvent& event);
    void OnCancel(wxMouseEvent& event);

    // Results: null for "All", else the dialog's own non-empty list. Valid until the dialog is
    // destroyed.
    std::vector<quorvPcapIntf*>* m_interfaceFilter;
    std::vector<int32_t>* m_protocolFilter;
    std::vector<int16_t>* m_domainFilter;
    std::vector<int32_t>* m_messageTypeFilter;
    std::vector<PtpPortIdentity*>* m_deviceFilter;

    std::vector<quorvPcapIntf*> m_selectedInterfaces;
    std::vector<int32_t> m_selectedProtocols;
    std::vector<int16_t> m_selectedDomains;
    std::vector<int32_t> m_selectedMessageTypes;
    // Point into m_deviceIdentities.
    std::vector<PtpPortIdentity*> m_selectedDevices;
    // One per device row, copied when the row was built; a clock entry's row has port number
    // 0xFFFF, which selects every port of the clock.
    std::vector<PtpPortIdentity> m_deviceIdentities;

    quorvDevList* m_devices;
    bool m_smallFont;

    wxSizer* m_topSizer;
    quorvLabel* m_headerTitle;
    wxSizer* m_headerButtonSizer;
    quorvBitmapButton* m_discardButton;
    quorvBitmapButton* m_applyButton;
    quorvLabel* m_captions[ROW_COUNT];
    quorvChoice* m_choices[ROW_COUNT];
    wxCheckListBox* m_lists[ROW_COUNT];

private:
    void Init();
    void FillLists();
    // Collects one criterion's checked rows; false (after the error box) when "Selected" has none.
    bool Collect(int row);

    wxDECLARE_DYNAMIC_CLASS(quorvSaveFilteredDialog);
    wxDECLARE_EVENT_TABLE();
};
