#include "controls/extension_frame.h"
#include "controls/subpanel.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "image_util.h"
#include "gui_main.h"
#include "main_window.h"
#include "resources/builtin_images.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/process.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using quorvtest::MovePointer;
using quorvtest::InputReleaseCount;
using quorvtest::PumpFor;
using quorvtest::PumpUntilInputHandled;
using quorvtest::PumpUntilSettled;
using quorvtest::Settled;
using quorvtest::PumpUntil;
using quorvtest::SameImage;
using quorvtest::WindowManager;

namespace
{
wxFont Arial(int points)
{
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial");
}

// A hosted panel that does what the sub panel asks of every main-window panel: its Show records
// where the detached frame is (while that frame is shown and not maximised) in the sub panel and
// in the layout settings, and its SetSmallFont switches its texts between 7 and 8 pt.
class TestContent : public quorvPanel
{
public:
    TestContent(quorvSubPanel* host, quorvLayoutPanel which, wxMutex* lock)
        : quorvPanel(host, wxID_ANY), m_which(which), m_lock(lock)
    {
        m_text = new quorvLabel(this, wxID_ANY, "content", wxPoint(5, 5));
        m_text->SetFont(Arial(8));
    }

    bool Show(bool show = true) override
    {
        auto* host = dynamic_cast<quorvSubPanel*>(GetParent());
        quorvExtensionFrame* frame = host ? host->m_extensionFrame : nullptr;
        if (frame && frame->IsShown() && !frame->IsMaximized())
        {
            const wxRect rect(frame->GetPosition(), frame->GetSize());
            const int32_t values[4] = {rect.x, rect.y, rect.width, rect.height};
            quorvLocker locker(m_lock);
            quorvPrefsLayout* layout = GetPreferences()->GetLayout();
            for (int i = 0; i < 4; ++i)
            {
                host->m_frameRect[i] = values[i];
                layout->m_panelRect[m_which][i] = values[i];
            }
        }
        return quorvPanel::Show(show);
    }

    void SetSmallFont(bool small) override
    {
        quorvPanel::SetSmallFont(small);
        BeginUpdate();
        m_text->SetFont(Arial(small ? 7 : 8));
        EndUpdate();
        m_smallFontCalls.push_back(small);
    }

    quorvLabel* m_text;
    std::vector<bool> m_smallFontCalls;

private:
    quorvLayoutPanel m_which;
    wxMutex* m_lock;
};

enum class Place
{
    Embedded,
    Detached,
    Hidden,
};

const char* PlaceName(Place place)
{
    switch (place)
    {
    case Place::Embedded:
        return "embedded";
    case Place::Detached:
        return "detached";
    case Place::Hidden:
        return "hidden";
    }
    return "?";
}

// As the main window builds them: messages above details on the left, devices above events on
// the right.
const quorvtest::MainWindowPanelSpec* const PANELS = quorvtest::MAIN_WINDOW_PANELS;

// The main window's arrangement of splitters and sub panels, each sub panel hosting a TestContent.
class SubPanelTest : public quorvtest::FrameTest
{
protected:
    void SetUp() override
    {
        CreatePreferences(&m_lock);
        FrameTest::SetUp();
        wxTheApp->SetTopWindow(m_frame);
        m_frame->SetSize(40, 40, 1100, 760);

        const quorvtest::MainWindowArrangement made = quorvtest::BuildMainWindow(
            m_frame, &m_lock,
            [this](quorvSubPanel* sub, int i) -> wxWindow*
            { return new TestContent(sub, static_cast<quorvLayoutPanel>(i), &m_lock); });
        m_outer = made.outer;
        m_inner[0] = made.inner[0];
        m_inner[1] = made.inner[1];
        for (int i = 0; i < QUORV_PANEL_COUNT; ++i)
        {
            m_sub[i] = made.sub[i];
            m_content[i] = static_cast<TestContent*>(made.content[i]);
        }
        ASSERT_TRUE(PumpUntil(
            [this]
            {
                for (quorvSubPanel* sub : m_sub)
                    if (!sub->IsShownOnScreen())
                        return false;
                return m_frame->GetSize() == wxSize(1100, 760);
            }));
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        // Extension frames of destroyed sub panels go at the next idle time.
        EXPECT_TRUE(PumpUntil([] { return CountExtensionFrames() == 0; }));
        ReleasePreferences();
    }

    // The main window maximised under the window manager, as users have it; the test is skipped
    // without one.
    void MaximiseUnder(const WindowManager& manager)
    {
        if (!manager.Running())
            GTEST_SKIP() << "no window manager (openbox) available";
        m_frame->Maximize(true);
        ASSERT_TRUE(PumpUntil([this] { return m_frame->IsMaximized(); }));
        // The window manager's resize and settling after the maximised state come at a time
        // nothing announces.
        PumpFor(100);
    }

    static int CountExtensionFrames()
    {
        int count = 0;
        for (wxWindow* window : wxTopLevelWindows)
            if (dynamic_cast<quorvExtensionFrame*>(window))
                ++count;
        return count;
    }

    static Place PlaceOf(quorvSubPanel* sub)
    {
        if (!sub->IsShown())
            return Place::Hidden;
        return sub->GetParent() == sub->m_extensionFrame ? Place::Detached : Place::Embedded;
    }

