// The rebuild's progress window: what it disables while it is up, and what it gives back.
#include "panel_host.h"

#include "core/store/msg_event.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/timer.h>

namespace
{
using quorvtest::PumpUntil;

class ProgressWindowTest : public quorvtest::PanelHostTest
{
protected:
    void StoreSyncs(int count)
    {
        const quorvtest::PtpFrame sync = quorvtest::V1SyncFrame(false);
        for (int i = 0; i < count; ++i)
            quorvtest::StoreFrame(m_panel, sync);
    }
    // The main window's windows that hold the panel, the details view beside it, and the panel.
    std::vector<wxWindow*> Containers() const
    {
        return {m_outer, m_inner, m_devices, m_sub, m_inner->GetWindow2(), m_panel};
    }
};

// While the rebuild's progress window is up, the main window's content and every other top-level
// window are disabled, the main window itself is not (it must hear a close); afterwards each one
// is enabled again, except a window that was disabled before the rebuild, which stays so.
TEST_F(ProgressWindowTest, DisablesForTheRebuildAndGivesBack)
{
    auto* disabledBefore = new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    disabledBefore->Disable();
    auto* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(600, 40), wxSize(200, 100));
    other->Show();
    ASSERT_TRUE(PumpUntil([&] { return other->IsShownOnScreen(); })) << "the other window to show";
    const quorvtest::PtpFrame sync = quorvtest::V1SyncFrame(false);
    for (int i = 0; i < 20000; ++i)
        quorvtest::StoreFrame(m_panel, sync);

    struct Seen
    {
        bool dialog = false;
        bool frame = false;
        bool content = true;
        bool other = true;
        bool before = true;
    } seen;
    wxTimer inside;
    inside.Bind(wxEVT_TIMER,
                [&](wxTimerEvent&)
                {
                    if (!m_panel->m_updating)
                        return;
                    for (wxWindow* window : wxTopLevelWindows)
                        if (dynamic_cast<wxProgressDialog*>(window) && window->IsShown())
                            seen.dialog = true;
                    if (!seen.dialog)
                        return;
                    seen.frame = m_frame->IsEnabled();
                    seen.content = m_outer->IsEnabled() || m_panel->IsEnabled();
                    seen.other = other->IsEnabled();
                    seen.before = disabledBefore->IsThisEnabled();
                });
    inside.Start(1);
    m_panel->ReloadList();
    inside.Stop();

    ASSERT_TRUE(seen.dialog) << "no progress window was seen while the rows were rebuilt";
    EXPECT_TRUE(seen.frame) << "the main window could not hear a close";
    EXPECT_FALSE(seen.content) << "the main window's content took input during the rebuild";
    EXPECT_FALSE(seen.other) << "another window took input during the rebuild";
    EXPECT_FALSE(seen.before);
    EXPECT_EQ(m_panel->m_listCtrl->GetItemCount(), 20000);
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_TRUE(m_outer->IsEnabled());
    EXPECT_TRUE(m_panel->m_listCtrl->IsEnabled());
    EXPECT_TRUE(other->IsEnabled());
    EXPECT_FALSE(disabledBefore->IsThisEnabled()) << "a window disabled before the rebuild was enabled";
    other->Destroy();
    disabledBefore->Destroy();
}
} // namespace

namespace
{
// The main window's content is disabled for the rebuild a slice at a time, the list's own windows
// in the first slice, before anything is listed; the dialog comes once all of it is disabled, and
// afterwards the windows are enabled again, also a slice at a time, except one disabled before.
TEST_F(ProgressWindowTest, DisablesASliceAtATimeTheListFirst)
{
    auto* disabledBefore = new wxPanel(m_outer, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    disabledBefore->Disable();
    const quorvtest::PtpFrame sync = quorvtest::V1SyncFrame(false);
    for (int i = 0; i < 20000; ++i)
        quorvtest::StoreFrame(m_panel, sync);
    // No time at all: each slice disables or enables one window.
    m_panel->m_updateBudget = std::chrono::milliseconds(0);
    const auto dialogShown = []
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (dynamic_cast<wxProgressDialog*>(window) && window->IsShown())
                return true;
        return false;
    };
    wxWindow* details = m_inner->GetWindow2();
    ASSERT_TRUE(details && details->IsEnabled());

    m_panel->ReloadList();
    EXPECT_TRUE(m_panel->m_updating);
    EXPECT_FALSE(m_panel->IsEnabled()) << "the list took input once the rebuild had begun";
    EXPECT_TRUE(details->IsEnabled()) << "the whole window was disabled at once";
    EXPECT_FALSE(dialogShown()) << "the dialog came before the window was disabled";
    EXPECT_EQ(m_panel->m_listCtrl->GetItemCount(), 0);

    bool contentDisabled = false;
    bool frameEnabled = false;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            if (!dialogShown())
                return false;
            contentDisabled = !m_outer->IsEnabled() && !details->IsEnabled();
            frameEnabled = m_frame->IsEnabled();
            return true;
        },
        60000))
        << "the progress window to show";
    EXPECT_TRUE(contentDisabled) << "the dialog came before the whole window was disabled";
    EXPECT_TRUE(frameEnabled) << "the main window could not hear a close";

    ASSERT_TRUE(PumpUntil([&] { return !m_panel->m_updating && m_panel->m_listCtrl->IsEnabled(); }, 60000))
        << "the rebuild to end and the list to be enabled again";
    EXPECT_EQ(m_panel->m_listCtrl->GetItemCount(), 20000);
    ASSERT_TRUE(PumpUntil([&] { return m_outer->IsEnabled() && details->IsEnabled(); }, 60000))
        << "the window to be enabled again";
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_FALSE(disabledBefore->IsThisEnabled()) << "a window disabled before the rebuild was enabled";
    disabledBefore->Destroy();
}

