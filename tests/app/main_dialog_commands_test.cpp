// The main window's display filter and dialog commands: the filter bar's pop-up menus, the value
// labels, the reload decision with the real main timer, the event-log lines, and the dialogs the
// commands open (answered through the toolkit's test hook, or clicked for real).
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"
#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "core/base/ids.h"
#include "core/base/model.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/prefs_memory.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "dialogs/about_dialog.h"
#include "dialogs/domain_filter_dialog.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/save_filtered_dialog.h"
#include "devices/device_list_panel.h"
#include "devices/device_tree.h"
#include "messages/message_list_panel.h"
#include "command_output.h"
#include "gui_main.h"
#include "image_util.h"
#include "test_util.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <vector>
#include <wx/checklst.h>
#include <wx/choicebk.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using quorvtest::MovePointer;
using quorvtest::PumpFor;
using quorvtest::PumpUntil;

namespace
{
// A message box answered with `answer`; its text kept.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox>
{
public:
    ExpectBox(int answer, std::vector<wxString>* seen) : m_answer(answer), m_seen(seen) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        m_seen->push_back(dialog->GetCaption() + ": " + dialog->GetMessage());
        return m_answer;
    }

private:
    int m_answer;
    std::vector<wxString>* m_seen;
};

class MainDialogCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorvtest::UseFakeDevices(
            {{"qfakeA", 0, {{AF_INET, "10.241.0.1"}}}, {"qfakeB", 0, {{AF_INET, "10.241.0.2"}}}});
        m_frame = new quorvMainFrame(nullptr, "", ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                                     wxSize(1024, 730), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        // The first command (start capture) belongs to the capture commands; nothing here runs it.
        m_frame->Bind(
            wxEVT_BUTTON, [](wxCommandEvent&) {}, ID_START_CAPTURE);
        m_frame->Show();
        ASSERT_TRUE(PumpUntil([this] { return m_frame && m_frame->IsShownOnScreen(); }));
        PumpFor(200);
    }

    void TearDown() override
    {
        if (m_frame)
        {
            m_frame->Close(true);
            EXPECT_TRUE(PumpUntil([this] { return !m_frame; }, 5000));
        }
        PcapSetApi(nullptr);
    }

    quorvPrefsFilters* Filters() { return GetPreferences()->GetFilters(); }

    // A menu choice as the pop-up menu delivers it: the item's id and its new check state.
    void Choose(int id, int checked = -1)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
        PumpFor(20);
    }

    wxString Label(int filter) { return m_frame->m_filterLabels[filter]->GetLabel(); }

    // The lines since `from` that contain `about` (all lines when empty): device notices of the
    // test's own devices arrive queued, in between.
    std::vector<wxString> LogSince(size_t from, const wxString& about = wxString())
    {
        std::vector<wxString> lines;
        for (size_t i = from; i < m_frame->m_eventLog->m_texts.size(); ++i)
            if (about.empty() || m_frame->m_eventLog->m_texts[i].Contains(about))
                lines.push_back(m_frame->m_eventLog->m_texts[i]);
        return lines;
    }
    size_t LogSize() { return m_frame->m_eventLog->m_texts.size(); }

    void SetReceived(uint64_t count)
    {
        quorvLocker locker(m_frame->m_messageList->GetLock());
        m_frame->m_messageList->m_count = count;
    }

    void ClickWindow(wxWindow* window)
    {
        const wxRect r = window->GetScreenRect();
        const wxPoint at = r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
        ASSERT_TRUE(MovePointer(at));
        ASSERT_TRUE(MovePointer(at + wxPoint(1, 1)));
        m_sim.MouseClick();
        PumpFor(60);
    }

    // Clicks the domain button, then in the dialog "None", the given domains and Apply or Discard.
    // The script starts from a timer once the dialog is on screen: the timers run in its loop.
    void RunDomainDialog(const std::vector<int>& domains, bool apply)
    {
        bool ran = false;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER,
                  [&](wxTimerEvent&)
                  {
                      auto* dialog = dynamic_cast<quorvDomainFilterDialog*>(
                          wxWindow::FindWindowById(ID_DOMAIN_FILTER_DIALOG));
                      if (ran || !dialog || !dialog->IsShownOnScreen())
                          return;
                      ran = true;
                      poll.Stop();
                      PumpFor(100);
                      ClickWindow(dialog->m_noneButton);
                      for (int domain : domains)
                          dialog->m_lists[domain / 22]->Check(domain % 22, true);
                      ClickWindow(apply ? dialog->m_applyButton : dialog->m_discardButton);
                      // A click that missed must not leave the test in the modal loop.
                      if (PumpUntil([dialog] { return !dialog->IsModal(); }, 2000) == false)
                          dialog->EndModal(wxID_ABORT);
                  });
        poll.Start(50);
        ClickWindow(m_frame->m_filterButtons[QUORV_FILTER_DOMAINS]);
        EXPECT_TRUE(
            PumpUntil([&] { return ran && !wxWindow::FindWindowById(ID_DOMAIN_FILTER_DIALOG); }, 8000));
        poll.Stop();
        PumpFor(100);
    }

    wxWeakRef<quorvMainFrame> m_frame;
    quorvtest::ScopedTempDir m_temp;
    wxUIActionSimulator m_sim;
};

