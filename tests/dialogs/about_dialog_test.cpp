// The about box and its version check against a web server of the test's own on the loopback
// interface (the test build's web host), with real clicks on its links and its close button and a
// recording "xdg-open" in place of the browser.
#include "dialogs/about_dialog.h"

#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "core/base/version.h"
#include "dialog_driver.h"
#include "image_util.h"
#include "test_util.h"

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/filename.h>
#include <wx/timer.h>

using quorvtest::ClickToEnd;
using quorvtest::ClickWindow;
using quorvtest::DestroyDialog;
using quorvtest::MovePointer;
using quorvtest::PumpFor;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;
using quorvtest::RunModal;

namespace
{
// A one-thread HTTP server on 127.0.0.1 at the web host's port: it answers every request with
// `reply` (or, when stall is set, reads the request and answers nothing until it is stopped) and
// keeps the requests it read.
class LoopbackServer
{
public:
    // The socket is already listening when the constructor returns, so a dialog opened on the next
    // line can connect even if the thread has not reached accept yet. A failed bind or listen
    // leaves m_ok false and no thread running, which is why the tests check Ok() first.
    LoopbackServer(std::string reply, bool stall = false) : m_reply(std::move(reply)), m_stall(stall)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        // The tests bind the same port again and again, and this server is the side that closes
        // each connection. Without SO_REUSEADDR, connections lingering in TIME_WAIT could make the
        // next bind fail.
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(AboutWebPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               listen(m_socket, 4) == 0;
        // Started in the constructor body rather than the initializer list, because Serve uses
        // m_mutex and m_requests, which are declared after m_thread and so are constructed later
        // than it.
        if (m_ok)
            m_thread = std::thread([this] { Serve(); });
    }
    // The order matters: the flag ends Serve, the join waits for it, and only then is the socket
    // closed that Serve polls. After a failed bind there is no thread to join, hence the joinable
    // check.
    ~LoopbackServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        close(m_socket);
    }
    bool Ok() const { return m_ok; }
    // Returns a copy taken under the lock. Serve stores a request before it answers it, so a
    // client that has its reply can count on its request being in this list.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests;
    }

private:
    // Every wait is bounded, so the thread ends soon after m_stop.
    void Serve()
    {
        while (!m_stop)
        {
            pollfd listening = {m_socket, POLLIN, 0};
            // The time-out brings the loop back to its m_stop check about every 50 ms; a plain
            // accept would block until a client came.
            if (poll(&listening, 1, 50) <= 0)
                continue;
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char buffer[2048];
            // Reads up to the blank line that ends the headers. The search covers the whole text
            // collected so far, so an end mark split over two reads is still found.
            while (request.find("\r\n\r\n") == std::string::npos && !m_stop)
            {
                pollfd in = {client, POLLIN, 0};
                if (poll(&in, 1, 50) <= 0)
                    continue;
                const ssize_t n = read(client, buffer, sizeof buffer);
                // A client that closes early ends the reading, but what it sent until then is
                // still recorded below.
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                // The lock has a scope of its own so that it is released before the stall or the
                // write; otherwise Requests() would block for as long as a stalled client is held.
                std::lock_guard<std::mutex> guard(m_mutex);
                m_requests.push_back(request);
            }
            // Keeps the connection open without sending, so the client sees neither data nor an
            // end of file and has to run into its own time-out.
            while (m_stall && !m_stop)
                usleep(20000);
            if (!m_stall)
            {
                const ssize_t sent = write(client, m_reply.data(), m_reply.size());
                (void)sent;
            }
            close(client);
        }
    }

    std::string m_reply;
    bool m_stall;
    int m_socket = -1;
    bool m_ok = false;
    // Set by the test's thread and read by the server's, hence atomic. m_reply and m_stall need no
    // guard, as they do not change once the thread runs.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

