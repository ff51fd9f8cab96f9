/*
 * Builds the settings form for one device, fills it from the device and writes the edits back when
 * Apply is clicked. Construction runs Init, takes the device and font size, then Create, which
 * calls CreateControls: header, form, sizes, picture list and, last, the device's values. Edits
 * live in the controls and in m_imageFile, the path of the current picture, until OnOk copies them
 * to the device. Device fields are read and written here under the device's lock, held for short
 * stretches. A newly chosen picture is scaled and copied into the images folder at once, before
 * either answer is given.
 */
#include "devices/device_prefs_dialog.h"

#include "controls/builtin_bitmap.h"
#include "controls/palette.h"
#include "core/base/types.h"
#include "core/model/dev.h"
#include "core/settings/prefs.h"
#include "core/texts/texts.h"
#include "resources/builtin_images.h"

#include <algorithm>

#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

wxIMPLEMENT_DYNAMIC_CLASS(quorvDevicePreferencesDialog, wxDialog);

// Command events climb from the form's controls through their panel to the dialog, so this table
// catches them. Mouse events do not climb, which is why the header's two buttons are bound one by
// one in CreateControls.
wxBEGIN_EVENT_TABLE(quorvDevicePreferencesDialog, quorvDialog)
    EVT_BUTTON(ID_DEVICE_PREFS_CHOOSE_IMAGE, quorvDevicePreferencesDialog::OnChooseImage)
    EVT_CHOICE(ID_DEVICE_PREFS_IMAGE, quorvDevicePreferencesDialog::OnImageChoice)
    EVT_BUTTON(ID_DEVICE_PREFS_RESET_IMAGE, quorvDevicePreferencesDialog::OnResetImage)
wxEND_EVENT_TABLE()

namespace
{
// Side in pixels of the square to which a newly chosen picture is scaled before it is copied.
// Pictures picked from the list are not brought to this size.
constexpr int kImageSide = 128;
constexpr int kSmallImageSide = 64;

// The image types the dialog takes, by the file name's ending (case-sensitive).
wxBitmapType TypeOfImageFile(const wxString& path)
{
    if (path.EndsWith(".bmp"))
        return wxBITMAP_TYPE_BMP;
    if (path.EndsWith(".jpg") || path.EndsWith(".jpeg"))
        return wxBITMAP_TYPE_JPEG;
    if (path.EndsWith(".png"))
        return wxBITMAP_TYPE_PNG;
    // A name without a known ending lands here, and so does photo.PNG, as EndsWith compares
    // exactly. OnChooseImage then loads nothing and shows its invalid image message.
    return wxBITMAP_TYPE_INVALID;
}

// Stretches without keeping the proportions: with side 128, a 200 x 100 picture becomes 128 x 128.
// One that already has the size comes back unscaled, which spares a needless loss of quality. The
// image must be valid; both callers check IsOk first.
wxImage Scaled(const wxImage& image, int side)
{
    if (image.GetWidth() == side && image.GetHeight() == side)
        return image;
    return image.Scale(side, side, wxIMAGE_QUALITY_HIGH);
}

// Writes through a temporary file beside the target, so that a failed write neither leaves a
// partial picture nor spoils one of the same name that is already there.
bool SaveImageCopy(const wxImage& image, const wxString& path, wxBitmapType type)
{
    // Silences the toolkit's own error messages until the function returns; the caller turns a
    // false result into one message of its own.
    wxLogNull quiet;
    const wxString temporary = path + ".part";
    // The type has to be passed, since the temporary name ends in .part and says nothing about the
    // format.
    if (!image.SaveFile(temporary, type))
    {
        // A failed save may or may not have created the file, so it is removed only if it is
        // there.
        if (wxFileName::FileExists(temporary))
            wxRemoveFile(temporary);
        return false;
    }
    // Both names are in the same folder, and the last argument lets the rename replace an older
    // picture of that name. A folder bearing the target's name counts as a failure, and the
    // temporary file is then removed.
    if (wxFileName::DirExists(path) || !wxRenameFile(temporary, path, true))
    {
        wxRemoveFile(temporary);
        return false;
    }
    return true;
}
} // namespace

quorvDevicePreferencesDialog::quorvDevicePreferencesDialog()
{
    Init();
}