    // The splitters' own panes agree with the remembered slots, every panel is where its state
    // says, and an emptied splitter has left the outer splitter.
    void ExpectConsistent(const std::string& context)
    {
        SCOPED_TRACE(context);
        auto expectPanes = [](quorvSplitter* splitter, wxSplitMode mode, const char* name)
        {
            SCOPED_TRACE(name);
            wxWindow* one = splitter->m_paneOne;
            wxWindow* two = splitter->m_paneTwo;
            if (one && two)
            {
                EXPECT_TRUE(splitter->IsSplit());
                EXPECT_EQ(splitter->GetSplitMode(), mode);
                EXPECT_EQ(splitter->GetWindow1(), one);
                EXPECT_EQ(splitter->GetWindow2(), two);
            }
            else
            {
                EXPECT_FALSE(splitter->IsSplit());
                EXPECT_EQ(splitter->GetWindow1(), one ? one : two);
            }
        };
        expectPanes(m_outer, wxSPLIT_VERTICAL, "outer splitter");
        for (int k = 0; k < 2; ++k)
        {
            quorvSplitter* inner = m_inner[k];
            expectPanes(inner, wxSPLIT_HORIZONTAL, k == 0 ? "left splitter" : "right splitter");
            const bool holdsAny = inner->m_paneOne || inner->m_paneTwo;
            EXPECT_EQ(m_outer->Slot(k) == inner, holdsAny) << "splitter " << k;
            EXPECT_EQ(inner->IsShown(), holdsAny) << "splitter " << k;
        }
        for (int i = 0; i < QUORV_PANEL_COUNT; ++i)
        {
            quorvSubPanel* sub = m_sub[i];
            const Place place = PlaceOf(sub);
            SCOPED_TRACE(std::string(PANELS[i].title) + " " + PlaceName(place));
            quorvSplitter* home = m_inner[PANELS[i].splitter];
            EXPECT_EQ(home->Slot(PANELS[i].side) == sub, place == Place::Embedded);
            const bool frameShown = sub->m_extensionFrame && sub->m_extensionFrame->IsShown();
            EXPECT_EQ(frameShown, place == Place::Detached);
            if (place == Place::Embedded)
            {
                EXPECT_EQ(sub->GetParent(), home);
                EXPECT_TRUE(sub->m_detachButton->IsShown());
                EXPECT_FALSE(sub->m_embedButton->IsShown());
            }
            if (place == Place::Detached)
            {
                EXPECT_TRUE(sub->m_embedButton->IsShown());
                EXPECT_FALSE(sub->m_detachButton->IsShown());
            }
        }
    }

    // Every shown panel is on screen inside its splitter, with a real size.
    void ExpectOnScreen()
    {
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        for (int i = 0; i < QUORV_PANEL_COUNT; ++i)
        {
            quorvSubPanel* sub = m_sub[i];
            if (PlaceOf(sub) != Place::Embedded)
                continue;
            SCOPED_TRACE(PANELS[i].title);
            EXPECT_TRUE(sub->IsShownOnScreen());
            const wxRect inside(wxPoint(0, 0), sub->GetParent()->GetClientSize());
            EXPECT_TRUE(inside.Contains(sub->GetRect()))
                << "panel at " << sub->GetRect().x << "," << sub->GetRect().y;
            EXPECT_GT(sub->GetSize().x, 50);
            EXPECT_GT(sub->GetSize().y, 50);
        }
    }

    // Whether the panel fills its splitter alone (the splitter is not split).
    static bool FillsSplitter(wxWindow* window, quorvSplitter* splitter)
    {
        return !splitter->IsSplit() && splitter->GetWindow1() == window &&
               window->GetSize() == splitter->GetClientSize();
    }

    // Calls a handler of panel i as its button or menu item would, and checks that the handler
    // lets the event pass on.
    template <class Handler, class Event> void Trigger(int i, Handler handler, Event event)
    {
        quorvSubPanel* sub = m_sub[i];
        (sub->*handler)(event);
        EXPECT_TRUE(event.GetSkipped());
    }
    void Toggle(int i) { Trigger(i, &quorvSubPanel::ToggleShown, wxCommandEvent(wxEVT_MENU, 10100)); }
    void Detach(int i) { Trigger(i, &quorvSubPanel::OnDetachButton, wxMouseEvent(wxEVT_LEFT_UP)); }
    void EmbedByButton(int i) { Trigger(i, &quorvSubPanel::OnEmbedButton, wxMouseEvent(wxEVT_LEFT_UP)); }
    void SecondScreen(int i) { Trigger(i, &quorvSubPanel::ShowOnSecondScreen, wxMouseEvent(wxEVT_LEFT_UP)); }
    void CloseFrame(int i)
    {
        ASSERT_NE(m_sub[i]->m_extensionFrame, nullptr);
        m_sub[i]->m_extensionFrame->Close();
    }

    int32_t LayoutRect(int i, int k)
    {
        quorvLocker locker(&m_lock);
        return GetPreferences()->GetLayout()->m_panelRect[i][k];
    }

    quorvtest::ScopedTempDir m_home;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvSplitter* m_outer = nullptr;
    quorvSplitter* m_inner[2] = {};
    quorvSubPanel* m_sub[QUORV_PANEL_COUNT] = {};
    TestContent* m_content[QUORV_PANEL_COUNT] = {};
};
} // namespace

