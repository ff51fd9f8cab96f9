// The whole main window against real PTP clocks: three linuxptp clocks in network namespaces of
// their own, joined by a bridge in another, and the window started without a file in the test's
// own private namespace, whose only interface is a port of that bridge. The clocks play the
// master changeover of the shared capture e1_changeover_udp4: B (priority1 110) and the
// slave-only S from the start, A (priority1 100) from +5 s, A stopped by its process id at +17 s.
//
// What the window shows is read from its widgets: the device tree's rows and the details of the
// selected device, the event log's lines, a master monitor opened on the network. The desktop
// notifications go through the toolkit to a recorder of our own on a private session bus; the
// automatic dump is compared with a tcpdump on the same interface; a capture of G.8275.1
// traffic is replayed into the namespace frame by frame, on the program's clock.
//
// Needs root (namespaces), linuxptp, tcpdump, tshark, iproute2, ethtool and dbus-daemon;
// skipped without them. Everything started here is stopped by its process id.
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"

#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "core/base/clock.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/capture/autodump.h"
#include "core/capture/capture.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_memory.h"
#include "core/settings/prefs_notif.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "core/wire/records.h"
#include "devices/device_list_panel.h"
#include "devices/device_tree.h"
#include "devices/master_monitor_frame.h"
#include "core/live_net.h"
#include "gui_main.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/uiaction.h>
#include <wx/weakref.h>

using quorvtest::PumpFor;
using quorvtest::PumpUntil;

namespace
{
const std::string CAPTURES = QUORV_CAPTURES;

double Monotonic()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Realtime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool OnPath(const char* tool)
{
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

int Shell(const std::string& command)
{
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The output of a command (standard output only).
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// A process started by the test, with its output in a file; stopped by its process id.
class Process
{
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { Stop(); }

    bool Start(const std::vector<std::string>& argv, const std::string& outputFile)
    {
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0)
        {
            FILE* out = fopen(outputFile.c_str(), "w");
            if (out)
            {
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
            }
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        return true;
    }
    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = 0;
            return false;
        }
        return true;
    }
    // SIGTERM (or the given signal), then SIGKILL after 5 s.
    void Stop(int signal = SIGTERM)
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, signal);
        int status = 0;
        for (int waited = 0; waited < 5000; waited += 10)
        {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

using quorvtest::RecordedFrame;
constexpr size_t PTP_AT = 14;
constexpr size_t PTP_HEADER_SIZE = 34;

// The PTP frames of a capture file (Ethernet type 0x88F7), in their order.
std::vector<RecordedFrame> ReadPtpFrames(const std::string& path)
{
    std::vector<RecordedFrame> frames = quorvtest::ReadRecordedFrames(path);
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [](const RecordedFrame& frame)
                                {
                                    return frame.bytes.size() < PTP_AT + PTP_HEADER_SIZE ||
                                           frame.bytes[12] != 0x88 || frame.bytes[13] != 0xF7;
                                }),
                 frames.end());
    return frames;
}

// The sender of a PTP frame, in host order as the device list keeps it.
PtpPortIdentity SenderOf(const RecordedFrame& frame)
{
    PtpPortIdentity identity{};
    memcpy(identity.clockIdentity, &frame.bytes[PTP_AT + 20], 8);
    identity.portNumber = static_cast<uint16_t>(frame.bytes[PTP_AT + 28] << 8 | frame.bytes[PTP_AT + 29]);
    return identity;
}

// One line of ptp4l's own log: its CLOCK_MONOTONIC stamp and the text after it.
struct Ptp4lLine
{
    double time;
    std::string text;
};

std::vector<Ptp4lLine> ReadPtp4lLog(const std::string& path)
{
    std::vector<Ptp4lLine> lines;
    for (const std::string& line : SplitLines(ReadText(path)))
    {
        double stamp = 0;
        int consumed = 0;
        if (sscanf(line.c_str(), "ptp4l[%lf]: %n", &stamp, &consumed) == 1 && consumed > 0)
            lines.push_back({stamp, line.substr(static_cast<size_t>(consumed))});
    }
    return lines;
}

// An event-log line as the window showed it, with the CLOCK_MONOTONIC time it was first seen.
struct SeenLine
{
    double time;
    std::string source;
    std::string text;
};

struct Clock
{
    const char* name;
    const char* mac;
    const char* address;
    uint8_t id[8];
    const char* config;
};

// The clocks of the changeover, with the identities linuxptp derives from their MAC addresses.
const Clock CLOCK_A = {"a",
                       "02:00:00:05:01:01",
                       "192.0.2.1/24",
                       {0x02, 0x00, 0x00, 0xFF, 0xFE, 0x05, 0x01, 0x01},
                       "priority1 100\n"};
const Clock CLOCK_B = {"b",
                       "02:00:00:05:02:01",
                       "192.0.2.2/24",
                       {0x02, 0x00, 0x00, 0xFF, 0xFE, 0x05, 0x02, 0x01},
                       "priority1 110\n"};
