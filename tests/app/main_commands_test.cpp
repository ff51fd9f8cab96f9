// The main window hosting its panels, and its capture and file commands, driven as a user would:
// menus, the pause/resume button clicked with the pointer, dialogs answered by a modal hook.
//
// Starting live capture needs a private network namespace: the tests that let the start command
// run enter one first (as root) and are skipped elsewhere. Its only interface is a made-up one
// that libpcap cannot open, so nothing is captured there.
#include "app/app.h"
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"

#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "controls/subpanel.h"
#include "core/base/clock.h"
#include "core/base/ids.h"
#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/fake_devices.h"
#include "core/pcap_read_util.h"
#include "core/planted_names.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msg.h"
#include "core/store/msg_event.h"
#include "core/store/msglist.h"
#include "core/store_util.h"
#include "details/message_details_panel.h"
#include "devices/device_list_panel.h"
#include "frame_fixture.h"
#include "gui_main.h"
#include "image_util.h"
#include "messages/message_list_panel.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <pcap/pcap.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

namespace
{
const std::string CAPTURES = QUORV_CAPTURES;

// Once per test process: every test runs in a process of its own.
bool EnterPrivateNetwork()
{
    static const bool entered = unshare(CLONE_NEWNET) == 0;
    return entered;
}

// Answers the modal dialogs in order: a file dialog with a path (empty: Cancel), a message box
// with an answer. Records what each one said.
class Answers : public wxModalDialogHook
{
public:
    Answers() { Register(); }
    // The frame's capture-file dialogs come here.
    wxString Choose(wxFileDialog& file)
    {
        m_seen.push_back("file: " + file.GetMessage().ToStdString() + " | " +
                         file.GetWildcard().ToStdString() + " | " + file.GetFilename().ToStdString() + " | " +
                         ((file.GetWindowStyle() & wxFD_SAVE) ? "save" : "open") +
                         ((file.GetWindowStyle() & wxFD_OVERWRITE_PROMPT) ? "+overwrite" : ""));
        if (m_files.empty())
            return wxString();
        const wxString path = m_files.front();
        m_files.pop_front();
        return path;
    }
    ~Answers() override { Unregister(); }
    void File(const wxString& path) { m_files.push_back(path); }
    void Reset()
    {
        m_seen.clear();
        m_files.clear();
        m_boxes.clear();
    }
    void Box(int answer) { m_boxes.push_back(answer); }
    std::vector<std::string> m_seen;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        m_seen.push_back("box: " +
                         (box ? box->GetTitle() + " | " + box->GetMessage() : wxString("?")).ToStdString());
        if (m_boxes.empty())
            return wxID_CANCEL;
        const int answer = m_boxes.front();
        m_boxes.pop_front();
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    std::deque<wxString> m_files;
    std::deque<int> m_boxes;
};

const char* const REFUSED_LINE =
    "Live capture could not be started on interface 'qfake0': No such device exists";

const char* const RESET_QUESTION =
    "box: Warning | The current capture will be reset. Do you want to continue?";

// A capture file the test feeds through a named pipe: a thread writes a shared capture into it and
// then holds its reader, which waits for the next record, until the test lets it go on. From then
// on the records come over and over until the reading side closes the pipe (its capture was
// stopped) or the object goes, so the file is never read whole, however fast or loaded the
// machine is.
class FedCapture
{
public:
    FedCapture(const std::string& path, const std::string& source) : m_path(path)
    {
        const std::string bytes = quorvtest::ReadFile(source);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path << ": " << strerror(errno);
        m_feeder = std::thread([this, bytes] { Feed(bytes); });
    }
    ~FedCapture()
    {
        Release(true);
        // A pipe the program never opened keeps the feeder in its open until a reader comes: one
        // that comes and goes lets it see the stop.
        const int reader = open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader >= 0)
            close(reader);
        m_feeder.join();
    }
    FedCapture(const FedCapture&) = delete;
    FedCapture& operator=(const FedCapture&) = delete;

    // The reader goes on with the records that follow.
    void Release() { Release(false); }

private:
    void Release(bool stop)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_released = true;
        m_stop = m_stop || stop;
        m_changed.notify_all();
    }

    void Feed(const std::string& bytes)
    {
        // A write after the reader has gone then fails with EPIPE instead of ending the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = open(m_path.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        const size_t fileHeader = 24;
        if (!m_stop && WriteAll(fd, bytes.data(), bytes.size()))
        {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_released; });
            }
            while (!m_stop && WriteAll(fd, bytes.data() + fileHeader, bytes.size() - fileHeader))
            {
            }
        }
        close(fd);
    }
    static bool WriteAll(int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const ssize_t written = write(fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= size_t(written);
        }
        return true;
    }

    const std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    std::atomic<bool> m_stop{false};
    std::thread m_feeder;
};

class CommandsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Close();
        PcapSetApi(nullptr);
    }

    // The frame as the program starts it; the start command runs only in a private network.
    quorvMainFrame* Open(const wxString& file = wxEmptyString)
    {
        m_private = EnterPrivateNetwork();
        quorvtest::UseFakeDevices({{"qfake0", 0, {{AF_INET, "10.240.0.1"}}}});
        // Wide enough for the wide look, whose button images the tests name.
        m_frame = new quorvMainFrame(nullptr, file, ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                                     wxSize(1400, 730), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        m_frame->Bind(wxEVT_BUTTON, &CommandsTest::OnStart, this, ID_START_CAPTURE);
        m_frame->m_chooseFile = [this](wxFileDialog& dialog) { return m_answers.Choose(dialog); };
        m_frame->Show();
        EXPECT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }))
            << "the main window to show on screen";
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs))
            << "the shown main window to be laid out";
        return m_frame.get();
    }

    void Close()
    {
        if (!m_frame)
            return;
        m_frame->Close(true);
        EXPECT_TRUE(PumpUntil([this] { return !m_frame; })) << "the main window to be deleted";
    }

    void OnStart(wxCommandEvent& event)
    {
        ++m_starts;
        m_linesAtStart = Lines();
        if (m_private)
            event.Skip();
    }

    // The commands' own lines. The device and network notices of what a test stores or opens
    // arrive queued in between; the event reporting tests check those (AllLines has them).
    std::vector<std::string> Lines() const
    {
        static const char* const notices[] = {"New device ",   "Device removed ",    "State changed ",
                                              "Type changed ", "Master changeover ", "No Master left",
                                              "Multiple ",     "Diverse ",           "Receiving duplicate ",
                                              "No duplicate ", "Quality changed"};
        std::vector<std::string> lines;
        for (const std::string& line : AllLines())
            if (std::none_of(std::begin(notices), std::end(notices),
                             [&line](const char* notice) { return line.rfind(notice, 0) == 0; }))
                lines.push_back(line);
        return lines;
    }

    // Without the line of the made-up interface, which every live start reports (the
    // live capture tests check such lines).
    std::vector<std::string> AllLines() const
    {
        std::vector<std::string> lines;
        for (size_t i = 0; i < m_frame->m_eventLog->GetLineCount(); ++i)
            if (m_frame->m_eventLog->m_texts[i] != REFUSED_LINE)
                lines.push_back(m_frame->m_eventLog->m_texts[i].ToStdString());
        return lines;
    }

    size_t Stored() const
    {
        quorvLocker locker(m_frame->m_lock);
        return m_frame->m_messageList->GetSize();
    }
    size_t Devices() const
    {
        quorvLocker locker(m_frame->m_lock);
        return m_frame->m_deviceList->m_devices.size();
    }

    void Menu(int id)
    {
        wxCommandEvent pick(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(pick);
    }
    // Answers the reset question with Yes when messages are stored.
    void OpenFile(const wxString& path)
    {
        if (Stored() > 0)
            m_answers.Box(wxID_YES);
        wxCommandEvent open(wxEVT_BUTTON, ID_OPEN_CAPTURE_FILE);
        open.SetString(path);
        m_frame->ProcessWindowEvent(open);
    }
    bool ReadWhole(int timeoutMs = 20000)
    {
        return PumpUntil([] { return PcapIsCaptureFileRead(); }, timeoutMs);
    }

    void AddDevice(uint8_t clock, int32_t state)
    {
        auto* device = new quorvDev(m_frame->m_lock, quorvtest::Identity(clock, 1), nullptr, true);
        device->m_state = state;
        // Live capture ages a master without Announces to Passive within seconds, and the line
        // that says so would race the tests' line counts on a loaded machine: its Announce time
        // lies ahead, so it stays fresh for the whole test.
        device->m_announceTime = ClockNowMilliseconds() + 3600 * 1000;
        m_frame->m_deviceList->AddDevice(device);
        device->Release();
    }

    bool PauseImagesAre(int normal, int hover, int pressed) const
    {
        quorvBitmapButton* button = m_frame->m_pauseButton;
        return quorvtest::SameImage(button->m_normalBitmap, normal) &&
               quorvtest::SameImage(button->m_hoverBitmap, hover) &&
               quorvtest::SameImage(button->m_pressedBitmap, pressed);
    }

    void Click(wxWindow* window)
    {
        wxUIActionSimulator sim;
        const wxRect rect = window->GetScreenRect();
        ASSERT_TRUE(quorvtest::MovePointer(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
        sim.MouseClick();
    }

    // Every dialog of the test is answered here, unexpected ones with Cancel, so that none waits.
    Answers& Fresh()
    {
        m_answers.Reset();
        return m_answers;
    }

    Answers m_answers;
    quorvtest::ToleratedChooserCriticals m_hiddenChooser;
    quorvtest::ScopedTempDir m_temp;
    wxWeakRef<quorvMainFrame> m_frame;
    bool m_private = false;
    int m_starts = 0;
    std::vector<std::string> m_linesAtStart;
};

// ---- Hosting ----------------------------------------------------------------------------------

// The three panels are the sub panels' contents; the message list and device list panels are the
// store and device list the capture layer fills, and the tick shows what it stored; a selected
// message shows in the details panel.
TEST_F(CommandsTest, PanelsAreHostedAndFedByTheTick)
{
    const wxString path = wxString::FromUTF8(CAPTURES + "/b_udp4_e2e.pcap");
    quorvMainFrame* frame = Open(path);
    EXPECT_EQ(frame->m_messagesSubPanel->m_content, frame->m_messageListPanel);
    EXPECT_EQ(frame->m_detailsSubPanel->m_content, frame->m_detailsPanel);
    EXPECT_EQ(frame->m_devicesSubPanel->m_content, frame->m_deviceListPanel);
    EXPECT_EQ(frame->m_eventsSubPanel->m_content, frame->m_eventLog);
    EXPECT_EQ(frame->m_messageList, static_cast<quorvMsgList*>(frame->m_messageListPanel));
    EXPECT_EQ(frame->m_deviceList, static_cast<quorvDevList*>(frame->m_deviceListPanel));
    for (quorvSubPanel* sub : {frame->m_messagesSubPanel, frame->m_detailsSubPanel, frame->m_devicesSubPanel,
                               frame->m_eventsSubPanel})
    {
        EXPECT_EQ(sub->m_content->GetParent(), sub);
        EXPECT_TRUE(sub->m_content->IsShownOnScreen());
        wxSizerItem* item = sub->m_topSizer->GetItem(sub->m_content);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetProportion(), 1);
        EXPECT_TRUE(item->GetFlag() & wxEXPAND);
    }

    // The file named on the command line is read into the panels.
    ASSERT_TRUE(ReadWhole());
    const size_t stored = Stored();
    ASSERT_GT(stored, 0u);
    // The capture holds one reference of its own on each; the creator's stays.
    EXPECT_EQ(frame->m_messageList->GetRefCount(), 2);
    EXPECT_EQ(frame->m_deviceList->GetRefCount(), 2);
    EXPECT_TRUE(PumpUntil(
        [&] { return static_cast<size_t>(frame->m_messageListPanel->m_listCtrl->GetItemCount()) == stored; }))
        << frame->m_messageListPanel->m_listCtrl->GetItemCount();
    // The device list's title comes from the tick (its count is the device tree's rows).
    EXPECT_TRUE(
        PumpUntil([&] { return frame->m_devicesSubPanel->m_titleLabel->GetLabel().StartsWith("Devices ("); }))
        << frame->m_devicesSubPanel->m_titleLabel->GetLabel();

    // A selection from the list reaches the details panel through the frame.
    quorvMsg* message;
    {
        quorvLocker locker(frame->m_lock);
        message = frame->m_messageList->GetAt(0);
    }
    frame->m_messageListPanel->GetParent()->GetEventHandler()->QueueEvent(new quorvMsgEvent(message));
    ASSERT_TRUE(PumpUntil([&] { return frame->m_detailsPanel->m_message == message; }));
    EXPECT_EQ(frame->m_selectedMessage, message);
    frame->m_messageListPanel->GetParent()->GetEventHandler()->QueueEvent(new quorvMsgEvent(nullptr));
    ASSERT_TRUE(PumpUntil([&] { return frame->m_detailsPanel->m_message == nullptr; }));

    // A file that has not been read whole at exit: its thread must not reach the destroyed panels
    // (the sanitizers watch).
    frame->m_messageListPanel->GetParent()->GetEventHandler()->QueueEvent(new quorvMsgEvent(message));
    EXPECT_TRUE(PumpUntil([&] { return frame->m_detailsPanel->m_message == message; }))
        << "the details panel to show the selected message";
    Fresh().Box(wxID_YES);
    OpenFile(wxString::FromUTF8(CAPTURES + "/b_udp4_e2e.pcap"));
    Close();
    EXPECT_TRUE(PumpUntil([] { return PcapCountCaptureThreads() == 0; }, 5000));
}

// ---- Start and reset -------------------------------------------------------------------------

// The start command clears the store, the devices, the event log and the details, then captures
// live; a second start while capturing does nothing. Reset while capturing restarts.
TEST_F(CommandsTest, StartClearsAndResetWhileLiveRestarts)
{
    quorvMainFrame* frame = Open();
    if (!m_private)
        GTEST_SKIP() << "no private network namespace (needs root): live capture is not started";
    ASSERT_TRUE(PumpUntil([&] { return frame->m_capturing; }));
    EXPECT_EQ(m_starts, 1);
    // The made-up interface cannot be opened, and the log says so.
    EXPECT_TRUE(PumpUntil([&] { return frame->m_eventLog->GetLineCount() == 1u; }));
    EXPECT_EQ(frame->m_eventLog->m_texts[0], REFUSED_LINE);
    EXPECT_EQ(frame->m_messageList->GetRefCount(), 2) << "the live capture holds the store";

    auto fill = [&]
    {
        quorvMsg* message = quorvtest::StoreMessage(*frame->m_messageList, 60);
        AddDevice(1, QUORV_STATE_MASTER);
        frame->m_eventLog->AddEvent("line", nullptr, *wxWHITE);
        frame->m_messageListPanel->GetParent()->GetEventHandler()->QueueEvent(new quorvMsgEvent(message));
        ASSERT_TRUE(PumpUntil([&] { return frame->m_detailsPanel->m_message == message; }));
    };
    fill();
    // The line and the new device's.
    ASSERT_TRUE(PumpUntil([&] { return AllLines().size() == 2u; }));
    // A second start: nothing happens.
    frame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, ID_START_CAPTURE));
    ASSERT_TRUE(PumpUntil([&] { return m_starts == 2; })) << "the second start to arrive";
    // Nothing may follow from it: wait until all it queued has been handled.
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs))
        << "the second start's events to be handled";
    EXPECT_EQ(Stored(), 1u);
    EXPECT_EQ(Devices(), 1u);
    EXPECT_EQ(AllLines().size(), 2u);

    // Reset with messages while live: stop and a queued start, which clears everything.
    Menu(ID_MENU_RESET);
    EXPECT_FALSE(frame->m_capturing);
    EXPECT_EQ(frame->m_messageList->GetRefCount(), 1) << "the stop gave the capture's reference back";
    ASSERT_TRUE(PumpUntil([&] { return m_starts == 3 && frame->m_capturing; }));
    EXPECT_EQ(Stored(), 0u);
    EXPECT_EQ(Devices(), 0u);
    EXPECT_EQ(AllLines().size(), 0u);
    EXPECT_EQ(frame->m_detailsPanel->m_message, nullptr);
    EXPECT_EQ(frame->m_selectedMessage, nullptr);
    EXPECT_EQ(frame->m_messageListPanel->m_listCtrl->GetItemCount(), 0);
}