// The header as created: ids, names, texts, the normal look with the italic title, the buttons
// of the embedded state; the classes are known to the toolkit by name.
TEST_F(SubPanelTest, HeaderAsBuilt)
{
    quorvSubPanel* sub = m_sub[QUORV_PANEL_DETAILS];
    EXPECT_EQ(sub->GetId(), ID_SUB_PANEL);
    EXPECT_EQ(sub->GetName(), "panel");
    EXPECT_EQ(sub->m_headerPanel->GetId(), ID_SUB_PANEL_HEADER);
    EXPECT_EQ(sub->m_headerPanel->GetName(), "panel");
    EXPECT_EQ(sub->m_headerPanel->GetBackgroundColour(), wxColour(0, 71, 111));
    EXPECT_EQ(sub->m_titleLabel->GetId(), wxID_STATIC);
    EXPECT_EQ(sub->m_titleLabel->GetName(), "staticText");
    EXPECT_EQ(sub->m_titleLabel->GetLabelText(), "Message Details");
    const wxFont title = sub->m_titleLabel->GetFont();
    EXPECT_EQ(title.GetFaceName(), "Arial");
    EXPECT_EQ(title.GetPointSize(), 10);
    EXPECT_EQ(title.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(title.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(m_inner[0]->m_paneTwo, sub);
    EXPECT_EQ(sub->m_outerSplitter, m_outer);
    EXPECT_EQ(sub->m_extensionFrame, nullptr);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(sub->m_frameRect[k], -1);

    struct Button
    {
        quorvBitmapButton* button;
        const char* toolTip;
        int normal;
        bool shown;
    };
    const Button buttons[] = {
        {sub->m_secondScreenButton, "Show on second screen (maximized)", 159, wxDisplay::GetCount() > 1},
        {sub->m_embedButton, "Embed into main window", 205, false},
        {sub->m_detachButton, "Detach from main window", 202, true},
        {sub->m_hideButton, "Hide", 199, true},
    };
    for (const Button& b : buttons)
    {
        SCOPED_TRACE(b.toolTip);
        EXPECT_EQ(b.button->GetId(), wxID_STATIC);
        EXPECT_EQ(b.button->GetName(), "staticBitmap");
        EXPECT_EQ(b.button->GetToolTipText(), b.toolTip);
        EXPECT_EQ(b.button->IsShown(), b.shown);
        EXPECT_TRUE(SameImage(b.button->m_normalBitmap, b.normal));
        EXPECT_TRUE(SameImage(b.button->GetBitmap(), b.normal));
        EXPECT_TRUE(SameImage(b.button->m_hoverBitmap, b.normal + 2));
        EXPECT_TRUE(SameImage(b.button->m_pressedBitmap, b.normal + 1));
    }
    // Xvfb has one display: the second-screen button is not offered.
    EXPECT_EQ(wxDisplay::GetCount(), 1u);

    EXPECT_STREQ(sub->GetClassInfo()->GetClassName(), L"quorvSubPanel");
    EXPECT_STREQ(sub->GetClassInfo()->GetBaseClassName1(), L"wxScrolledWindow");
    wxObject* made = wxCreateDynamicObject("quorvSubPanel");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(wxDynamicCast(made, quorvSubPanel), nullptr);
    delete made;
    EXPECT_EQ(wxCreateDynamicObject("quorvExtensionFrame"), nullptr);
}

// Hiding both panels of one splitter takes that splitter out of the outer splitter; showing them
// again brings it back on its own side, first alone in it, then split.
TEST_F(SubPanelTest, HidingBothPanelsOfASplitterTakesItOut)
{
    struct Case
    {
        int first;  // hidden first, shown last
        int second; // hidden second, shown first
    };
    const Case cases[] = {{3, 2}, {2, 3}, {0, 1}, {1, 0}};
    for (const Case& c : cases)
    {
        const int k = PANELS[c.first].splitter;
        quorvSplitter* emptied = m_inner[k];
        quorvSplitter* remaining = m_inner[1 - k];
        SCOPED_TRACE(std::string("hide ") + PANELS[c.first].title + ", then " + PANELS[c.second].title);

        Toggle(c.first);
        ExpectConsistent("first hidden");
        EXPECT_TRUE(FillsSplitter(m_sub[c.second], emptied));
        EXPECT_TRUE(m_outer->IsSplit());

        Toggle(c.second);
        ExpectConsistent("both hidden");
        EXPECT_FALSE(emptied->IsShown());
        EXPECT_EQ(m_outer->Slot(k), nullptr);
        EXPECT_EQ(m_sub[c.second]->m_outerSide, k);
        EXPECT_TRUE(FillsSplitter(remaining, m_outer));
        ExpectOnScreen();

        Toggle(c.second);
        ExpectConsistent("second shown again");
        EXPECT_TRUE(m_outer->IsSplit());
        EXPECT_EQ(k == 0 ? m_outer->GetWindow1() : m_outer->GetWindow2(), emptied);
        EXPECT_TRUE(FillsSplitter(m_sub[c.second], emptied));
        ExpectOnScreen();

        Toggle(c.first);
        ExpectConsistent("both shown again");
        EXPECT_TRUE(emptied->IsSplit());
        const bool firstOnTop = PANELS[c.first].side == 0;
        EXPECT_EQ(emptied->GetWindow1(), m_sub[firstOnTop ? c.first : c.second]);
        ExpectOnScreen();
    }
}

// With the other splitter emptied, a splitter shown again fills the outer splitter alone.
TEST_F(SubPanelTest, LastSplitterBackFillsTheOuterSplitter)
{
    for (int i : {0, 1, 2})
        Toggle(i);
    ExpectConsistent("only events shown");
    EXPECT_TRUE(FillsSplitter(m_sub[3], m_inner[1]));
    EXPECT_TRUE(FillsSplitter(m_inner[1], m_outer));

    Toggle(3);
    ExpectConsistent("nothing shown");
    EXPECT_FALSE(m_outer->IsSplit());
    EXPECT_EQ(m_outer->GetWindow1(), nullptr);

    Toggle(1);
    ExpectConsistent("details back");
    EXPECT_TRUE(FillsSplitter(m_sub[1], m_inner[0]));
    EXPECT_TRUE(FillsSplitter(m_inner[0], m_outer));
    ExpectOnScreen();

    Toggle(2);
    ExpectConsistent("devices back");
    EXPECT_EQ(m_outer->GetWindow1(), m_inner[0]);
    EXPECT_EQ(m_outer->GetWindow2(), m_inner[1]);
    ExpectOnScreen();
}

// Every way into and out of each state, for each panel, with the other panels in mixed states;
// the splitters stay consistent and the toolkit never asserts (the harness fails the test on
// any assert).
TEST_F(SubPanelTest, EveryTransitionKeepsTheSplittersConsistent)
{
    struct Step
    {
        const char* what;
        std::function<void(int)> act;
        Place after;
    };
    const std::vector<Step> steps = {
        {"detach button", [this](int i) { Detach(i); }, Place::Detached},
        {"embed button", [this](int i) { EmbedByButton(i); }, Place::Embedded},
        {"hide while embedded", [this](int i) { Toggle(i); }, Place::Hidden},
        {"show", [this](int i) { Toggle(i); }, Place::Embedded},
        {"second screen", [this](int i) { SecondScreen(i); }, Place::Detached},
        {"second screen again", [this](int i) { SecondScreen(i); }, Place::Detached},
        {"hide while detached", [this](int i) { Toggle(i); }, Place::Hidden},
        {"show again", [this](int i) { Toggle(i); }, Place::Embedded},
        {"detach again", [this](int i) { Detach(i); }, Place::Detached},
        {"detach while detached", [this](int i) { Detach(i); }, Place::Detached},
        {"close the frame", [this](int i) { CloseFrame(i); }, Place::Embedded},
        {"embed while embedded", [this](int i) { EmbedByButton(i); }, Place::Embedded},
        {"second screen from embedded", [this](int i) { SecondScreen(i); }, Place::Detached},
        {"embed from code", [this](int i) { m_sub[i]->SetEmbedded(true); }, Place::Embedded},
        {"hide for presenting", [this](int i) { Toggle(i); }, Place::Hidden},
        {"second screen from hidden", [this](int i) { SecondScreen(i); }, Place::Detached},
        {"embed after presenting", [this](int i) { m_sub[i]->SetEmbedded(true); }, Place::Embedded},
    };
    for (int i = 0; i < QUORV_PANEL_COUNT; ++i)
    {
        // The neighbours: one detached, one hidden, one embedded, in turns.
        const int detached = (i + 1) % QUORV_PANEL_COUNT;
        const int hidden = (i + 2) % QUORV_PANEL_COUNT;
        Detach(detached);
        Toggle(hidden);
        ExpectConsistent(std::string("neighbours of ") + PANELS[i].title + " set");
        for (const Step& step : steps)
        {
            const std::string context = std::string(PANELS[i].title) + ": " + step.what;
            step.act(i);
            // The toolkit's own view of which windows are shown follows the server's map events.
            EXPECT_TRUE(PumpUntil([&] { return PlaceOf(m_sub[i]) == step.after && Settled(); }))
                << "the server's map events for " << context;
            EXPECT_EQ(PlaceOf(m_sub[i]), step.after) << context;
            ExpectConsistent(context);
        }
        ExpectOnScreen();
        m_sub[detached]->SetEmbedded(true);
        Toggle(hidden);
        ExpectConsistent(std::string("neighbours of ") + PANELS[i].title + " back");
    }
    for (int i = 0; i < QUORV_PANEL_COUNT; ++i)
        EXPECT_EQ(PlaceOf(m_sub[i]), Place::Embedded);
    ExpectOnScreen();
}

// The first detach leaves the frame where its creation put it, at the panel's size; closing the
// frame embeds the panel and keeps the frame; the frame's place, recorded by the hosted panel's
// Show while the frame is on screen, is where the next detach puts it, and is in the layout
// settings.
TEST_F(SubPanelTest, DetachCloseAndDetachAgain)
{
    const int i = QUORV_PANEL_DEVICES;
    quorvSubPanel* sub = m_sub[i];
    const wxSize panelSize = sub->GetSize();
    wxPoint created;
    {
        auto* probe = new quorvExtensionFrame(m_frame, nullptr);
        created = probe->GetPosition();
        probe->Destroy();
        ASSERT_TRUE(PumpUntil([] { return CountExtensionFrames() == 0; }));
    }
    Detach(i);
    quorvExtensionFrame* frame = sub->m_extensionFrame;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetParent(), m_frame);
    EXPECT_EQ(frame->GetId(), ID_EXTENSION_FRAME);
    EXPECT_EQ(frame->GetTitle(), "Devices");
    EXPECT_EQ(frame->m_subPanel, sub);
    EXPECT_EQ(frame->GetSize(), panelSize);
    EXPECT_EQ(frame->GetBackgroundColour(), wxColour(0, 105, 180));
    ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(frame->GetIcons().GetIconByIndex(0).GetWidth(), 256);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(sub->m_frameRect[k], -1) << "nothing recorded before the frame was shown";
        EXPECT_EQ(LayoutRect(i, k), -1);
    }
    ASSERT_EQ(frame->m_panelSizer->GetItemCount(), 1u);
    EXPECT_EQ(frame->m_panelSizer->GetItem(static_cast<size_t>(0))->GetWindow(), sub);
    EXPECT_TRUE(PumpUntil([&] { return sub->IsShownOnScreen(); }));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_EQ(frame->GetPosition(), created);
    ExpectConsistent("detached");

    const wxRect moved(150, 130, 700, 500);
    frame->SetSize(moved);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetRect() == moved; })) << frame->GetRect().x;

    CloseFrame(i);
    ExpectConsistent("closed");
    EXPECT_EQ(PlaceOf(sub), Place::Embedded);
    EXPECT_EQ(sub->m_extensionFrame, frame) << "the frame outlives its closing";
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(frame->m_panelSizer->GetItemCount(), 0u);
    const int32_t expected[4] = {moved.x, moved.y, moved.width, moved.height};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(sub->m_frameRect[k], expected[k]) << k;
        EXPECT_EQ(LayoutRect(i, k), expected[k]) << k;
    }
    ExpectOnScreen();

    // Hiding the empty frame once more changes nothing.
    frame->Hide();
    EXPECT_EQ(frame->m_panelSizer->GetItemCount(), 0u);
    EXPECT_EQ(PlaceOf(sub), Place::Embedded);

    Detach(i);
    EXPECT_EQ(sub->m_extensionFrame, frame) << "the next detach reuses the frame";
    EXPECT_EQ(CountExtensionFrames(), 1);
    EXPECT_TRUE(PumpUntil([&] { return frame->GetRect() == moved; }))
        << frame->GetRect().x << "," << frame->GetRect().y << " " << frame->GetRect().width << "x"
        << frame->GetRect().height;
    ExpectConsistent("detached again");

    // A hidden, detached panel comes back embedded in the main window, not in its frame.
    Toggle(i);
    EXPECT_FALSE(frame->IsShown());
    Toggle(i);
    EXPECT_EQ(PlaceOf(sub), Place::Embedded);
    EXPECT_FALSE(frame->IsShown());
    ExpectConsistent("shown after hiding detached");
}