struct MenuItemSeen
{
    int id;
    wxString text;
    wxItemKind kind;
    bool checked;
};

std::vector<MenuItemSeen> Items(wxMenu* menu)
{
    std::vector<MenuItemSeen> items;
    for (wxMenuItem* item : menu->GetMenuItems())
        items.push_back({item->GetId(), item->GetItemLabelText(), item->GetKind(),
                         item->IsCheckable() && item->IsChecked()});
    return items;
}
} // namespace

TEST(ReloadDecision, ByCounterAndCountdown)
{
    const struct
    {
        uint64_t received;
        int32_t countdown;
        quorvReloadAction action;
    } cases[] = {
        {0, 0, quorvReloadAction::Reload},   {10000, 0, quorvReloadAction::Reload},
        {10001, 0, quorvReloadAction::Ask},  {10, 1, quorvReloadAction::Keep},
        {10001, 3, quorvReloadAction::Keep},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReloadDecision(c.received, c.countdown), c.action) << c.received << " " << c.countdown;
}

TEST_F(MainDialogCommandsTest, PopupMenusShowTheFilters)
{
    {
        quorvLocker locker(Filters()->GetLock());
        Filters()->m_interfaces = {1};
        Filters()->m_protocols = {3, 1};
        Filters()->m_messageTypes = {11};
    }
    std::unique_ptr<wxMenu> menu(m_frame->BuildFilterMenu(QUORV_FILTER_INTERFACES));
    std::vector<MenuItemSeen> items = Items(menu.get());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].id, 10400);
    EXPECT_EQ(items[0].text, "All");
    EXPECT_EQ(items[1].id, 10401);
    EXPECT_EQ(items[1].text, "None");
    EXPECT_EQ(items[2].kind, wxITEM_SEPARATOR);
    EXPECT_EQ(items[3].id, 10402);
    EXPECT_EQ(items[3].text, "qfakeA");
    EXPECT_EQ(items[3].kind, wxITEM_CHECK);
    EXPECT_FALSE(items[3].checked);
    EXPECT_EQ(items[4].id, 10403);
    EXPECT_TRUE(items[4].checked);

    menu.reset(m_frame->BuildFilterMenu(QUORV_FILTER_PROTOCOLS));
    items = Items(menu.get());
    ASSERT_EQ(items.size(), 6u);
    const char* protocols[] = {"IPv4", "IPv6", "IEEE 802.3"};
    for (int p = 1; p <= 3; ++p)
    {
        EXPECT_EQ(items[2 + p].id, 10502 + p);
        EXPECT_EQ(items[2 + p].text, protocols[p - 1]);
        EXPECT_EQ(items[2 + p].checked, p != 2);
    }

    menu.reset(m_frame->BuildFilterMenu(QUORV_FILTER_MESSAGE_TYPES));
    items = Items(menu.get());
    ASSERT_EQ(items.size(), 15u);
    const int types[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(items[3 + i].id, 10512 + types[i]);
        EXPECT_EQ(items[3 + i].checked, types[i] == 11);
    }
    EXPECT_EQ(items[3 + 9].text, "Announce");

    menu.reset(m_frame->BuildFilterMenu(QUORV_FILTER_DEVICES));
    items = Items(menu.get());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[3].id, 10532);
    EXPECT_EQ(items[3].text, "Selected");
    EXPECT_EQ(items[3].kind, wxITEM_NORMAL);
}

