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
#include "core/planted_names.h"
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
#include "dialogs/dialog_driver.h"
#include "frame_fixture.h"
#include "gui_main.h"
#include "image_util.h"
#include "popup_menu.h"
#include "test_util.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <wx/checklst.h>
#include <wx/choicebk.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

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

// What an open pop-up shows, one line per entry: "10400 All", "---", "[x] 10403 qfakeB".
std::vector<std::string> Describe(const std::vector<quorvtest::PopupEntry>& entries)
{
    std::vector<std::string> lines;
    for (const quorvtest::PopupEntry& entry : entries)
        if (entry.separator)
            lines.push_back("---");
        else
            lines.push_back(std::string(entry.checkItem ? (entry.checked ? "[x] " : "[ ] ") : "") +
                            std::to_string(entry.id) + " " + entry.text.ToStdString());
    return lines;
}

// The check marks of the check entries in their order: "101".
std::string Marks(const std::vector<quorvtest::PopupEntry>& entries)
{
    std::string marks;
    for (const quorvtest::PopupEntry& entry : entries)
        if (entry.checkItem)
            marks += entry.checked ? '1' : '0';
    return marks;
}

// One real click in a filter pop-up: the check marks it showed before (check entries in order),
// then the value label and the filter's log line (none when empty).
struct ClickStep
{
    int filter;
    int id;
    const char* marks;
    const char* label;
    const char* line;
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
        ASSERT_TRUE(PumpUntil([this] { return m_frame && m_frame->IsShownOnScreen(); }))
            << "the main window to show on screen";
        ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs))
            << "the shown main window to be laid out";
    }

    void TearDown() override
    {
        if (m_frame)
        {
            m_frame->Close(true);
            EXPECT_TRUE(PumpUntil([this] { return !m_frame; })) << "the main window to be deleted";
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
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the choice's events to be handled";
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

    // `settle` as for quorvtest::ClickHere: not for a click that ends the loop it runs in.
    void ClickWindow(wxWindow* window, bool settle = true)
    {
        quorvtest::ClickWindow(m_sim, window, wxDefaultPosition, settle);
    }

    // Clicks the funnel of `filter`; once its pop-up is up, `whileUp` may look at it, then the
    // entry `id` is clicked for real (wxID_NONE: Escape closes it). Returns what the pop-up showed.
    std::vector<quorvtest::PopupEntry> ClickFilterEntry(int filter, int id,
                                                        const std::function<void()>& whileUp = {})
    {
        std::vector<quorvtest::PopupEntry> shown;
        bool acted = false;
        bool clicked = false;
        // From a timer: the pop-up runs a loop of its own until it is closed.
        wxTimer poll;
        poll.Bind(wxEVT_TIMER,
                  [&](wxTimerEvent&)
                  {
                      wxMenu* menu = m_frame->m_filterMenu;
                      if (acted || !quorvtest::PopupIsUp(menu))
                          return;
                      acted = true;
                      poll.Stop();
                      EXPECT_TRUE(quorvtest::WaitUntilPopupDrawn(menu));
                      shown = quorvtest::PopupEntries(menu);
                      if (whileUp)
                          whileUp();
                      clicked = id != wxID_NONE && quorvtest::ClickPopupEntry(menu, id, m_sim);
                      if (!clicked)
                          m_sim.Char(WXK_ESCAPE);
                  });
        poll.Start(30);
        // The pop-up's loop may run inside the click's wait or after it.
        ClickWindow(m_frame->m_filterButtons[filter], false);
        EXPECT_TRUE(PumpUntil([&] { return acted && !quorvtest::PopupIsUp(m_frame->m_filterMenu); }))
            << "pop-up of filter " << filter;
        poll.Stop();
        EXPECT_EQ(clicked, id != wxID_NONE) << "entry " << id;
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs))
            << "the chosen entry's events to be handled";
        return shown;
    }

    // Runs `steps` one after the other; the log lines compared are those containing `about`.
    void RunClickSteps(const std::vector<ClickStep>& steps, const wxString& about)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            const ClickStep& step = steps[i];
            SCOPED_TRACE(wxString::Format("step %zu: entry %d", i, step.id).ToStdString());
            const size_t log = LogSize();
            EXPECT_EQ(Marks(ClickFilterEntry(step.filter, step.id)), step.marks);
            // As plain strings, which a failure prints as text.
            EXPECT_EQ(Label(step.filter).ToStdString(), step.label);
            std::vector<std::string> lines;
            for (const wxString& line : LogSince(log, about))
                lines.push_back(line.ToStdString());
            EXPECT_EQ(lines, *step.line ? std::vector<std::string>{step.line} : std::vector<std::string>{});
        }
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
                      EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs))
                          << "the shown dialog's first events to be handled";
                      ClickWindow(dialog->m_noneButton);
                      for (int domain : domains)
                          dialog->m_lists[domain / 22]->Check(domain % 22, true);
                      ClickWindow(apply ? dialog->m_applyButton : dialog->m_discardButton, false);
                      // A click that missed fails, and must not leave the test in the modal loop.
                      if (!PumpUntil([dialog] { return !dialog->IsModal(); }))
                      {
                          ADD_FAILURE()
                              << "the click on " << (apply ? "Apply" : "Discard") << " to end the dialog";
                          dialog->EndModal(wxID_ABORT);
                      }
                  });
        poll.Start(50);
        // The dialog's whole scripted life runs inside the click's handling, so the click is not
        // waited on to settle: on a busy machine that life may take longer than any settle wait.
        // The wait that follows is a hang guard only.
        ClickWindow(m_frame->m_filterButtons[QUORV_FILTER_DOMAINS], false);
        EXPECT_TRUE(
            PumpUntil([&] { return ran && !wxWindow::FindWindowById(ID_DOMAIN_FILTER_DIALOG); }, 120000))
            << "the domain dialog to run its script and be deleted";
        poll.Stop();
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the dialog's outcome to be handled";
    }

    wxWeakRef<quorvMainFrame> m_frame;
    quorvtest::ScopedTempDir m_temp;
    wxUIActionSimulator m_sim;
};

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

