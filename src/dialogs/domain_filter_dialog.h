// The domain filter dialog: the 256 PTP domain numbers as check entries over twelve lists, checked
// as the filter settings select them. Apply writes the checked domains into the filter settings;
// Discard changes nothing.
#pragma once

#include "controls/windows.h"

#include <cstdint>

class quorvBitmapButton;
class quorvButton;
class quorvLabel;
class quorvPrefs;
class wxCheckListBox;
class wxSizer;
class wxStaticText;

enum
{
    ID_DOMAIN_FILTER_DIALOG = 25000,
    ID_DOMAIN_FILTER_LIST_FIRST = 25001, // list k: 25001 + k
    ID_DOMAIN_FILTER_ALL = 25013,
    ID_DOMAIN_FILTER_NONE = 25014,
};

class quorvDomainFilterDialog : public quorvDialog
{
public:
    static const int kLists = 12;
    // Domains per list; the last list holds only the 14 domains 242 to 255.
    static const int kPerList = 22;

    quorvDomainFilterDialog();
    quorvDomainFilterDialog(wxWindow* parent, bool smallFont);
    // Gives back the reference on the settings object.
    ~quorvDomainFilterDialog() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    void OnSelectAll(wxCommandEvent& event);
    void OnSelectNone(wxCommandEvent& event);
    void OnOk(wxMouseEvent& event);
    void OnCancel(wxMouseEvent& event);

    quorvLabel* m_headerTitle;
    wxSizer* m_headerButtonSizer;
    quorvBitmapButton* m_discardButton;
    quorvBitmapButton* m_applyButton;
    wxStaticText* m_prompt;
    quorvButton* m_allButton;
    quorvButton* m_noneButton;
    // List k holds the domains 22k to 22k + 21 (the last one 242 to 255).
    wxCheckListBox* m_lists[kLists];
    // One reference from Init to the destructor.
    quorvPrefs* m_prefs;
    bool m_smallFont;

private:
    void Init();
    void CheckEverything(bool check);

    wxDECLARE_CLASS(quorvDomainFilterDialog);
    wxDECLARE_EVENT_TABLE();
};