quorvDevicePreferencesDialog::quorvDevicePreferencesDialog(wxWindow* parent, quorvDev* device, bool smallFont)
{
    // Init has to come before the assignments below, because it sets m_device to null and
    // m_smallFont to false. Both must in turn be set before Create, whose CreateControls reads
    // them to choose sizes and to fill the fields.
    Init();
    m_device = device;
    if (m_device)
        m_device->AddRef();
    m_smallFont = smallFont;
    Create(parent, ID_DEVICE_PREFERENCES_DIALOG, _("QUORV Device Preferences Dialog"), wxDefaultPosition,
           wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    // The title can be set only now, as m_titleLabel is null until Create has built the header.
    // Without a device the general caption stays.
    if (m_device)
    {
        const wxString name = m_device->GetDisplayName();
        SetTitle(name);
        m_titleLabel->SetText(name);
    }
}

// Gives back the reference taken in the constructor. The controls and sizers need no deletion
// here: the window owns its children and its sizer.
quorvDevicePreferencesDialog::~quorvDevicePreferencesDialog()
{
    if (m_device)
        m_device->Release();
}

// Puts the members into a known state before any control exists. It drops m_device without
// releasing it, so calling it on a dialog that already holds a device would lose that reference.
void quorvDevicePreferencesDialog::Init()
{
    m_topSizer = nullptr;
    m_titleLabel = nullptr;
    m_buttonSizer = nullptr;
    m_discardButton = nullptr;
    m_applyButton = nullptr;
    m_vendorNameLabel = nullptr;
    m_vendorNameText = nullptr;
    m_deviceNameLabel = nullptr;
    m_deviceNameText = nullptr;
    m_deviceTypeLabel = nullptr;
    m_deviceTypeChoice = nullptr;
    m_illegalMasterLabel = nullptr;
    m_illegalMasterChoice = nullptr;
    m_managementAddressLabel = nullptr;
    m_managementAddressText = nullptr;
    m_imageLabel = nullptr;
    m_imageBitmap = nullptr;
    m_chooseImageButton = nullptr;
    m_imageChoice = nullptr;
    m_resetImageButton = nullptr;
    m_device = nullptr;
    m_imageFile.clear();
    m_smallFont = false;
}

bool quorvDevicePreferencesDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                          const wxPoint& pos, const wxSize& size, long style)
{
    quorvDialog::Create(parent, id, caption, pos, size, style, "dialog");
    // The window must exist before controls are made in it, and the fitting comes last, when the
    // controls have their final sizes.
    CreateControls();
    FitAndCentreDialog(this);
    return true;
}

void quorvDevicePreferencesDialog::CreateControls()
{
    // Fonts and colours first, so that every control takes them over.
    SetFont(wxFont(m_smallFont ? 7 : 8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                   "Arial"));
    SetForegroundColour(QUORV_WHITE);
    SetBackgroundColour(QUORV_BLUE);
    m_topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_topSizer);

    // The order of these two calls is the order on screen, header above form. They also set the
    // control pointers that the bindings and SizeForFont below use without a null check.
    CreateHeader();
    CreateForm();
    // The bitmap buttons send no command event: their releases are the dialog's answers.
    m_discardButton->Bind(wxEVT_LEFT_UP, &quorvDevicePreferencesDialog::OnCancel, this, wxID_STATIC);
    // The id given to Bind must be the one the button was made with; with another id the handler
    // would not be called.
    m_applyButton->Bind(wxEVT_LEFT_UP, &quorvDevicePreferencesDialog::OnOk, this, wxID_STATIC);

    SizeForFont();
    // The picture list has to be filled before ShowDevice, which looks up the device's picture in
    // it.
    ListImageFiles();
    if (m_device)
        ShowDevice();
}