// Each funnel's pop-up as it opens on screen (read from the toolkit's menu): entries, ids and
// check marks from the filters, the entries one under the other.
TEST_F(MainDialogCommandsTest, PopupMenusShowTheFilters)
{
    {
        quorvLocker locker(Filters()->GetLock());
        Filters()->m_interfaces = {1};
        Filters()->m_protocols = {3, 1};
        Filters()->m_messageTypes = {11};
    }
    const struct
    {
        int filter;
        std::vector<std::string> entries;
    } cases[] = {
        {QUORV_FILTER_INTERFACES, {"10400 All", "10401 None", "---", "[ ] 10402 qfakeA", "[x] 10403 qfakeB"}},
        {QUORV_FILTER_PROTOCOLS,
         {"10500 All", "10501 None", "---", "[x] 10503 IPv4", "[ ] 10504 IPv6", "[x] 10505 IEEE 802.3"}},
        {QUORV_FILTER_MESSAGE_TYPES,
         {"10510 All", "10511 None", "---", "[ ] 10512 Sync", "[ ] 10513 Delay Req.", "[ ] 10514 PDelay Req.",
          "[ ] 10515 PDelay Resp.", "[ ] 10518 Monitoring Req.", "[ ] 10519 Monitoring Resp.",
          "[ ] 10520 Follow Up", "[ ] 10521 Delay Resp.", "[ ] 10522 PDelay Resp. Follow Up",
          "[x] 10523 Announce", "[ ] 10524 Signalling", "[ ] 10525 Management"}},
        {QUORV_FILTER_DEVICES, {"10530 All", "10531 None", "---", "10532 Selected"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.filter);
        const std::vector<quorvtest::PopupEntry> shown = ClickFilterEntry(c.filter, wxID_NONE);
        EXPECT_EQ(Describe(shown), c.entries);
        for (size_t i = 1; i < shown.size(); ++i)
        {
            EXPECT_FALSE(shown[i].screen.IsEmpty()) << i;
            EXPECT_EQ(shown[i].screen.x, shown[0].screen.x) << i;
            EXPECT_GE(shown[i].screen.y, shown[i - 1].screen.GetBottom()) << i;
        }
    }
}

// Real clicks in the interface pop-up: the label shows the other interface, the line is logged,
// and the devices seen on the unchecked one turn Unknown while the others keep their states;
// "All" brings it back; entries that change nothing log nothing.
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
    const int filter = QUORV_FILTER_INTERFACES;
    const char* line = "capture interface";

    RunClickSteps({{filter, 10403, "11", "qfakeA", "Deactivated capture interface 'qfakeB'"}}, line);
    EXPECT_EQ(onB->m_state, 0);
    EXPECT_EQ(onA->m_state, 6);
    RunClickSteps({{filter, 10400, "10", "All", "Activated all capture interfaces"},
                   {filter, 10400, "11", "All", ""}, // already all: nothing
                   {filter, 10401, "11", "None", "Deactivated all capture interfaces"}},
                  line);
    EXPECT_EQ(onA->m_state, 0);
    RunClickSteps({{filter, 10401, "00", "None", ""}, // already none: nothing
                   {filter, 10402, "00", "qfakeA", "Activated capture interface 'qfakeA'"}},
                  line);
    // Ids without an entry are ignored.
    const size_t log = LogSize();
    Choose(10404, 1); // no third interface
    Choose(10399, 1);
    EXPECT_EQ(LogSince(log), std::vector<wxString>{});
    EXPECT_EQ(Marks(ClickFilterEntry(filter, wxID_NONE)), "10");
    EXPECT_EQ(Label(filter), "qfakeA");
}

