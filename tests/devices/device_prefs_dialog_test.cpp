/*
 * Drives the device preferences dialog the way a user would, with real pointer clicks and typed
 * keys, and then checks what the dialog left in the device, in its own fields and in the images
 * folder. The fixture gives each test fresh preferences, an emptied images folder, a separate
 * source folder and one device. RunModal starts the modal loop and runs the test's steps inside
 * it; the helpers for choices, text fields and the file chooser all go through Click and wait for
 * the effect before they return. The order matters: a device's fields are set before its dialog is
 * built, and results are read from the device once the loop has ended.
 */
#include "devices/device_prefs_dialog.h"

#include "core/base/types.h"
#include "core/model/dev.h"
#include "dialogs/file_chooser.h"
#include "fresh_prefs.h"
#include "gui_main.h"
#include "image_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

namespace
{
// Red grows with x and green with y while blue stays at 90, so a shifted, flipped or rescaled copy
// differs in its pixels. With side 128, x = 64 gives red 64 * 255 / 128 = 127, and the last
// column, x = 127, gives 253.
wxImage Gradient(int side)
{
    wxImage image(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.SetRGB(x, y, (x * 255) / side, (y * 255) / side, 90);
    return image;
}

// The sizes are compared first because memcmp reads a's width * height * 3 bytes from both buffers
// and would run past the end of a smaller b. For 128 by 128 that is 49152 bytes. Only the RGB data
// counts; an alpha channel is not looked at.
bool SamePixels(const wxImage& a, const wxImage& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    return memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

class DevicePrefsDialogTest : public ::testing::Test
{
protected:
    // Preferences come first because the images folder is read from them, and the device is made
    // last, with the same lock.
    void SetUp() override
    {
        // Image handlers are global to the process, so they are added only when absent. BMP needs
        // no such step, as wxWidgets installs that handler itself.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);
        quorvtest::CreateFreshPreferences(&m_lock, 2);
        m_imagesDir = GetPreferences()->GetImagesDir();
        EmptyFolder(m_imagesDir);
        // CreateTempFileName reserves a unique name by creating a file. That file has to go before
        // a folder can be made under the same name.
        m_sourceDir = wxFileName::CreateTempFileName("quorvsrc");
        wxRemoveFile(m_sourceDir);
        wxFileName::Mkdir(m_sourceDir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        // The trailing slash lets file names be appended directly, as Source does.
        m_sourceDir += "/";
        const PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01}, 1};
        m_device = new quorvDev(&m_lock, identity, nullptr, true);
    }

    // The device is released while the preferences still exist, and the preferences go last. The
    // images folder is emptied again so that pictures written by one test do not show up in the
    // image choice of the next.
    void TearDown() override
    {
        if (m_device)
            m_device->Release();
        EmptyFolder(m_imagesDir);
        wxFileName::Rmdir(m_sourceDir, wxPATH_RMDIR_RECURSIVE);
        ReleasePreferences();
    }

    // Removes the folder itself and makes it anew, instead of deleting its contents. This also
    // resets its owner and mode, which FailedSaveChangesNothing alters. Neither result is checked
    // here.
    static void EmptyFolder(const wxString& folder)
    {
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }

    // The format follows the type argument, not the ending of the name, so a file called A.PNG is
    // still written as a proper PNG. A failed save is recorded as a test failure, but the path is
    // returned all the same.
    wxString Source(const wxString& name, const wxImage& image, wxBitmapType type = wxBITMAP_TYPE_PNG)
    {
        const wxString path = m_sourceDir + name;
        EXPECT_TRUE(image.SaveFile(path, type));
        return path;
    }

    // Shows the dialog modally and runs the actions inside its modal loop; a dialog the actions
    // leave open is ended with -1.
    static int RunModal(quorvDevicePreferencesDialog& dialog, const std::function<void()>& actions)
    {
        // Queued before ShowModal, which blocks, so the lambda runs from the modal loop's own
        // event handling. It holds a copy of the actions but only a reference to the dialog, which
        // the caller keeps alive until ShowModal has returned.
        dialog.CallAfter(
            [&dialog, actions]
            {
                EXPECT_TRUE(quorvtest::PumpUntil([&dialog] { return dialog.IsShownOnScreen(); }))
                    << "the dialog to show on screen";
                EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the shown dialog's first events to be handled";
                actions();
                // A click on Apply or Discard may already have ended the loop, and EndModal must
                // not be called on a dialog that is no longer modal. The -1 differs from both
                // button results, 5100 and 5101, so a button that failed to close the dialog shows
                // in the result.
                if (dialog.IsModal())
                    dialog.EndModal(-1);
            });
        return dialog.ShowModal();
    }

    // Waits until the click has been handled, with all it queued; a click that ended the dialog's
    // modal loop leaves the rest to be handled once that loop has returned.
    static void Click(wxWindow* window)
    {
        // Aims at the middle of the window: one at (100, 200) that is 80 by 30 is clicked at (140,
        // 215). A failed ASSERT here returns from Click alone, and the calling helper carries on.
        ASSERT_TRUE(quorvtest::MovePointer(window->GetScreenRect().GetPosition() + window->GetSize() / 2));
        // Read before the click is sent, so that the release shows up as growth of the count. Read
        // afterwards, it could already include the release, and the wait would run into its time
        // limit.
        const int releases = quorvtest::InputReleaseCount();
        wxUIActionSimulator sim;
        sim.MouseClick();
        // Long: a click may open a file chooser whose whole life runs inside this wait.
        ASSERT_TRUE(
            quorvtest::PumpUntil([releases] { return quorvtest::InputReleaseCount() > releases; }, 30000))
            << "the click on " << window->GetName() << " to arrive";
        const auto* dialog = wxDynamicCast(wxGetTopLevelParent(window), wxDialog);
        if (dialog && dialog->IsModal())
        {
            ASSERT_TRUE(quorvtest::PumpUntilSettled())
                << "the click on " << window->GetName() << " to be handled";
        }
    }

    // Opens the choice's pop-up with a click and moves from the current entry by the keys.
    static void PickByClicks(wxChoice* choice, int index)
    {
        // Taken before the pop-up opens, as the number of arrow keys is the distance from here to
        // the wanted index. Going from 0 to 2 sends Down twice, and from 3 to 1 sends Up twice. If
        // both are equal, neither loop runs and Return alone confirms the entry.
        const int from = choice->GetSelection();
        Click(choice);
        ASSERT_TRUE(quorvtest::PumpUntil(quorvtest::PopupMenuShown, 5000)) << "the choice's pop-up on screen";
        wxUIActionSimulator sim;
        for (int i = from; i < index; ++i)
            sim.Char(WXK_DOWN);
        for (int i = index; i < from; ++i)
            sim.Char(WXK_UP);
        sim.Char(WXK_RETURN);
        EXPECT_TRUE(quorvtest::PumpUntil([choice, index] { return choice->GetSelection() == index; }, 2000))
            << "the choice to select entry " << index;
        // The selection can change before the pop-up is gone, and a pop-up still open could catch
        // the next click or key meant for the dialog.
        EXPECT_TRUE(quorvtest::PumpUntil([] { return !quorvtest::PopupMenuShown(); }, 5000))
            << "the choice's pop-up to close";
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the choice's events to be handled";
    }

    // Types through the X server and waits until every key has come back up in the field, also the
    // keys a full field refuses.
    static void TypeInto(wxTextCtrl* field, const wxString& text)
    {
        // The click gives the field the keyboard focus. Text already in the field is not removed,
        // so a caller that wants to replace it has to clear the field first.
        Click(field);
        // The key handler stays bound after this method returns and may run again later, so it
        // shares ownership of the counter. A reference to a local would dangle. A second call on
        // the same field binds another handler with a counter of its own.
        auto ups = std::make_shared<size_t>(0);
        field->Bind(wxEVT_KEY_UP,
                    [ups](wxKeyEvent& event)
                    {
                        ++*ups;
                        // Passes the event on, so that counting does not keep it from the field's
                        // normal handling.
                        event.Skip();
                    });
        // A capital letter is typed with Shift, which comes up too.
        size_t expected = text.length();
        for (wxUniChar c : text)
            expected += wxIsupper(c) ? 1 : 0;
        wxUIActionSimulator sim;
        sim.Text(text.mb_str());
        EXPECT_TRUE(quorvtest::PumpUntil([ups, expected] { return *ups >= expected; }, 5000))
            << "the " << expected << " keys typed into " << field->GetName() << " to come up";
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the typed keys' events to be handled";
    }

    // Chooses a file through the "..." button: the path typed into the real file chooser.
    static void ChooseFile(quorvDevicePreferencesDialog& dialog, const wxString& path)
    {
        // Must exist before the click: the chooser opens and is answered while Click is still
        // waiting, and what it was asked for is read from this object afterwards.
        quorvtest::FileChooserAnswer answer(path);
        Click(dialog.m_chooseImageButton);
        ASSERT_TRUE(quorvtest::PumpUntil([&] { return answer.Answered(); }, 25000)) << path;
        EXPECT_EQ(answer.Message(), "Open image file");
        EXPECT_EQ(answer.Wildcard(), "Image file (*.bmp;*.jpg;*.jpeg;*.png;*.)|*.bmp;*.jpg;*.jpeg;*.png");
        // Both flags have to be set: the chooser opens rather than saves, and accepts no name of a
        // missing file.
        EXPECT_TRUE((answer.Style() & wxFD_OPEN) && (answer.Style() & wxFD_FILE_MUST_EXIST));
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the chosen file to be taken";
    }

    // The picture is taken from the screen area the window covers, so the window has to be painted
    // first. With wxPATH_MKDIR_FULL, missing parent folders are made and a folder that already
    // exists is no error.
    void Shoot(wxWindow* window, const wxString& name)
    {
        wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the dialog to be laid out and painted";
        quorvtest::ShootScreen(window->GetScreenRect(), wxString(QUORV_SHOT_DIR) + "/" + name);
    }

    // Shared by the preferences and the device. As a member of the fixture it lasts beyond
    // TearDown, where both are released.
    wxMutex m_lock;
    // File names are appended to this path without a separator, so it has to end in one.
    wxString m_imagesDir;
    wxString m_sourceDir;
    // Holds one reference, given back in TearDown. Tests that count references compare with a
    // count taken beforehand, not with a fixed number.
    quorvDev* m_device = nullptr;
};

// The cases cover both layouts, with a 128 or 64 pixel picture, and show that the illegal master
// choice follows the profile: "On" for the custom profile, "Off" for G8275_1. A null shot means
// that no screenshot is taken.
TEST_F(DevicePrefsDialogTest, DeviceWithoutImageOpensWithDefaults)
{
    const struct
    {
        bool small;
        int profile;
        int side;
        const char* check;
        const char* shot;
    } cases[] = {
        {false, QUORV_PROFILE_CUSTOM, 128, "On", "device_prefs_normal.png"},
        {true, QUORV_PROFILE_CUSTOM, 64, "On", "device_prefs_small.png"},
        {false, QUORV_PROFILE_G8275_1, 128, "Off", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        // Set before the dialog is built, since the dialog's initial choices are what is being
        // checked.
        m_device->m_profile = c.profile;
        quorvDevicePreferencesDialog dialog(nullptr, m_device, c.small);
        RunModal(dialog,
                 [&]
                 {
                     const wxBitmap shown = dialog.m_imageBitmap->GetBitmap();
                     EXPECT_EQ(shown.GetSize(), wxSize(c.side, c.side));
                     // The default picture is compared by its pixels in the normal layout; the
                     // small layout is checked by size alone.
                     if (!c.small)
                     {
                         EXPECT_TRUE(quorvtest::SameImage(shown, QUORV_IMAGE_DEFAULT_DEVICE));
                     }
                     EXPECT_FALSE(dialog.m_resetImageButton->IsEnabled());
                     EXPECT_EQ(dialog.m_deviceTypeChoice->GetStringSelection(), "Auto-Detect");
                     EXPECT_EQ(dialog.m_deviceTypeChoice->GetCount(), 7u);
                     EXPECT_EQ(dialog.m_illegalMasterChoice->GetStringSelection(), c.check);
                     if (c.shot)
                         Shoot(&dialog, c.shot);
                 });
    }
}

// The file chooser is answered as a user does (window manager running, path typed).
TEST_F(DevicePrefsDialogTest, ChosenImageIsCopiedScaledAndListed)
{
    quorvtest::WindowManager windowManager;
    ASSERT_TRUE(windowManager.Running());
    const wxString big = Source("a.png", Gradient(256));
    // Already 128 by 128, the size the larger picture is scaled to, so the copy must keep its
    // pixels. PNG is lossless, which makes an exact comparison possible.
    const wxImage exact = Gradient(128);
    const wxString fitting = Source("b.png", exact);
    // The content is a valid PNG, so a refusal can only be due to the ending in capitals.
    const wxString capitals = Source("A.PNG", Gradient(256));
    quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
    RunModal(dialog,
             [&]
             {
                 ChooseFile(dialog, big);
                 wxImage copy;
                 ASSERT_TRUE(copy.LoadFile(m_imagesDir + "a.png", wxBITMAP_TYPE_PNG));
                 EXPECT_EQ(copy.GetSize(), wxSize(128, 128));
                 EXPECT_EQ(dialog.m_imageChoice->GetStringSelection(), "a.png");
                 EXPECT_TRUE(dialog.m_resetImageButton->IsEnabled());
                 EXPECT_EQ(dialog.m_imageFile, m_imagesDir + "a.png");
                 EXPECT_EQ(dialog.m_imageBitmap->GetBitmap().GetSize(), wxSize(128, 128));

                 // Choosing the same file again adds a second entry under the same name and
                 // selects it. The name cannot tell the two apart, so the index is checked: 1, not
                 // 0.
                 ChooseFile(dialog, big);
                 ASSERT_EQ(dialog.m_imageChoice->GetCount(), 2u);
                 EXPECT_EQ(dialog.m_imageChoice->GetString(0), "a.png");
                 EXPECT_EQ(dialog.m_imageChoice->GetString(1), "a.png");
                 EXPECT_EQ(dialog.m_imageChoice->GetSelection(), 1);

                 ChooseFile(dialog, fitting);
                 wxImage written;
                 ASSERT_TRUE(written.LoadFile(m_imagesDir + "b.png", wxBITMAP_TYPE_PNG));
                 EXPECT_TRUE(SamePixels(written, exact));

                 // A capital ending is not taken, and the dialog keeps the file it had.
                 {
                     // The inner scope ends the catching of message boxes after this one choice.
                     // The broken file below gets a catcher of its own, whose count starts from
                     // zero.
                     quorvtest::MessageBoxCatcher boxes;
                     ChooseFile(dialog, capitals);
                     ASSERT_EQ(boxes.m_boxes.size(), 1u);
                     EXPECT_EQ(boxes.m_boxes[0].message, "Invalid image file! File type is not supported.");
                     EXPECT_EQ(boxes.m_boxes[0].caption, "Invalid image");
                 }
                 EXPECT_TRUE(dialog.IsModal());
                 EXPECT_EQ(dialog.m_imageFile, m_imagesDir + "b.png");
                 EXPECT_FALSE(wxFileName::FileExists(m_imagesDir + "A.PNG"));

                 // Nor is a file that does not load.
                 wxFile(m_sourceDir + "broken.png", wxFile::write).Write("not a picture");
                 {
                     quorvtest::MessageBoxCatcher boxes;
                     ChooseFile(dialog, m_sourceDir + "broken.png");
                     EXPECT_EQ(boxes.m_boxes.size(), 1u);
                 }
                 EXPECT_EQ(dialog.m_imageFile, m_imagesDir + "b.png");
                 // Still three entries, a.png twice and b.png once: neither refused file was
                 // added.
                 EXPECT_EQ(dialog.m_imageChoice->GetCount(), 3u);
             });
}

// A picture that cannot be saved, or that must not be (the images folder is another user's: a run
// as root with a user's build), is not taken: the dialog says so and keeps what it had.
TEST_F(DevicePrefsDialogTest, FailedSaveChangesNothing)
{
    quorvtest::WindowManager windowManager;
    ASSERT_TRUE(windowManager.Running());
    struct Case
    {
        const char* name;
        bool foreignFolder;
    };
    // In the first case a folder named a.png occupies the target path, so no file can be put
    // there. In the second, writing itself would succeed and the folder's owner is the reason to
    // refuse.
    const Case cases[] = {{"a folder in the way", false}, {"the images folder is another user's", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Giving a folder to another user needs root. Without it this case is passed over and the
        // first one still counts.
        if (c.foreignFolder && geteuid() != 0)
            continue;
        // Clears away what the previous round left, such as the folder named a.png, which would
        // otherwise make the second case fail for the first case's reason.
        EmptyFolder(m_imagesDir);
        if (c.foreignFolder)
        {
            ASSERT_EQ(chown(m_imagesDir.fn_str(), 54321, 54321), 0);
            // Open to everyone, so that missing write permission cannot be what stops the save.
            ASSERT_EQ(chmod(m_imagesDir.fn_str(), 0777), 0);
            // The folder is judged when the settings are made.
            ReleasePreferences();
            quorvtest::CreateFreshPreferences(&m_lock, 2);
        }
        else
            ASSERT_TRUE(wxFileName::Mkdir(m_imagesDir + "a.png"));
        const wxString big = Source("a.png", Gradient(256));
        quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
        RunModal(dialog,
                 [&]
                 {
                     // Kept as pixels before the attempt, to show that the preview is unchanged
                     // after the failure.
                     const wxImage before = dialog.m_imageBitmap->GetBitmap().ConvertToImage();
                     quorvtest::MessageBoxCatcher boxes;
                     ChooseFile(dialog, big);
                     ASSERT_EQ(boxes.m_boxes.size(), 1u);
                     EXPECT_EQ(boxes.m_boxes[0].caption, "Image not saved");
                     EXPECT_EQ(boxes.m_boxes[0].message,
                               "The image could not be saved as " + m_imagesDir + "a.png.");
                     EXPECT_TRUE(dialog.m_imageFile.empty());
                     EXPECT_EQ(dialog.m_imageChoice->GetCount(), 0u);
                     EXPECT_FALSE(dialog.m_resetImageButton->IsEnabled());
                     EXPECT_TRUE(SamePixels(dialog.m_imageBitmap->GetBitmap().ConvertToImage(), before));
                     // The obstructing folder of the first case must survive the failed save; in
                     // the second case nothing by that name may appear.
                     EXPECT_EQ(wxFileName::DirExists(m_imagesDir + "a.png"), !c.foreignFolder);
                     EXPECT_FALSE(wxFileName::FileExists(m_imagesDir + "a.png"));
                     // A failed save must not leave a partial file behind under this name either.
                     EXPECT_FALSE(wxFileName::FileExists(m_imagesDir + "a.png.part"));
                 });
        // Applying then keeps the device without image.
        EXPECT_TRUE(m_device->m_imageFile.empty());
    }
}

// Three dialogs are opened in turn on the same device, and each starts from what the one before
// left: Apply stores a type, Discard stores nothing, and a second Apply returns to auto-detection.
// The results 5100 and 5101 are the values of wxID_OK and wxID_CANCEL.
TEST_F(DevicePrefsDialogTest, ApplyAndDiscardByClicks)
{
    {
        quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
        const int result =
            RunModal(dialog,
                     [&]
                     {
                         PickByClicks(dialog.m_deviceTypeChoice, 2);
                         EXPECT_EQ(dialog.m_deviceTypeChoice->GetStringSelection(), "Ordinary Clock");
                         Click(dialog.m_applyButton);
                     });
        EXPECT_EQ(result, 5100);
        EXPECT_EQ(m_device->m_type, QUORV_TYPE_ORDINARY_CLOCK);
        EXPECT_TRUE(m_device->m_typeHandSet);
    }
    {
        quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
        const int result =
            RunModal(dialog,
                     [&]
                     {
                         EXPECT_EQ(dialog.m_deviceTypeChoice->GetStringSelection(), "Ordinary Clock");
                         TypeInto(dialog.m_vendorNameText, "Other");
                         PickByClicks(dialog.m_illegalMasterChoice, 0);
                         Click(dialog.m_discardButton);
                     });
        EXPECT_EQ(result, 5101);
        // The typed name and the changed check stayed in the dialog's fields, while the type
        // applied by the first dialog is still in place.
        EXPECT_TRUE(m_device->m_vendorName.empty());
        EXPECT_TRUE(m_device->m_illegalMasterCheck);
        EXPECT_TRUE(m_device->m_typeHandSet);
    }
    {
        quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
        const int result = RunModal(dialog,
                                    [&]
                                    {
                                        PickByClicks(dialog.m_deviceTypeChoice, 0);
                                        PickByClicks(dialog.m_illegalMasterChoice, 0);
                                        TypeInto(dialog.m_managementAddressText, "10.1.2.3");
                                        Click(dialog.m_applyButton);
                                    });
        EXPECT_EQ(result, 5100);
        EXPECT_FALSE(m_device->m_typeHandSet);
        // Entry 0, Auto-Detect, drops the hand-set mark but leaves the last type standing.
        EXPECT_EQ(m_device->m_type, QUORV_TYPE_ORDINARY_CLOCK);
        EXPECT_FALSE(m_device->m_illegalMasterCheck);
        EXPECT_EQ(m_device->m_managementAddress, "10.1.2.3");
    }
}

// Types more than the fields hold: 40 characters leave 32 in the two name fields, and 300 leave
// 256 in the address. The device must receive the shortened texts.
TEST_F(DevicePrefsDialogTest, FieldsKeepTheirLimitsAndHeaderShowsAmpersand)
{
    m_device->m_vendorName = "A&B";
    m_device->m_deviceName = "X";
    quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
    EXPECT_EQ(dialog.GetTitle(), m_device->GetDisplayName());
    const int result =
        RunModal(dialog,
                 [&]
                 {
                     // In a wxWidgets label a single ampersand marks a shortcut letter, and
                     // GetLabelText leaves it out. Reading back "A&B X" therefore proves that the
                     // dialog escaped it; unescaped, the result would be "AB X".
                     EXPECT_EQ(dialog.m_titleLabel->GetLabelText(), m_device->GetDisplayName());
                     EXPECT_EQ(dialog.m_titleLabel->GetLabelText(), "A&B X");
                     // The old "A&B" would take up three of the 32 places and spoil the comparison
                     // with 32 times "v" below.
                     dialog.m_vendorNameText->Clear();
                     TypeInto(dialog.m_vendorNameText, wxString('v', 40));
                     dialog.m_deviceNameText->Clear();
                     TypeInto(dialog.m_deviceNameText, wxString('d', 40));
                     TypeInto(dialog.m_managementAddressText, wxString('a', 300));
                     EXPECT_EQ(dialog.m_vendorNameText->GetValue().length(), 32u);
                     EXPECT_EQ(dialog.m_deviceNameText->GetValue().length(), 32u);
                     EXPECT_EQ(dialog.m_managementAddressText->GetValue().length(), 256u);
                     Click(dialog.m_applyButton);
                 });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(m_device->m_vendorName, wxString('v', 32));
    EXPECT_EQ(m_device->m_deviceName, wxString('d', 32));
    EXPECT_EQ(m_device->m_managementAddress, wxString('a', 256));
}

// Both layouts as they stand on screen: every row's field starts at the same left edge, no label
// is narrower than its text, no control lower than its text needs, and the small layout shrinks
// every row, the illegal master row too. The two choices still work by real clicks and keys.
TEST_F(DevicePrefsDialogTest, RowsLineUpAndShowTheirWholeTexts)
{
    struct Case
    {
        bool small;
        int labelWidth, fieldWidth, fieldHeight;
    };
    // Both rounds use the same device, so the normal dialog opens with the type the small one
    // applied. PickByClicks then finds entry 5 already selected and sends Return without arrow
    // keys.
    for (const Case& c : {Case{true, 100, 150, 20}, Case{false, 150, 250, 25}})
    {
        SCOPED_TRACE(c.small ? "small" : "normal");
        quorvDevicePreferencesDialog dialog(nullptr, m_device, c.small);
        const std::vector<wxWindow*> labels = {dialog.m_vendorNameLabel,        dialog.m_deviceNameLabel,
                                               dialog.m_deviceTypeLabel,        dialog.m_illegalMasterLabel,
                                               dialog.m_managementAddressLabel, dialog.m_imageLabel};
        const std::vector<wxWindow*> fields = {dialog.m_vendorNameText, dialog.m_deviceNameText,
                                               dialog.m_deviceTypeChoice, dialog.m_illegalMasterChoice,
                                               dialog.m_managementAddressText};
        const int result = RunModal(
            dialog,
            [&]
            {
                // Positions are read inside the modal loop, once the dialog is on screen and its
                // layout is final. The first field is the yardstick for the left edge and the
                // width of the others.
                const int left = fields.front()->GetScreenPosition().x;
                for (wxWindow* field : fields)
                {
                    const wxString name = field->GetName() + " " + wxString::Format("%d", field->GetId());
                    EXPECT_EQ(field->GetScreenPosition().x, left) << name;
                    EXPECT_EQ(field->GetSize().x, fields.front()->GetSize().x) << name;
                    EXPECT_EQ(field->GetMinSize().x, c.fieldWidth) << name;
                    // A lower bound, since a theme may need more height than the layout asks for.
                    // The minimum width above is the layout's own number and has to match exactly.
                    EXPECT_GE(field->GetSize().y, c.fieldHeight) << name;
                }
                for (wxWindow* label : labels)
                {
                    EXPECT_GE(label->GetSize().x, c.labelWidth) << label->GetLabel();
                    // The labels share one width, which must reach both the layout's figure and
                    // the longest text.
                    EXPECT_GE(label->GetSize().x, label->GetBestSize().x) << label->GetLabel() << ": cut";
                    EXPECT_EQ(label->GetSize().x, labels.front()->GetSize().x) << label->GetLabel();
                }
                // A choice or button lower than its best height cuts the bottom of its text.
                for (wxWindow* control : std::initializer_list<wxWindow*>{
                         dialog.m_deviceTypeChoice, dialog.m_illegalMasterChoice, dialog.m_chooseImageButton,
                         dialog.m_imageChoice, dialog.m_resetImageButton})
                    EXPECT_GE(control->GetSize().y, control->GetBestSize().y)
                        << control->GetName() << " " << control->GetId() << ": its text is cut";
                PickByClicks(dialog.m_deviceTypeChoice, 5);
                PickByClicks(dialog.m_illegalMasterChoice, 0);
                Click(dialog.m_applyButton);
            });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(m_device->m_type, QUORV_TYPE_SLAVE);
        EXPECT_FALSE(m_device->m_illegalMasterCheck);
    }
}

// The pictures are saved straight into the images folder, bypassing the dialog, so they keep their
// 16 by 16 size and the list is what the dialog finds when it is built.
TEST_F(DevicePrefsDialogTest, ImageChoiceListsLoadableFilesOfTheFourGroups)
{
    const wxImage picture = Gradient(16);
    ASSERT_TRUE(picture.SaveFile(m_imagesDir + "z.png", wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(picture.SaveFile(m_imagesDir + "b.bmp", wxBITMAP_TYPE_BMP));
    ASSERT_TRUE(picture.SaveFile(m_imagesDir + "j.jpeg", wxBITMAP_TYPE_JPEG));
    ASSERT_TRUE(picture.SaveFile(m_imagesDir + "C.PNG", wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(wxFileName::Mkdir(m_imagesDir + "sub"));
    ASSERT_TRUE(picture.SaveFile(m_imagesDir + "sub/s.jpg", wxBITMAP_TYPE_JPEG));
    wxFile(m_imagesDir + "broken.png", wxFile::write).Write("not a picture");

    m_device->m_imageFile = m_imagesDir + "z.png";
    quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
    // The order goes by ending, bmp, jpg, jpeg, png, and not by name across the whole list. A file
    // in a subfolder appears with its relative path, while C.PNG, with its capital ending, and the
    // unreadable broken.png are left out.
    EXPECT_EQ(dialog.m_imageChoice->GetStrings(),
              wxArrayString(4, std::vector<wxString>{"b.bmp", "sub/s.jpg", "j.jpeg", "z.png"}.data()));
    EXPECT_EQ(dialog.m_imageChoice->GetStringSelection(), "z.png");
    EXPECT_TRUE(dialog.m_resetImageButton->IsEnabled());

    RunModal(dialog,
             [&]
             {
                 // z.png stands at index 3, so two Up keys reach sub/s.jpg. The preview then has
                 // the file's own 16 by 16 size: a small picture is not enlarged.
                 PickByClicks(dialog.m_imageChoice, 1);
                 EXPECT_EQ(dialog.m_imageFile, m_imagesDir + "sub/s.jpg");
                 EXPECT_EQ(dialog.m_imageBitmap->GetBitmap().GetSize(), wxSize(16, 16));
                 // Reset empties the path, brings back the default picture and disables its own
                 // button, as there is nothing left to reset.
                 Click(dialog.m_resetImageButton);
                 EXPECT_TRUE(dialog.m_imageFile.empty());
                 EXPECT_FALSE(dialog.m_resetImageButton->IsEnabled());
                 EXPECT_TRUE(
                     quorvtest::SameImage(dialog.m_imageBitmap->GetBitmap(), QUORV_IMAGE_DEFAULT_DEVICE));
             });
}

// Being hand-set and of unknown type contradict each other. Building the dialog already clears the
// mark in the device, without Apply and without the dialog being shown, and the choice starts at
// entry 0.
TEST_F(DevicePrefsDialogTest, HandSetTypeWithoutTypeIsClearedAtOnce)
{
    m_device->m_typeHandSet = true;
    m_device->m_type = QUORV_TYPE_UNKNOWN;
    {
        quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
        EXPECT_FALSE(m_device->m_typeHandSet);
        EXPECT_EQ(dialog.m_deviceTypeChoice->GetSelection(), 0);
    }
    m_device->SetType(QUORV_TYPE_BOUNDARY_CLOCK);
    quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
    EXPECT_EQ(dialog.m_deviceTypeChoice->GetStringSelection(), "Boundary Clock");
}

// The dialog adds one reference while it lives and gives it back in its destructor, so the device
// cannot vanish under an open dialog.
TEST_F(DevicePrefsDialogTest, DialogHoldsAReferenceAndIsDynamicallyCreatable)
{
    const int before = m_device->GetRefCount();
    {
        quorvDevicePreferencesDialog dialog(nullptr, m_device, false);
        EXPECT_EQ(m_device->GetRefCount(), before + 1);
        EXPECT_EQ(dialog.GetId(), ID_DEVICE_PREFERENCES_DIALOG);
        EXPECT_EQ(dialog.GetName(), "dialog");
    }
    EXPECT_EQ(m_device->GetRefCount(), before);
    // Looks the class up by name in the wxWidgets class registry and uses its default constructor.
    // The object has neither parent nor device, so its destructor has to cope with that; the
    // caller owns it and deletes it.
    wxObject* created = wxCreateDynamicObject("quorvDevicePreferencesDialog");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsKindOf(wxCLASSINFO(wxDialog)));
    delete created;
}
} // namespace