void quorvDevicePreferencesDialog::CreateHeader()
{
    quorvPanel* header = new quorvPanel(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                        wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "panel");
    header->SetForegroundColour(QUORV_WHITE);
    header->SetBackgroundColour(QUORV_HEADER_BLUE);
    // Proportion 0 keeps the band at its own height, while the form is added with proportion 1 and
    // takes the remaining space.
    m_topSizer->Add(header, 0, wxEXPAND, 5);
    wxBoxSizer* headerSizer = new wxBoxSizer(wxHORIZONTAL);
    header->SetSizer(headerSizer);
    m_titleLabel =
        new quorvLabel(header, wxID_STATIC, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    headerSizer->Add(m_titleLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    // A stretching spacer: it takes the free width and so pushes the two buttons to the right
    // edge.
    headerSizer->Add(5, 5, 1, wxEXPAND, 0);
    m_buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    headerSizer->Add(m_buttonSizer, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Starts with an empty bitmap; SizeForFont gives both buttons their pictures once the font
    // size is applied.
    m_discardButton = new quorvBitmapButton(header, wxID_STATIC, GetBitmapResource(wxEmptyString),
                                            wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    if (ShowToolTips())
        m_discardButton->SetToolTip(_("Discard changes"));
    m_buttonSizer->Add(m_discardButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 1);
    m_applyButton = new quorvBitmapButton(header, wxID_STATIC, GetBitmapResource(wxEmptyString),
                                          wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    if (ShowToolTips())
        m_applyButton->SetToolTip(_("Apply changes"));
    m_buttonSizer->Add(m_applyButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
}

void quorvDevicePreferencesDialog::CreateForm()
{
    quorvPanel* form = new quorvPanel(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "panel");
    form->SetForegroundColour(QUORV_TEXT_GREY);
    form->SetBackgroundColour(QUORV_WHITE);
    m_topSizer->Add(form, 1, wxEXPAND | wxALL, 10);
    wxBoxSizer* formSizer = new wxBoxSizer(wxVERTICAL);
    form->SetSizer(formSizer);

    const int rowCount = 6;
    // The array only helps while the form is built. Each row belongs to formSizer as soon as it is
    // added.
    wxBoxSizer* rows[rowCount];
    for (int i = 0; i < rowCount; ++i)
    {
        rows[i] = new wxBoxSizer(wxHORIZONTAL);
        // Row 0 gets 10 pixels left, right and above, rows 1 to 4 only left and right, row 5 left,
        // right and below. The margin thus surrounds the block of rows without adding gaps between
        // them.
        int sides = wxLEFT | wxRIGHT;
        if (i == 0)
            sides |= wxTOP;
        if (i == rowCount - 1)
            sides |= wxBOTTOM;
        formSizer->Add(rows[i], 0, wxEXPAND | sides, 10);
    }
    auto label = [form](wxBoxSizer* row, const wxString& text)
    {
        // The width of 150 is a starting value; SizeForFont later gives the captions one common
        // width.
        quorvLabel* created =
            new quorvLabel(form, wxID_STATIC, text, wxDefaultPosition, wxSize(150, -1), 0, "staticText");
        row->Add(created, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return created;
    };
    auto text = [form](wxBoxSizer* row, int id, unsigned long limit)
    {
        quorvTextCtrl* created = new quorvTextCtrl(form, id, wxEmptyString, wxDefaultPosition,
                                                   wxSize(250, 25), 0, wxDefaultValidator, "text");
        // The limit counts characters: 32 for the two names, 256 for the management address.
        created->SetMaxLength(limit);
        row->Add(created, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return created;
    };
    auto choice = [form](wxBoxSizer* row, int id)
    {
        // Made without entries. ShowDevice fills the type and illegal master choices, so these two
        // stay empty in a dialog without a device.
        quorvChoice* created = new quorvChoice(form, id, wxDefaultPosition, wxSize(250, 25), wxArrayString(),
                                               0, wxDefaultValidator, "choice");
        row->Add(created, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return created;
    };
    m_vendorNameLabel = label(rows[0], _("Vendor Name:"));
    m_vendorNameText = text(rows[0], ID_DEVICE_PREFS_VENDOR_NAME, 32);
    m_deviceNameLabel = label(rows[1], _("Device Name:"));
    m_deviceNameText = text(rows[1], ID_DEVICE_PREFS_DEVICE_NAME, 32);
    m_deviceTypeLabel = label(rows[2], _("Device Type:"));
    m_deviceTypeChoice = choice(rows[2], ID_DEVICE_PREFS_DEVICE_TYPE);
    m_illegalMasterLabel = label(rows[3], _("Illegal Master Detection:"));
    m_illegalMasterChoice = choice(rows[3], ID_DEVICE_PREFS_ILLEGAL_MASTER);
    m_managementAddressLabel = label(rows[4], _("Management Address:"));
    m_managementAddressText = text(rows[4], ID_DEVICE_PREFS_MANAGEMENT_ADDRESS, 256);
    m_imageLabel = label(rows[5], _("Image:"));
    m_imageBitmap = new quorvBitmap(form, wxID_STATIC, GetBitmapResource(wxEmptyString), wxDefaultPosition,
                                    wxDefaultSize, 0, "staticBitmap");
    rows[5]->Add(m_imageBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Stacks the choose button, the picture list and the reset button beside the picture in the
    // last row.
    wxBoxSizer* imageSizer = new wxBoxSizer(wxVERTICAL);
    rows[5]->Add(imageSizer, 1, wxEXPAND | wxALL, 5);
    m_chooseImageButton = new quorvButton(form, ID_DEVICE_PREFS_CHOOSE_IMAGE, _("..."), wxDefaultPosition,
                                          wxSize(-1, 25), 0, wxDefaultValidator, "button");
    if (ShowToolTips())
        m_chooseImageButton->SetToolTip(_("Choose image file to be shown for this device"));
    imageSizer->Add(m_chooseImageButton, 0, wxEXPAND | wxRIGHT | wxTOP | wxBOTTOM, 5);
    m_imageChoice = new quorvChoice(form, ID_DEVICE_PREFS_IMAGE, wxDefaultPosition, wxSize(-1, 25),
                                    wxArrayString(), 0, wxDefaultValidator, "choice");
    imageSizer->Add(m_imageChoice, 0, wxEXPAND | wxRIGHT | wxBOTTOM, 5);
    m_resetImageButton = new quorvButton(form, ID_DEVICE_PREFS_RESET_IMAGE, _("Reset"), wxDefaultPosition,
                                         wxSize(-1, 25), 0, wxDefaultValidator, "button");
    if (ShowToolTips())
        m_resetImageButton->SetToolTip(_("Reset image file of this device"));
    imageSizer->Add(m_resetImageButton, 0, wxEXPAND | wxRIGHT | wxBOTTOM, 5);
}

// Needs every control to exist already, since it measures and resizes what CreateHeader and
// CreateForm made.
void quorvDevicePreferencesDialog::SizeForFont()
{
    const bool small = m_smallFont;
    m_titleLabel->SetFont(
        wxFont(small ? 8 : 10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
    quorvSetButtonImages(m_discardButton, QuorvButtonImages(QUORV_IMAGE_DISCARD_BUTTON, small));
    quorvSetButtonImages(m_applyButton, QuorvButtonImages(QUORV_IMAGE_APPLY_BUTTON, small));
    // The rows line up: every label is as wide as the widest text needs, and no control is lower
    // than its text needs (a choice at 20 pixels cuts the bottom of its entry). The illegal master
    // row is sized like the others; kept at its normal size, its wider label pushed its choice out
    // of line and its taller choice broke the rows' rhythm.
    const std::initializer_list<quorvLabel*> labels = {m_vendorNameLabel,        m_deviceNameLabel,
                                                       m_deviceTypeLabel,        m_illegalMasterLabel,
                                                       m_managementAddressLabel, m_imageLabel};
    // The floor for the common width. In the normal layout, captions needing at most 140 pixels
    // all get 150; if one needs 172, all six get 172.
    int labelWidth = small ? 100 : 150;
    for (quorvLabel* rowLabel : labels)
        labelWidth = std::max(labelWidth, rowLabel->GetBestSize().GetWidth());
    for (quorvLabel* rowLabel : labels)
    {
        // Sizers go by the minimum size, so SetSize alone would not last beyond the next layout. A
        // height of -1 leaves the height to the label itself.
        rowLabel->SetMinSize(wxSize(labelWidth, -1));
        rowLabel->SetSize(wxSize(labelWidth, -1));
    }
    auto place = [](wxWindow* control, const wxSize& size)
    {
        control->SetMinSize(size);
        control->SetSize(size);
    };
    // GTK keeps a text field at its least height by itself; a choice or a button it lets cut.
    auto fit = [&place](wxWindow* control, const wxSize& size)
    { place(control, wxSize(size.x, std::max(size.y, control->GetBestSize().GetHeight()))); };
    const wxSize fieldSize = small ? wxSize(150, 20) : wxSize(250, 25);
    for (wxWindow* field :
         std::initializer_list<wxWindow*>{m_vendorNameText, m_deviceNameText, m_managementAddressText})
        place(field, fieldSize);
    // Here the height may grow: a choice that needs 27 pixels gets 250 x 27 in the normal layout
    // instead of 250 x 25.
    for (wxWindow* choice : std::initializer_list<wxWindow*>{m_deviceTypeChoice, m_illegalMasterChoice})
        fit(choice, fieldSize);
    // The width is left open because imageSizer stretches these three controls to its own width.
    const wxSize imageControlSize(-1, small ? 20 : 25);
    for (wxWindow* control :
         std::initializer_list<wxWindow*>{m_chooseImageButton, m_imageChoice, m_resetImageButton})
        fit(control, imageControlSize);
}

void quorvDevicePreferencesDialog::ListImageFiles()
{
    // Without preferences the folder is an empty string, and the list simply stays empty.
    const wxString imagesDir = GetPreferences() ? GetPreferences()->GetImagesDir() : wxString();
    if (!imagesDir.empty() && wxDir::Exists(imagesDir))
    {
        wxLogNull quiet;
        wxDir dir(imagesDir);
        if (dir.IsOpened())
        {
            static const struct
            {
                const char* pattern;
                wxBitmapType type;
            } kGroups[] = {{"*.bmp", wxBITMAP_TYPE_BMP},
                           {"*.jpg", wxBITMAP_TYPE_JPEG},
                           {"*.jpeg", wxBITMAP_TYPE_JPEG},
                           {"*.png", wxBITMAP_TYPE_PNG}};
            // Entries come out group by group, bitmaps first and PNG files last, not in one
            // alphabetical order.
            for (const auto& group : kGroups)
            {
                wxArrayString files;
                // wxDIR_DIRS is what makes the search go down into subfolders; hidden files and
                // folders are included as well.
                wxDir::GetAllFiles(imagesDir, &files, group.pattern, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
                for (const wxString& file : files)
                {
                    // The toolkit matches patterns without regard to case; the groups do not.
                    if (!file.EndsWith(wxString(group.pattern).Mid(1)))
                        continue;
                    wxImage image;
                    // Each file is really loaded, as the ending alone proves nothing: PNG data in
                    // a file named a.jpg fails as JPEG and is not listed. The cost grows with the
                    // number and size of the pictures each time a dialog is built.
                    if (!image.LoadFile(file, group.type))
                        continue;
                    // With the folder "/x/images/", the file "/x/images/lab/switch.png" is listed
                    // as "lab/switch.png". OnImageChoice puts the folder back in front, so the two
                    // must be changed together.
                    m_imageChoice->Append(file.StartsWith(imagesDir) ? file.Mid(imagesDir.length()) : file);
                }
            }
        }
    }
}

// Needs a device; CreateControls calls it only when there is one.
void quorvDevicePreferencesDialog::ShowDevice()
{
    // Names.
    wxString vendorName, deviceName, managementAddress;
    bool typeHandSet;
    int32_t type;
    {
        // One hold of the lock gives copies that belong together. The controls are filled from
        // these copies after the lock is released.
        quorvLocker locker(m_device->GetLock());
        vendorName = m_device->m_vendorName;
        deviceName = m_device->m_deviceName;
        managementAddress = m_device->m_managementAddress;
        m_imageFile = m_device->m_imageFile;
        typeHandSet = m_device->m_typeHandSet;
        type = m_device->m_type;
    }
    // ChangeValue, unlike SetValue, sends no text event, so filling the field does not look like
    // an edit by the user.
    m_vendorNameText->ChangeValue(vendorName);
    m_deviceNameText->ChangeValue(deviceName);

    // Device type: a type set by hand is selected; a hand-set flag without a type is dropped.
    m_deviceTypeChoice->Clear();
    // Auto-Detect must stay at index 0: OnOk takes index 0 as "no type set by hand" and reads the
    // text of any later entry.
    m_deviceTypeChoice->Append(_("Auto-Detect"));
    for (int32_t t = QUORV_TYPE_GRANDMASTER; t <= QUORV_TYPE_MONITOR; ++t)
        m_deviceTypeChoice->Append(DeviceTypeToText(t, 2, false));
    m_deviceTypeChoice->SetSelection(0);
    if (typeHandSet)
    {
        // The text is made with the same arguments as the entries above, since FindString compares
        // exactly here. An unknown type is not looked up at all.
        const int index = type == QUORV_TYPE_UNKNOWN
                              ? wxNOT_FOUND
                              : m_deviceTypeChoice->FindString(DeviceTypeToText(type, 2, false), true);
        // This changes the device as the dialog opens, not when Apply is clicked.
        if (index == wxNOT_FOUND)
            m_device->ClearTypeHandSet();
        else
            m_deviceTypeChoice->SetSelection(index);
    }

    // The check in effect, not the stored switch.
    m_illegalMasterChoice->Clear();
    m_illegalMasterChoice->Append(_("Off"));
    m_illegalMasterChoice->Append(_("On"));
    m_illegalMasterChoice->SetSelection(m_device->IsIllegalMasterCheckOn() ? 1 : 0);

    // Address (the image file was taken with the names).
    m_managementAddressText->ChangeValue(managementAddress);

    // Picture. GetBitmap may forget a path that does not load, so the path was read before.
    if (m_imageFile.empty())
        ShowImage(DefaultImage());
    else
    {
        ShowImage(m_device->GetBitmap(m_smallFont));
        const int index = m_imageChoice->FindString(m_imageFile.AfterLast('/'), true);
        if (index != wxNOT_FOUND)
            m_imageChoice->SetSelection(index);
    }

    // Reset is offered only while a picture path is set; an empty path already stands for the
    // default picture.
    m_resetImageButton->Enable(!m_imageFile.empty());
}

wxBitmap quorvDevicePreferencesDialog::DefaultImage() const
{
    return ForLayout(wxImage(GetBuiltinImage(QUORV_IMAGE_DEFAULT_DEVICE)));
}

wxBitmap quorvDevicePreferencesDialog::ForLayout(const wxImage& image) const
{
    // Scaling needs a valid image, so one that failed to load ends here as an empty bitmap.
    // OnImageChoice relies on this, as it passes its image on unchecked.
    if (!image.IsOk())
        return wxNullBitmap;
    return wxBitmap(m_smallFont ? Scaled(image, kSmallImageSide) : image);
}

void quorvDevicePreferencesDialog::ShowImage(const wxBitmap& bitmap)
{
    m_imageBitmap->SetBitmap(bitmap);
    // The new picture may differ in size from the last one, so the controls around it are arranged
    // anew.
    Layout();
}

void quorvDevicePreferencesDialog::OnOk(wxMouseEvent& event)
{
    event.Skip();
    if (m_device)
    {
        {
            // This hold ends before SetType or ClearTypeHandSet is called, and a second one covers
            // the remaining fields. The values therefore reach the device in steps, not all at
            // once.
            quorvLocker locker(m_device->GetLock());
            m_device->m_vendorName = m_vendorNameText->GetValue();
            m_device->m_deviceName = m_deviceNameText->GetValue();
        }
        const int selection = m_deviceTypeChoice->GetSelection();
        // Covers Auto-Detect at index 0 and also wxNOT_FOUND, which is -1. The flag is then
        // cleared only if it was set, so an automatically detected device is left alone.
        if (selection <= 0)
        {
            bool handSet;
            {
                quorvLocker locker(m_device->GetLock());
                handSet = m_device->m_typeHandSet;
            }
            if (handSet)
                m_device->ClearTypeHandSet();
        }
        else
            m_device->SetType(TextToDeviceType(m_deviceTypeChoice->GetString(selection)));
        // Lives to the end of the enclosing block, so the lock is free again before EndModal.
        quorvLocker locker(m_device->GetLock());
        // Index 1 is On; Off at index 0 and a missing selection at -1 both store false.
        m_device->m_illegalMasterCheck = m_illegalMasterChoice->GetSelection() > 0;
        m_device->m_managementAddress = m_managementAddressText->GetValue();
        m_device->m_imageFile = m_imageFile;
    }
    // EndModal makes ShowModal return this value, so the dialog has to be shown with ShowModal.
    EndModal(wxID_OK);
}

// Copies no field to the device; what was typed is lost with the controls.
void quorvDevicePreferencesDialog::OnCancel(wxMouseEvent& event)
{
    event.Skip();
    EndModal(wxID_CANCEL);
}

void quorvDevicePreferencesDialog::OnImageChoice(wxCommandEvent& event)
{
    event.Skip();
    const wxString imagesDir = GetPreferences() ? GetPreferences()->GetImagesDir() : wxString();
    // Folder and entry are joined with nothing between them, so the folder string has to bring its
    // own closing separator.
    m_imageFile = wxString::Format("%s%s", imagesDir, m_imageChoice->GetStringSelection());
    wxImage image;
    {
        wxLogNull quiet;
        // The type is found from the file's content, as the entry's text is not examined for its
        // ending here.
        image.LoadFile(m_imageFile, wxBITMAP_TYPE_ANY);
    }
    ShowImage(ForLayout(image));
    m_resetImageButton->Enable();
}

void quorvDevicePreferencesDialog::OnResetImage(wxCommandEvent& event)
{
    event.Skip();
    // Only the dialog's path is emptied. The device keeps its own until OnOk, and the picture file
    // stays in the images folder.
    m_imageFile.clear();
    ShowImage(DefaultImage());
    m_resetImageButton->Disable();
}

void quorvDevicePreferencesDialog::OnChooseImage(wxCommandEvent& event)
{
    wxFileDialog fileDialog(this, _("Open image file"), wxStandardPaths::Get().GetDocumentsDir(), "image",
                            _("Image file (*.bmp;*.jpg;*.jpeg;*.png;*.)|*.bmp;*.jpg;*.jpeg;*.png"),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    // Cancelling the file dialog leaves path, picture and list as they were.
    if (fileDialog.ShowModal() != wxID_OK)
        return;
    event.Skip();

    // The new path is taken only once the copy is written: "Apply changes" must never give the
    // device a path to a file that is not there, and so lose the picture it had.
    const wxString chosen = fileDialog.GetPath();
    // Only the last part of the path is kept, so the copy lies directly in the images folder,
    // wherever the original was.
    const wxString name = wxFileName(chosen).GetFullName();
    const wxString imagesDir = GetPreferences() ? GetPreferences()->GetImagesDir() : wxString();
    const wxString copyPath = wxString::Format("%s%s", imagesDir, name);

    // One type serves both loading and saving, so the copy's format agrees with its ending: a
    // .jpeg file is read as JPEG and written as JPEG.
    const wxBitmapType type = TypeOfImageFile(copyPath);
    wxImage image;
    if (type != wxBITMAP_TYPE_INVALID)
    {
        wxLogNull quiet;
        image.LoadFile(chosen, type);
    }
    // Catches both an unknown ending, where nothing was loaded, and a file whose content does not
    // match its ending.
    if (!image.IsOk())
    {
        wxMessageBox(_("Invalid image file! File type is not supported."), _("Invalid image"),
                     wxOK | wxICON_ERROR, this);
        return;
    }

    // Scaled before saving, so the stored copy is 128 x 128 whatever the font size; ForLayout
    // halves it for the small layout's display only.
    image = Scaled(image, kImageSide);
    // A folder of another user's (root running a user's build) is never written into.
    const bool canSave = GetPreferences() && GetPreferences()->CanSaveImages();
    // SaveImageCopy is not even called when saving is not allowed, so the folder stays untouched.
    // Both failures leave m_imageFile and the shown picture unchanged.
    if (!canSave || !SaveImageCopy(image, copyPath, type))
    {
        wxMessageBox(wxString::Format(_("The image could not be saved as %s."), copyPath),
                     _("Image not saved"), wxOK | wxICON_ERROR, this);
        return;
    }

    m_imageFile = copyPath;
    ShowImage(ForLayout(image));
    m_resetImageButton->Enable();
    // The bare name is enough as an entry, because OnImageChoice rebuilds copyPath from it with
    // the same folder.
    m_imageChoice->Append(name);
    m_imageChoice->SetSelection(m_imageChoice->GetCount() - 1);
}

// Gives an empty bitmap whatever the name. The controls made with it get their pictures later,
// from SizeForFont or ShowImage.
wxBitmap quorvDevicePreferencesDialog::GetBitmapResource(const wxString&)
{
    return wxNullBitmap;
}

wxIcon quorvDevicePreferencesDialog::GetIconResource(const wxString&)
{
    return wxNullIcon;
}

// One switch for the tips of the whole dialog: returning false here would leave out each
// SetToolTip call in CreateHeader and CreateForm.
bool quorvDevicePreferencesDialog::ShowToolTips()
{
    return true;
}