// Real clicks in the protocol and message pop-ups: "All" on a full list writes no line and asks
// nothing; entries unchecked and checked again, "None" and "All", with the labels by the rule.
TEST_F(MainDialogCommandsTest, ProtocolAndMessageFilters)
{
    const size_t log = LogSize();
    const uint64_t reloads = m_frame->m_messageListReloads;
    SetReceived(20000);
    // Full lists: "All" logs nothing and asks nothing (an unexpected box would fail the test).
    RunClickSteps({{QUORV_FILTER_PROTOCOLS, 10500, "111", "All", ""},
                   {QUORV_FILTER_MESSAGE_TYPES, 10510, "111111111111", "All", ""}},
                  "filter");
    EXPECT_EQ(LogSize(), log);
    EXPECT_EQ(m_frame->m_messageListReloads, reloads);
    SetReceived(5);
    const int p = QUORV_FILTER_PROTOCOLS;
    const int m = QUORV_FILTER_MESSAGE_TYPES;
    RunClickSteps({{p, 10504, "111", "Selected", "Removed 'IPv6' from protocol filter"},
                   {p, 10504, "101", "All", "Added 'IPv6' to protocol filter"},
                   {p, 10504, "111", "Selected", "Removed 'IPv6' from protocol filter"},
                   {p, 10505, "101", "IPv4", "Removed 'IEEE 802.3' from protocol filter"},
                   {p, 10501, "100", "None", "Protocol filter set to 'None'"},
                   {p, 10501, "000", "None", ""},
                   {p, 10505, "000", "IEEE 802.3", "Added 'IEEE 802.3' to protocol filter"},
                   {p, 10500, "001", "All", "Protocol filter set to 'All'"},
                   {m, 10511, "111111111111", "None", "Message filter set to 'None'"},
                   {m, 10523, "000000000000", "Announce", "Added 'Announce' to message filter"},
                   {m, 10512, "000000000100", "Selected", "Added 'Sync' to message filter"},
                   {m, 10523, "100000000100", "Sync", "Removed 'Announce' from message filter"},
                   {m, 10523, "100000000000", "Selected", "Added 'Announce' to message filter"},
                   {m, 10510, "100000000100", "All", "Message filter set to 'All'"}},
                  "filter");
    // Types 4 and 5 have no entry: their ids are ignored.
    const size_t before = LogSize();
    Choose(10516, 1);
    Choose(10517, 1);
    EXPECT_EQ(LogSince(before), std::vector<wxString>{});
    EXPECT_EQ(m_frame->m_messageListReloads, reloads + 13);
    quorvLocker locker(Filters()->GetLock());
    EXPECT_EQ(Filters()->m_messageTypes, (std::vector<int32_t>{0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(Filters()->m_protocols, (std::vector<int32_t>{1, 2, 3}));
}

// The device pop-up by real clicks ("None" empties and keeps the filter on, "Selected" then does
// nothing; "All" then "Selected" shows "None"), and the device tree's own change notice, which
// logs on every run while the filter is on and only sets "All" while it is off.
TEST_F(MainDialogCommandsTest, DeviceFilter)
{
    {
        quorvLocker locker(Filters()->GetLock());
        Filters()->m_deviceFilterOn = 1;
        Filters()->AddDevice(quorvtest::Identity(4, 1));
    }
    const int d = QUORV_FILTER_DEVICES;
    RunClickSteps({{d, 10531, "", "None", "Device filter changed to 'None'"},
                   {d, 10532, "", "None", ""}, // Selected while on: nothing
                   {d, 10530, "", "All", "Device filter changed to 'All'"},
                   {d, 10530, "", "All", ""},
                   {d, 10532, "", "None", "Device filter changed to 'None'"}},
                  "filter");
    const size_t log = LogSize();
    {
        quorvLocker locker(Filters()->GetLock());
        EXPECT_TRUE(Filters()->m_devices.empty());
        Filters()->AddDevice(quorvtest::Identity(5, 1));
    }
    wxCommandEvent changed(wxEVT_BUTTON, ID_DEVICE_FILTER_CHANGED);
    m_frame->ProcessWindowEvent(changed);
    m_frame->ProcessWindowEvent(changed);
    EXPECT_EQ(Label(d), "Selected");
    RunClickSteps({{d, 10530, "", "All", "Device filter changed to 'All'"}}, "filter");
    const size_t offLog = LogSize();
    m_frame->ProcessWindowEvent(changed);
    EXPECT_EQ(Label(d), "All");
    EXPECT_EQ(LogSize(), offLog);
    EXPECT_EQ(LogSince(log), (std::vector<wxString>{"Device filter changed to 'Selected'",
                                                    "Device filter changed to 'Selected'",
                                                    "Device filter changed to 'All'"}));
}

// The reload decision after real clicks, with the real main timer counting the quiet time down.
TEST_F(MainDialogCommandsTest, ReloadQuestion)
{
    std::vector<wxString> boxes;
    uint64_t reloads = m_frame->m_messageListReloads;
    const int p = QUORV_FILTER_PROTOCOLS;
    SetReceived(10000);
    ClickFilterEntry(p, 10504);
    EXPECT_EQ(m_frame->m_messageListReloads, ++reloads);
    // The main timer counts the quiet time down: it is held while the clicks that must come within
    // the quiet time are made, however long a busy machine takes over them.
    const int tick = m_frame->m_mainTimer.GetInterval();
    m_frame->m_mainTimer.Stop();
    SetReceived(10001);
    wxTEST_DIALOG(ClickFilterEntry(p, 10504), ExpectBox(wxID_NO, &boxes));
    EXPECT_EQ(boxes, (std::vector<wxString>{
                         "Filter changed: Do you want to reload all messages? If you click 'No', the "
                         "filter will only be applied for new messages."}));
    EXPECT_EQ(m_frame->m_messageListReloads, reloads);
    EXPECT_EQ(m_frame->m_filterQuietCountdown, 3);
    // Within the quiet time: no question, no rebuild, also for a small store.
    SetReceived(10);
    ClickFilterEntry(p, 10504);
    EXPECT_EQ(m_frame->m_filterQuietCountdown, 3);
    EXPECT_EQ(m_frame->m_messageListReloads, reloads);
    EXPECT_EQ(Label(p), "Selected");
    SetReceived(10001);
    // The real timer ends the quiet time two to three seconds later.
    m_frame->m_mainTimer.Start(tick);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_filterQuietCountdown == 0; }, 10000));
    wxTEST_DIALOG(ClickFilterEntry(p, 10504), ExpectBox(wxID_YES, &boxes));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(m_frame->m_messageListReloads, ++reloads);
    EXPECT_EQ(m_frame->m_filterQuietCountdown, 0);
    EXPECT_EQ(Label(p), "All");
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
    quorvtest::ToleratedChooserCriticals chooserGone;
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
// nothing and shows nothing. A chosen name where another user placed something is refused.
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
    quorvtest::ToleratedChooserCriticals chooserGone;
    wxCommandEvent menu(wxEVT_MENU, ID_MENU_SAVE_FILTERED);
    // An unexpected message box would fail the test.
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(menu), AllCriteria(), CancelSave(&seen));
    EXPECT_EQ(seen.message, "Save filtered capture file");
    EXPECT_EQ(seen.filename, "filtered");
    EXPECT_EQ(seen.wildcard, "Capture File (*.pcap)|*.pcap");
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);

    // A name where another user placed something: refused, the box says why, and nothing is
    // written through it.
    std::string chosen;
    m_frame->m_chooseFile = [&chosen](wxFileDialog&) { return wxString::FromUTF8(chosen); };
    for (const quorvtest::PlantCase& c : quorvtest::PlantCases())
    {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue;
        quorvtest::PlantedName planted(m_temp.Path(), c.plant);
        chosen = planted.Path();
        std::vector<wxString> boxes;
        wxTEST_DIALOG(m_frame->ProcessWindowEvent(menu), AllCriteria(), ExpectBox(wxID_OK, &boxes));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].utf8_string(),
                  "Error: Filtered capture could not be saved: " + planted.Refusal(c));
        EXPECT_TRUE(planted.LeftAsItWas());
        // The unshown chooser's idle callbacks run while their criticals are tolerated.
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the save's events to be handled";
    }
}