// Unchecking an interface: the label shows the other one, the line is logged, and the devices seen
// on it turn Unknown while the others keep their states; "All" brings it back.
TEST_F(MainDialogCommandsTest, InterfaceFilter)
{
    quorvDevList* devices = m_frame->m_deviceList;
    auto addDevice = [&](uint8_t clock, int32_t interfaceIndex)
    {
        auto* device = new quorvDev(devices->GetLock(), quorvtest::Identity(clock, 1), nullptr, true);
        quorvPcapIntf* intf = PcapGetInterface(static_cast<uint32_t>(interfaceIndex));
        intf->AddRef();
        device->m_interface = intf;
        device->SetState(6); // Slave
        devices->AddDevice(device);
        device->Release();
        return device;
    };
    quorvDev* onA = addDevice(1, 0);
    quorvDev* onB = addDevice(2, 1);
    EXPECT_EQ(Label(QUORV_FILTER_INTERFACES), "All");
    const size_t log = LogSize();

    Choose(10403, 0);
    EXPECT_EQ(Label(QUORV_FILTER_INTERFACES), "qfakeA");
    EXPECT_EQ(onB->m_state, 0);
    EXPECT_EQ(onA->m_state, 6);
    Choose(10400);
    EXPECT_EQ(Label(QUORV_FILTER_INTERFACES), "All");
    Choose(10400); // already all: nothing
    Choose(10401);
    EXPECT_EQ(Label(QUORV_FILTER_INTERFACES), "None");
    EXPECT_EQ(onA->m_state, 0);
    Choose(10401); // already none: nothing
    Choose(10402, 1);
    EXPECT_EQ(Label(QUORV_FILTER_INTERFACES), "qfakeA");
    Choose(10404, 1); // no third interface: ignored
    Choose(10399, 1);
    EXPECT_EQ(LogSince(log, "capture interface"),
              (std::vector<wxString>{"Deactivated capture interface 'qfakeB'",
                                     "Activated all capture interfaces", "Deactivated all capture interfaces",
                                     "Activated capture interface 'qfakeA'"}));
}

TEST_F(MainDialogCommandsTest, ProtocolAndMessageFilters)
{
    std::vector<wxString> boxes;
    const size_t log = LogSize();
    const uint64_t reloads = m_frame->m_messageListReloads;
    SetReceived(20000);
    // Full lists: "All" logs nothing and asks nothing (an unexpected box would fail the test).
    Choose(10500);
    Choose(10510);
    EXPECT_EQ(LogSize(), log);
    SetReceived(5);
    Choose(10504, 0);
    EXPECT_EQ(Label(QUORV_FILTER_PROTOCOLS), "Selected");
    Choose(10505, 0);
    EXPECT_EQ(Label(QUORV_FILTER_PROTOCOLS), "IPv4");
    Choose(10501);
    EXPECT_EQ(Label(QUORV_FILTER_PROTOCOLS), "None");
    Choose(10500);
    EXPECT_EQ(Label(QUORV_FILTER_PROTOCOLS), "All");
    Choose(10511);
    Choose(10523, 1);
    EXPECT_EQ(Label(QUORV_FILTER_MESSAGE_TYPES), "Announce");
    Choose(10516, 1); // no item for types 4 and 5
    Choose(10517, 1);
    Choose(10512, 1);
    Choose(10523, 0);
    EXPECT_EQ(Label(QUORV_FILTER_MESSAGE_TYPES), "Sync");
    Choose(10510);
    EXPECT_EQ(LogSince(log), (std::vector<wxString>{
                                 "Removed 'IPv6' from protocol filter",
                                 "Removed 'IEEE 802.3' from protocol filter", "Protocol filter set to 'None'",
                                 "Protocol filter set to 'All'", "Message filter set to 'None'",
                                 "Added 'Announce' to message filter", "Added 'Sync' to message filter",
                                 "Removed 'Announce' from message filter", "Message filter set to 'All'"}));
    EXPECT_EQ(m_frame->m_messageListReloads, reloads + 9);
    quorvLocker locker(Filters()->GetLock());
    EXPECT_EQ(Filters()->m_messageTypes.size(), 12u);
}