// Reset with an empty store only blanks the seventeen counters; the next even tick shows numbers.
TEST_F(CommandsTest, ResetWithAnEmptyStoreOnlyBlanksTheCounters)
{
    quorvMainFrame* frame = Open("/nonexistent/x.pcap");
    frame->m_eventLog->AddEvent("kept", nullptr, *wxWHITE);
    frame->m_mainTimer.Stop();
    const int starts = m_starts;
    // The reset button, clicked.
    Click(frame->m_resetButton);
    ASSERT_TRUE(PumpUntil([&] { return frame->m_messageCounters[0]->GetLabel() == "        "; }));
    for (quorvLabel* label : frame->m_messageCounters)
        EXPECT_EQ(label->GetLabel(), "        ");
    for (quorvLabel* label : frame->m_deviceCounters)
        EXPECT_EQ(label->GetLabel(), "        ");
    EXPECT_EQ(Lines(), std::vector<std::string>{"kept"});
    EXPECT_EQ(m_starts, starts);
    wxTimerEvent tick(frame->m_mainTimer);
    do
        frame->OnTimer(tick);
    while (frame->m_tickCounter % 2 != 0);
    EXPECT_EQ(frame->m_messageCounters[0]->GetLabel(), "0");
}

// ---- Opening files ---------------------------------------------------------------------------

