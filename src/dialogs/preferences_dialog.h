// The preferences dialog: memory limits, the automatic dump, desktop notifications and the keys
// that verify authenticated PTP messages. The settings parts change only when the user applies;
// until then every value lives in the dialog's controls.
#pragma once

#include "controls/windows.h"

#include <cstdint>

#include <wx/listbase.h>

class quorvBitmapButton;
class quorvCheckBox;
class quorvChoice;
class quorvLabel;
class quorvListCtrl;
class quorvPanel;
class quorvSpinCtrl;
class wxChoicebook;
class wxFilePickerCtrl;
class wxSizer;
class wxStaticText;

enum
{
    ID_PREFERENCES_DIALOG = 19000,
    ID_PREFS_MEMORY_MODE = 19001,
    ID_PREFS_MAX_AGE = 19002,
    ID_PREFS_MAX_MESSAGES = 19003,
    ID_PREFS_MAX_MEMORY = 19004,
    ID_PREFS_AUTO_DUMP = 19005,
    ID_PREFS_DUMP_FILE = 19006,
    ID_PREFS_NOTIF_TYPE = 19007,
    ID_PREFS_NOTIF_STATE = 19008,
    ID_PREFS_NOTIF_MASTER = 19009,
    ID_PREFS_NOTIF_MULTIPLE = 19010,
    ID_PREFS_NOTIF_ANNOUNCE = 19011,
    ID_PREFS_NOTIF_DELAY = 19012,
    ID_PREFS_NOTIF_QUALITY = 19013,
    ID_PREFS_KEY_LIST = 19014,
    ID_PREFS_KEY_IMPORT = 19015,
    ID_PREFS_KEY_REMOVE = 19016,
    ID_PREFS_LIST_LIMIT = 19017,
};

// Pages of the book control, in this order.
enum
{
    QUORV_PREFS_PAGE_MEMORY = 0,
    QUORV_PREFS_PAGE_DUMP = 1,
    QUORV_PREFS_PAGE_NOTIFICATIONS = 2,
    QUORV_PREFS_PAGE_KEYS = 3,
};

class quorvPreferencesDialog : public quorvDialog
{
public:
    static const int kNotifRows = 7;

    quorvPreferencesDialog();
    quorvPreferencesDialog(wxWindow* parent, bool smallFont);
    ~quorvPreferencesDialog() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    void OnMemoryModeChoice(wxCommandEvent& event);
    void OnAutoDumpCheck(wxCommandEvent& event);
    void OnKeySelectionChanged(wxListEvent& event);
    void OnCancel(wxMouseEvent& event);
    void OnApply(wxMouseEvent& event);
    // Also called directly, with a blank event, to start an import as the dialog opens.
    void OnImportKeyFile(wxEvent& event);
    void OnRemoveKeys(wxMouseEvent& event);

    quorvLabel* m_headerTitle;
    quorvBitmapButton* m_discardButton;
    quorvBitmapButton* m_applyButton;
    wxChoicebook* m_book;
    wxStaticText* m_pageTitles[4];
    quorvChoice* m_memoryModeChoice;
    quorvLabel* m_maxMessagesCaption;
    quorvSpinCtrl* m_maxMessagesSpin;
    quorvLabel* m_maxAgeCaption;
    quorvSpinCtrl* m_maxAgeSpin;
    quorvLabel* m_maxMemoryCaption;
    quorvChoice* m_maxMemoryChoice;
    quorvLabel* m_listLimitCaption;
    quorvSpinCtrl* m_listLimitSpin;
    quorvCheckBox* m_autoDumpCheck;
    quorvLabel* m_dumpFileCaption;
    wxFilePickerCtrl* m_dumpFilePicker;
    // In the order of the page's rows: ids 19007 to 19013.
    quorvChoice* m_notifChoices[kNotifRows];
    quorvListCtrl* m_keyList;
    quorvBitmapButton* m_importButton;
    quorvBitmapButton* m_removeButton;
    wxSizer* m_headerButtonSizer;
    wxSizer* m_memoryRowSizers[4];
    bool m_smallFont;

private:
    void Init();
    quorvPanel* CreatePage(const wxString& title, const wxString* help, int index, wxSizer*& sizer);
    quorvBitmapButton* CreateBitmapButton(wxWindow* parent, wxWindowID id, int32_t smallRun,
                                          const wxString& tip);
    void LoadValues();
    void FillKeyList();
    void AppendKeyRow(unsigned spp, unsigned keyId, const wxString& keyText);
    void ApplyMemory();
    void ApplyDump();
    // Removes the dump file the settings named before, telling the user when it cannot be.
    void RemoveOldDump(const wxString& path);
    void ApplyNotifications();
    void ApplyKeys();
    wxFont DialogFont(bool bold, int smallPoints, int points) const;

    wxDECLARE_DYNAMIC_CLASS(quorvPreferencesDialog);
    wxDECLARE_EVENT_TABLE();
};

// The memory-size choice: entry i stands for 2^(i+4) MB, that is 2^(i+2) blocks of 4 MiB. A block
// count that is no entry's gives the entry below it (5 blocks, 20 MB, give "16"); a count below
// the first entry gives -1.
int MemoryEntryFromBlocks(uint32_t blocks);
// -1 (no entry) gives 2 blocks.
uint32_t BlocksFromMemoryEntry(int entry);
// Indexes of the notification settings shown by the page's rows, in row order.
extern const int kPrefsNotifEntries[quorvPreferencesDialog::kNotifRows];