TEST_F(MainDialogCommandsTest, DeviceFilter)
{
    const size_t log = LogSize();
    {
        quorvLocker locker(Filters()->GetLock());
        Filters()->m_deviceFilterOn = 1;
        Filters()->AddDevice(quorvtest::Identity(4, 1));
    }
    Choose(10531); // None: empties, stays on
    EXPECT_EQ(Label(QUORV_FILTER_DEVICES), "None");
    Choose(10532); // Selected while on: nothing
    Choose(10530);
    EXPECT_EQ(Label(QUORV_FILTER_DEVICES), "All");
    Choose(10532);
    EXPECT_EQ(Label(QUORV_FILTER_DEVICES), "None");
    {
        quorvLocker locker(Filters()->GetLock());
        Filters()->AddDevice(quorvtest::Identity(5, 1));
    }
    wxCommandEvent changed(wxEVT_BUTTON, ID_DEVICE_FILTER_CHANGED);
    m_frame->ProcessWindowEvent(changed);
    m_frame->ProcessWindowEvent(changed);
    EXPECT_EQ(Label(QUORV_FILTER_DEVICES), "Selected");
    Choose(10530);
    const size_t offLog = LogSize();
    m_frame->ProcessWindowEvent(changed);
    EXPECT_EQ(Label(QUORV_FILTER_DEVICES), "All");
    EXPECT_EQ(LogSize(), offLog);
    EXPECT_EQ(LogSince(log), (std::vector<wxString>{
                                 "Device filter changed to 'None'", "Device filter changed to 'All'",
                                 "Device filter changed to 'None'", "Device filter changed to 'Selected'",
                                 "Device filter changed to 'Selected'", "Device filter changed to 'All'"}));
}

// The reload decision with the real main timer counting the quiet time down.
TEST_F(MainDialogCommandsTest, ReloadQuestion)
{
    std::vector<wxString> boxes;
    uint64_t reloads = m_frame->m_messageListReloads;
    SetReceived(10000);
    Choose(10504, 0);
    EXPECT_EQ(m_frame->m_messageListReloads, ++reloads);
    SetReceived(10001);
    wxTEST_DIALOG(Choose(10504, 1), ExpectBox(wxID_NO, &boxes));
    EXPECT_EQ(boxes, (std::vector<wxString>{
                         "Filter changed: Do you want to reload all messages? If you click 'No', the "
                         "filter will only be applied for new messages."}));
    EXPECT_EQ(m_frame->m_messageListReloads, reloads);
    EXPECT_EQ(m_frame->m_filterQuietCountdown, 3);
    // Within the quiet time: no question, no rebuild, also for a small store.
    SetReceived(10);
    Choose(10504, 0);
    EXPECT_EQ(m_frame->m_messageListReloads, reloads);
    SetReceived(10001);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_filterQuietCountdown == 0; }, 5000));
    wxTEST_DIALOG(Choose(10504, 1), ExpectBox(wxID_YES, &boxes));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(m_frame->m_messageListReloads, ++reloads);
    EXPECT_EQ(m_frame->m_filterQuietCountdown, 0);
}