// Content-Length is the body's size in bytes: "2.3.4\nmore" gives 10.
std::string Reply(const char* status, const std::string& body)
{
    return std::string("HTTP/1.0 ") + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

const wxColour kLinkBlue(0, 105, 180);
const wxColour kGrey(82, 82, 82);

// Puts a script named xdg-open first on the PATH and owns at most one open dialog. A test starts
// its server before Open, because the dialog makes its request while it is being constructed.
class AboutDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A browser that only writes down what it was asked to open.
        m_bin = m_temp.Path() + "/bin";
        wxFileName::Mkdir(m_bin, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        m_opened = m_temp.File("opened.txt");
        // Each call appends one line, its arguments joined by spaces, so the lines of the file
        // count the calls.
        quorvtest::WriteFile(m_bin + "/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + m_opened + "'\n");
        chmod((m_bin + "/xdg-open").c_str(), 0755);
        const char* path = getenv("PATH");
        m_oldPath = path ? path : "";
        // Put in front so that the script is found before an installed xdg-open. Child processes
        // inherit the changed environment.
        setenv("PATH", (m_bin + ":" + m_oldPath).c_str(), 1);
        unsetenv("BROWSER");
    }
    void TearDown() override
    {
        // Reached with a dialog still open when a test stops at a failed assertion or leaves its
        // last dialog to the fixture. The test's local server is gone by then.
        if (m_dialog)
            Close();
        setenv("PATH", m_oldPath.c_str(), 1);
    }

    // Returns after the version request has succeeded or failed, so the labels can be read at
    // once. It overwrites m_dialog, so a previous dialog must be closed first.
    quorvAboutDialog* Open(bool smallFont = false)
    {
        m_dialog = new quorvAboutDialog(nullptr, smallFont);
        return m_dialog;
    }
    void Close()
    {
        DestroyDialog(m_dialog);
        // Cleared so that TearDown does not destroy the same dialog twice.
        m_dialog = nullptr;
    }

    // The addresses the browser was asked to open.
    std::vector<std::string> Opened(size_t atLeast)
    {
        // The script runs in a process of its own and its line appears some time after the click,
        // hence the wait. With atLeast 0 the condition holds for an empty list too, and the
        // current lines are returned.
        EXPECT_TRUE(PumpUntil([&] { return quorvtest::ReadLines(m_opened).size() >= atLeast; }, 5000))
            << "the browser to be asked for " << atLeast << " address(es)";
        return quorvtest::ReadLines(m_opened);
    }

    quorvtest::ScopedTempDir m_temp{false};
    std::string m_bin;
    std::string m_opened;
    std::string m_oldPath;
    quorvAboutDialog* m_dialog = nullptr;
    wxUIActionSimulator m_sim;
};
} // namespace

TEST(AboutWebHost, TestBuildAsksTheLoopbackInterface)
{
    EXPECT_STREQ(AboutWebHost(), "127.0.0.1");
    // LoopbackServer binds this very number; with 0 the system would pick a port the dialog does
    // not know.
    EXPECT_NE(AboutWebPort(), 0);
    const wxString host = wxString::Format("127.0.0.1:%u", static_cast<unsigned>(AboutWebPort()));
    EXPECT_EQ(AboutWebLink(), "https://" + host);
    EXPECT_EQ(AboutDownloadAddress(), "https://" + host + "/dl/suse/quorvane.x86_64.rpm");
}

TEST_F(AboutDialogTest, WindowTextsAndRequest)
{
    LoopbackServer server(Reply("200 OK", "2.3.4\nmore"));
    ASSERT_TRUE(server.Ok());
    quorvAboutDialog* dialog = Open();
    EXPECT_EQ(dialog->GetId(), ID_ABOUT_DIALOG);
    EXPECT_EQ(dialog->GetTitle(), "About Quorvane");
    EXPECT_EQ(dialog->m_titleLabel->GetLabel(), "About Quorvane");
    EXPECT_EQ(dialog->GetName(), "dialog");
    EXPECT_FALSE(dialog->HasFlag(wxRESIZE_BORDER));
    EXPECT_EQ(dialog->m_headingLabel->GetLabel(), "Tavrenic Quorvane");
    EXPECT_EQ(dialog->m_versionCaption->GetLabel(), "Version: ");
    EXPECT_EQ(dialog->m_versionLabel->GetLabel(), GetVersionText());
    EXPECT_EQ(dialog->m_latestVersionCaption->GetLabel(), "Latest Version available:");
    EXPECT_EQ(dialog->m_rightsLabel->GetLabel(), "All rights reserved.");
    EXPECT_FALSE(dialog->m_copyrightLabel->GetLabel().empty());
    EXPECT_FALSE(dialog->m_trademarkLabel->GetLabel().empty());
    EXPECT_EQ(dialog->m_webLinkLabel->GetLabel(), AboutWebLink());
    EXPECT_EQ(dialog->m_webLinkLabel->GetForegroundColour(), kLinkBlue);
    EXPECT_TRUE(dialog->m_webLinkLabel->GetFont().GetUnderlined());
    EXPECT_EQ(dialog->m_logo->GetBitmap().GetWidth(), 256);
    EXPECT_TRUE(quorvtest::SameImage(dialog->m_logo->GetBitmap(), 255));
    EXPECT_NE(dialog->GetTitle(), "QUORV About Dialog");
    Close();
    // A new dialog asks again.
    Open();
    Close();
    // Two dialogs were built, so two requests show that each one asks exactly once and that no
    // earlier answer is reused.
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests)
    {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The minor HTTP version is left open.
        EXPECT_EQ(request.rfind("GET /latest.ver HTTP/1.", 0), 0u) << request;
        EXPECT_NE(request.find("Content-type: text/html; charset=utf-8\r\n"), std::string::npos) << request;
    }
}