// The File menu's Open: Cancel changes nothing; with an empty store a chosen file opens without a
// question. After it, live capture is paused: the line, every device Unknown, the resume images.
// A click on the button asks; No stays paused and the next click asks again; Yes ends the file's
// capture, logs the resume and starts live capture.
TEST_F(CommandsTest, OpenFromTheMenuThenResume)
{
    quorvMainFrame* frame = Open();
    ASSERT_TRUE(PumpUntil([&] { return m_starts == 1; })) << "the start the window queued to arrive";
    const int starts = m_starts;
    {
        Answers& answers = Fresh();
        answers.File("");
        Menu(ID_MENU_OPEN);
        EXPECT_EQ(
            answers.m_seen,
            std::vector<std::string>{
                "file: Open capture file | Capture File (*.pcap;*.pcapng)|*.pcap;*.pcapng | capture | open"});
    }
    EXPECT_EQ(frame->m_capturing, m_private);
    EXPECT_FALSE(PcapIsPaused());

    const wxString path = wxString::FromUTF8(CAPTURES + "/d_l2_p2p.pcap");
    {
        Answers& answers = Fresh();
        answers.File(path);
        Menu(ID_MENU_OPEN);
        EXPECT_EQ(answers.m_seen.size(), 1u) << "no question with an empty store";
    }
    {
        quorvPrefsLayout* layout = frame->m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        EXPECT_EQ(layout->m_openDir, wxString::FromUTF8(CAPTURES));
    }
    EXPECT_FALSE(frame->m_capturing);
    EXPECT_TRUE(PcapIsPaused());
    EXPECT_EQ(Lines(), std::vector<std::string>{"Live capture has been paused"});
    EXPECT_TRUE(PauseImagesAre(156, 158, 157));
    ASSERT_TRUE(ReadWhole());
    ASSERT_GT(Devices(), 0u);
    // Devices made while paused keep their state; a pause sets all of them to Unknown.
    {
        Answers& answers = Fresh();
        Menu(ID_MENU_PAUSE_RESUME); // resume: asks, Cancel counts as No
        EXPECT_EQ(answers.m_seen, std::vector<std::string>{RESET_QUESTION});
    }
    EXPECT_TRUE(PcapIsPaused());
    EXPECT_TRUE(PauseImagesAre(156, 158, 157));
    EXPECT_EQ(Lines().size(), 1u);

    {
        Answers& answers = Fresh();
        answers.Box(wxID_NO);
        Click(frame->m_pauseButton);
        EXPECT_TRUE(PumpUntil([&] { return answers.m_seen.size() == 1; }));
        EXPECT_EQ(answers.m_seen, std::vector<std::string>{RESET_QUESTION});
    }
    EXPECT_TRUE(PcapIsPaused());
    EXPECT_GT(Stored(), 0u);
    EXPECT_EQ(frame->m_messageList->GetRefCount(), 2) << "the file's capture still holds the store";

    {
        Answers& answers = Fresh();
        answers.Box(wxID_YES);
        Click(frame->m_pauseButton);
        EXPECT_TRUE(PumpUntil([&] { return m_starts > starts; }));
        EXPECT_EQ(answers.m_seen, std::vector<std::string>{RESET_QUESTION});
    }
    EXPECT_FALSE(PcapIsPaused());
    EXPECT_TRUE(PauseImagesAre(153, 155, 154));
    EXPECT_EQ(m_linesAtStart,
              (std::vector<std::string>{"Live capture has been paused", "Live capture has been resumed"}));
    EXPECT_TRUE(PumpUntil([] { return PcapCountCaptureThreads() == 0; }, 5000) || m_private);
    if (m_private)
    {
        ASSERT_TRUE(PumpUntil([&] { return frame->m_capturing; }));
        EXPECT_EQ(Stored(), 0u);
        EXPECT_EQ(frame->m_messageList->GetRefCount(), 2) << "now the live capture holds it";
    }
    else
    {
        EXPECT_EQ(frame->m_messageList->GetRefCount(), 1) << "the file's capture gave its reference back";
    }
}

