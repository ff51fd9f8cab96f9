// The main window's dialog commands carried through to their end as a user carries them: the
// save-filtered dialog and the preferences driven by real clicks, the toolkit's real file chooser
// answered by typing a path into it (under a window manager), the result on disk held against
// tshark, and devices deleted while the chooser is open.
#include "app/app_ids.h"
#include "app/main_frame.h"

#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "core/base/clock.h"
#include "core/base/ids.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/memory.h"
#include "core/store/msglist.h"
#include "devices/device_list_panel.h"
#include "devices/device_prefs_dialog.h"
#include "devices/device_tree.h"
#include "dialogs/about_dialog.h"
#include "dialogs/dialog_driver.h"
#include "dialogs/domain_filter_dialog.h"
#include "dialogs/file_chooser.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/save_filtered_dialog.h"
#include "dialogs/tshark_select.h"
#include "frame_fixture.h"
#include "gui_main.h"
#include "messages/colour_rules_dialog.h"
#include "messages/message_list_panel.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <wx/choice.h>
#include <wx/filefn.h>
#include <wx/modalhook.h>
#include <wx/spinctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using quorvtest::ClickCheckEntry;
using quorvtest::ClickToEnd;
using quorvtest::ClickWindow;
using quorvtest::FileChooserAnswer;
using quorvtest::MessageBoxCatcher;
using quorvtest::PumpFor;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

namespace
{
using Row = quorvSaveFilteredDialog::Row;
const std::string CAPTURES = QUORV_CAPTURES;

// Runs `script` once the dialog with `id` is on screen in its modal loop: from a timer, as the dialog's modal
// loop runs the timers. A script that leaves the dialog open ends it with wxID_ABORT.
class WhenShown
{
public:
    WhenShown(int id, const std::function<void(wxDialog*)>& script) : m_id(id), m_script(script)
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); });
        m_timer.Start(50);
    }
    bool Ran() const { return m_ran; }

private:
    void OnTick()
    {
        auto* dialog = dynamic_cast<wxDialog*>(wxWindow::FindWindowById(m_id));
        if (m_ran || !dialog || !dialog->IsShownOnScreen() || !dialog->IsModal())
            return;
        m_ran = true;
        m_timer.Stop();
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the shown dialog's first events to be handled";
        m_script(dialog);
        if (dialog->IsModal())
            dialog->EndModal(wxID_ABORT);
    }

    int m_id;
    std::function<void(wxDialog*)> m_script;
    wxTimer m_timer;
    bool m_ran = false;
};

// The answer each modal dialog ended with, by the dialog's window id: what the command that
// opened it reads from ShowModal.
class DialogAnswers : public wxModalDialogHook
{
public:
    DialogAnswers() { Register(); }
    ~DialogAnswers() override { Unregister(); }
    std::map<int, int> m_answers;

protected:
    int Enter(wxDialog*) override { return wxID_NONE; }
    void Exit(wxDialog* dialog) override { m_answers[dialog->GetId()] = dialog->GetReturnCode(); }
};

class ChooserCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_windowManager.Running());
        quorvtest::UseFakeDevices({{"qfakeA", 0, {{AF_INET, "10.241.0.1"}}}});
    }

    void TearDown() override
    {
        quorvtest::CloseMainFrame(m_frame);
        ClockUseSystemTime();
        PcapSetApi(nullptr);
    }

    // The main window, with a shared capture read whole when one is named.
    void Open(const std::string& capture = std::string())
    {
        m_frame = quorvtest::OpenMainFrame(capture.empty() ? wxString()
                                                           : wxString::FromUTF8(CAPTURES + "/" + capture));
        ASSERT_TRUE(m_frame && m_frame->IsShownOnScreen());
        if (!capture.empty())
        {
            ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000)) << "the capture file to be read";
            PcapStopCapture();
        }
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the opened window's events to be handled";
    }

    void Menu(int id)
    {
        wxCommandEvent pick(wxEVT_MENU, id);
        pick.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(pick);
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the menu command's events to be handled";
    }

    // "Selected" on a row of the save-filtered dialog and its entries ticked by real clicks.
    void Select(quorvSaveFilteredDialog* dialog, int row, const std::vector<int>& entries)
    {
        quorvtest::ChooseEntry(m_sim, dialog->m_choices[row], "Selected");
        ASSERT_TRUE(dialog->m_lists[row]->IsShown());
        for (int entry : entries)
            ClickCheckEntry(m_sim, dialog->m_lists[row], entry);
    }

    // Save filtered from the menu: `tick` picks the criteria in the dialog, the chooser gets
    // `path` typed in; returns the message boxes shown.
    std::vector<quorvtest::MessageBoxCatcher::Box>
    SaveFiltered(const std::function<void(quorvSaveFilteredDialog*)>& tick, const std::string& path,
                 FileChooserAnswer& answer)
    {
        MessageBoxCatcher boxes;
        WhenShown dialog(ID_SAVE_FILTERED_DIALOG,
                         [&](wxDialog* shown)
                         {
                             auto* filter = static_cast<quorvSaveFilteredDialog*>(shown);
                             tick(filter);
                             ClickToEnd(m_sim, filter, filter->m_applyButton);
                         });
        Menu(ID_MENU_SAVE_FILTERED);
        EXPECT_TRUE(dialog.Ran());
        EXPECT_TRUE(answer.Answered()) << path;
        return boxes.m_boxes;
    }

    wxString SaveFolder()
    {
        quorvPrefsLayout* layout = GetPreferences()->GetLayout();
        quorvLocker locker(layout->GetLock());
        return layout->m_saveDir;
    }

    quorvtest::ScopedTempDir m_temp;
    quorvtest::WindowManager m_windowManager;
    // wxGTK 3.2 re-allocates a frame with a menu bar once the window manager reports the
    // decoration sizes, for a moment below the menu bar's and the hosted panels' least sizes
    // ("gtk_distribute_natural_allocation", "gtk_box_gadget_distribute"); the main window tests
    // under a window manager see the same.
    quorvtest::ToleratedCritical m_decorations{"distribute"};
    wxWeakRef<quorvMainFrame> m_frame;
    wxUIActionSimulator m_sim;
};
} // namespace

// Domain 24 of a multi-domain capture, from the menu to the file: the chooser offers "filtered",
// the typed path is written, the box names the file only, the folder is kept for the next save,
// and the file holds exactly the frames tshark selects.
TEST_F(ChooserCommandsTest, FilteredSaveThroughTheChooserMatchesTshark)
{
    Open("f_multidomain_udp4.pcap");
    const std::string path = m_temp.Path() + "/domain 24.pcap";
    FileChooserAnswer answer(wxString::FromUTF8(path));
    const auto boxes = SaveFiltered(
        [this](quorvSaveFilteredDialog* dialog) { Select(dialog, Row::ROW_DOMAINS, {24}); }, path, answer);
    EXPECT_EQ(answer.Message(), "Save filtered capture file");
    // The toolkit's chooser adds the filter's extension to the offered name.
    EXPECT_EQ(answer.OfferedName(), "filtered.pcap");
    EXPECT_EQ(answer.Wildcard(), "Capture File (*.pcap)|*.pcap");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");
    EXPECT_EQ(boxes[0].message, "Filtered capture successfully saved to \"domain 24.pcap\"");
    EXPECT_EQ(SaveFolder(), wxString::FromUTF8(m_temp.Path()));
    quorvtest::ExpectSameRecords(
        quorvtest::ReadCapture(path),
        quorvtest::TsharkSelect(CAPTURES + "/f_multidomain_udp4.pcap", "ptp.v2.domainnumber == 24"));
}