// The domain button opens the dialog (real clicks throughout); Apply sets label, list and log,
// Discard none of them.
TEST_F(MainDialogCommandsTest, DomainFilterCommand)
{
    const size_t log = LogSize();
    RunDomainDialog({5}, true);
    RunDomainDialog({7}, false);
    EXPECT_EQ(Label(QUORV_FILTER_DOMAINS), "5");
    EXPECT_EQ(LogSince(log), std::vector<wxString>{"Domain filter set to '5'"});
    RunDomainDialog({}, true);
    EXPECT_EQ(Label(QUORV_FILTER_DOMAINS), "None");
    RunDomainDialog({3, 4}, true);
    EXPECT_EQ(Label(QUORV_FILTER_DOMAINS), "Selected");
    EXPECT_EQ(LogSince(log), (std::vector<wxString>{"Domain filter set to '5'", "Domain filter set to 'None'",
                                                    "Domain filter set to 'Selected'"}));
}

TEST_F(MainDialogCommandsTest, AboutAndPreferences)
{
    // The about box is shown modally and ends; no server is listening, so it shows "-".
    class CloseAbout : public wxExpectModalBase<quorvAboutDialog, CloseAbout>
    {
    public:
        explicit CloseAbout(wxString* latest) : m_latest(latest) {}

    protected:
        int OnInvoked(quorvAboutDialog* dialog) const override
        {
            *m_latest = dialog->m_latestVersionLabel->GetLabel();
            return wxID_OK;
        }

    private:
        wxString* m_latest;
    };
    wxString latest;
    wxCommandEvent about(wxEVT_MENU, ID_MENU_ABOUT);
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(about), CloseAbout(&latest));
    EXPECT_EQ(latest, "-");

    // Preferences: "Message Age" applied starts the memory manager's age timer.
    quorvMemoryManager* manager = m_frame->m_messageList->m_memoryManager;
    EXPECT_FALSE(manager->m_timer.IsRunning());
    {
        quorvPrefsMemory* memory = GetPreferences()->GetMemory();
        quorvLocker locker(memory->GetLock());
        memory->m_mode = 1;
        memory->m_maxAge = 120;
    }
    class ApplyPreferences : public wxExpectModalBase<quorvPreferencesDialog, ApplyPreferences>
    {
    protected:
        int OnInvoked(quorvPreferencesDialog*) const override { return wxID_OK; }
    };
    class CancelPreferences : public wxExpectModalBase<quorvPreferencesDialog, CancelPreferences>
    {
    protected:
        int OnInvoked(quorvPreferencesDialog*) const override { return wxID_CANCEL; }
    };
    wxCommandEvent menu(wxEVT_MENU, ID_MENU_PREFERENCES);
    {
        // Cancel keeps the limits.
        wxTEST_DIALOG(m_frame->ProcessWindowEvent(menu), CancelPreferences());
        EXPECT_FALSE(manager->m_timer.IsRunning());
        EXPECT_NE(manager->m_mode, 1);
    }
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(menu), ApplyPreferences());
    EXPECT_EQ(manager->m_mode, 1);
    EXPECT_TRUE(manager->m_timer.IsRunning());
    EXPECT_EQ(manager->m_maxAge, 120000u);
}

