// The rebuild's progress window: what it disables while it is up, and what it gives back.
#include "panel_host.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/timer.h>

namespace
{
using quorvtest::PumpUntil;

class ProgressWindowTest : public quorvtest::PanelHostTest
{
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
} // namespace