// The header's own buttons, clicked for real.
TEST_F(SubPanelTest, HeaderButtonsClicked)
{
    wxUIActionSimulator sim;
    quorvSubPanel* sub = m_sub[QUORV_PANEL_EVENTS];
    auto click = [&](wxWindow* button)
    {
        ASSERT_TRUE(PumpUntil([&] { return button->IsShownOnScreen(); }));
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        const wxRect r = button->GetScreenRect();
        ASSERT_TRUE(MovePointer(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        sim.MouseClick();
    };

    click(sub->m_detachButton);
    ASSERT_TRUE(PumpUntil([&] { return PlaceOf(sub) == Place::Detached; }));
    ExpectConsistent("detach clicked");

    click(sub->m_embedButton);
    ASSERT_TRUE(PumpUntil([&] { return PlaceOf(sub) == Place::Embedded; }));
    ExpectConsistent("embed clicked");

    click(sub->m_hideButton);
    ASSERT_TRUE(PumpUntil([&] { return PlaceOf(sub) == Place::Hidden; }));
    ExpectConsistent("hide clicked");
    ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
}

// A detached panel picks its look by its own width: 1399 pixels and less is compact (24-pixel
// images, 8 pt title, small font in the hosted panel), 1400 and more is normal.
TEST_F(SubPanelTest, DetachedWidthChoosesTheLook)
{
    const int i = QUORV_PANEL_MESSAGES;
    quorvSubPanel* sub = m_sub[i];
    TestContent* content = m_content[i];
    Detach(i);
    quorvExtensionFrame* frame = sub->m_extensionFrame;
    ASSERT_NE(frame, nullptr);

    struct Case
    {
        int width;
        bool compact;
    };
    const Case cases[] = {{1400, false}, {1399, true}, {1400, false}, {1401, false}, {800, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        content->m_smallFontCalls.clear();
        frame->SetClientSize(c.width, 400);
        ASSERT_TRUE(PumpUntil([&] { return sub->GetSize().x == c.width; })) << sub->GetSize().x;
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";

        const wxFont title = sub->m_titleLabel->GetFont();
        EXPECT_EQ(title.GetFaceName(), "Arial");
        EXPECT_EQ(title.GetPointSize(), c.compact ? 8 : 10);
        EXPECT_EQ(title.GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(title.GetStyle(), wxFONTSTYLE_NORMAL);
        const int offset = c.compact ? 0 : 97;
        struct Images
        {
            quorvBitmapButton* button;
            int normal;
        };
        for (const Images& b : {Images{sub->m_secondScreenButton, 62}, Images{sub->m_embedButton, 108},
                                Images{sub->m_detachButton, 105}, Images{sub->m_hideButton, 102}})
        {
            EXPECT_EQ(b.button->m_normalBitmap.GetWidth(), c.compact ? 24 : 32);
            EXPECT_TRUE(SameImage(b.button->m_normalBitmap, b.normal + offset)) << b.normal;
            EXPECT_TRUE(SameImage(b.button->m_hoverBitmap, b.normal + offset + 2)) << b.normal;
            EXPECT_TRUE(SameImage(b.button->m_pressedBitmap, b.normal + offset + 1)) << b.normal;
        }
        EXPECT_TRUE(SameImage(sub->m_embedButton->GetBitmap(), 108 + offset));
        ASSERT_FALSE(content->m_smallFontCalls.empty());
        EXPECT_EQ(content->m_smallFontCalls.back(), c.compact);
        EXPECT_EQ(content->m_smallFont, c.compact);
        EXPECT_EQ(content->m_text->GetFont().GetPointSize(), c.compact ? 7 : 8);
    }

    // Embedded, the panel's own size does not decide: the main window does.
    sub->SetEmbedded(true);
    sub->SetCompactLayout(true);
    content->m_smallFontCalls.clear();
    wxSizeEvent wide(wxSize(1600, 500), sub->GetId());
    wide.SetEventObject(sub);
    sub->GetEventHandler()->ProcessEvent(wide);
    EXPECT_TRUE(content->m_smallFontCalls.empty());
    EXPECT_EQ(sub->m_titleLabel->GetFont().GetPointSize(), 8);
}

// With one display there is no other one: the frame goes to the top-left corner of the display
// the main window is on.
TEST_F(SubPanelTest, SecondScreenWithOneDisplay)
{
    ASSERT_EQ(wxDisplay::GetCount(), 1u);
    const int i = QUORV_PANEL_DETAILS;
    quorvSubPanel* sub = m_sub[i];
    EXPECT_FALSE(sub->m_secondScreenButton->IsShown());
    SecondScreen(i);
    ASSERT_NE(sub->m_extensionFrame, nullptr);
    EXPECT_EQ(PlaceOf(sub), Place::Detached);
    const wxPoint corner = wxDisplay(0u).GetClientArea().GetTopLeft();
    EXPECT_TRUE(PumpUntil([&] { return sub->m_extensionFrame->GetPosition() == corner; }));
    ExpectConsistent("on the second screen");
}

// Presentation on the one display there is: the frame is shown maximised, and the maximised
// frame's geometry does not overwrite the place remembered for the next ordinary detach.
TEST_F(SubPanelTest, SecondScreenMaximisesOnTheOnlyDisplay)
{
    const int i = QUORV_PANEL_EVENTS;
    quorvSubPanel* sub = m_sub[i];
    WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";

    Detach(i);
    quorvExtensionFrame* frame = sub->m_extensionFrame;
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    // The window manager takes the mapped frame over at a time nothing announces; a close before
    // that can go astray.
    PumpFor(100);
    CloseFrame(i);
    int32_t remembered[4];
    std::copy(sub->m_frameRect, sub->m_frameRect + 4, remembered);
    EXPECT_GT(remembered[2], 0);
    // The window manager unmaps the closed frame on its own time.
    EXPECT_TRUE(PumpUntil([&] { return !frame->IsShownOnScreen() && PlaceOf(sub) != Place::Detached && Settled(); }))
        << "the closed frame unmapped and its panel back";
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";

    SecondScreen(i);
    EXPECT_EQ(sub->m_extensionFrame, frame);
    EXPECT_TRUE(PumpUntil([&] { return frame->IsMaximized(); })) << "not maximised";
    EXPECT_TRUE(wxDisplay(0u).GetGeometry().Intersects(frame->GetScreenRect()));
    ExpectConsistent("presented");

    EmbedByButton(i);
    EXPECT_EQ(PlaceOf(sub), Place::Embedded);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(sub->m_frameRect[k], remembered[k]) << k;
        EXPECT_EQ(LayoutRect(i, k), remembered[k]) << k;
    }
    ExpectConsistent("embedded after presenting");
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
}

// The program's end with panels detached, hidden or embedded after a detach: every frame and
// panel goes exactly once (the sanitizers see any second destruction or late access).
TEST_F(SubPanelTest, ExitWithPanelsDetached)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        bool destroyAllTopLevel;
    };
    // Each case runs on a fresh main window of its own.
    const Case cases[] = {
        {"one detached", [this] { Detach(QUORV_PANEL_EVENTS); }, false},
        {"two detached, all windows destroyed together",
         [this]
         {
             Detach(QUORV_PANEL_MESSAGES);
             Detach(QUORV_PANEL_DEVICES);
         },
         true},
        {"detached, then embedded (frame hidden)",
         [this]
         {
             Detach(QUORV_PANEL_DETAILS);
             CloseFrame(QUORV_PANEL_DETAILS);
         },
         false},
        {"detached, then hidden",
         [this]
         {
             Detach(QUORV_PANEL_EVENTS);
             Toggle(QUORV_PANEL_EVENTS);
         },
         false},
        {"detached, the frame closed and all windows destroyed together",
         [this]
         {
             Detach(QUORV_PANEL_DETAILS);
             CloseFrame(QUORV_PANEL_DETAILS);
             Detach(QUORV_PANEL_EVENTS);
         },
         true},
    };
    bool first = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!first)
        {
            SubPanelTest::SetUp();
            if (HasFatalFailure())
                return;
        }
        first = false;
        c.arrange();
        ASSERT_GE(CountExtensionFrames(), 1);
        if (c.destroyAllTopLevel)
        {
            for (wxWindow* window : wxTopLevelWindows)
                window->Destroy();
        }
        else
        {
            m_frame->Destroy();
        }
        m_frame = nullptr;
        EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
    }
}