// What the latest-version label shows for each outcome of the request.
TEST_F(AboutDialogTest, LatestVersionOutcomes)
{
    struct Case
    {
        const char* name;
        std::string reply; // empty: no server at all
        wxString text;
        bool blue;
        bool underlined;
    };
    // With status 200 the text runs to the first line feed or to 20 bytes: "2.3.4\r\n" keeps its
    // carriage return, and 30 digits are cut to the first 20. An empty body still counts as
    // success. Other statuses and a refused connection give a grey "-", whereas a "-" sent by the
    // server is blue but not underlined.
    const Case cases[] = {
        {"version and more lines", Reply("200 OK", "2.3.4\nmore"), "2.3.4", true, true},
        {"carriage return kept", Reply("200 OK", "2.3.4\r\n"), "2.3.4\r", true, true},
        {"twenty bytes at most", Reply("200 OK", "123456789012345678901234567890"), "12345678901234567890",
         true, true},
        {"ampersand literally", Reply("200 OK", "a&b"), "a&b", true, true},
        {"dash", Reply("200 OK", "-\n"), "-", true, false},
        {"empty body", Reply("200 OK", ""), "", true, true},
        {"not found", Reply("404 Not Found", "<html>\r\n"), "-", false, false},
        {"redirect", Reply("301 Moved Permanently", "<html>\r\n<body>moved</body>"), "-", false, false},
        {"refused", "", "-", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lives for one case only, which frees the port for the next. In the "refused" case it
        // stays null and nothing listens on the port.
        std::unique_ptr<LoopbackServer> server;
        if (!c.reply.empty())
        {
            server.reset(new LoopbackServer(c.reply));
            ASSERT_TRUE(server->Ok());
        }
        quorvAboutDialog* dialog = Open();
        quorvLabel* label = dialog->m_latestVersionLabel;
        // GetLabelText removes mnemonic marks and turns "&&" into "&", so "a&b" comes out only if
        // the label holds "a&&b".
        EXPECT_EQ(wxControl::GetLabelText(label->GetLabel()), c.text);
        EXPECT_EQ(label->GetForegroundColour(), c.blue ? kLinkBlue : kGrey);
        EXPECT_EQ(label->GetFont().GetUnderlined(), c.underlined);
        Close();
    }
}

// A clicked version opens the download address, a clicked web link the web site; a "-" opens
// nothing. The close button ends the dialog with OK.
TEST_F(AboutDialogTest, LinksAndCloseButton)
{
    {
        LoopbackServer server(Reply("200 OK", "2.3.4\nmore"));
        ASSERT_TRUE(server.Ok());
        quorvAboutDialog* dialog = Open();
        const int result =
            RunModal(dialog,
                     [&]
                     {
                         ClickWindow(m_sim, dialog->m_latestVersionLabel);
                         EXPECT_EQ(Opened(1), std::vector<std::string>{AboutDownloadAddress().ToStdString()});
                         ClickWindow(m_sim, dialog->m_webLinkLabel);
                         // The list keeps the first click's address, so the newest one is at the
                         // back.
                         EXPECT_EQ(Opened(2).back(), AboutWebLink().ToStdString());
                         ClickToEnd(m_sim, dialog, dialog->m_closeButton);
                     });
        // RunModal ends a loop left running with wxID_ABORT, so wxID_OK shows that the button's
        // click ended it.
        EXPECT_EQ(result, wxID_OK);
        Close();
    }
    // The first server went out of scope with the block above, so the port is free again.
    LoopbackServer server(Reply("200 OK", "-"));
    ASSERT_TRUE(server.Ok());
    quorvAboutDialog* dialog = Open();
    RunModal(dialog,
             [&]
             {
                 ClickWindow(m_sim, dialog->m_latestVersionLabel);
                 // The browser would start as a process of its own: nothing marks that none was
                 // started, so give one the time it would take to show in the list.
                 PumpFor(500);
                 ClickToEnd(m_sim, dialog, dialog->m_closeButton);
             });
    // Still the two addresses from the first half: the click on "-" added none.
    EXPECT_EQ(Opened(0).size(), 2u);
}

// A server that never answers: the label shows "-" after the 3 s time-out, and while the request
// waits no timer of the program runs (the socket blocks instead of running the event loop).
TEST_F(AboutDialogTest, StalledReplyTimesOutWithoutRunningTheEventLoop)
{
    LoopbackServer server("", true);
    ASSERT_TRUE(server.Ok());
    // Built from inside a running event loop, as the About command builds it.
    auto* host = new wxDialog(nullptr, wxID_ANY, "host");
    int ticks = 0;
    bool queuedRan = false;
    long elapsed = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&ticks](wxTimerEvent&) { ++ticks; });
    // The script leaves the host open, so RunModal ends its loop once the script returns.
    RunModal(host,
             [&]
             {
                 // At 100 ms a tick, a wait of 3 s would count about 30 ticks if the event loop
                 // ran meanwhile.
                 timer.Start(100);
                 // Catches even a single pass over the pending events, which might be too short
                 // for a tick.
                 host->CallAfter([&queuedRan] { queuedRan = true; });
                 const wxLongLong start = wxGetLocalTimeMillis();
                 Open();
                 elapsed = (wxGetLocalTimeMillis() - start).ToLong();
                 // Stopped before control returns to the host's loop, where a due tick would be
                 // delivered and counted.
                 timer.Stop();
                 // Checked inside the script, because the loop may run the queued call as soon as
                 // the script returns.
                 EXPECT_FALSE(queuedRan);
             });
    host->Destroy();
    quorvAboutDialog* dialog = m_dialog;
    EXPECT_EQ(ticks, 0);
    // The lower bound tells a real time-out from a request that failed at once; the upper one
    // leaves room for a slow machine.
    EXPECT_GE(elapsed, 2800);
    EXPECT_LE(elapsed, 8000);
    EXPECT_EQ(dialog->m_latestVersionLabel->GetLabel(), "-");
    EXPECT_EQ(dialog->m_latestVersionLabel->GetForegroundColour(), kGrey);
}

