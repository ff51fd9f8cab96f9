// The master monitor: a small top-level window that watches one PTP network, chosen by its key
// (version, transport, sdoId, domain, VLAN), and shows its best master, the network's issue
// indicators and every master compared with the best.
#pragma once

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/windows.h"

#include <cstdint>
#include <vector>

#include <wx/listctrl.h>
#include <wx/sizer.h>

class quorvDev;
class quorvDevList;

enum
{
    ID_MASTER_MONITOR_FRAME = 23000,
    ID_MASTER_MONITOR_VLAN = 23001,
    ID_MASTER_MONITOR_PROTOCOL = 23002,
    ID_MASTER_MONITOR_SDOID = 23003,
    ID_MASTER_MONITOR_DOMAIN = 23004,
    ID_MASTER_MONITOR_VERSION = 23005,
    ID_MASTER_MONITOR_LIST = 23006,
};

// Number of master list columns and their minimum widths in pixels.
constexpr int QUORV_MONITOR_COLUMNS = 9;
extern const int kMonitorColumnMinWidth[QUORV_MONITOR_COLUMNS];

// The list of masters: virtual, its rows handed over by the display in one go. (A list that keeps
// its own items measures the text of every cell as it is set: a few hundred masters, refreshed
// every second, would cost tens of milliseconds each time.)
class quorvMasterList : public quorvListCtrl
{
public:
    struct Row
    {
        wxString cells[QUORV_MONITOR_COLUMNS];
        wxListItemAttr look;
    };

    quorvMasterList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
        : quorvListCtrl(parent, id, pos, size, style | wxLC_VIRTUAL)
    {
    }

    // Replaces every row.
    void SetRows(std::vector<Row> rows);

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxListItemAttr* OnGetItemAttr(long item) const override;

private:
    std::vector<Row> m_rows;
};

class quorvMasterMonitorFrame : public quorvFrame
{
public:
    // The monitor for the network of a device. The parent is the window that holds the device list
    // (the device list panel); a clock entry watches the network of its first listed port.
    quorvMasterMonitorFrame(wxWindow* parent, quorvDev* device, bool smallFont);
    quorvMasterMonitorFrame(wxWindow* parent, int version, int protocol, uint16_t sdoId, uint8_t domain,
                            int16_t vlanId, bool smallFont);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    // Refreshes the title and the display from the device list. Not an override of
    // wxWindow::Update: that one runs on every paint flush.
    void UpdateDisplay();

    void OnClose(wxCloseEvent& event);
    void OnCloseButton(wxMouseEvent& event);
    void OnVersionChoice(wxCommandEvent& event);
    void OnProtocolChoice(wxCommandEvent& event);
    void OnSdoIdKeyUp(wxKeyEvent& event);
    void OnDomainKeyUp(wxKeyEvent& event);
    void OnVlanText(wxKeyEvent& event);
    void OnVlanComboBox(wxCommandEvent& event);
    void OnListSize(wxSizeEvent& event);
    void OnColumnEndDrag(wxListEvent& event);
    void OnListHeaderIdle(wxIdleEvent& event);

    // The key text, as the title shows it.
    wxString KeyText() const;
    // Sets the columns for a list width; dragged is the column whose edge the user dragged, or -1.
    void ShareColumnWidths(int width, int dragged);

    bool m_smallFont = false;
    int32_t m_version = 2;
    int32_t m_protocol = 1;
    uint16_t m_sdoId = 0;
    uint8_t m_domain = 0;
    int16_t m_vlanId = -1;

    quorvLabel* m_titleLabel = nullptr;
    quorvBitmapButton* m_closeButton = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    quorvChoice* m_versionChoice = nullptr;
    quorvChoice* m_protocolChoice = nullptr;
    quorvLabel* m_keyLabel = nullptr;
    wxBoxSizer* m_sdoIdSizer = nullptr;
    quorvTextCtrl* m_sdoIdText = nullptr;
    quorvTextCtrl* m_domainText = nullptr;
    quorvComboBox* m_vlanComboBox = nullptr;
    quorvLabel* m_priority1Label = nullptr;
    quorvLabel* m_clockClassLabel = nullptr;
    quorvLabel* m_clockAccuracyLabel = nullptr;
    quorvLabel* m_clockVarianceLabel = nullptr;
    quorvLabel* m_priority2Label = nullptr;
    quorvLabel* m_gmClockIdLabel = nullptr;
    quorvLabel* m_stepsRemovedLabel = nullptr;
    quorvBitmap* m_masterBitmap = nullptr;
    wxBoxSizer* m_nameSizer = nullptr;
    quorvLabel* m_nameLabel = nullptr;
    quorvLabel* m_identityLabel = nullptr;
    quorvLabel* m_addressLabel = nullptr;
    quorvLabel* m_timeLabel = nullptr;
    quorvLabel* m_utcOffsetLabel = nullptr;
    quorvLabel* m_timeSourceLabel = nullptr;
    wxBoxSizer* m_changeoverSizer = nullptr;
    wxBoxSizer* m_multipleMastersSizer = nullptr;
    wxBoxSizer* m_intervalsSizer = nullptr;
    wxBoxSizer* m_delayMechanismsSizer = nullptr;
    quorvMasterList* m_masterList = nullptr;

private:
    // The list's header window, where column edges are dragged; null where the toolkit has none.
    wxWindow* m_listHeader = nullptr;
    // The column whose edge was dragged, until the widths are shared; -1 otherwise.
    int m_draggedColumn = -1;

    // The steps of CreateControls: the title band with the close button; the row of the key's
    // choices and fields; the best master's data, picture and time with the network's issue
    // indicators; fonts and widths for the font size; the key's values into its controls; the
    // list's columns.
    void CreateHeader(wxSizer* frameSizer);
    void CreateKeyRow(wxWindow* body);
    void CreateStatusRow(wxWindow* body);
    void SizeForFont();
    void ShowKey();
    void AddListColumns();

    quorvDevList* GetDevList() const;
    void ShowEmpty();
    static quorvMasterList::Row MakeRow(quorvDev* device, int marked, const wxColour& background);
    // Both ways of closing take the frame out of the device list panel's monitors first.
    void RemoveFromPanel();
    // Shares the widths once a column's edge was dragged (m_draggedColumn).
    void ShareAfterDrag();
    // Gives the list the focus: the display refuses to refresh while a key choice has it.
    void FocusList();

    wxDECLARE_CLASS(quorvMasterMonitorFrame);
    wxDECLARE_EVENT_TABLE();
};