// A sub panel destroyed on its own while detached takes its frame along.
TEST_F(SubPanelTest, DetachedPanelDestroyedAlone)
{
    Detach(QUORV_PANEL_EVENTS);
    ASSERT_EQ(CountExtensionFrames(), 1);
    m_sub[QUORV_PANEL_EVENTS]->Destroy();
    m_sub[QUORV_PANEL_EVENTS] = nullptr;
    EXPECT_TRUE(PumpUntil([] { return CountExtensionFrames() == 0; }));
    EXPECT_TRUE(m_frame->IsShown());
}

// Sash positions from ratios: a product that truncates to 0 must not become the toolkit's
// "centre".
TEST_F(SubPanelTest, SashRatio)
{
    struct Case
    {
        int splitter; // -1 the outer splitter (width), 0 the left inner splitter (height)
        double ratio;
        double expectedShare; // of the extent; negative: at the edge
    };
    const Case cases[] = {
        {-1, 0.5, 0.5},   {-1, 0.25, 0.25}, {-1, 0.0, -1},
        {-1, 0.0001, -1}, {-1, -3.0, -1},   {-1, std::numeric_limits<double>::quiet_NaN(), -1},
        {0, 0.5, 0.5},    {0, 0.0001, -1},
    };
    for (const Case& c : cases)
    {
        quorvSplitter* splitter = c.splitter < 0 ? m_outer : m_inner[c.splitter];
        SCOPED_TRACE(std::to_string(c.splitter) + " " + std::to_string(c.ratio));
        const wxSize size = splitter->GetSize();
        const int extent = c.splitter < 0 ? size.x : size.y;
        splitter->SetSashRatio(c.ratio);
        // The toolkit keeps the first pane at its minimum size (a sub panel's header).
        const wxSize paneMin = splitter->GetWindow1()->GetMinSize();
        if (c.expectedShare < 0)
            EXPECT_EQ(splitter->GetSashPosition(), std::max(1, c.splitter < 0 ? paneMin.x : paneMin.y));
        else
            EXPECT_EQ(splitter->GetSashPosition(), static_cast<int>(extent * c.expectedShare));
    }
}

