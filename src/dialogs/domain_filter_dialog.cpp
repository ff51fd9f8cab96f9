/*
 * Lets the user tick which PTP domains are displayed. Domain d sits in list d / 22 at entry d %
 * 22; CreateControls fills the lists by this rule and OnOk turns it round to get the numbers back.
 * Until Apply is clicked, ticks live only in the list controls. The settings object is referenced
 * from Init to the destructor and may be null, in which case nothing is ticked and nothing is
 * stored.
 */
#include "dialogs/domain_filter_dialog.h"

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/palette.h"
#include "core/base/model.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "dialogs/dialog_look.h"

#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Not creatable by name: the dialog needs its parent and flag.
wxIMPLEMENT_CLASS(quorvDomainFilterDialog, wxDialog);

// Only All and None send button commands that reach the dialog. Discard and Apply are handled as
// mouse events, bound in CreateControls.
wxBEGIN_EVENT_TABLE(quorvDomainFilterDialog, quorvDialog)
    EVT_BUTTON(ID_DOMAIN_FILTER_ALL, quorvDomainFilterDialog::OnSelectAll)
    EVT_BUTTON(ID_DOMAIN_FILTER_NONE, quorvDomainFilterDialog::OnSelectNone)
wxEND_EVENT_TABLE()

quorvDomainFilterDialog::quorvDomainFilterDialog()
{
    Init();
}

// Init must come first, as it clears the flag and the pointers, and the header title can be set
// only after Create has made it.
quorvDomainFilterDialog::quorvDomainFilterDialog(wxWindow* parent, bool smallFont)
{
    Init();
    // CreateControls reads the flag.
    m_smallFont = smallFont;
    Create(parent, ID_DOMAIN_FILTER_DIALOG, wxGetTranslation("Domain Filter"), wxDefaultPosition,
           wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    SetTitle("Domain Filter");
    m_headerTitle->SetText("Domain Filter");
}

// Balances the AddRef in Init.
quorvDomainFilterDialog::~quorvDomainFilterDialog()
{
    quorvReleaseAndClear(m_prefs);
}

// Takes a reference on the settings, so it must run just once per dialog: the destructor gives
// back only one.
void quorvDomainFilterDialog::Init()
{
    m_headerTitle = nullptr;
    m_headerButtonSizer = nullptr;
    m_discardButton = m_applyButton = nullptr;
    m_prompt = nullptr;
    m_allButton = m_noneButton = nullptr;
    for (wxCheckListBox*& list : m_lists)
        list = nullptr;
    m_smallFont = false;
    m_prefs = GetPreferences();
    if (m_prefs)
        m_prefs->AddRef();
}

bool quorvDomainFilterDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& pos, const wxSize& size, long style)
{
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    SetForegroundColour(*wxWHITE);
    SetBackgroundColour(QUORV_BLUE);
    CreateControls();
    FitAndCentreDialog(this);
    return true;
}