// The filter bar with "Selected" and "24" and the interface pop-up open, one entry checked and
// one not, for a human look.
TEST_F(MainDialogCommandsTest, FilterBarScreenshot)
{
    RunDomainDialog({24}, true);
    ClickFilterEntry(QUORV_FILTER_PROTOCOLS, 10504);
    ClickFilterEntry(QUORV_FILTER_INTERFACES, 10403);
    const char* shotDir = getenv("QUORV_SHOT_DIR");
    const wxString folder = shotDir && *shotDir ? wxString(shotDir) : wxGetCwd() + "/shots";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxImage shot;
    wxRect area;
    const std::vector<quorvtest::PopupEntry> shown =
        ClickFilterEntry(QUORV_FILTER_INTERFACES, wxID_NONE,
                         [&]
                         {
                             const wxRect bar = m_frame->m_topBar->GetScreenRect();
                             area = wxRect(bar.x, bar.y, bar.width, bar.height + 220);
                             shot = quorvtest::ShootScreen(area, folder + "/filter_bar_popup.png");
                         });
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(Describe(shown), (std::vector<std::string>{"10400 All", "10401 None", "---", "[x] 10402 qfakeA",
                                                         "[ ] 10403 qfakeB"}));
    // The marks as drawn: the check box at the left end of the checked entry holds a dark tick
    // that the unchecked one lacks (both names begin alike, should the square reach into them);
    // both entries are drawn light at their right end, where no text reaches.
    auto dark = [&](int x, int y)
    { return shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 300; };
    auto darkPixels = [&](const quorvtest::PopupEntry& entry)
    {
        int count = 0;
        const wxRect box =
            wxRect(entry.screen.x - area.x, entry.screen.y - area.y, entry.screen.height, entry.screen.height)
                .Intersect(wxRect(shot.GetSize()));
        for (int y = box.y; y <= box.GetBottom(); ++y)
            for (int x = box.x; x <= box.GetRight(); ++x)
                count += dark(x, y);
        return count;
    };
    ASSERT_EQ(shown.size(), 5u);
    for (int i : {3, 4})
    {
        const wxPoint end(shown[i].screen.GetRight() - 4 - area.x,
                          shown[i].screen.y + shown[i].screen.height / 2 - area.y);
        ASSERT_TRUE(wxRect(shot.GetSize()).Contains(end));
        EXPECT_FALSE(dark(end.x, end.y)) << "entry " << i << " not drawn in the shot";
    }
    EXPECT_GT(darkPixels(shown[3]), darkPixels(shown[4]) + 20)
        << darkPixels(shown[3]) << " dark pixels checked, " << darkPixels(shown[4]) << " unchecked";
    EXPECT_EQ(Label(QUORV_FILTER_INTERFACES), "qfakeA");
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
        const std::string path = std::string(QUORV_CAPTURES) + "/" + c.file;
        if (&c == &cases[0])
        {
            ClickFilterEntry(QUORV_FILTER_MESSAGE_TYPES, 10511); // None
            ClickFilterEntry(QUORV_FILTER_MESSAGE_TYPES, 10523); // Announce
            EXPECT_EQ(Label(QUORV_FILTER_MESSAGE_TYPES), "Announce");
        }
        else
        {
            ClickFilterEntry(QUORV_FILTER_MESSAGE_TYPES, 10510); // All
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