// Import Key File opens the preferences on "Keys" with the file chooser on top; cancelling the
// chooser leaves the dialog open.
TEST_F(MainDialogCommandsTest, ImportKeyFileOpensOnKeys)
{
    int page = -1;
    bool chooserSeen = false;
    class CancelChooser : public wxExpectModalBase<wxFileDialog, CancelChooser>
    {
    public:
        explicit CancelChooser(bool* seen) : m_seen(seen) {}

    protected:
        int OnInvoked(wxFileDialog*) const override
        {
            *m_seen = true;
            return wxID_CANCEL;
        }

    private:
        bool* m_seen;
    };
    class SeePage : public wxExpectModalBase<quorvPreferencesDialog, SeePage>
    {
    public:
        explicit SeePage(int* page) : m_page(page) {}

    protected:
        int OnInvoked(quorvPreferencesDialog* dialog) const override
        {
            *m_page = dialog->m_book->GetSelection();
            return dialog->IsShown() ? wxID_CANCEL : wxID_ABORT;
        }

    private:
        int* m_page;
    };
    wxCommandEvent menu(wxEVT_MENU, ID_MENU_IMPORT_KEY_FILE);
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(menu), CancelChooser(&chooserSeen), SeePage(&page));
    EXPECT_TRUE(chooserSeen);
    EXPECT_EQ(page, QUORV_PREFS_PAGE_KEYS);
}

// Save filtered with every criterion on "All": the file dialog's texts; cancelling it saves
// nothing and shows nothing.
TEST_F(MainDialogCommandsTest, SaveFilteredCapture)
{
    class AllCriteria : public wxExpectModalBase<quorvSaveFilteredDialog, AllCriteria>
    {
    protected:
        int OnInvoked(quorvSaveFilteredDialog*) const override { return wxID_OK; }
    };
    struct Seen
    {
        wxString message, filename, wildcard;
        long style = 0;
    } seen;
    class CancelSave : public wxExpectModalBase<wxFileDialog, CancelSave>
    {
    public:
        explicit CancelSave(Seen* seen) : m_seen(seen) {}

    protected:
        int OnInvoked(wxFileDialog* dialog) const override
        {
            m_seen->message = dialog->GetMessage();
            m_seen->filename = dialog->GetFilename();
            m_seen->wildcard = dialog->GetWildcard();
            m_seen->style = dialog->GetWindowStyleFlag();
            return wxID_CANCEL;
        }

    private:
        Seen* m_seen;
    };
    wxCommandEvent menu(wxEVT_MENU, ID_MENU_SAVE_FILTERED);
    // An unexpected message box would fail the test.
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(menu), AllCriteria(), CancelSave(&seen));
    EXPECT_EQ(seen.message, "Save filtered capture file");
    EXPECT_EQ(seen.filename, "filtered");
    EXPECT_EQ(seen.wildcard, "Capture File (*.pcap)|*.pcap");
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);
}

// The filter bar with "Selected" and "24" and the interface pop-up open, for a human look.
TEST_F(MainDialogCommandsTest, FilterBarScreenshot)
{
    RunDomainDialog({24}, true);
    Choose(10504, 0);
    const char* shotDir = getenv("QUORV_SHOT_DIR");
    const wxString folder = shotDir && *shotDir ? wxString(shotDir) : wxGetCwd() + "/shots";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    bool shot = false;
    // From a timer: the pop-up menu runs a loop of its own until it is closed.
    wxTimer later;
    later.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   const wxRect bar = m_frame->m_topBar->GetScreenRect();
                   EXPECT_TRUE(quorvtest::ShootScreen(wxRect(bar.x, bar.y, bar.width, bar.height + 220),
                                                      folder + "/filter_bar_popup.png")
                                   .IsOk());
                   shot = true;
                   m_sim.Char(WXK_ESCAPE);
               });
    later.StartOnce(1000);
    ClickWindow(m_frame->m_filterButtons[QUORV_FILTER_INTERFACES]);
    EXPECT_TRUE(PumpUntil([&] { return shot; }, 5000));
    EXPECT_EQ(Label(QUORV_FILTER_PROTOCOLS), "Selected");
    EXPECT_EQ(Label(QUORV_FILTER_DOMAINS), "24");
}