const Clock CLOCK_S = {
    "s", "02:00:00:05:03:01", "192.0.2.3/24", {0x02, 0x00, 0x00, 0xFF, 0xFE, 0x05, 0x03, 0x01}, ""};

std::string Name(const Clock& clock)
{
    return ClockIdentityToText(clock.id).ToStdString();
}
// ptp4l writes identities as 020000.fffe.050101.
std::string Ptp4lName(const Clock& clock)
{
    char text[32];
    snprintf(text, sizeof text, "%02x%02x%02x.%02x%02x.%02x%02x%02x", clock.id[0], clock.id[1], clock.id[2],
             clock.id[3], clock.id[4], clock.id[5], clock.id[6], clock.id[7]);
    return text;
}

class LiveLinuxptpTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ClockUseSystemTime();
        if (m_frame)
        {
            m_frame->Close(true);
            EXPECT_TRUE(PumpUntil([this] { return !m_frame; }, 5000))
                << "the closed main frame was not destroyed";
        }
        for (Process* process : {&m_a, &m_b, &m_s, &m_tcpdump, &m_recorder, &m_bus})
            process->Stop();
        if (m_busConnection)
            g_object_unref(m_busConnection);
        for (const std::string& ns : m_namespaces)
            Shell("ip netns del " + ns + " 2>/dev/null");
        // Kept after a failure: the clocks' logs, the captures and the timeline tell what happened.
        if (!m_dir.empty() && !HasFailure())
            Shell("rm -rf '" + m_dir + "'");
        else if (!m_dir.empty())
            std::printf("files of the failed run: %s\n", m_dir.c_str());
    }

    // The reason the test cannot run here, or empty.
    static std::string Missing()
    {
        if (geteuid() != 0)
            return "needs root for network namespaces";
        for (const char* tool : {"ptp4l", "tcpdump", "tshark", "ip", "ethtool", "dbus-daemon"})
            if (!OnPath(tool))
                return std::string(tool) + " is not installed (tools/setup.sh installs it)";
        if (access(NOTIF_RECORDER, X_OK) != 0)
            return "the notification recorder was not built";
        return std::string();
    }

    std::string Ns(const char* host) const { return "qv" + std::to_string(getpid()) + host; }

    // In the test's private namespace: the bridge namespace with a port for each clock and one
    // for the test's own namespace (its eth0, the program's interface). Multicast snooping is off: no querier
    // runs here.
    ::testing::AssertionResult BuildNetwork()
    {
        const std::string br = Ns("br");
        std::vector<std::string> commands = {"ip link set lo up", "ip netns add " + br,
                                             "ip -n " + br + " link add br0 type bridge mcast_snooping 0",
                                             "ip -n " + br + " link set br0 up"};
        m_namespaces.push_back(br);
        for (const Clock* clock : {&CLOCK_A, &CLOCK_B, &CLOCK_S})
        {
            const std::string ns = Ns(clock->name);
            const std::string port = std::string("p") + clock->name;
            m_namespaces.push_back(ns);
            commands.push_back("ip netns add " + ns);
            commands.push_back("ip -n " + br + " link add " + port + " type veth peer name eth0 netns " + ns);
            commands.push_back("ip -n " + br + " link set " + port + " master br0 up");
            commands.push_back("ip -n " + ns + " link set lo up");
            commands.push_back("ip -n " + ns + " link set eth0 address " + clock->mac + " up");
            commands.push_back("ip -n " + ns + " addr add " + clock->address + " dev eth0");
            // A virtual link leaves the UDP checksum to the receiver, so the frames would reach the
            // program with a partial one and be listed as damaged; a real network card fills it in
            // before the wire.
            commands.push_back("ip netns exec " + ns + " ethtool -K eth0 tx off");
        }
        commands.push_back("ip -n " + br + " link add pq type veth peer name eth0 netns " +
                           std::to_string(getpid()));
        commands.push_back("ip -n " + br + " link set pq master br0 up");
        commands.push_back("ip link set eth0 address 02:00:00:05:09:01 up");
        commands.push_back("ip addr add 192.0.2.9/24 dev eth0");
        for (const std::string& command : commands)
            if (Shell(command + " >/dev/null 2>&1") != 0)
                return ::testing::AssertionFailure() << "failed: " << command;
        return ::testing::AssertionSuccess();
    }

    bool StartClock(Process& process, const Clock& clock)
    {
        const std::string config = m_dir + "/" + clock.name + ".cfg";
        std::ofstream(config)
            << "[global]\n"
               "uds_address " +
                   m_dir + "/" + clock.name +
                   ".uds\n"
                   "logAnnounceInterval 0\nannounceReceiptTimeout 3\nlogSyncInterval 0\n"
                   "logMinDelayReqInterval 0\nclock_servo pi\nstep_threshold 0.0\n"
                   "first_step_threshold 0.0\nmax_frequency 500\npi_proportional_const 0.1\n"
                   "pi_integral_const 0.02\nkernel_leap 0\n"
            << clock.config;
        std::vector<std::string> argv = {"ip", "netns", "exec", Ns(clock.name), "ptp4l", "-S", "-m",
                                         "-q", "-f",    config, "-4",           "-E",    "-i", "eth0"};
        if (&clock == &CLOCK_S)
            argv.insert(argv.end() - 2, "-s");
        return process.Start(argv, Log(clock));
    }
    std::string Log(const Clock& clock) const { return m_dir + "/" + clock.name + ".log"; }

    // Starts the recorder on a session bus of its own and points this process's bus at it. The
    // toolkit connects to the session bus at its first notification, which comes later.
    // A session bus of the test's own, with the recorder on it, and this process's bus pointed at
    // it. The toolkit connects at its first notification, which comes later. The daemon is started
    // here rather than by dbus-run-session, so that both processes are stopped and reaped by their
    // process ids.
    ::testing::AssertionResult StartRecorder()
    {
        const std::string addressFile = m_dir + "/bus.address";
        if (!m_bus.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--address=unix:path=" + m_dir + "/bus", "--print-address=1"},
                         addressFile))
            return ::testing::AssertionFailure() << "cannot start dbus-daemon";
        std::string address;
        if (!PumpUntil(
                [&]
                {
                    address = ReadText(addressFile);
                    return address.find('\n') != std::string::npos || !m_bus.Running();
                },
                5000))
            return ::testing::AssertionFailure() << "dbus-daemon printed no address within 5 s";
        address = address.substr(0, address.find('\n'));
        if (address.rfind("unix:", 0) != 0)
            return ::testing::AssertionFailure() << "the session bus did not come up: " << address;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

        const std::string ready = m_dir + "/recorder.ready";
        m_recordFile = m_dir + "/notifications.txt";
        if (!m_recorder.Start({NOTIF_RECORDER, m_recordFile, ready, "150"}, m_dir + "/recorder.out"))
            return ::testing::AssertionFailure() << "cannot start the recorder";
        if (!PumpUntil([&] { return !ReadText(ready).empty() || !m_recorder.Running(); }, 10000) ||
            !m_recorder.Running())
            return ::testing::AssertionFailure()
                   << "the recorder did not come up: " << ReadText(m_dir + "/recorder.out");

        // GDBus ends a process whose session bus goes away (it raises SIGTERM); this bus is
        // stopped before the process ends.
        // The connection is shared while someone holds it, so the toolkit gets this one.
        m_busConnection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!m_busConnection)
            return ::testing::AssertionFailure() << "cannot reach the session bus " << address;
        g_dbus_connection_set_exit_on_close(m_busConnection, FALSE);
        return ::testing::AssertionSuccess();
    }

    // Pumps the toolkit for up to timeoutMs until done holds, noting every new event-log line
    // with the time it was first seen.
    bool Watch(const std::function<bool()>& done, int timeoutMs)
    {
        return PumpUntil(
            [&]
            {
                Note();
                return done();
            },
            timeoutMs);
    }
    void Note()
    {
        quorvEventLogPanel* log = m_frame->m_eventLog;
        for (size_t i = m_seen.size(); i < log->GetLineCount(); ++i)
            m_seen.push_back({Monotonic(), log->m_sources[i].ToStdString(), log->m_texts[i].ToStdString()});
    }
    // The first line seen from index `from` on whose text is `text`, or -1.
    long Find(const std::string& text, size_t from = 0) const
    {
        for (size_t i = from; i < m_seen.size(); ++i)
            if (m_seen[i].text == text)
                return static_cast<long>(i);
        return -1;
    }

    struct Row
    {
        std::string type, identity, profile, state;
    };
    // The device tree's rows by identity column, each with the state the details show once the
    // row is selected.
    std::map<std::string, Row> TreeRows()
    {
        std::map<std::string, Row> rows;
        quorvDeviceListPanel* panel = m_frame->m_deviceListPanel;
        panel->UpdateList();
        PumpFor(50);
        std::vector<wxDataViewItem> pending = {wxDataViewItem(nullptr)};
        while (!pending.empty())
        {
            const wxDataViewItem item = pending.back();
            pending.pop_back();
            wxDataViewItemArray children;
            panel->m_model->GetChildren(item, children);
            for (const wxDataViewItem& child : children)
                pending.push_back(child);
            auto* node = static_cast<quorvDeviceTreeNode*>(item.GetID());
            if (!node || !node->m_device)
                continue;
            wxVariant value;
            Row row;
            panel->m_model->GetValue(value, item, 0);
            row.type = value.GetString().ToStdString();
            panel->m_model->GetValue(value, item, 3);
            row.identity = value.GetString().ToStdString();
            panel->m_model->GetValue(value, item, 8);
            row.profile = value.GetString().ToStdString();
            panel->m_tree->Select(item);
            wxDataViewEvent selected(wxEVT_DATAVIEW_SELECTION_CHANGED, panel->m_tree, item);
            panel->m_tree->ProcessWindowEvent(selected);
            row.state = panel->m_portStateValue->GetLabel().ToStdString();
            rows[row.identity] = row;
        }
        return rows;
    }
    // Selects the device's row as a click would, so that the details show the device.
    void Select(quorvDev* device)
    {
        quorvDeviceListPanel* panel = m_frame->m_deviceListPanel;
        std::vector<wxDataViewItem> pending = {wxDataViewItem(nullptr)};
        while (!pending.empty())
        {
            const wxDataViewItem item = pending.back();
            pending.pop_back();
            auto* node = static_cast<quorvDeviceTreeNode*>(item.GetID());
            if (node && node->m_device == device)
            {
                panel->m_tree->Select(item);
                wxDataViewEvent selected(wxEVT_DATAVIEW_SELECTION_CHANGED, panel->m_tree, item);
                panel->m_tree->ProcessWindowEvent(selected);
                return;
            }
            wxDataViewItemArray children;
            panel->m_model->GetChildren(item, children);
            for (const wxDataViewItem& child : children)
                pending.push_back(child);
        }
        ADD_FAILURE() << "no row for " << device->GetDisplayName();
    }
    // Watch for rows: reading the tree selects every row, so it is read twice a second.
    bool WatchRows(const std::function<bool(std::map<std::string, Row>&)>& done, int timeoutMs)
    {
        double lastLook = 0;
        return Watch(
            [&]
            {
                if (Monotonic() - lastLook < 0.5)
                    return false;
                lastLook = Monotonic();
                std::map<std::string, Row> rows = TreeRows();
                return done(rows);
            },
            timeoutMs);
    }
    static bool StatesAre(std::map<std::string, Row>& rows,
                          const std::vector<std::pair<const Clock*, const char*>>& states)
    {
        for (const auto& [clock, state] : states)
            if (rows[Name(*clock)].state != state)
                return false;
        return true;
    }
    quorvDev* Device(const Clock& clock)
    {
        PtpPortIdentity identity{};
        memcpy(identity.clockIdentity, clock.id, 8);
        identity.portNumber = 1;
        quorvLocker locker(m_frame->m_lock);
        return m_frame->m_deviceList->FindDevice(identity);
    }
    // The messages the program has counted for the sender so far.
    uint64_t Counted(const PtpPortIdentity& sender)
    {
        quorvLocker locker(m_frame->m_lock);
        const quorvDev* device = m_frame->m_deviceList->FindDevice(sender);
        uint64_t count = 0;
        for (int32_t type = 0; device && type < QUORV_DEV_MESSAGE_TYPES; ++type)
            count += device->GetMessageCount(type);
        return count;
    }
    uint64_t Stored()
    {
        quorvLocker locker(m_frame->m_lock);
        return m_frame->m_messageList->GetSize();
    }
    // A picture of the whole screen, after the pending repaints, in the folder named by
    // QUORV_LIVE_SHOTS; none without it.
    void Shot(const std::string& name)
    {
        const char* folder = getenv("QUORV_LIVE_SHOTS");
        if (!folder || !*folder)
            return;
        PumpFor(300);
        const std::string dir = folder;
        mkdir(dir.c_str(), 0700);
        const std::string path = dir + "/" + name + ".png";
        EXPECT_EQ(Shell("import -window root '" + path + "'"), 0) << path;
        std::printf("screenshot: %s\n", path.c_str());
    }
    // A master monitor on the network of device, opened as the device list's tool does, shows
    // best as the best master; shot then, and closed.
    void ExpectMonitorShows(quorvDev* device, const Clock& best, const char* priority1, const char* shot)
    {
        auto* monitor = new quorvMasterMonitorFrame(m_frame->m_deviceListPanel, device, false);
        monitor->Show();
        PumpFor(300);
        monitor->UpdateDisplay();
        EXPECT_EQ(monitor->m_identityLabel->GetLabel().ToStdString(), Name(best) + ":00001");
        EXPECT_EQ(monitor->m_priority1Label->GetLabel(), priority1);
        Shot(shot);
        monitor->Destroy();
        PumpFor(50);
    }
    // Clicks the middle of the window as a user does, and waits until the click has reached the
    // widgets and all it queued has been handled. The window must be on screen, inside the screen,
    // and the pointer must get there, each within its deadline; a failure says which did not.
    ::testing::AssertionResult Click(wxWindow* window)
    {
        const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
        wxRect rect;
        const auto placed = [&]
        {
            rect = window->GetScreenRect();
            return window->IsShownOnScreen() && !rect.IsEmpty() && screen.Contains(rect);
        };
        if (!PumpUntil(placed))
            return ::testing::AssertionFailure()
                   << "the window to click is not on screen within 15 s: shown " << window->IsShownOnScreen()
                   << ", at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
        const wxPoint middle = rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
        if (!quorvtest::MovePointer(middle))
            return ::testing::AssertionFailure()
                   << "the pointer did not reach " << middle.x << "," << middle.y << " within 15 s; it is at "
                   << wxGetMousePosition().x << "," << wxGetMousePosition().y;
        const int releases = quorvtest::InputReleaseCount();
        wxUIActionSimulator sim;
        sim.MouseClick();
        if (!quorvtest::PumpUntilInputHandled(releases, 1, 15000))
            return ::testing::AssertionFailure() << "the click was not handled within 15 s";
        return ::testing::AssertionSuccess();
    }

    // PTP frames of a capture file between two wall-clock times, each as source, message type and
    // sequence number, in capture order.
    static std::vector<std::string> PtpFrames(const std::string& file, double from, double to)
    {
        std::vector<std::string> frames;
        const std::string text = Output("tshark -r '" + file +
                                        "' -Y ptp -T fields -E separator=' ' -e frame.time_epoch -e eth.src "
                                        "-e ptp.v2.messagetype -e ptp.v2.sequenceid 2>/dev/null");
        for (const std::string& line : SplitLines(text))
        {
            const double time = atof(line.c_str());
            if (time >= from && time <= to)
                frames.push_back(line.substr(line.find(' ') + 1));
        }
        return frames;
    }

    wxWeakRef<quorvMainFrame> m_frame;
    std::string m_dir;
    std::string m_recordFile;
    GDBusConnection* m_busConnection = nullptr;
    std::vector<std::string> m_namespaces;
    std::vector<SeenLine> m_seen;
    Process m_a, m_b, m_s, m_tcpdump, m_recorder, m_bus;
};