TEST_F(AboutDialogTest, FontsAndImagesBySmallFontFlag)
{
    LoopbackServer server(Reply("200 OK", "2.3.4"));
    ASSERT_TRUE(server.Ok());
    for (const bool small : {false, true})
    {
        quorvAboutDialog* dialog = Open(small);
        EXPECT_EQ(dialog->m_titleLabel->GetFont().GetPointSize(), small ? 8 : 10);
        EXPECT_EQ(dialog->m_titleLabel->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(dialog->m_headingLabel->GetFont().GetPointSize(), small ? 7 : 9);
        EXPECT_EQ(dialog->m_headingLabel->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        for (quorvLabel* label : {dialog->m_versionCaption, dialog->m_versionLabel,
                                  dialog->m_latestVersionLabel, dialog->m_copyrightLabel,
                                  dialog->m_rightsLabel, dialog->m_trademarkLabel, dialog->m_webLinkLabel})
        {
            EXPECT_EQ(label->GetFont().GetPointSize(), small ? 7 : 8);
            EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);
            EXPECT_EQ(label->GetFont().GetFaceName(), "Arial");
        }
        // The image numbers do not follow the order of the states: hover is normal plus 2 and
        // pressed is normal plus 1, as in 199, 201, 200.
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_closeButton->m_normalBitmap, small ? 102 : 199));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_closeButton->m_hoverBitmap, small ? 104 : 201));
        EXPECT_TRUE(quorvtest::SameImage(dialog->m_closeButton->m_pressedBitmap, small ? 103 : 200));
        Close();
    }
}

TEST_F(AboutDialogTest, Screenshots)
{
    LoopbackServer server(Reply("200 OK", "2.3.4\n"));
    ASSERT_TRUE(server.Ok());
    const wxString folder = wxString(QUORV_SHOT_DIR);
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (const bool small : {false, true})
    {
        quorvAboutDialog* dialog = Open(small);
        RunModal(dialog,
                 [&]
                 {
                     // Moved 40 pixels past the corner so that no control is drawn in its hover
                     // state. A failed assertion leaves only this lambda, and RunModal then ends
                     // the loop.
                     ASSERT_TRUE(MovePointer(dialog->GetScreenRect().GetBottomRight() + wxPoint(40, 40)));
                     ASSERT_TRUE(PumpUntilSettled()) << "the pointer's leaving to be handled";
                     const wxString path =
                         folder + wxString::Format("/about_%s.png", small ? "small" : "normal");
                     // Checks only that a picture was taken, not what it shows.
                     EXPECT_TRUE(quorvtest::ShootScreen(dialog->GetScreenRect(), path).IsOk());
                     ClickToEnd(m_sim, dialog, dialog->m_closeButton);
                 });
        Close();
    }
}