TEST(ExtensionFrame, IconResource)
{
    const wxIcon icon = quorvExtensionFrame::GetIconResource("256/icon_256.xpm");
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 256);
    EXPECT_EQ(icon.GetHeight(), 256);
    EXPECT_FALSE(quorvExtensionFrame::GetIconResource("icon_256.xpm").IsOk());
    EXPECT_FALSE(quorvExtensionFrame::GetIconResource("").IsOk());
}

// Pictures of the header as created and in both looks for a human eye (written beside the test
// binary); the compact header is the lower one, and the header has its own colour.
TEST_F(SubPanelTest, HeaderScreenshots)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxString folder = wxString(QUORV_SHOT_DIR);
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    quorvSubPanel* sub = m_sub[QUORV_PANEL_MESSAGES];

    // The server's own picture of the screen: what a user sees, after every repaint.
    auto shoot = [&](const wxString& name, int hideImage, int detachImage)
    {
        sub->Refresh();
        sub->Update();
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        const wxRect r = sub->m_headerPanel->GetScreenRect();
        const wxString path = folder + "/" + name;
        const wxImage image = quorvtest::ShootScreen(r, path);
        EXPECT_TRUE(image.IsOk()) << path;
        EXPECT_EQ(image.GetHeight(), r.height);
        if (image.IsOk())
        {
            // A spot right of the title and left of the buttons shows the header's colour.
            const int x = r.width / 2, y = 2;
            EXPECT_EQ(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)),
                      wxColour(0, 71, 111));
            EXPECT_TRUE(quorvtest::ShotShowsImage(image, r, sub->m_hideButton, hideImage)) << name;
            EXPECT_TRUE(quorvtest::ShotShowsImage(image, r, sub->m_detachButton, detachImage)) << name;
        }
        return r.height;
    };
    // As created the title is italic; the first switch of look makes it upright for good.
    const int createdHeight = shoot("header_created.png", 199, 202);
    sub->SetCompactLayout(true);
    const int compactHeight = shoot("header_compact.png", 102, 105);
    sub->SetCompactLayout(false);
    const int normalHeight = shoot("header_normal.png", 199, 202);
    EXPECT_EQ(sub->m_titleLabel->GetFont().GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_LT(compactHeight, normalHeight);
    EXPECT_EQ(normalHeight, createdHeight);
}