TEST_F(LiveLinuxptpTest, ChangeoverPauseDumpAndProfile)
{
    const std::string missing = Missing();
    if (!missing.empty())
        GTEST_SKIP() << missing;

    // Fresh settings and temporary folders, as a first start of the program.
    const char* temp = getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/quorv_live_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr) << pattern;
    m_dir = pattern;
    for (const char* sub : {"/home", "/tmp"})
        ASSERT_EQ(mkdir((m_dir + sub).c_str(), 0700), 0);
    setenv("HOME", (m_dir + "/home").c_str(), 1);
    setenv("TMPDIR", (m_dir + "/tmp").c_str(), 1);

    // The desktop as a user has it: a window manager that places, decorates and maximises.
    quorvtest::WindowManager manager;
    EXPECT_TRUE(manager.Running()) << "openbox is not installed (tools/setup.sh installs it)";
    // wxGTK 3.2.2 re-allocates a frame with a menu bar once the window manager reports the
    // decoration sizes, at times below the menu bar's minimum height for a moment.
    quorvtest::ToleratedCritical decorations("distribute");
    // Once per test process: the test runs in a process of its own.
    if (unshare(CLONE_NEWNET) != 0)
        GTEST_SKIP() << "cannot make a network namespace: " << strerror(errno);
    ASSERT_TRUE(BuildNetwork());
    ASSERT_TRUE(StartRecorder());
    ASSERT_TRUE(m_tcpdump.Start({"tcpdump", "--immediate-mode", "-Z", "root", "-i", "eth0", "-s", "0", "-U",
                                 "-w", m_dir + "/tcpdump.pcap"},
                                m_dir + "/tcpdump.log"));
    ASSERT_TRUE(PumpUntil(
        [&] { return ReadText(m_dir + "/tcpdump.log").find("listening") != std::string::npos; }, 5000));

    // The program as it starts without a file: it captures live at once.
    m_frame = new quorvMainFrame(nullptr, wxEmptyString, ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                                 wxSize(1280, 900), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
    m_frame->Show();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen() && m_frame->m_capturing; }, 5000));
    const std::string dumpFile = m_dir + "/tmp/live_dump.pcap";
    {
        // The preferences dialog's memory and notification pages write these fields.
        quorvLocker locker(m_frame->m_lock);
        quorvPrefs* prefs = GetPreferences();
        ASSERT_NE(prefs, nullptr);
        prefs->GetMemory()->m_autoDump = true;
        prefs->GetMemory()->m_dumpFile = dumpFile;
        prefs->GetNotif()->m_choices[QUORV_NET_MASTER_CHANGEOVER] = QUORV_NOTIF_ALWAYS;
    }

    // The changeover, timed from the start of B and S.
    const double start = Monotonic();
    ASSERT_TRUE(StartClock(m_b, CLOCK_B));
    ASSERT_TRUE(StartClock(m_s, CLOCK_S));
    Watch([&] { return Monotonic() - start >= 5; }, 6000);
    ASSERT_TRUE(StartClock(m_a, CLOCK_A));

    // A takes over: B follows it, S follows it.
    const std::string newA = "Master changeover (New: " + Name(CLOCK_A) + ")";
    const std::string newB = "Master changeover (New: " + Name(CLOCK_B) + ")";
    EXPECT_TRUE(Watch([&] { return Find(newA) >= 0 || Monotonic() - start >= 16; }, 12000));
    // B is seen as a slave once its Delay_Req interval is known: ptp4l spaces them at random up
    // to 2 s, so that may take until A is stopped.
    WatchRows(
        [&](std::map<std::string, Row>& rows) {
            return StatesAre(rows, {{&CLOCK_A, "Master"}, {&CLOCK_B, "Slave"}, {&CLOCK_S, "Slave"}});
        },
        std::max(0, static_cast<int>((start + 16.5 - Monotonic()) * 1000)));
    {
        SCOPED_TRACE("A is the best master");
        std::map<std::string, Row> rows = TreeRows();
        for (const Clock* clock : {&CLOCK_A, &CLOCK_B, &CLOCK_S})
            EXPECT_EQ(rows.count(Name(*clock)), 1u) << Name(*clock);
        EXPECT_EQ(rows[Name(CLOCK_A)].state, "Master");
        EXPECT_EQ(rows[Name(CLOCK_B)].state, "Slave");
        EXPECT_EQ(rows[Name(CLOCK_S)].state, "Slave");
        // The master monitor of the network of S names A as the best master.
        quorvDev* s = Device(CLOCK_S);
        ASSERT_NE(s, nullptr);
        ExpectMonitorShows(s, CLOCK_A, "Priority 1: 100", "live_1_master_a");
    }
    Watch([&] { return Monotonic() - start >= 17; }, 4000);
    m_a.Stop();
    const double stoppedA = Monotonic();

    // B takes over again after the announce receipt timeout.
    EXPECT_TRUE(
        Watch([&] { return Find(newB, static_cast<size_t>(std::max(0L, Find(newA)))) > Find(newA); }, 15000));
    EXPECT_TRUE(WatchRows(
        [&](std::map<std::string, Row>& rows) {
            return StatesAre(rows, {{&CLOCK_B, "Master"}, {&CLOCK_S, "Slave"}});
        },
        8000));
    PumpFor(500);
    Note();
    {
        SCOPED_TRACE("B is the best master again");
        std::map<std::string, Row> rows = TreeRows();
        EXPECT_EQ(rows[Name(CLOCK_B)].state, "Master");
        EXPECT_EQ(rows[Name(CLOCK_S)].state, "Slave");
        // The details of B, its row selected.
        quorvDeviceListPanel* panel = m_frame->m_deviceListPanel;
        quorvDev* b = Device(CLOCK_B);
        ASSERT_NE(b, nullptr);
        Select(b);
        EXPECT_EQ(panel->m_portStateValue->GetLabel(), "Master");
        // The rates are those between the latest messages: B's first Sync after its time as a
        // slave shows the gap, the next ones its own rate again. The details refresh by timer.
        EXPECT_TRUE(Watch(
            [&] {
                return panel->m_announceRateValue->GetLabel() == "1/s" &&
                       panel->m_syncRateValue->GetLabel() == "1/s";
            },
            4000))
            << panel->m_announceRateValue->GetLabel() << " " << panel->m_syncRateValue->GetLabel();
        EXPECT_EQ(panel->m_addressValue->GetLabel(), "192.0.2.2");
        EXPECT_EQ(panel->m_delayMechValue->GetLabel(), "E2E");
        ExpectMonitorShows(b, CLOCK_B, "Priority 1: 110", "live_2_master_b_again");
    }

    // The window's lines against ptp4l's own: the changeovers in the order of the best master
    // selections that S logged, each within a few seconds of it.
    const std::vector<Ptp4lLine> sLog = ReadPtp4lLog(Log(CLOCK_S));
    const std::vector<Ptp4lLine> bLog = ReadPtp4lLog(Log(CLOCK_B));
    double selectedA = -1, selectedB = -1;
    for (const Ptp4lLine& line : sLog)
    {
        if (selectedA < 0 && line.text == "selected best master clock " + Ptp4lName(CLOCK_A))
            selectedA = line.time;
        else if (selectedA >= 0 && selectedB < 0 &&
                 line.text == "selected best master clock " + Ptp4lName(CLOCK_B))
            selectedB = line.time;
    }
    std::ostringstream report;
    report << "--- ptp4l (CLOCK_MONOTONIC - start) ---\n";
    for (const auto& [who, log] : {std::make_pair("A", ReadPtp4lLog(Log(CLOCK_A))), std::make_pair("B", bLog),
                                   std::make_pair("S", sLog)})
        for (const Ptp4lLine& line : log)
            if (line.text.find("master offset") == std::string::npos)
                report << who << " " << wxString::Format("%7.3f", line.time - start) << " " << line.text
                       << "\n";
    report << "A stopped at " << wxString::Format("%7.3f", stoppedA - start)
           << "\n--- event log (seen at) ---\n";
    for (const SeenLine& line : m_seen)
        report << wxString::Format("%7.3f", line.time - start) << " [" << line.source << "] " << line.text
               << "\n";
    std::ofstream(m_dir + "/timeline.txt") << report.str();
    std::printf("%s", report.str().c_str());

    const long lineA = Find(newA);
    const long lineB = lineA >= 0 ? Find(newB, static_cast<size_t>(lineA)) : -1;
    ASSERT_GE(lineA, 0) << report.str();
    ASSERT_GT(lineB, lineA) << report.str();
    ASSERT_GT(selectedA, 0) << report.str();
    ASSERT_GT(selectedB, selectedA) << report.str();
    EXPECT_LT(std::abs(m_seen[static_cast<size_t>(lineA)].time - selectedA), 4.0) << report.str();
    EXPECT_LT(std::abs(m_seen[static_cast<size_t>(lineB)].time - selectedB), 4.0) << report.str();

    // B's state lines: Master, then Slave (of A), then Master again. Between Master and Slave an
    // aged "Passive" may come: B's Announces stop when it follows A, and its state is known as
    // Slave only from its second Delay_Req, which ptp4l may send more than three seconds later.
    std::vector<std::string> bStates, masterSlave;
    for (const SeenLine& line : m_seen)
        if (line.source == Name(CLOCK_B) && line.text.rfind("State changed from ", 0) == 0)
        {
            bStates.push_back(line.text);
            const std::string state = line.text.substr(line.text.rfind(' ') + 1);
            if (state != "Passive")
                masterSlave.push_back(state);
        }
    EXPECT_EQ(masterSlave, (std::vector<std::string>{"Master", "Slave", "Master"})) << report.str();
    ASSERT_FALSE(bStates.empty());
    EXPECT_EQ(bStates.front(), "State changed from Unknown to Master");
    for (const std::string& line : bStates)
        EXPECT_TRUE(
            line == "State changed from Unknown to Master" || line == "State changed from Master to Slave" ||
            line == "State changed from Slave to Master" || line == "State changed from Master to Passive" ||
            line == "State changed from Passive to Slave")
            << line;

    // The desktop notifications of the changeovers reached the recorder through the toolkit.
    {
        std::vector<std::string> changeovers;
        for (const std::string& line : SplitLines(ReadText(m_recordFile)))
            if (line.find("Master changeover") != std::string::npos)
                changeovers.push_back(line);
        std::string all;
        for (const std::string& line : changeovers)
            all += line + "\n";
        std::ptrdiff_t atA = -1, atB = -1;
        for (size_t i = 0; i < changeovers.size(); ++i)
        {
            if (atA < 0 && changeovers[i].find(newA) != std::string::npos)
                atA = static_cast<std::ptrdiff_t>(i);
            else if (atA >= 0 && atB < 0 && changeovers[i].find(newB) != std::string::npos)
                atB = static_cast<std::ptrdiff_t>(i);
        }
        std::printf("--- notifications received ---\n%s", all.c_str());
        EXPECT_GE(atA, 0) << all;
        EXPECT_GT(atB, atA) << all;
        if (!changeovers.empty())
        {
            EXPECT_EQ(changeovers[0].substr(0, 10), "Quorvane\tN") << all;
        }
    }

    // Pause: frames are dropped and every device turns Unknown; resume brings them back.
    const double pausedAt = Realtime();
    ASSERT_TRUE(Click(m_frame->m_pauseButton)) << "the pause button";
    ASSERT_TRUE(PumpUntil([] { return PcapIsPaused(); })) << "the capture to pause";
    PumpFor(300);
    const uint64_t storedWhilePaused = Stored();
    PumpFor(2500);
    EXPECT_EQ(Stored(), storedWhilePaused);
    for (const auto& [identity, row] : TreeRows())
        EXPECT_EQ(row.state, "Unknown") << identity;
    Shot("live_3_paused");
    Note();
    EXPECT_GE(Find("Live capture has been paused"), 0);
    ASSERT_TRUE(Click(m_frame->m_pauseButton)) << "the pause button";
    ASSERT_TRUE(PumpUntil([] { return !PcapIsPaused(); })) << "the capture to resume";
    const double resumedAt = Realtime();
    Note();
    EXPECT_GE(Find("Live capture has been resumed"), 0);
    EXPECT_TRUE(WatchRows(
        [&](std::map<std::string, Row>& rows) {
            return StatesAre(rows, {{&CLOCK_B, "Master"}, {&CLOCK_S, "Slave"}});
        },
        8000));
    EXPECT_GT(Stored(), storedWhilePaused);
    PumpFor(1500);

    // The dump holds the PTP frames tcpdump saw on the same interface over the same seconds (the
    // paused ones excepted: they were dropped).
    const double tcpdumpStopped = Realtime();
    m_tcpdump.Stop(SIGINT);
    const std::vector<std::string> dumped = PtpFrames(dumpFile, 0, 1e12);
    ASSERT_FALSE(dumped.empty());
    const double firstDumped =
        atof(Output("tshark -r '" + dumpFile + "' -T fields -e frame.time_epoch -c 1").c_str());
    const double margin = 0.3;
    for (const auto& [from, to] : {std::make_pair(firstDumped, pausedAt - margin),
                                   std::make_pair(resumedAt + margin, tcpdumpStopped - margin)})
    {
        SCOPED_TRACE(wxString::Format("%.3f .. %.3f", from, to).ToStdString());
        // The same frames, in either order where two came at once: the bridge hands frames of
        // different clocks to the interface on different processors, and two capture sockets can
        // each take such a pair in its own order.
        std::vector<std::string> inDump = PtpFrames(dumpFile, from, to);
        std::vector<std::string> inTcpdump = PtpFrames(m_dir + "/tcpdump.pcap", from, to);
        std::sort(inDump.begin(), inDump.end());
        std::sort(inTcpdump.begin(), inTcpdump.end());
        EXPECT_GT(inDump.size(), 3u);
        EXPECT_EQ(inDump, inTcpdump);
        std::printf("dump and tcpdump compared over %.1f s: %zu PTP frames\n", to - from, inDump.size());
    }

    // Every UDP checksum on the wire is whole (tshark checks them when told), so no message row
    // may be marked as damaged.
    EXPECT_EQ(Output("tshark -o udp.check_checksum:TRUE -r '" + m_dir +
                     "/tcpdump.pcap' -Y 'udp.checksum.status != 1' 2>/dev/null | wc -l"),
              "0\n");
    {
        quorvLocker locker(m_frame->m_lock);
        quorvMsgList* store = m_frame->m_messageList;
        size_t damaged = 0;
        for (size_t i = 0; i < store->GetSize(); ++i)
            damaged += !store->GetAt(static_cast<uint32_t>(i))->IsUdpChecksumOk();
        EXPECT_EQ(damaged, 0u);
    }

    // G.8275.1 traffic replayed into the namespace: its devices show the profile. The profile is
    // told from the message rates, the messages counted in each second of the program's clock as
    // the frames arrive. A replay at the recorded pace falls behind on a busy machine, every sleep
    // of it ending late, so that the frames truly come at lower rates. So the frames are sent
    // here with the program's clock at their recorded times, and the clock moves on to the next
    // second only once the program has counted every frame sent before.
    const std::string replayed = CAPTURES + "/j5_g8275_1.pcap";
    const std::vector<RecordedFrame> frames = ReadPtpFrames(replayed);
    ASSERT_FALSE(frames.empty()) << replayed;
    const int port = quorvtest::PacketSocketIn("/var/run/netns/" + Ns("br"), "pq");
    ASSERT_GE(port, 0) << "no packet socket on pq of " << Ns("br");
    std::map<std::string, std::pair<PtpPortIdentity, uint64_t>> sentBy;
    const auto allCounted = [&]
    {
        return Watch(
            [&]
            {
                for (const auto& [key, sent] : sentBy)
                    if (Counted(sent.first) < sent.second)
                        return false;
                return true;
            },
            15000);
    };
    const int64_t replayStart = ClockNowMilliseconds();
    for (const RecordedFrame& frame : frames)
    {
        const int64_t at = replayStart + std::llround((frame.time - frames.front().time) * 1000);
        if (at / 1000 != ClockNowMilliseconds() / 1000)
        {
            ASSERT_TRUE(allCounted()) << "the replayed frames were not counted within 15 s";
        }
        ClockSetMilliseconds(at);
        ASSERT_EQ(send(port, frame.bytes.data(), frame.bytes.size(), 0), static_cast<ssize_t>(frame.bytes.size()))
            << strerror(errno);
        const PtpPortIdentity sender = SenderOf(frame);
        auto& sent = sentBy[std::string(frame.bytes.begin() + PTP_AT + 20, frame.bytes.begin() + PTP_AT + 30)];
        sent.first = sender;
        ++sent.second;
    }
    close(port);
    ASSERT_TRUE(allCounted()) << "the replayed frames were not counted within 15 s";
    // The clock stays at the last frame's time: the replayed devices are not aged while the
    // device list's timer, once a second, finds their profiles (a slave's from its master's).
    const std::string g8275 = ProfileToText(QUORV_PROFILE_G8275_1).ToStdString();
    std::map<std::string, std::string> profiles;
    // Both clocks of the replayed capture, the grandmaster and its slave. Nothing they show changes
    // any more: the bound only guards against a hang.
    EXPECT_TRUE(WatchRows(
        [&](std::map<std::string, Row>& rows)
        {
            profiles.clear();
            int withProfile = 0;
            for (const auto& [identity, row] : rows)
            {
                profiles[identity] = row.profile;
                withProfile += row.profile == g8275;
            }
            return withProfile >= 2;
        },
        16000))
        << "profiles: " <<
        [&]
    {
        std::string all;
        for (const auto& [identity, profile] : profiles)
            all += identity + "=" + profile + "; ";
        return all;
    }();
    Shot("live_4_g8275_1_replayed");
    // The linuxptp clocks of the changeover keep theirs.
    EXPECT_NE(profiles[Name(CLOCK_B)], g8275);

    m_frame->Close(true);
    EXPECT_TRUE(PumpUntil([this] { return !m_frame; }, 5000));
}
} // namespace
