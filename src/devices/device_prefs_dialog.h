// The modal dialog in which the user edits one device's names, type, illegal master detection,
// management address and picture. "Apply changes" writes the values into the device and ends with
// wxID_OK; storing them in the device settings is the caller's work.
#pragma once

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/windows.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/sizer.h>

class quorvDev;

constexpr int ID_DEVICE_PREFERENCES_DIALOG = 21000;
constexpr int ID_DEVICE_PREFS_VENDOR_NAME = 21001;
constexpr int ID_DEVICE_PREFS_DEVICE_NAME = 21002;
constexpr int ID_DEVICE_PREFS_DEVICE_TYPE = 21003;
constexpr int ID_DEVICE_PREFS_MANAGEMENT_ADDRESS = 21004;
constexpr int ID_DEVICE_PREFS_CHOOSE_IMAGE = 21005;
constexpr int ID_DEVICE_PREFS_IMAGE = 21006;
constexpr int ID_DEVICE_PREFS_RESET_IMAGE = 21007;
constexpr int ID_DEVICE_PREFS_ILLEGAL_MASTER = 21008;

class quorvDevicePreferencesDialog : public quorvDialog
{
    wxDECLARE_DYNAMIC_CLASS(quorvDevicePreferencesDialog);
    wxDECLARE_EVENT_TABLE();

public:
    // For dynamic creation only.
    quorvDevicePreferencesDialog();
    // Takes a reference on the device for the dialog's life.
    quorvDevicePreferencesDialog(wxWindow* parent, quorvDev* device, bool smallFont);
    ~quorvDevicePreferencesDialog() override;

    void Init();
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    void OnOk(wxMouseEvent& event);
    void OnCancel(wxMouseEvent& event);
    void OnChooseImage(wxCommandEvent& event);
    void OnImageChoice(wxCommandEvent& event);
    void OnResetImage(wxCommandEvent& event);

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips();

    wxBoxSizer* m_topSizer;
    quorvLabel* m_titleLabel;
    wxBoxSizer* m_buttonSizer;
    quorvBitmapButton* m_discardButton;
    quorvBitmapButton* m_applyButton;
    quorvLabel* m_vendorNameLabel;
    quorvTextCtrl* m_vendorNameText;
    quorvLabel* m_deviceNameLabel;
    quorvTextCtrl* m_deviceNameText;
    quorvLabel* m_deviceTypeLabel;
    quorvChoice* m_deviceTypeChoice;
    quorvLabel* m_illegalMasterLabel;
    quorvChoice* m_illegalMasterChoice;
    quorvLabel* m_managementAddressLabel;
    quorvTextCtrl* m_managementAddressText;
    quorvLabel* m_imageLabel;
    quorvBitmap* m_imageBitmap;
    quorvButton* m_chooseImageButton;
    quorvChoice* m_imageChoice;
    quorvButton* m_resetImageButton;
    quorvDev* m_device;
    wxString m_imageFile;
    bool m_smallFont;

private:
    // The steps of CreateControls. The header band: the title, Discard and Apply.
    void CreateHeader();
    // The white form: a row of caption and field for each setting, the image row with its buttons.
    void CreateForm();
    // Title font, button pictures, and captions and fields lined up for the font size.
    void SizeForFont();
    // The pictures of the images folder, subfolders too, by their path inside the folder.
    void ListImageFiles();
    // The device's settings into the fields.
    void ShowDevice();
    // The default device picture at the size of the current layout.
    wxBitmap DefaultImage() const;
    // The picture scaled to 64 x 64 in the small layout, unchanged in the normal one.
    wxBitmap ForLayout(const wxImage& image) const;
    void ShowImage(const wxBitmap& bitmap);
};