// Pausing live capture sets every device to Unknown and reports each change through the device
// list; a pause while nothing is stored keeps the store as it is.
TEST_F(CommandsTest, PauseSetsEveryDeviceUnknown)
{
    quorvMainFrame* frame = Open();
    if (!m_private)
        GTEST_SKIP() << "no private network namespace (needs root): live capture is not started";
    ASSERT_TRUE(PumpUntil([&] { return frame->m_capturing; }));
    for (uint8_t clock = 1; clock <= 5; ++clock)
        AddDevice(clock, clock % 2 ? QUORV_STATE_MASTER : QUORV_STATE_SLAVE);
    Menu(ID_MENU_PAUSE_RESUME);
    EXPECT_TRUE(PcapIsPaused());
    {
        quorvLocker locker(frame->m_lock);
        for (quorvDev* device : frame->m_deviceList->m_devices)
            EXPECT_EQ(device->m_state, QUORV_STATE_UNKNOWN);
    }
    EXPECT_EQ(Lines(), std::vector<std::string>{"Live capture has been paused"});
    // Each device's change follows through the device list's notices.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            const std::vector<std::string> all = AllLines();
            return std::count_if(all.begin(), all.end(),
                                 [](const std::string& line) {
                                     return line.rfind("State changed from ", 0) == 0 &&
                                            line.find("to Unknown") != std::string::npos;
                                 }) == 5;
        }));
    EXPECT_TRUE(PauseImagesAre(156, 158, 157));
    // Resuming live capture asks nothing and restarts nothing.
    const int starts = m_starts;
    Menu(ID_MENU_PAUSE_RESUME);
    EXPECT_FALSE(PcapIsPaused());
    EXPECT_TRUE(frame->m_capturing);
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the resume's events to be handled";
    EXPECT_EQ(m_starts, starts);
    EXPECT_EQ(Lines().back(), "Live capture has been resumed");
    EXPECT_TRUE(PauseImagesAre(153, 155, 154));
}

