/*
 * Lets the user edit an on/off switch and thirteen message colours kept in the shared colouring
 * settings. ROWS ties each picker to its caption and its settings member, and the code that
 * resets, builds, loads and stores the pickers walks this one table. Values go through ReadLocked
 * and DecodeColour into the controls while the dialog is built, and back through EncodeColour and
 * WriteLocked on apply. In between, edits live only in the controls, so cancelling has nothing to
 * undo.
 */
#include "messages/colour_rules_dialog.h"

#include "controls/builtin_bitmap.h"
#include "controls/palette.h"
#include "controls/windows.h"
#include "core/settings/prefs.h"
#include "resources/image_ids.h"

#include <iterator>

#include <wx/intl.h>

namespace
{
// Gives null when there are no preferences or they have no colouring part, so callers test the
// result. It is fetched anew for loading and for storing, and no pointer is kept while the dialog
// is open.
quorvPrefsColouring* ColouringPrefs()
{
    quorvPrefs* prefs = GetPreferences();
    return prefs ? prefs->GetColouring() : nullptr;
}

// The colouring settings are shared with the capture side; each value is read or written under
// the lock on its own, and the lock is never held across a call into the toolkit.
template <typename T> T ReadLocked(const quorvPrefsColouring* colouring, T quorvPrefsColouring::*member)
{
    // The return value is copied before the locker is destroyed, so the copy is still made under
    // the lock.
    quorvLocker locker(colouring->GetLock());
    return colouring->*member;
}

// T is deduced from both the member and the value, so their types must match exactly: an int64_t
// colour member needs an int64_t value, and a plain int would not compile.
template <typename T>
void WriteLocked(quorvPrefsColouring* colouring, T quorvPrefsColouring::*member, T value)
{
    quorvLocker locker(colouring->GetLock());
    colouring->*member = value;
}
} // namespace

// The rows' order on screen differs from the members' order in the settings: each row names its
// member.
const quorvColourizationRulesDialog::Row quorvColourizationRulesDialog::ROWS[13] = {
    {&quorvColourizationRulesDialog::m_announcePicker, wxTRANSLATE("Announce:"),
     &quorvPrefsColouring::m_announceColour},
    {&quorvColourizationRulesDialog::m_syncPicker, wxTRANSLATE("Sync:"), &quorvPrefsColouring::m_syncColour},
    {&quorvColourizationRulesDialog::m_followUpPicker, wxTRANSLATE("Follow Up:"),
     &quorvPrefsColouring::m_followUpColour},
    {&quorvColourizationRulesDialog::m_delayReqPicker, wxTRANSLATE("Delay Req.:"),
     &quorvPrefsColouring::m_delayReqColour},
    {&quorvColourizationRulesDialog::m_delayRespPicker, wxTRANSLATE("Delay Resp.:"),
     &quorvPrefsColouring::m_delayRespColour},
    {&quorvColourizationRulesDialog::m_pdelayReqPicker, wxTRANSLATE("Peer Delay Req.:"),
     &quorvPrefsColouring::m_pdelayReqColour},
    {&quorvColourizationRulesDialog::m_pdelayRespPicker, wxTRANSLATE("Peer Delay Resp.:"),
     &quorvPrefsColouring::m_pdelayRespColour},
    {&quorvColourizationRulesDialog::m_pdelayRespFollowUpPicker, wxTRANSLATE("Peer Delay Resp. Follow Up:"),
     &quorvPrefsColouring::m_pdelayRespFollowUpColour},
    {&quorvColourizationRulesDialog::m_signallingPicker, wxTRANSLATE("Signalling:"),
     &quorvPrefsColouring::m_signallingColour},
    {&quorvColourizationRulesDialog::m_managementPicker, wxTRANSLATE("Management:"),
     &quorvPrefsColouring::m_managementColour},
    {&quorvColourizationRulesDialog::m_monitoringReqPicker, wxTRANSLATE("Monitoring Req.:"),
     &quorvPrefsColouring::m_monitoringReqColour},
    {&quorvColourizationRulesDialog::m_monitoringRespPicker, wxTRANSLATE("Monitoring Resp.:"),
     &quorvPrefsColouring::m_monitoringRespColour},
    {&quorvColourizationRulesDialog::m_otherPicker, wxTRANSLATE("Other:"),
     &quorvPrefsColouring::m_otherColour},
};