// The boundary clock's clock entry and one port of another clock are ticked; while the chooser
// is open, a second thread deletes the ticked port and the device timer deletes the devices that
// fell silent (a live capture with the clock ten minutes on). Nothing is used after it was freed
// (the sanitizer watches), and the file holds the ticked devices' messages as tshark selects them.
TEST_F(ChooserCommandsTest, DevicesDeletedWhileTheChooserIsOpen)
{
    Open("j4_bc_pcapng.pcapng");
    quorvDeviceListPanel* devices = m_frame->m_deviceListPanel;
    int clockRow = -1;
    int portRow = -1;
    quorvDev* port = nullptr;
    std::string filter;
    {
        quorvLocker locker(m_frame->m_lock);
        auto hex = [](const uint8_t* id)
        {
            return wxString::Format("0x%02x%02x%02x%02x%02x%02x%02x%02x", id[0], id[1], id[2], id[3], id[4],
                                    id[5], id[6], id[7])
                .ToStdString();
        };
        const std::vector<quorvDev*>& listed = devices->m_devices;
        for (size_t i = 0; i < listed.size() && clockRow < 0; ++i)
            if (listed[i]->IsClockEntry())
                clockRow = static_cast<int>(i);
        ASSERT_GE(clockRow, 0) << "no clock entry";
        const uint8_t* clock = listed[clockRow]->m_portIdentity.clockIdentity;
        for (size_t i = 0; i < listed.size() && portRow < 0; ++i)
            if (!listed[i]->IsClockEntry() && memcmp(listed[i]->m_portIdentity.clockIdentity, clock, 8) != 0)
                portRow = static_cast<int>(i);
        ASSERT_GE(portRow, 0) << "no port of another clock";
        port = listed[portRow];
        filter = "ptp.v2.clockidentity == " + hex(clock) +
                 " || (ptp.v2.clockidentity == " + hex(port->m_portIdentity.clockIdentity) +
                 " && ptp.v2.sourceportid == " + std::to_string(port->m_portIdentity.portNumber) + ")";
    }
    const std::string path = m_temp.Path() + "/ticked.pcap";
    FileChooserAnswer answer(wxString::FromUTF8(path));
    size_t before = 0;
    size_t after = 0;
    bool portListed = true;
    answer.WhileOpen(
        [&]
        {
            {
                quorvLocker locker(m_frame->m_lock);
                before = devices->m_devices.size();
            }
            // As a capture thread would, under the model lock.
            std::thread deleter([&] { devices->DeleteDevice(port, false); });
            deleter.join();
            // Every device silent for ten minutes in a live capture of no interface: the panel's
            // own one-second timer deletes them while the chooser's loop runs.
            devices->m_autoDeleteButton->SetValue(true);
            PcapStartLiveCapture(m_frame->m_messageList, devices);
            ClockSetMilliseconds(ClockNowMilliseconds() + 600000);
            EXPECT_TRUE(PumpUntil(
                [&]
                {
                    quorvLocker locker(m_frame->m_lock);
                    return devices->m_devices.size() + 1 < before;
                },
                5000))
                << "the panel's timer to delete the silent devices";
            EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the deletions' events to be handled";
            quorvLocker locker(m_frame->m_lock);
            after = devices->m_devices.size();
            portListed = std::find(devices->m_devices.begin(), devices->m_devices.end(), port) !=
                         devices->m_devices.end();
        });
    const auto boxes = SaveFiltered(
        [&](quorvSaveFilteredDialog* dialog) {
            Select(dialog, Row::ROW_DEVICES, {clockRow, portRow});
        },
        path, answer);
    PcapStopCapture();
    EXPECT_FALSE(portListed);
    EXPECT_LT(after + 1, before) << "the timer deleted nothing";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Success");
    quorvtest::ExpectSameRecords(quorvtest::ReadCapture(path),
                                 quorvtest::TsharkSelect(CAPTURES + "/j4_bc_pcapng.pcapng", filter));
}

// Preferences from the menu, "Message Age" picked and 120 s typed, then "Apply changes": the
// memory manager runs its age timer with the new limit and the memory gauge shows it. "Discard
// changes" keeps the limits and the gauge.
TEST_F(ChooserCommandsTest, PreferencesOkReachesTheManagerAndTheGauge)
{
    Open();
    quorvMemoryManager* manager = m_frame->m_messageList->m_memoryManager;
    ASSERT_FALSE(manager->m_timer.IsRunning());
    auto choose = [this](bool apply)
    {
        WhenShown script(
            ID_PREFERENCES_DIALOG,
            [&](wxDialog* shown)
            {
                auto* dialog = static_cast<quorvPreferencesDialog*>(shown);
                quorvtest::ChooseEntry(m_sim, dialog->m_book->GetChoiceCtrl(), "Memory");
                ASSERT_EQ(dialog->m_book->GetSelection(), QUORV_PREFS_PAGE_MEMORY);
                quorvtest::ChooseEntry(m_sim, dialog->m_memoryModeChoice, "Message Age");
                EXPECT_EQ(dialog->m_memoryModeChoice->GetStringSelection(), "Message Age");
                // Into the field, clear of the spin buttons at its right end.
                ClickWindow(m_sim, dialog->m_maxAgeSpin, wxPoint(12, dialog->m_maxAgeSpin->GetSize().y / 2));
                m_sim.Char('a', wxMOD_CONTROL);
                m_sim.Text("120");
                m_sim.Char(WXK_TAB);
                EXPECT_TRUE(PumpUntil([dialog] { return dialog->m_maxAgeSpin->GetValue() == 120; }))
                    << "the typed age to be taken";
                EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the typed keys' events to be handled";
                EXPECT_EQ(dialog->m_maxAgeSpin->GetValue(), 120);
                ClickToEnd(m_sim, dialog, apply ? dialog->m_applyButton : dialog->m_discardButton);
            });
        Menu(ID_MENU_PREFERENCES);
        EXPECT_TRUE(script.Ran());
    };
    choose(false);
    EXPECT_FALSE(manager->m_timer.IsRunning());
    EXPECT_EQ(manager->m_mode, QUORV_MEMORY_MODE_USAGE);
    // The gauge follows at the main timer's next gauge tick (once a second).
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_memoryLabel->GetLabelText() == "0% (0/64 MB)"; }, 3000))
        << "the memory label to show the usage mode";
    EXPECT_EQ(m_frame->m_memoryLabel->GetLabelText(), "0% (0/64 MB)");

    choose(true);
    EXPECT_EQ(manager->m_mode, QUORV_MEMORY_MODE_AGE);
    EXPECT_TRUE(manager->m_timer.IsRunning());
    EXPECT_EQ(manager->m_maxAge, 120000u);
    // The gauge follows at the main timer's next gauge tick (once a second).
    EXPECT_TRUE(
        PumpUntil([this] { return m_frame->m_memoryLabel->GetLabelText() == "0% (0/120 seconds)"; }, 3000))
        << m_frame->m_memoryLabel->GetLabelText();
}