// A file dropped (queued) while messages are stored asks; No leaves the running capture as it
// was. A second file opened while the first is still read leaves only the second's messages and
// devices.
TEST_F(CommandsTest, QueuedOpenAsksAndASecondFileReplacesTheFirst)
{
    quorvMainFrame* frame = Open();
    ASSERT_TRUE(PumpUntil([&] { return m_starts == 1; })) << "the start the window queued to arrive";
    const bool wasCapturing = frame->m_capturing;
    quorvtest::StoreMessage(*frame->m_messageList, 60);
    {
        Answers& answers = Fresh();
        answers.Box(wxID_NO);
        auto* open = new wxCommandEvent(wxEVT_BUTTON, ID_OPEN_CAPTURE_FILE);
        open->SetString(wxString::FromUTF8(CAPTURES + "/d_l2_p2p.pcap"));
        frame->GetEventHandler()->QueueEvent(open);
        ASSERT_TRUE(PumpUntil([&] { return !answers.m_seen.empty(); }));
        EXPECT_EQ(answers.m_seen, std::vector<std::string>{RESET_QUESTION});
    }
    EXPECT_EQ(frame->m_capturing, wasCapturing);
    EXPECT_EQ(Stored(), 1u);
    EXPECT_FALSE(PcapIsPaused());

    // A first file that is still being read when the second one opens: the test holds its
    // reader after the shared capture's records, and lets it go on with endless records just
    // before the second open stops it. What it reads after that must not reach the second file's
    // store.
    const std::string fed = m_temp.Path() + "/fed.pcap";
    FedCapture first(fed, CAPTURES + "/j5_g8275_1.pcap");
    const wxString second = wxString::FromUTF8(CAPTURES + "/d_l2_p2p.pcap");
    {
        Answers& answers = Fresh();
        OpenFile(wxString::FromUTF8(fed));
        // The file is stored in batches: the question comes only once something is stored.
        ASSERT_TRUE(PumpUntil([&] { return Stored() > 0; }));
        EXPECT_FALSE(PcapIsCaptureFileRead());
        first.Release();
        OpenFile(second);
        EXPECT_EQ(answers.m_seen, (std::vector<std::string>{RESET_QUESTION, RESET_QUESTION}));
    }
    ASSERT_TRUE(ReadWhole());
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the read's last events to be handled";
    // tshark's count of PTP frames in the second file.
    EXPECT_EQ(Stored(), 97u);
    const size_t devices = Devices();
    // The same file alone gives the same devices.
    OpenFile(second);
    ASSERT_TRUE(ReadWhole());
    EXPECT_EQ(Stored(), 97u);
    EXPECT_EQ(Devices(), devices);
}

// ---- Saving ----------------------------------------------------------------------------------

// Save As with an empty store writes the 24-byte file header and names only the file; a name
// where another user placed something, and a folder that cannot be written, give the error box
// with the reason, and the folder is still remembered.
TEST_F(CommandsTest, SaveAs)
{
    quorvMainFrame* frame = Open("/nonexistent/x.pcap");
    const wxString path = wxString::FromUTF8(m_temp.Path() + "/x.pcap");
    {
        Answers& answers = Fresh();
        answers.File(path);
        answers.Box(wxID_OK);
        Menu(ID_MENU_SAVE_AS);
        EXPECT_EQ(answers.m_seen,
                  (std::vector<std::string>{
                      "file: Save capture file | Capture File (*.pcap)|*.pcap | capture | save+overwrite",
                      "box: Success | Capture successfully saved to \"x.pcap\""}));
    }
    EXPECT_EQ(quorvtest::ReadFile(m_temp.Path() + "/x.pcap").size(), 24u);
    // What another user placed at the chosen name: refused, the box says why, and nothing is
    // written through it.
    for (const quorvtest::PlantCase& c : quorvtest::PlantCases())
    {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue;
        quorvtest::PlantedName planted(m_temp.Path(), c.plant);
        Answers& answers = Fresh();
        answers.File(wxString::FromUTF8(planted.Path()));
        answers.Box(wxID_OK);
        Menu(ID_MENU_SAVE_AS);
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[1], "box: Error | Capture could not be saved: " + planted.Refusal(c));
        EXPECT_TRUE(planted.LeftAsItWas());
    }
    {
        Answers& answers = Fresh();
        answers.File("/proc/quorvane-none/y.pcap");
        answers.Box(wxID_OK);
        Menu(ID_MENU_SAVE_AS);
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[1].rfind("box: Error | Capture could not be saved: ", 0), 0u)
            << answers.m_seen[1];
    }
    quorvPrefsLayout* layout = frame->m_prefs->GetLayout();
    quorvLocker locker(layout->GetLock());
    EXPECT_EQ(layout->m_saveDir, "/proc/quorvane-none");
}