wxIMPLEMENT_DYNAMIC_CLASS(quorvColourizationRulesDialog, wxDialog);

// Both handlers are connected to the buttons themselves in CreateControls.
wxBEGIN_EVENT_TABLE(quorvColourizationRulesDialog, quorvDialog)
wxEND_EVENT_TABLE()

quorvColourizationRulesDialog::quorvColourizationRulesDialog()
{
    Init();
}

quorvColourizationRulesDialog::quorvColourizationRulesDialog(wxWindow* parent, bool smallFont)
{
    // Init also clears m_smallFont, so the flag is stored after it, and before Create, which picks
    // the fonts and button images by it.
    Init();
    m_smallFont = smallFont;
    Create(parent, ID_COLOURIZATION_DIALOG, wxGetTranslation("QUORV Colorization Rules Dialog"),
           wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    SetTitle("Colorization Rules");
    // The label is created empty inside Create, so its text can be set only from here on.
    m_titleLabel->SetText(wxString("Colorization Rules"));
}

void quorvColourizationRulesDialog::Init()
{
    m_titleLabel = nullptr;
    m_buttonSizer = nullptr;
    m_cancelButton = nullptr;
    m_applyButton = nullptr;
    m_activeCheckBox = nullptr;
    // Reaches the pickers only through the table: a picker member added to the class without an
    // entry in ROWS would be left uninitialised here, and would be neither created, loaded nor
    // stored.
    for (const Row& row : ROWS)
        this->*row.picker = nullptr;
    m_smallFont = false;
}

bool quorvColourizationRulesDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& pos, const wxSize& size, long style)
{
    // The window has to exist before controls can be made its children, and the fit has to follow
    // them because it measures the finished layout.
    quorvDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    FitAndCentreDialog(this);
    return true;
}

// Takes one byte per channel from the low end: 0xFF8040 gives red 64, green 128 and blue 255.
wxColour quorvColourizationRulesDialog::DecodeColour(int64_t value)
{
    return wxColour(static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>((value >> 8) & 0xFF),
                    static_cast<unsigned char>((value >> 16) & 0xFF));
}

// The reverse of DecodeColour: red 64, green 128 and blue 255 give 64 + 32768 + 16711680 =
// 16744512. Each channel is widened before it is shifted. Alpha is not stored, and bits above 23
// in an old value are gone after an apply, even if that colour was not edited.
int64_t quorvColourizationRulesDialog::EncodeColour(const wxColour& colour)
{
    return int64_t(colour.Red()) | int64_t(colour.Green()) << 8 | int64_t(colour.Blue()) << 16;
}

