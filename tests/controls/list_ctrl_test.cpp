#include "controls/controls.h"
#include "gui_main.h"
#include "image_util.h"

#include <gtest/gtest.h>

#include <cstring>

#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace
{
// A virtual report list, as the program's large lists are: rows are only counted.
class CountedList : public quorvListCtrl
{
public:
    explicit CountedList(wxWindow* parent)
        : quorvListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL)
    {
        PlaceScrollbarBeside();
    }
    wxString OnGetItemText(long item, long column) const override
    {
        return wxString::Format("%ld.%ld", item, column);
    }
};

class ListCtrlTest : public quorvtest::FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_list = new CountedList(m_frame);
        for (const char* title : {"No.", "Time", "Type", "Source", "Destination"})
            m_list->AppendColumn(title, wxLIST_FORMAT_LEFT, 80);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_list, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_frame->Layout();
        for (wxWindow* child : m_list->GetChildren())
        {
            // The rows scroll in the list's main window; the other child is the column header.
            int& paints = child == m_list->GetTargetWindow() ? m_rowPaints : m_headerPaints;
            child->Bind(wxEVT_PAINT,
                        [&paints](wxPaintEvent& event)
                        {
                            ++paints;
                            event.Skip();
                        });
        }
        ASSERT_TRUE(quorvtest::PumpUntil([this] { return m_headerPaints > 0 && m_rowPaints > 0; }))
            << "the list was never drawn";
        ASSERT_TRUE(quorvtest::PumpUntilSettled());
        m_headerPaints = m_rowPaints = 0;
    }

    // Lets the list draw all that is pending.
    void Settle()
    {
        ASSERT_TRUE(quorvtest::PumpUntilSettled());
        // A paint the toolkit's frame clock still has to deliver.
        quorvtest::PumpFor(50);
    }

    CountedList* m_list = nullptr;
    int m_headerPaints = 0;
    int m_rowPaints = 0;
};
} // namespace

// Rows added and followed to the end, as a list does while a capture fills it, redraw the rows
// but not the column header, which has not changed; a change of a column does redraw it.
TEST_F(ListCtrlTest, HeaderIsDrawnOnlyWhenItChanges)
{
    struct Step
    {
        const char* what;
        long rowsAdded;
        bool followEnd;
    };
    // From no scrollbar to one, then a growing scroll range, then rows past the screen kept in view.
    const Step steps[] = {
        {"a few rows", 3, false},
        {"rows past the list's height", 40, false},
        {"more rows, the end kept in view", 200, true},
        {"many more rows, the end kept in view", 50000, true},
    };
    wxWindow* header = nullptr;
    for (wxWindow* child : m_list->GetChildren())
        if (child != m_list->GetTargetWindow())
            header = child;
    ASSERT_TRUE(header);
    long count = 0;
    for (const Step& step : steps)
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE(testing::Message() << step.what << ", round " << round);
            const int rowPaints = m_rowPaints;
            m_headerPaints = 0;
            // The rows' scrollbar, when it comes, takes its width from the header: a real change.
            const wxSize headerSize = header->GetSize();
            count += step.rowsAdded;
            m_list->SetItemCount(count);
            if (step.followEnd)
                m_list->EnsureVisible(count - 1);
            Settle();
            EXPECT_GT(m_rowPaints, rowPaints) << "the rows were not redrawn";
            if (header->GetSize() == headerSize)
                EXPECT_EQ(m_headerPaints, 0);
            else
                EXPECT_GT(m_headerPaints, 0) << "the header was resized but not redrawn";
        }

    m_headerPaints = 0;
    // The same count that the header's paints are counted with sees a column's change.
    m_list->SetColumnWidth(1, 120);
    Settle();
    EXPECT_GT(m_headerPaints, 0) << "a wider column did not redraw the header";
}

namespace
{
// What the screen shows of a window now, and again once the window has drawn itself anew: a
// window that shows stale pixels differs from its own fresh drawing.
struct ShownAndRedrawn
{
    wxImage shown;
    wxImage redrawn;
};

ShownAndRedrawn ShootAndRedraw(wxWindow* window, const wxString& name)
{
    const wxRect area = window->GetScreenRect();
    const wxString path = wxFileName::CreateTempFileName(name);
    ShownAndRedrawn shots;
    shots.shown = quorvtest::ShootScreen(area, path + "-shown.png");
    window->Refresh();
    window->Update();
    EXPECT_TRUE(quorvtest::PumpUntilSettled());
    shots.redrawn = quorvtest::ShootScreen(area, path + "-redrawn.png");
    for (const wxString& file : {path, path + "-shown.png", path + "-redrawn.png"})
        wxRemoveFile(file);
    return shots;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}
} // namespace

// Sideways wheel steps over the rows, sent by the X server as a user's wheel sends them, quick
// ones too: once they are taken, the column header shows its columns where the rows have theirs.
TEST_F(ListCtrlTest, HeaderFollowsRowsScrolledSideways)
{
    for (int column = 0; column < m_list->GetColumnCount(); ++column)
        m_list->SetColumnWidth(column, 260);
    m_list->SetItemCount(30);
    Settle();
    wxWindow* rows = m_list->GetTargetWindow();
    wxWindow* header = nullptr;
    for (wxWindow* child : m_list->GetChildren())
        if (child != rows)
            header = child;
    ASSERT_TRUE(header);
    ASSERT_TRUE(quorvtest::MovePointer(rows->GetScreenRect().GetPosition() + wxPoint(100, 60)));

    struct Steps
    {
        const char* what;
        int button; // 6 scrolls left, 7 right
        int count;
        int delayMs;
    };
    const Steps cases[] = {
        {"eight quick steps right", 7, 8, 10},
        {"three quick steps left", 6, 3, 10},
        {"two slow steps right", 7, 2, 300},
        {"twelve quick steps left, past the start", 6, 12, 5},
    };
    int lastStart = -1;
    for (const Steps& steps : cases)
    {
        SCOPED_TRACE(steps.what);
        const int started = m_list->GetScrollPos(wxHORIZONTAL);
        const wxString command =
            wxString::Format("xdotool click --repeat %d --delay %d %d", steps.count, steps.delayMs, steps.button);
        ASSERT_EQ(wxExecute(command, wxEXEC_SYNC | wxEXEC_NODISABLE), 0) << command;
        ASSERT_TRUE(quorvtest::PumpUntil([&] { return m_list->GetScrollPos(wxHORIZONTAL) != started; }))
            << "the wheel steps did not scroll the list";
        Settle();
        const ShownAndRedrawn shots = ShootAndRedraw(header, "header");
        EXPECT_TRUE(SamePixels(shots.shown, shots.redrawn)) << "the header shows another scroll position than the rows (at "
                                                            << m_list->GetScrollPos(wxHORIZONTAL) << ")";
        lastStart = m_list->GetScrollPos(wxHORIZONTAL);
    }
    EXPECT_EQ(lastStart, 0) << "the last steps go past the start";
}