// Import Key File: the preferences open on "Keys" with the real chooser on top of them (its
// transient parent); Escape in the chooser leaves the preferences open, and nothing is imported.
TEST_F(ChooserCommandsTest, ImportKeyFileShowsTheChooserOverKeys)
{
    Open();
    FileChooserAnswer answer{wxString()};
    quorvPreferencesDialog* under = nullptr;
    long rowsBefore = -2;
    int page = -1;
    bool onTop = false;
    answer.WhileOpen(
        [&]
        {
            under = dynamic_cast<quorvPreferencesDialog*>(wxWindow::FindWindowById(ID_PREFERENCES_DIALOG));
            ASSERT_NE(under, nullptr);
            EXPECT_TRUE(under->IsShownOnScreen());
            page = under->m_book->GetSelection();
            rowsBefore = under->m_keyList->GetItemCount();
            wxFileDialog* chooser = answer.FindChooser();
            onTop = chooser && gtk_window_get_transient_for(GTK_WINDOW(chooser->m_widget)) ==
                                   GTK_WINDOW(under->m_widget);
        });
    long rows = -1;
    bool stayedOpen = false;
    WhenShown afterChooser(ID_PREFERENCES_DIALOG,
                           [&](wxDialog* shown)
                           {
                               auto* dialog = static_cast<quorvPreferencesDialog*>(shown);
                               // Runs once the chooser is gone and the preferences' own loop runs.
                               stayedOpen = dialog->IsModal();
                               rows = dialog->m_keyList->GetItemCount();
                               ClickToEnd(m_sim, dialog, dialog->m_discardButton);
                           });
    Menu(ID_MENU_IMPORT_KEY_FILE);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Message(), "Open capture file");
    EXPECT_EQ(page, QUORV_PREFS_PAGE_KEYS);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(afterChooser.Ran());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(rows, rowsBefore);
}

// File > Open lists pcapng files beside pcap files (the chooser's filter passes both and nothing
// else), and a pcapng file picked in it is read whole.
TEST_F(ChooserCommandsTest, OpenOffersPcapngFiles)
{
    Open();
    const std::string folder = m_temp.Path();
    const std::string picked = folder + "/bc.pcapng";
    ASSERT_TRUE(
        wxCopyFile(wxString::FromUTF8(CAPTURES + "/j4_bc_pcapng.pcapng"), wxString::FromUTF8(picked)));
    {
        quorvPrefsLayout* layout = GetPreferences()->GetLayout();
        quorvLocker locker(layout->GetLock());
        layout->m_openDir = wxString::FromUTF8(folder);
    }
    struct Listed
    {
        const char* name;
        bool listed;
    };
    const Listed names[] = {
        {"bc.pcapng", true},      {"old.pcap", true}, {"notes.txt", false},
        {"bc.pcapng.txt", false}, {"pcapng", false},
    };
    FileChooserAnswer answer(wxString::FromUTF8(picked));
    bool filtered = false;
    answer.WhileOpen(
        [&]
        {
            wxFileDialog* chooser = answer.FindChooser();
            ASSERT_NE(chooser, nullptr);
            GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser->m_widget));
            ASSERT_NE(filter, nullptr) << "the chooser shows every file";
            filtered = true;
            for (const Listed& entry : names)
            {
                const std::string path = folder + "/" + entry.name;
                GtkFileFilterInfo info = {};
                info.contains =
                    static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
                info.filename = path.c_str();
                info.display_name = entry.name;
                EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, entry.listed) << entry.name;
            }
        });
    Menu(ID_MENU_OPEN);
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(filtered);
    EXPECT_EQ(answer.Wildcard(), "Capture File (*.pcap;*.pcapng)|*.pcap;*.pcapng");
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000)) << "the picked file was never read";
    const size_t ptpFrames = quorvtest::TsharkSelect(picked, "ptp").records.size();
    ASSERT_GT(ptpFrames, 0u);
    quorvLocker locker(m_frame->m_lock);
    EXPECT_EQ(m_frame->m_messageList->GetSize(), ptpFrames);
}