// A change of look leaves the title room for its whole text in the new font, also when the text
// stays the same (a capture file's count no longer changes): switched directly, and through
// presentation mode, whose frame passes through the compact look on its way to the maximised one.
TEST_F(SubPanelTest, TitleFitsItsTextAfterEachChangeOfLook)
{
    quorvSubPanel* sub = m_sub[QUORV_PANEL_MESSAGES];
    sub->m_titleLabel->SetText(wxString::Format("%-25s", "Messages (115)"));
    auto textSize = [sub]
    {
        wxClientDC dc(sub->m_titleLabel);
        dc.SetFont(sub->m_titleLabel->GetFont());
        return dc.GetTextExtent("Messages (115)");
    };
    auto expectFits = [sub, &textSize](const char* when)
    {
        // The new look's layout comes at a frame of the toolkit's own.
        EXPECT_TRUE(PumpUntil(
            [sub, &textSize]
            {
                const wxSize text = textSize();
                const wxSize shown = sub->m_titleLabel->GetSize();
                return shown.x >= text.x && shown.y >= text.y && Settled();
            },
            5000))
            << "the title's layout to fit its text, " << when;
        const wxSize text = textSize();
        const wxSize shown = sub->m_titleLabel->GetSize();
        EXPECT_GE(shown.x, text.x) << when;
        EXPECT_GE(shown.y, text.y) << when << ", " << sub->m_titleLabel->GetFont().GetPointSize() << " pt";
    };
    for (const bool compact : {true, false, true, false})
    {
        sub->SetCompactLayout(compact);
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        expectFits(compact ? "compact" : "normal");
    }
    WindowManager manager;
    if (!manager.Running())
        GTEST_SKIP() << "no window manager (openbox) available";
    SecondScreen(QUORV_PANEL_MESSAGES);
    ASSERT_NE(sub->m_extensionFrame, nullptr);
    EXPECT_TRUE(PumpUntil([sub] { return sub->m_extensionFrame->IsMaximized(); }));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    expectFits("presented");
    sub->SetEmbedded(true);
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    expectFits("embedded after presentation");
}