void quorvColourizationRulesDialog::CreateControls()
{
    // The panels and the dialog set font and colours before their children exist, so that the
    // children inherit them; only the title has a font of its own.
    SetFont(wxFont(m_smallFont ? 7 : 8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                   "Arial"));
    SetForegroundColour(QUORV_WHITE);
    SetBackgroundColour(QUORV_BLUE);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(topSizer);

    auto* header = new quorvPanel(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                  wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "panel");
    header->SetForegroundColour(QUORV_WHITE);
    header->SetBackgroundColour(QUORV_HEADER_BLUE);
    topSizer->Add(header, 0, wxEXPAND, 5);
    auto* headerSizer = new wxBoxSizer(wxHORIZONTAL);
    header->SetSizer(headerSizer);

    m_titleLabel =
        new quorvLabel(header, wxID_STATIC, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    headerSizer->Add(m_titleLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    // A stretching spacer: it takes the spare width and so pushes the buttons to the right edge.
    headerSizer->Add(5, 5, 1, wxEXPAND, 5);
    m_buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    headerSizer->Add(m_buttonSizer, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_cancelButton = new quorvBitmapButton(header, wxID_STATIC, wxNullBitmap, wxDefaultPosition,
                                           wxDefaultSize, 0, "staticBitmap");
    m_cancelButton->SetToolTip(wxGetTranslation("Discard changes"));
    m_buttonSizer->Add(m_cancelButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 1);
    m_applyButton = new quorvBitmapButton(header, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                          0, "staticBitmap");
    m_applyButton->SetToolTip(wxGetTranslation("Apply changes"));
    m_buttonSizer->Add(m_applyButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);

    auto* body = new quorvPanel(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "panel");
    body->SetForegroundColour(QUORV_TEXT_GREY);
    body->SetBackgroundColour(QUORV_WHITE);
    topSizer->Add(body, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    auto* bodySizer = new wxBoxSizer(wxVERTICAL);
    body->SetSizer(bodySizer);

    auto* activationRow = new wxBoxSizer(wxHORIZONTAL);
    bodySizer->Add(activationRow, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 10);
    m_activeCheckBox = new quorvCheckBox(body, wxID_STATIC, wxGetTranslation("Activate"), wxDefaultPosition,
                                         wxDefaultSize, 0, wxDefaultValidator, "check");
    m_activeCheckBox->SetValue(false);
    activationRow->Add(m_activeCheckBox, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    for (const Row& row : ROWS)
    {
        // Only the last row closes the white panel with a border below it.
        const bool last = &row == &ROWS[std::size(ROWS) - 1];
        auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
        bodySizer->Add(rowSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | (last ? wxBOTTOM : 0), 10);
        auto* caption = new quorvLabel(body, wxID_STATIC, wxGetTranslation(row.caption), wxDefaultPosition,
                                       wxSize(150, -1), 0, "staticText");
        rowSizer->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        auto* picker = new wxColourPickerCtrl(body, wxID_STATIC, *wxWHITE, wxDefaultPosition, wxSize(150, 25),
                                              0, wxDefaultValidator, "colourpicker");
        rowSizer->Add(picker, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        // Stores the picker in the dialog member the row names; loading and applying find it
        // there.
        this->*row.picker = picker;
    }

    // Both buttons carry wxID_STATIC, so an id could not tell them apart, and mouse events do not
    // travel up to the dialog. Each handler is therefore bound to its own button.
    m_cancelButton->Bind(wxEVT_LEFT_UP, &quorvColourizationRulesDialog::OnCancel, this, wxID_STATIC);
    m_applyButton->Bind(wxEVT_LEFT_UP, &quorvColourizationRulesDialog::OnApply, this, wxID_STATIC);

    m_titleLabel->SetFont(wxFont(m_smallFont ? 8 : 10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                                 wxFONTWEIGHT_BOLD, false, "Arial"));
    quorvSetButtonImages(m_cancelButton, QuorvButtonImages(QUORV_IMAGE_DISCARD_BUTTON, m_smallFont));
    quorvSetButtonImages(m_applyButton, QuorvButtonImages(QUORV_IMAGE_APPLY_BUTTON, m_smallFont));

    // Loading comes last because it needs the finished controls. Without settings the dialog still
    // opens, with the box unchecked and the pickers white.
    quorvPrefsColouring* colouring = ColouringPrefs();
    if (!colouring)
        return;
    // Any positive value counts as on, zero and negative ones as off. Applying writes only 1 or 0,
    // so a stored 2 would come back as 1.
    m_activeCheckBox->SetValue(ReadLocked(colouring, &quorvPrefsColouring::m_active) > 0);
    // ReadLocked has returned, and its lock is released, before SetColour runs.
    for (const Row& row : ROWS)
        (this->*row.picker)->SetColour(DecodeColour(ReadLocked(colouring, row.colour)));
}

void quorvColourizationRulesDialog::OnCancel(wxMouseEvent& event)
{
    EndModal(wxID_CANCEL);
    event.Skip();
}

// Stores the switch and all thirteen colours, whether edited or not. If there are no settings,
// nothing is written and the dialog still ends with wxID_OK.
void quorvColourizationRulesDialog::OnApply(wxMouseEvent& event)
{
    if (quorvPrefsColouring* colouring = ColouringPrefs())
    {
        WriteLocked(colouring, &quorvPrefsColouring::m_active, int32_t(m_activeCheckBox->GetValue() ? 1 : 0));
        // The picker is read and its colour encoded while the arguments are evaluated, before
        // WriteLocked takes the lock.
        for (const Row& row : ROWS)
            WriteLocked(colouring, row.colour, EncodeColour((this->*row.picker)->GetColour()));
    }
    // Comes after the writes, so the opener finds the new values in the settings when its modal
    // call returns.
    EndModal(wxID_OK);
    event.Skip();
}