// Each shared Ethernet capture opened and saved again: the file holds exactly the frames tshark
// takes for PTP (without the PTP quoted in ICMP errors), with their time stamps, byte for byte.
TEST_F(CommandsTest, SavedCaptureHoldsThePtpFramesOfTheFile)
{
    if (system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed";
    quorvMainFrame* frame = Open("/nonexistent/x.pcap");
    std::ifstream summary(CAPTURES + "/reference/SUMMARY.tsv");
    std::string line;
    int checked = 0;
    while (std::getline(summary, line))
    {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        if (fields.size() < 6 || fields[2] != "Ethernet")
            continue;
        SCOPED_TRACE(fields[0]);
        const std::string source = CAPTURES + "/" + fields[0];
        OpenFile(wxString::FromUTF8(source));
        ASSERT_TRUE(ReadWhole());
        const std::string saved = m_temp.Path() + "/saved.pcap";
        const std::string expected = m_temp.Path() + "/expected.pcap";
        {
            Answers& answers = Fresh();
            answers.File(wxString::FromUTF8(saved));
            answers.Box(wxID_OK);
            Menu(ID_MENU_SAVE_AS);
        }
        const std::string command = "tshark -r '" + source + "' -Y 'ptp && !icmp && !icmpv6' -F pcap -w '" +
                                    expected + "' >/dev/null 2>&1";
        ASSERT_EQ(system(command.c_str()), 0);
        char error[PCAP_ERRBUF_SIZE];
        pcap_t* a = pcap_open_offline(saved.c_str(), error);
        pcap_t* b =
            pcap_open_offline_with_tstamp_precision(expected.c_str(), PCAP_TSTAMP_PRECISION_MICRO, error);
        ASSERT_TRUE(a && b);
        int frames = 0;
        for (;;)
        {
            pcap_pkthdr* ha;
            pcap_pkthdr* hb;
            const u_char* da;
            const u_char* db;
            const int ra = pcap_next_ex(a, &ha, &da);
            const int rb = pcap_next_ex(b, &hb, &db);
            ASSERT_EQ(ra, rb) << "after " << frames << " frames";
            if (ra != 1)
                break;
            ASSERT_EQ(ha->caplen, hb->caplen) << frames;
            EXPECT_EQ(ha->ts.tv_sec, hb->ts.tv_sec) << frames;
            EXPECT_EQ(ha->ts.tv_usec, hb->ts.tv_usec) << frames;
            EXPECT_EQ(memcmp(da, db, ha->caplen), 0) << frames;
            ++frames;
        }
        pcap_close(a);
        pcap_close(b);
        EXPECT_EQ(static_cast<size_t>(frames), Stored());
        ++checked;
    }
    EXPECT_GE(checked, 10);
    (void)frame;
}

// A capture in a folder named with "ü" opens; a file that breaks off part-way keeps the frames
// read and says so in the event log.
TEST_F(CommandsTest, OpenNonAsciiAndBrokenFiles)
{
    // As the program runs: file names in the environment's character type.
    const std::string savedLocale = setlocale(LC_CTYPE, nullptr);
    quorvUseEnvironmentCharacterType();
    quorvMainFrame* frame = Open("/nonexistent/x.pcap");
    const std::string folder = m_temp.Path() + "/\xc3\xbc";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string bytes = quorvtest::ReadFile(CAPTURES + "/b_udp4_e2e.pcap");
    quorvtest::WriteFile(folder + "/x.pcap", bytes);
    OpenFile(wxString::FromUTF8(folder + "/x.pcap"));
    ASSERT_TRUE(ReadWhole());
    const size_t whole = Stored();
    EXPECT_GT(whole, 0u);

    // The file was opened either way: the line says how its reading went, not that it failed.
    std::string smallSnapshot = bytes;
    const uint32_t snapshot = 10;
    memcpy(&smallSnapshot[16], &snapshot, sizeof(snapshot));
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string start; // the line's start
        bool endedEarly;
    } cases[] = {
        // tshark reads 55 frames before the cut, 41 of them PTP: the line counts what tshark does.
        {"cut inside the last record", bytes.substr(0, bytes.size() - 10),
         "Capture file ended early after 55 frames: truncated dump file", true},
        // Each of the 56 frames is cut to 10 bytes, which the capture filter then refuses.
        {"snapshot length below the frames", smallSnapshot,
         "Capture file read, but 56 frames longer than the file's snapshot length of 10 bytes were cut to "
         "it",
         false},
        // As "editcap -s 60" leaves them: each of the 41 PTP frames (86 bytes and more) cut short
        // in the file, under a snapshot length that cuts none.
        {"frames cut short in the file", quorvtest::CutRecords(bytes, 60),
         "Capture file read, but 41 frames cut short when captured gave no message", false},
        // As "editcap -s 20" leaves a capture over UDP/IPv6: every frame ends before the capture
        // filter can tell what it is.
        {"frames cut before the filter decides",
         quorvtest::ReadFile(std::string(QUORV_TEST_DATA) + "/cut/c_udp6_e2e_s20.pcapng"),
         "Capture file read, but 52 frames cut short when captured gave no message", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvtest::WriteFile(folder + "/broken.pcap", c.bytes);
        // A file that stored nothing leaves its line: the next open clears the log only when
        // messages are shown.
        frame->m_eventLog->Clear();
        OpenFile(wxString::FromUTF8(folder + "/broken.pcap"));
        ASSERT_TRUE(PumpUntil(
            [&] { return !Lines().empty() && Lines().back().rfind("Capture file ", 0) == 0; }, 10000))
            << "no line about the file after 10 s: " << Lines().size() << " lines; outcome ended "
            << PcapGetCaptureFileOutcome().ended << " status " << PcapGetCaptureFileOutcome().status
            << " frames " << PcapGetCaptureFileOutcome().frames << " stored " << Stored();
        // The frames before the cut stay (the last record of this file is no PTP frame).
        EXPECT_LE(Stored(), whole);
        if (c.endedEarly)
        {
            EXPECT_GT(Stored(), 0u);
        }
        EXPECT_EQ(Lines().back().substr(0, c.start.size()), c.start) << Lines().back();
        EXPECT_EQ(Lines().back().find("could not be opened"), std::string::npos) << Lines().back();
    }
    Close();
    setlocale(LC_CTYPE, savedLocale.c_str());
    (void)frame;
}

// The window at 1920 x 1080 after a shared capture was opened from the File menu: the panels
// filled, the paused look, the event lines. Written when QUORV_SHOT_DIR names a folder.
TEST_F(CommandsTest, ScreenshotAfterOpening)
{
    const char* dir = getenv("QUORV_SHOT_DIR");
    if (!dir || !*dir)
        GTEST_SKIP() << "QUORV_SHOT_DIR not set";
    quorvMainFrame* frame = Open();
    frame->SetSize(0, 0, 1920, 1080);
    {
        Answers& answers = Fresh();
        answers.File(wxString::FromUTF8(CAPTURES + "/f_multidomain_udp4.pcap"));
        Menu(ID_MENU_OPEN);
    }
    ASSERT_TRUE(ReadWhole());
    {
        quorvLocker locker(frame->m_lock);
        for (quorvDev* device : frame->m_deviceList->m_devices)
            frame->m_eventLog->AddEvent(wxString::Format("New device (%s) detected", device->m_address),
                                        device, wxColour(204, 204, 204), device->GetLastSeen());
    }
    // The main timer lists the stored messages at its next update.
    ASSERT_TRUE(
        PumpUntil([&] { return frame->m_messageListPanel->m_listCtrl->GetItemCount() == long(Stored()); }))
        << "every stored message listed";
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the filled window to be laid out";
    quorvMsg* message;
    {
        quorvLocker locker(frame->m_lock);
        message = frame->m_messageList->GetAt(3);
    }
    frame->m_messageListPanel->GetParent()->GetEventHandler()->QueueEvent(new quorvMsgEvent(message));
    ASSERT_TRUE(PumpUntil([&] { return frame->m_detailsPanel->m_message == message; }))
        << "the message's details shown";
    ASSERT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the details to be laid out and painted";
    const std::string command = "import -window root " + std::string(dir) + "/main_window_opened.png";
    EXPECT_EQ(system(command.c_str()), 0);
}
} // namespace
