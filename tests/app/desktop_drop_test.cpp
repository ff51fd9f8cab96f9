// Capture files dragged from the desktop onto the main window: a small drag source of our own
// (tests/tools/drag_source.c) offers a file as a text/uri-list, as a file manager does, and the
// real pointer drags it onto the message list through the X server's drag-and-drop protocol.
#include "app/app_ids.h"
#include "app/main_frame.h"

#include "core/base/ids.h"
#include "core/base/model.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/fake_devices.h"
#include "core/store/msglist.h"
#include "frame_fixture.h"
#include "gui_main.h"
#include "image_util.h"
#include "message_boxes.h"
#include "messages/message_list_panel.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <wx/filename.h>
#include <wx/process.h>
#include <wx/txtstrm.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using quorvtest::MovePointer;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

namespace
{
// While it lives, counts the drag-and-drop questions ("drag-motion") that the widgets of this
// process are asked: the message list is the window's only drop target.
class DragQuestions
{
public:
    DragQuestions()
        : m_signal(g_signal_lookup("drag-motion", GTK_TYPE_WIDGET)),
          m_hook(g_signal_add_emission_hook(m_signal, 0, &DragQuestions::OnQuestion, this, nullptr))
    {
    }
    ~DragQuestions() { g_signal_remove_emission_hook(m_signal, m_hook); }
    DragQuestions(const DragQuestions&) = delete;
    DragQuestions& operator=(const DragQuestions&) = delete;
    int Count() const { return m_count; }

private:
    static gboolean OnQuestion(GSignalInvocationHint*, guint, const GValue*, gpointer self)
    {
        ++static_cast<DragQuestions*>(self)->m_count;
        return TRUE;
    }
    guint m_signal;
    gulong m_hook;
    int m_count = 0;
};

const std::string CAPTURES = QUORV_CAPTURES;

// A child process whose end the toolkit has reported: only then may its object go.
class WatchedProcess : public wxProcess
{
public:
    void OnTerminate(int, int) override { m_ended = true; }
    bool m_ended = false;
};

// The drag source window, offering `file`; stopped by its process id.
class DragSource
{
public:
    explicit DragSource(const std::string& file)
    {
        m_process = std::make_unique<WatchedProcess>();
        m_process->Redirect();
        const wxString command =
            wxString::Format("%s 1200 120 \"%s\"", QUORV_DRAG_SOURCE, wxString::FromUTF8(file));
        m_pid = wxExecute(command, wxEXEC_ASYNC, m_process.get());
    }
    ~DragSource()
    {
        if (m_pid <= 0)
            return;
        wxProcess::Kill(m_pid, wxSIGTERM);
        // The toolkit's end-of-process notice refers to the process object: it must arrive first.
        EXPECT_TRUE(PumpUntil([this] { return m_process->m_ended; }, 5000));
    }
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    // The next line the tool prints ("x y" once shown, "sent" once a drop took the data).
    bool ReadLine(wxString* line, int timeoutMs = 15000)
    {
        return PumpUntil(
            [&]
            {
                while (m_process->IsInputAvailable())
                {
                    const int c = m_process->GetInputStream()->GetC();
                    if (c == '\n')
                    {
                        *line = m_pending;
                        m_pending.clear();
                        return true;
                    }
                    if (c != wxEOF)
                        m_pending += static_cast<char>(c);
                }
                return false;
            },
            timeoutMs);
    }