// Messages that leave the store while the windows are being disabled for a rebuild (the memory
// limits go on removing the oldest) are not waited for: the rebuild lists what is stored when its
// walk begins.
TEST_F(ProgressWindowTest, RebuildListsWhatIsStoredWhenItsWalkBegins)
{
    const quorvtest::PtpFrame sync = quorvtest::V1SyncFrame(false);
    for (int i = 0; i < 20000; ++i)
        quorvtest::StoreFrame(m_panel, sync);
    // No time at all: the windows are disabled one a slice, so the rebuild is still disabling them
    // when the first call returns.
    m_panel->m_updateBudget = std::chrono::milliseconds(0);
    m_panel->ReloadList();
    ASSERT_TRUE(m_panel->m_updating);
    ASSERT_EQ(m_panel->m_listCtrl->GetItemCount(), 0);
    {
        quorvLocker locker(m_panel->GetLock());
        m_panel->RemoveRange(0, uint32_t(m_panel->m_messages.size() - 1));
        m_panel->quorvMsgList::RemoveAt(0);
    }
    for (int i = 0; i < 4000; ++i)
        quorvtest::StoreFrame(m_panel, sync);
    ASSERT_TRUE(PumpUntil([&] { return !m_panel->m_updating; }, 60000)) << "the rebuild to end";
    EXPECT_EQ(m_panel->m_listCtrl->GetItemCount(), 4000);
}

// After a rebuild whose windows were disabled over several slices, the selection it ends with is
// handled (the details view fills from that queued event and is drawn anew) before any window is
// enabled again: the first slice of enabling draws the whole content again, and both in one turn of
// the loop stall the window.
TEST_F(ProgressWindowTest, EnablesAgainOnlyAfterTheRebuildsSelectionIsHandled)
{
    StoreSyncs(20000);
    // No time at all: the windows are disabled one a slice.
    m_panel->m_updateBudget = std::chrono::milliseconds(0);
    const std::vector<wxWindow*> containers = Containers();
    struct Watch
    {
        const std::vector<wxWindow*>* containers = nullptr;
        bool selected = false;
        bool anyEnabled = false;
        void OnSelected(quorvMsgEvent& event)
        {
            event.Skip();
            if (!event.GetMessage() || selected)
                return;
            selected = true;
            for (wxWindow* window : *containers)
                anyEnabled = anyEnabled || window->IsThisEnabled();
        }
    } watch;
    watch.containers = &containers;
    m_frame->Bind(quorvEVT_MESSAGE_SELECTED, &Watch::OnSelected, &watch);

    m_panel->ReloadList();
    const bool ended = PumpUntil([&] { return !m_panel->m_updating && watch.selected; }, 60000);
    const bool enabled = PumpUntil(
        [&]
        {
            return std::all_of(containers.begin(), containers.end(),
                               [](wxWindow* window) { return window->IsEnabled(); });
        },
        60000);
    m_frame->Unbind(quorvEVT_MESSAGE_SELECTED, &Watch::OnSelected, &watch);
    ASSERT_TRUE(ended) << "the rebuild to end with a selection";
    EXPECT_FALSE(watch.anyEnabled) << "a window was enabled again before the rebuild's selection was handled";
    EXPECT_TRUE(enabled) << "the window to be enabled again";
    EXPECT_EQ(m_panel->m_listCtrl->GetItemCount(), 20000);
}