// Escape, pressed as a user presses it, ends every dialog that the program opens the way its
// "Discard changes" (the about box: its close button) does: with wxID_CANCEL, so the command that
// opened it applies nothing.
TEST_F(ChooserCommandsTest, EscapeEndsEveryDialogAsCancel)
{
    Open("j4_bc_pcapng.pcapng");
    quorvDeviceListPanel* devices = m_frame->m_deviceListPanel;
    auto editFirstDevice = [&]
    {
        quorvDev* device = nullptr;
        {
            quorvLocker locker(m_frame->m_lock);
            ASSERT_FALSE(devices->m_devices.empty());
            device = devices->m_devices.front();
        }
        wxDataViewItem item(devices->m_model->FindNode(device));
        ASSERT_TRUE(item.IsOk());
        devices->m_tree->EnsureVisible(item);
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the device's row to be scrolled into view";
        const wxRect row = devices->m_tree->GetItemRect(item);
        ClickWindow(m_sim, devices->m_tree->GetMainWindow(), wxPoint(row.x + 60, row.y + row.height / 2));
        ASSERT_TRUE(PumpUntil([&] { return devices->m_selectedDevice == device; })) << "no device selected";
        PumpFor(450); // past the double-click time: only time passing ends this wait
        ClickWindow(m_sim, devices->m_editPrefsButton);
    };
    struct Case
    {
        const char* name;
        int id;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"About", ID_ABOUT_DIALOG, [&] { Menu(ID_MENU_ABOUT); }},
        {"Preferences", ID_PREFERENCES_DIALOG, [&] { Menu(ID_MENU_PREFERENCES); }},
        {"Domain Filter", ID_DOMAIN_FILTER_DIALOG,
         [&] { ClickWindow(m_sim, m_frame->m_filterButtons[QUORV_FILTER_DOMAINS]); }},
        {"Save Filtered", ID_SAVE_FILTERED_DIALOG, [&] { Menu(ID_MENU_SAVE_FILTERED); }},
        {"Colour Rules", ID_COLOURIZATION_DIALOG, [&] { Menu(ID_MENU_COLOURIZATION); }},
        {"Device Preferences", ID_DEVICE_PREFERENCES_DIALOG, editFirstDevice},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DialogAnswers answers;
        MessageBoxCatcher boxes;
        bool ended = false;
        WhenShown escape(c.id,
                         [&](wxDialog* dialog)
                         {
                             ASSERT_TRUE(PumpUntil([&] { return m_windowManager.Activated(dialog); }, 5000))
                                 << "the window manager never made the dialog active";
                             m_sim.Char(WXK_ESCAPE);
                             ended = PumpUntil([dialog] { return !dialog->IsModal(); }, 3000);
                         });
        c.open();
        EXPECT_TRUE(PumpUntil([&] { return answers.m_answers.count(c.id) > 0; }, 5000)) << "the dialog never ended";
        EXPECT_TRUE(escape.Ran()) << "the dialog never came";
        EXPECT_TRUE(ended) << "Escape left the dialog open";
        ASSERT_EQ(answers.m_answers.count(c.id), 1u) << "the dialog never ended";
        EXPECT_EQ(answers.m_answers[c.id], wxID_CANCEL);
        // A save-filtered dialog ended with OK would have been followed by the file chooser.
        EXPECT_TRUE(boxes.m_boxes.empty());
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindWindowById(c.id) == nullptr; }))
            << "the dialog was not destroyed";
    }
}
