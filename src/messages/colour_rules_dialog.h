// The dialog that edits the message list's colours by message type and switches the colouring on
// or off. It changes the colouring settings only when its apply button is released; every other
// way out leaves them as they were. Its opener runs it modally and destroys it afterwards.
#pragma once

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/windows.h"
#include "core/settings/prefs_colouring.h"

#include <cstdint>

#include <wx/clrpicker.h>
#include <wx/sizer.h>

constexpr int ID_COLOURIZATION_DIALOG = 18000;

class quorvColourizationRulesDialog : public quorvDialog
{
public:
    // For creation by class name: no window.
    quorvColourizationRulesDialog();
    // Builds the whole dialog, centred on `parent`, with the current settings loaded.
    quorvColourizationRulesDialog(wxWindow* parent, bool smallFont);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    void OnCancel(wxMouseEvent& event);
    void OnApply(wxMouseEvent& event);

    // One colour row: its caption (translated when shown) and the settings member it edits.
    struct Row
    {
        wxColourPickerCtrl* quorvColourizationRulesDialog::*picker;
        const char* caption;
        int64_t quorvPrefsColouring::*colour;
    };
    // The thirteen rows from top to bottom.
    static const Row ROWS[13];

    // A stored value as the picker shows it: red in bits 0-7, green 8-15, blue 16-23; higher bits
    // are ignored.
    static wxColour DecodeColour(int64_t value);
    static int64_t EncodeColour(const wxColour& colour);

    quorvLabel* m_titleLabel;
    wxBoxSizer* m_buttonSizer;
    quorvBitmapButton* m_cancelButton;
    quorvBitmapButton* m_applyButton;
    quorvCheckBox* m_activeCheckBox;
    wxColourPickerCtrl* m_announcePicker;
    wxColourPickerCtrl* m_syncPicker;
    wxColourPickerCtrl* m_followUpPicker;
    wxColourPickerCtrl* m_delayReqPicker;
    wxColourPickerCtrl* m_delayRespPicker;
    wxColourPickerCtrl* m_pdelayReqPicker;
    wxColourPickerCtrl* m_pdelayRespPicker;
    wxColourPickerCtrl* m_pdelayRespFollowUpPicker;
    wxColourPickerCtrl* m_signallingPicker;
    wxColourPickerCtrl* m_managementPicker;
    wxColourPickerCtrl* m_monitoringReqPicker;
    wxColourPickerCtrl* m_monitoringRespPicker;
    wxColourPickerCtrl* m_otherPicker;
    bool m_smallFont;

private:
    void Init();

    wxDECLARE_DYNAMIC_CLASS(quorvColourizationRulesDialog);
    wxDECLARE_EVENT_TABLE();
};