// Builds the header, the prompt row and the lists, binds the clicks, and last fills the lists from
// the filter settings.
void quorvDomainFilterDialog::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    const quorvDialogHeader header = AddDialogHeader(this, top, m_smallFont, true);
    m_headerTitle = header.title;
    m_headerButtonSizer = header.buttonSizer;
    m_discardButton = header.discard;
    m_applyButton = header.apply;

    quorvPanel* content = AddDialogContent(this, top);
    wxSizer* contentSizer = content->GetSizer();
    const wxFont font = DialogFont(m_smallFont, false, 7, 8);

    auto* topRow = new wxBoxSizer(wxHORIZONTAL);
    contentSizer->Add(topRow, 0, wxEXPAND | wxTOP, 10);
    topRow->Add(10, 0, 0, wxALIGN_CENTER_VERTICAL, 5);
    m_prompt = new wxStaticText(content, wxID_STATIC,
                                wxGetTranslation("Please select the PTP domains you want to be displayed:"));
    topRow->Add(m_prompt, 6, wxTOP | wxALIGN_CENTER_VERTICAL, 5);
    // With the prompt's 6 and the buttons' 1 each, these four stretches bring the row to 12
    // shares, the same number as the lists below, so the two buttons stand roughly over the last
    // two lists.
    for (int i = 0; i < 4; ++i)
        topRow->Add(5, 5, 1, wxRIGHT | wxTOP | wxBOTTOM | wxALIGN_CENTER_VERTICAL, 10);
    m_allButton = new quorvButton(content, ID_DOMAIN_FILTER_ALL, wxGetTranslation("All"), wxDefaultPosition,
                                  wxSize(70, 25));
    topRow->Add(m_allButton, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
    m_noneButton = new quorvButton(content, ID_DOMAIN_FILTER_NONE, wxGetTranslation("None"),
                                   wxDefaultPosition, wxSize(70, 25));
    topRow->Add(m_noneButton, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);

    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    contentSizer->Add(listRow, 1, wxEXPAND, 5);
    for (int k = 0; k < kLists; ++k)
    {
        // The first list alone asks for a height, 520, and the others expand to match it. It alone
        // has a left border too, so the gaps between lists stay at 10 pixels instead of 20.
        const bool first = k == 0;
        // The ids run from 25001 to 25012, right up to ID_DOMAIN_FILTER_ALL at 25013; another list
        // would need the ids moved.
        m_lists[k] = new wxCheckListBox(content, ID_DOMAIN_FILTER_LIST_FIRST + k, wxDefaultPosition,
                                        wxSize(60, first ? 520 : -1), 0, nullptr, wxLB_SINGLE);
        listRow->Add(m_lists[k], 1, first ? wxEXPAND | wxALL : wxEXPAND | wxRIGHT | wxTOP | wxBOTTOM, 10);
    }

    // Bound to the buttons themselves, because mouse events do not propagate to the dialog.
    m_discardButton->Bind(wxEVT_LEFT_UP, &quorvDomainFilterDialog::OnCancel, this);
    m_applyButton->Bind(wxEVT_LEFT_UP, &quorvDomainFilterDialog::OnOk, this);

    m_prompt->SetFont(font);
    m_allButton->SetFont(font);
    m_noneButton->SetFont(font);
    for (wxCheckListBox* list : m_lists)
        list->SetFont(font);

    quorvPrefsFilters* filters = m_prefs ? m_prefs->GetFilters() : nullptr;
    // Ascending order makes each entry's index equal domain % 22, which OnOk relies on: domain 45
    // goes to list 2 as entry 1. The lists must stay unsorted.
    for (int domain = 0; domain < 256; ++domain)
    {
        wxCheckListBox* list = m_lists[domain / kPerList];
        const int entry = list->Append(wxString::Format("%d", domain));
        list->Check(entry, filters && filters->IsDomainSelected(static_cast<int16_t>(domain)));
    }
}

// Changes the ticks alone; the settings keep their domains until Apply. Asking each list for its
// count covers the shorter last one.
void quorvDomainFilterDialog::CheckEverything(bool check)
{
    for (wxCheckListBox* list : m_lists)
        for (unsigned entry = 0; entry < list->GetCount(); ++entry)
            list->Check(entry, check);
}

void quorvDomainFilterDialog::OnSelectAll(wxCommandEvent& event)
{
    CheckEverything(true);
    event.Skip();
}

void quorvDomainFilterDialog::OnSelectNone(wxCommandEvent& event)
{
    CheckEverything(false);
    event.Skip();
}

// Replaces the stored domains with the ticked ones; with no ticks the stored list ends up empty.
// The dialog closes with wxID_OK even when there are no settings to write to.
void quorvDomainFilterDialog::OnOk(wxMouseEvent& event)
{
    if (quorvPrefsFilters* filters = m_prefs ? m_prefs->GetFilters() : nullptr)
    {
        {
            // The lock lasts only to the end of this inner block, so it is free again before the
            // loop below takes it.
            quorvLocker locker(filters->GetLock());
            filters->m_domains.clear();
        }
        // Entry by entry across the lists: the filters file and the caller get the domains in
        // this order (0, 22, 44, ..., 242, 1, 23, ...), not ascending.
        for (int entry = 0; entry < kPerList; ++entry)
            for (int k = 0; k < kLists; ++k)
            {
                // The last list has 14 entries, so for entries 14 to 21 the count test must come
                // first and keep IsChecked from an index that does not exist.
                if (static_cast<unsigned>(entry) >= m_lists[k]->GetCount() || !m_lists[k]->IsChecked(entry))
                    continue;
                quorvLocker locker(filters->GetLock());
                // The reverse of the filling rule: list 11, entry 13 gives 22 * 11 + 13 = 255, the
                // highest value possible here, which still fits the uint8_t.
                filters->m_domains.push_back(static_cast<uint8_t>(kPerList * k + entry));
            }
    }
    EndModal(wxID_OK);
    event.Skip();
}

// The ticks are dropped with the dialog, and wxID_CANCEL tells the caller that nothing was
// applied.
void quorvDomainFilterDialog::OnCancel(wxMouseEvent& event)
{
    EndModal(wxID_CANCEL);
    event.Skip();
}