// Under a window manager, with the main window maximised as users have it: each panel's first
// detach shows its frame where its creation centred it, and a recorded place is where the frame
// appears. Openbox put every frame after the first at the screen's corner while the frame was
// realised and mapped in one go.
TEST_F(SubPanelTest, DetachedFramesAppearWhereTheyWerePlaced)
{
    WindowManager manager;
    MaximiseUnder(manager);
    if (IsSkipped() || HasFatalFailure())
        return;

    wxPoint centred;
    {
        auto* probe = new quorvExtensionFrame(m_frame, nullptr);
        centred = probe->GetPosition();
        probe->Destroy();
        ASSERT_TRUE(PumpUntil([] { return CountExtensionFrames() == 0; }));
    }
    const wxRect recorded(150, 130, 700, 500);
    for (int i = 0; i < QUORV_PANEL_COUNT; ++i)
    {
        const bool withPlace = i == QUORV_PANEL_COUNT - 1;
        if (withPlace)
        {
            const int32_t values[4] = {recorded.x, recorded.y, recorded.width, recorded.height};
            std::copy(values, values + 4, m_sub[i]->m_frameRect);
        }
        Detach(i);
        quorvExtensionFrame* frame = m_sub[i]->m_extensionFrame;
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        // The window manager's placement arrives after the map, at a time nothing announces (the
        // frame may well stay where it is): give it time to move the frame.
        PumpFor(300);
        if (withPlace)
            EXPECT_EQ(frame->GetScreenRect(), recorded) << "panel " << i;
        else
            EXPECT_EQ(frame->GetScreenPosition(), centred) << "panel " << i;
        // Openbox places a frame itself where one of the program's stands already; one at a
        // time, as users detach and embed.
        CloseFrame(i);
        ASSERT_TRUE(PumpUntil([&] { return !frame->IsShownOnScreen(); }));
    }
}

// Under a window manager, detaching again and again keeps the frame's place and size: a frame
// shown again came out larger, and higher up, by its title bar each time.
TEST_F(SubPanelTest, DetachingAgainKeepsPlaceAndSize)
{
    WindowManager manager;
    MaximiseUnder(manager);
    if (IsSkipped() || HasFatalFailure())
        return;

    const int i = QUORV_PANEL_DETAILS;
    wxRect first;
    wxSize firstClient;
    for (int round = 0; round < 3; ++round)
    {
        Detach(i);
        quorvExtensionFrame* frame = m_sub[i]->m_extensionFrame;
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        // As above: the window manager's placement comes at a time nothing announces.
        PumpFor(300);
        if (round == 0)
        {
            first = frame->GetScreenRect();
            firstClient = frame->GetClientSize();
        }
        else
        {
            EXPECT_EQ(frame->GetScreenRect(), first) << "round " << round;
            EXPECT_EQ(frame->GetClientSize(), firstClient) << "round " << round;
        }
        CloseFrame(i);
        ASSERT_TRUE(PumpUntil([&] { return !frame->IsShownOnScreen(); }));
    }
}