namespace
{
std::string TsharkLines(const std::string& path, const std::string& filter, const std::string& fields)
{
    return quorvtest::CommandOutput("tshark -r '" + path + "' -Y '" + filter + "' -T fields " + fields +
                                    " 2>/dev/null");
}

std::string Hex(const uint8_t* bytes, size_t size)
{
    std::string text = "0x";
    char digits[3];
    for (size_t i = 0; i < size; ++i)
    {
        snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

void CollectClocks(const quorvDeviceTreeNode* node, std::set<std::string>& clocks)
{
    for (const quorvDeviceTreeNode* child : node->m_children)
    {
        if (child->m_device)
            clocks.insert(Hex(child->m_device->GetPortIdentity()->clockIdentity, 8));
        CollectClocks(child, clocks);
    }
}
} // namespace

// The hosted message list and device tree under the display filters, against tshark's selection
// from the same file: the message filter on Announce over the changeover capture, then the domain
// filter on 24 (set in the dialog by real clicks) over the multi-domain capture.
TEST_F(MainDialogCommandsTest, FilteredViewsMatchTshark)
{
    struct Case
    {
        const char* file;
        const char* tsharkFilter;
    };
    const Case cases[] = {
        {"e1_changeover_udp4.pcap", "ptp.v2.messagetype == 0x0b"},
        {"f_multidomain_udp4.pcap", "ptp.v2.domainnumber == 24"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(QUORV_SHARED_CAPTURES) + "/" + c.file;
        if (&c == &cases[0])
        {
            Choose(10511);    // message types: None
            Choose(10523, 1); // Announce
            EXPECT_EQ(Label(QUORV_FILTER_MESSAGE_TYPES), "Announce");
        }
        else
        {
            Choose(10510); // message types: All
            RunDomainDialog({24}, true);
            EXPECT_EQ(Label(QUORV_FILTER_DOMAINS), "24");
        }
        PcapStopCapture();
        {
            quorvLocker locker(m_frame->m_lock);
            m_frame->m_messageList->Clear();
        }
        wxCommandEvent open(wxEVT_BUTTON, ID_OPEN_CAPTURE_FILE);
        open.SetString(wxString::FromUTF8(path));
        m_frame->ProcessWindowEvent(open);
        ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000));

        const std::string expected = TsharkLines(path, std::string("ptp && !icmp && ") + c.tsharkFilter,
                                                 "-e ptp.v2.messagetype -e ptp.v2.sequenceid");
        ASSERT_FALSE(expected.empty());
        const size_t want = static_cast<size_t>(std::count(expected.begin(), expected.end(), '\n'));
        quorvMessageListPanel* list = m_frame->m_messageListPanel;
        ASSERT_TRUE(
            PumpUntil([&] { return static_cast<size_t>(list->m_listCtrl->GetItemCount()) == want; }, 5000))
            << list->m_listCtrl->GetItemCount() << " rows, tshark " << want;
        std::vector<std::pair<uint64_t, std::string>> rows;
        for (const quorvMessageRow& row : list->m_rowStore.m_rows)
            if (row.m_message)
                rows.emplace_back(row.m_message->GetNumber(),
                                  wxString::Format("0x%02x\t%d\n", row.m_message->GetMessageType(),
                                                   row.m_message->GetSequenceId())
                                      .ToStdString());
        std::sort(rows.begin(), rows.end());
        std::string shown;
        for (const auto& row : rows)
            shown += row.second;
        EXPECT_EQ(shown, expected);

        // The device tree lists the clocks of the domain, and no others (a message type does
        // not filter devices).
        if (&c == &cases[0])
            continue;
        const std::string senders =
            TsharkLines(path, std::string("ptp && !icmp && ") + c.tsharkFilter, "-e ptp.v2.clockidentity");
        std::set<std::string> wantClocks;
        std::istringstream lines(senders);
        for (std::string line; std::getline(lines, line);)
            wantClocks.insert(line);
        ASSERT_FALSE(wantClocks.empty());
        std::set<std::string> clocks;
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                clocks.clear();
                CollectClocks(m_frame->m_deviceListPanel->m_model->GetRoot(), clocks);
                return clocks == wantClocks;
            },
            5000));
        EXPECT_EQ(clocks, wantClocks);
    }
}