// The main window's tick that comes right after a slice of enabling that changed windows on the
// screen leaves the toolkit that slice's layout and drawing first: its walk waits for a turn of the
// loop of its own, and then lists what came meanwhile.
TEST_F(ProgressWindowTest, UpdateAfterASliceOfEnablingWaitsForATurnOfItsOwn)
{
    StoreSyncs(20000);
    // No time at all: the windows are enabled one a slice, and the walk of an update lists one
    // chunk of messages at once.
    m_panel->m_updateBudget = std::chrono::milliseconds(0);
    const std::vector<wxWindow*> containers = Containers();
    const auto enabledCount = [&]
    {
        return std::count_if(containers.begin(), containers.end(),
                             [](wxWindow* window) { return window->IsThisEnabled(); });
    };

    m_panel->ReloadList();
    ASSERT_TRUE(PumpUntil([&] { return !m_panel->m_updating && enabledCount() == 0; }, 60000))
        << "the rebuild to end with its windows disabled";
    ASSERT_EQ(m_panel->m_listCtrl->GetItemCount(), 20000);
    // The slices after the first are held until the test has looked: a busy machine could
    // otherwise run several between two looks.
    const std::function<void()> slice = m_panel->m_greyTimer.m_run;
    bool held = false;
    m_panel->m_greyTimer.m_run = [&] { held = true; };
    ASSERT_TRUE(PumpUntil([&] { return enabledCount() > 0 || held; }, 60000)) << "a slice of enabling";
    if (held && enabledCount() == 0)
    {
        // The first slice came from the timer: let it run, and hold the next.
        held = false;
        slice();
    }
    ASSERT_GT(enabledCount(), 0) << "a slice of enabling";
    ASSERT_LT(enabledCount(), long(containers.size())) << "the windows were enabled at once";

    StoreSyncs(10);
    m_panel->UpdateListWhenChanged();
    EXPECT_EQ(m_panel->m_listCtrl->GetItemCount(), 20000)
        << "the walk ran in the same turn of the loop as the enabling slice's drawing";
    EXPECT_TRUE(PumpUntil([&] { return m_panel->m_listCtrl->GetItemCount() == 20010; }, 60000))
        << "the new messages to be listed in a later turn";
    m_panel->m_greyTimer.m_run = slice;
    if (held)
        slice();
    EXPECT_TRUE(PumpUntil([&] { return enabledCount() == long(containers.size()); }, 60000))
        << "the window to be enabled again";
}
} // namespace

namespace
{
class GreyingTest : public quorvtest::FrameTest
{
};

// A slice of disabling or enabling counts the drawing it leaves for the loop's next turn: a window
// on the screen whose drawing takes longer than the budget is a slice of its own, while windows
// that are not on the screen leave nothing to draw and go together. Either way every window is
// disabled in the end and enabled again afterwards.
TEST_F(GreyingTest, SlicesCountWhatIsLeftToDraw)
{
    m_frame->SetClientSize(800, 600);
    struct Case
    {
        const char* name;
        bool shown;
        size_t firstSlice;
        bool drew;
    } const cases[] = {
        {"on the screen", true, 1, true},
        {"hidden", false, 3, false},
    };
    // Shorter than drawing one window the size of the frame, far longer than disabling three.
    const auto budget = std::chrono::milliseconds(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* holder = new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), m_frame->GetClientSize());
        std::vector<wxWindow*> windows;
        for (int i = 0; i < 3; ++i)
            windows.push_back(new wxPanel(holder, wxID_ANY, wxPoint(0, 0), holder->GetSize()));
        holder->Show(c.shown);
        ASSERT_TRUE(quorvtest::PumpUntil([&] { return windows[0]->IsShownOnScreen() == c.shown; }))
            << "the windows to be " << (c.shown ? "shown" : "hidden");
        const auto enabledCount = [&]
        {
            return size_t(
                std::count_if(windows.begin(), windows.end(), [](wxWindow* window) { return window->IsThisEnabled(); }));
        };

        quorvGreying greying;
        greying.Plan(holder, nullptr);
        EXPECT_EQ(greying.Step(true, budget), c.firstSlice == windows.size());
        EXPECT_EQ(windows.size() - enabledCount(), c.firstSlice);
        EXPECT_EQ(greying.Drew(), c.drew);
        while (!greying.Step(true, budget))
            ;
        EXPECT_EQ(enabledCount(), 0u);
        EXPECT_TRUE(holder->IsThisEnabled()) << "the window standing in for the main window was disabled";

        EXPECT_EQ(greying.Step(false, budget), c.firstSlice == windows.size());
        EXPECT_EQ(enabledCount(), c.firstSlice);
        EXPECT_EQ(greying.Drew(), c.drew);
        while (!greying.Step(false, budget))
            ;
        EXPECT_EQ(enabledCount(), windows.size());
        EXPECT_FALSE(greying.Pending());
        holder->Destroy();
    }
}
} // namespace