    bool Started() const { return m_pid > 0; }

private:
    std::unique_ptr<WatchedProcess> m_process;
    long m_pid = 0;
    wxString m_pending;
};

class DesktopDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorvtest::UseFakeDevices({{"qfakeA", 0, {{AF_INET, "10.241.0.1"}}}});
        m_frame = quorvtest::OpenMainFrame();
        ASSERT_TRUE(m_frame && m_frame->IsShownOnScreen());
    }

    void TearDown() override
    {
        quorvtest::CloseMainFrame(m_frame);
        PcapSetApi(nullptr);
    }

    size_t Stored()
    {
        quorvLocker locker(m_frame->m_lock);
        return m_frame->m_messageList->GetSize();
    }

    // Presses on the source, drags in small steps onto the message list and lets go there.
    void DragOntoTheList(DragSource& source)
    {
        wxString where;
        ASSERT_TRUE(source.ReadLine(&where)) << "the drag source never showed";
        long x = 0, y = 0;
        ASSERT_TRUE(where.BeforeFirst(' ').ToLong(&x) && where.AfterFirst(' ').ToLong(&y)) << where;
        const wxPoint from(static_cast<int>(x), static_cast<int>(y));
        const wxRect list = m_frame->m_messageListPanel->m_listCtrl->GetScreenRect();
        const wxPoint to = list.GetPosition() + wxPoint(list.width / 2, list.height / 2);
        ASSERT_TRUE(MovePointer(from));
        const DragQuestions questions;
        // The press grabs the pointer for the source, which gets the moves after it in order.
        m_sim.MouseDown();
        const int steps = 40;
        for (int i = 1; i <= steps; ++i)
        {
            const wxPoint at = from + wxPoint((to.x - from.x) * i / steps, (to.y - from.y) * i / steps);
            EXPECT_TRUE(MovePointer(at)) << "the pointer to reach " << at.x << ", " << at.y;
        }
        // The source sends the next place only once it has read the target's answer to the last
        // one: a second question to the list shows that the source has the list's answer. Small
        // moves over the list make the source send again.
        int moves = 0;
        const bool answered = PumpUntil(
            [&]
            {
                if (questions.Count() >= 2)
                    return true;
                ++moves;
                MovePointer(to + wxPoint(moves % 2, moves % 2));
                return false;
            });
        EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the answers to the drag to be sent";
        m_sim.MouseUp();
        ASSERT_TRUE(answered) << "the list to be asked about the drag twice; asked " << questions.Count()
                              << " times";
    }

    quorvtest::ScopedTempDir m_temp;
    wxWeakRef<quorvMainFrame> m_frame;
    wxUIActionSimulator m_sim;
};

int TsharkPtpFrames(const std::string& capture)
{
    const std::string command =
        "tshark -r '" + capture + "' -Y 'ptp && !icmp && !icmpv6' 2>/dev/null | wc -l";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    int count = -1;
    if (fscanf(pipe, "%d", &count) != 1)
        count = -1;
    pclose(pipe);
    return count;
}
} // namespace

// A capture file dragged onto the message list is opened as from the File menu: the store fills
// with the file's PTP messages, as many as tshark finds. The name has a space, which the
// uri-list carries escaped.
TEST_F(DesktopDropTest, DraggedCaptureFileIsOpened)
{
    const std::string file = m_temp.Path() + "/dropped capture.pcap";
    ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(CAPTURES + "/d_l2_p2p.pcap"), wxString::FromUTF8(file)));
    const int expected = TsharkPtpFrames(file);
    ASSERT_GT(expected, 0);
    ASSERT_EQ(Stored(), 0u);

    quorvtest::MessageBoxCatcher boxes;
    DragSource source(file);
    ASSERT_TRUE(source.Started());
    DragOntoTheList(source);
    wxString sent;
    EXPECT_TRUE(source.ReadLine(&sent)) << "no drop took the data";
    EXPECT_EQ(sent, "sent");
    EXPECT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return Stored() == static_cast<size_t>(expected); }, 10000))
        << Stored() << " stored, tshark finds " << expected;
    EXPECT_TRUE(boxes.m_boxes.empty());

    // For a human look: the list filled, the drag source beside the window.
    const char* shotDir = getenv("QUORV_SHOT_DIR");
    const wxString folder = shotDir && *shotDir ? wxString(shotDir) : wxGetCwd() + "/shots";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // The main timer lists the stored messages at its next update.
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_messageListPanel->m_listCtrl->GetItemCount() == long(Stored()); }))
        << "every stored message listed";
    EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the filled window to be laid out and painted";
    EXPECT_TRUE(quorvtest::ShootScreen(wxRect(0, 0, 1600, 800), folder + "/desktop_drop.png").IsOk());
}

// A file of another type dragged onto the list opens nothing and says why.
TEST_F(DesktopDropTest, DraggedFileOfAnotherTypeIsRefused)
{
    const std::string file = m_temp.Path() + "/notes.txt";
    ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(CAPTURES + "/d_l2_p2p.pcap"), wxString::FromUTF8(file)));
    quorvtest::MessageBoxCatcher boxes;
    DragSource source(file);
    ASSERT_TRUE(source.Started());
    DragOntoTheList(source);
    EXPECT_TRUE(PumpUntil([&] { return !boxes.m_boxes.empty(); }, 5000));
    ASSERT_EQ(boxes.m_boxes.size(), 1u);
    EXPECT_EQ(boxes.m_boxes[0].message, "Can not open file. Invalid file type.");
    EXPECT_EQ(boxes.m_boxes[0].caption, "Error");
    // Nothing may be opened after the box: wait until all the drop queued has been handled.
    EXPECT_TRUE(PumpUntilSettled(quorvtest::kMainWindowSettleMs)) << "the drop's events to be handled";
    EXPECT_EQ(Stored(), 0u);
}
