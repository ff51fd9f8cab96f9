#include "controls/bitmap_button.h"
#include "gui_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/panel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using quorvtest::MovePointer;
using quorvtest::InputReleaseCount;
using quorvtest::PumpFor;
using quorvtest::PumpUntilInputHandled;
using quorvtest::PumpUntilSettled;
using quorvtest::Settled;
using quorvtest::PumpUntil;

namespace
{
struct Swatch
{
    const char* name;
    unsigned char r, g, b;
};
const Swatch SWATCHES[] = {
    {"normal", 200, 0, 0},    {"hover", 0, 200, 0},   {"pressed", 0, 0, 200},
    {"toggled", 200, 200, 0}, {"other", 0, 200, 200},
};

wxBitmap MakeBitmap(const char* name)
{
    wxImage image(24, 24);
    for (const Swatch& s : SWATCHES)
        if (std::string(s.name) == name)
            image.SetRGB(wxRect(0, 0, 24, 24), s.r, s.g, s.b);
    return wxBitmap(image);
}

// Which of the test images a bitmap is, by the colour of its pixels.
std::string NameOf(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return "none";
    wxImage image = bitmap.ConvertToImage();
    for (const Swatch& s : SWATCHES)
        if (image.GetRed(2, 2) == s.r && image.GetGreen(2, 2) == s.g && image.GetBlue(2, 2) == s.b)
            return s.name;
    return "unknown";
}

std::string Shown(wxStaticBitmap* control)
{
    return NameOf(control->GetBitmap());
}

// A frame with a panel; the buttons sit at a fixed place on the panel, the pointer starts far away.
class BitmapButtonTest : public quorvtest::FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
        m_panel = new wxPanel(m_frame, wxID_ANY);
        m_frame->SendSizeEvent();
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    }

    // Builds a button the way the windows do: empty image first, then the images by setter.
    template <class Button> Button* MakeButton(bool hover = true, bool pressed = true, bool toggled = true)
    {
        auto* button = new Button(m_panel, 13101, wxNullBitmap, wxPoint(60, 60));
        if constexpr (std::is_same_v<Button, quorvBitmapToggleButton>)
        {
            if (toggled)
                button->SetToggledBitmap(MakeBitmap("toggled"));
        }
        if (pressed)
            button->SetPressedBitmap(MakeBitmap("pressed"));
        button->SetNormalBitmap(MakeBitmap("normal"));
        if (hover)
            button->SetHoverBitmap(MakeBitmap("hover"));
        // The owner counts the releases it sees and lets them pass on to the button.
        button->Bind(wxEVT_LEFT_UP,
                     [this](wxMouseEvent& event)
                     {
                         ++m_ownerReleases;
                         event.Skip();
                     });
        EXPECT_TRUE(PumpUntil([button] { return button->IsShownOnScreen(); }))
            << "the button to show on screen";
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        return button;
    }

    static wxPoint Centre(wxWindow* w)
    {
        wxRect r = w->GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    }
    static wxPoint FarAway(wxWindow* w) { return Centre(w) + wxPoint(120, 0); }

    void Hover(quorvBitmapButton* button)
    {
        ASSERT_TRUE(MovePointer(Centre(button)));
        // One more step inside makes sure a motion event reaches the button.
        ASSERT_TRUE(MovePointer(Centre(button) + wxPoint(1, 1)));
    }

    bool WaitShown(quorvBitmapButton* button, const std::string& name, int timeoutMs = 2000)
    {
        return PumpUntil([&] { return Shown(button) == name; }, timeoutMs);
    }

    wxPanel* m_panel = nullptr;
    int m_ownerReleases = 0;
    wxUIActionSimulator m_sim;
};
} // namespace

TEST_F(BitmapButtonTest, PressAndReleaseInside)
{
    auto* button = MakeButton<quorvBitmapButton>();
    EXPECT_EQ(Shown(button), "normal");
    EXPECT_FALSE(button->m_hoverTimer.IsRunning());

    Hover(button);
    ASSERT_TRUE(WaitShown(button, "hover")) << Shown(button);
    EXPECT_TRUE(button->m_hoverTimer.IsRunning());
    EXPECT_EQ(button->m_hoverTimer.GetInterval(), 50);
    EXPECT_EQ(button->m_hoverTimer.GetId(), ID_BUTTON_HOVER_TIMER);

    m_sim.MouseDown();
    ASSERT_TRUE(WaitShown(button, "pressed")) << Shown(button);
    EXPECT_TRUE(button->m_pressed);
    // Motion while held keeps the pressed image.
    ASSERT_TRUE(MovePointer(Centre(button) + wxPoint(3, 2)));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_EQ(Shown(button), "pressed");

    m_sim.MouseUp();
    ASSERT_TRUE(PumpUntil([&] { return !button->m_pressed; }));
    EXPECT_EQ(Shown(button), "hover");
    EXPECT_TRUE(button->m_hoverTimer.IsRunning());
    EXPECT_EQ(m_ownerReleases, 1);

    // The hover ends only when the timer finds the pointer outside.
    ASSERT_TRUE(MovePointer(FarAway(button)));
    ASSERT_TRUE(PumpUntil([&] { return !button->m_hoverTimer.IsRunning(); }, 1000));
    EXPECT_EQ(Shown(button), "normal");
    EXPECT_FALSE(button->m_pressed);
}

TEST_F(BitmapButtonTest, ReleaseOutside)
{
    auto* button = MakeButton<quorvBitmapButton>();
    Hover(button);
    ASSERT_TRUE(WaitShown(button, "hover"));
    m_sim.MouseDown();
    ASSERT_TRUE(WaitShown(button, "pressed"));

    // Dragged out while held: the timer finds the pointer outside and drops the press.
    ASSERT_TRUE(MovePointer(FarAway(button)));
    ASSERT_TRUE(PumpUntil([&] { return !button->m_pressed && Shown(button) == "normal"; }, 1000))
        << Shown(button);

    // The release lands outside the button: the button stays at rest.
    int releases = InputReleaseCount();
    m_sim.MouseUp();
    ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the release outside the button to be handled";
    EXPECT_FALSE(button->m_hoverTimer.IsRunning());
    EXPECT_EQ(Shown(button), "normal");
    EXPECT_FALSE(button->m_pressed);
}

TEST_F(BitmapButtonTest, OutsideRuleAtTheEdges)
{
    auto* button = MakeButton<quorvBitmapButton>();
    const wxRect r = button->GetScreenRect();
    struct Case
    {
        const char* where;
        wxPoint point;
        bool inside;
    };
    const Case cases[] = {
        // One pixel beyond the right and bottom edge still counts as over the button.
        {"right-bottom edge", wxPoint(r.x + r.width, r.y + r.height), true},
        {"right edge", wxPoint(r.x + r.width, r.y), true},
        {"top-left pixel", wxPoint(r.x, r.y), true},
        {"beyond right edge", wxPoint(r.x + r.width + 1, r.y), false},
        {"beyond bottom edge", wxPoint(r.x, r.y + r.height + 1), false},
        {"left of the button", wxPoint(r.x - 1, r.y), false},
        {"above the button", wxPoint(r.x, r.y - 1), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        Hover(button);
        ASSERT_TRUE(WaitShown(button, "hover"));
        ASSERT_TRUE(MovePointer(c.point));
        if (c.inside)
        {
            EXPECT_TRUE(WaitShown(button, "hover", 5000)) << "the hover image";
            EXPECT_EQ(Shown(button), "hover");
            EXPECT_TRUE(button->m_hoverTimer.IsRunning());
        }
        else
        {
            EXPECT_TRUE(PumpUntil([&] { return !button->m_hoverTimer.IsRunning(); }, 1000));
            EXPECT_EQ(Shown(button), "normal");
        }
        ASSERT_TRUE(MovePointer(FarAway(button)));
        ASSERT_TRUE(PumpUntil([&] { return !button->m_hoverTimer.IsRunning(); }, 1000));
    }
}

TEST_F(BitmapButtonTest, WithoutHoverImage)
{
    // No hover image: the timer never starts and a release shows the normal image.
    auto* plain = MakeButton<quorvBitmapButton>(false, true);
    Hover(plain);
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_EQ(Shown(plain), "normal");
    EXPECT_FALSE(plain->m_hoverTimer.IsRunning());
    m_sim.MouseDown();
    ASSERT_TRUE(WaitShown(plain, "pressed"));
    m_sim.MouseUp();
    ASSERT_TRUE(PumpUntil([&] { return !plain->m_pressed; }));
    EXPECT_EQ(Shown(plain), "normal");
    EXPECT_FALSE(plain->m_hoverTimer.IsRunning());
}

TEST_F(BitmapButtonTest, WithoutPressedImage)
{
    // The press keeps the shown image but still marks the button pressed.
    auto* noPressed = MakeButton<quorvBitmapButton>(true, false);
    Hover(noPressed);
    ASSERT_TRUE(WaitShown(noPressed, "hover"));
    m_sim.MouseDown();
    ASSERT_TRUE(PumpUntil([&] { return noPressed->m_pressed; }));
    EXPECT_EQ(Shown(noPressed), "hover");
    m_sim.MouseUp();
    ASSERT_TRUE(PumpUntil([&] { return !noPressed->m_pressed; }));
    EXPECT_EQ(Shown(noPressed), "hover");
}

TEST_F(BitmapButtonTest, DisabledParentIgnoresThePointer)
{
    auto* button = MakeButton<quorvBitmapButton>();
    auto* toggle = new quorvBitmapToggleButton(m_panel, 15104, wxNullBitmap, wxPoint(160, 60));
    toggle->SetToggledBitmap(MakeBitmap("toggled"));
    toggle->SetNormalBitmap(MakeBitmap("normal"));
    toggle->SetHoverBitmap(MakeBitmap("hover"));
    m_panel->Disable();
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    ASSERT_FALSE(button->IsEnabled());

    for (quorvBitmapButton* b : {button, static_cast<quorvBitmapButton*>(toggle)})
    {
        Hover(b);
        m_sim.MouseDown();
        ASSERT_TRUE(PumpUntil([] { return wxGetMouseState().LeftIsDown() && Settled(); }))
            << "the press to be handled";
        EXPECT_EQ(Shown(b), "normal");
        EXPECT_FALSE(b->m_pressed);
        // A disabled window's widget gets no release: the server's button state tells it is done.
        m_sim.MouseUp();
        ASSERT_TRUE(PumpUntil([] { return !wxGetMouseState().LeftIsDown() && Settled(); }))
            << "the release to be handled";
        EXPECT_EQ(Shown(b), "normal");
        EXPECT_FALSE(b->m_hoverTimer.IsRunning());
    }
    EXPECT_FALSE(toggle->GetValue());
}

// Events that reach a disabled button (the toolkit may not deliver real ones) change nothing and
// still pass on: the owner's handler runs and nobody consumes the event.
TEST_F(BitmapButtonTest, DisabledButtonLetsEventsPass)
{
    auto* toggle = MakeButton<quorvBitmapToggleButton>();
    toggle->Disable();
    int ownerDowns = 0;
    toggle->Bind(wxEVT_LEFT_DOWN,
                 [&](wxMouseEvent& event)
                 {
                     ++ownerDowns;
                     event.Skip();
                 });
    for (wxEventType type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
    {
        wxMouseEvent event(type);
        event.SetId(toggle->GetId());
        event.SetEventObject(toggle);
        EXPECT_FALSE(toggle->GetEventHandler()->ProcessEvent(event)) << "event was consumed";
    }
    EXPECT_EQ(ownerDowns, 1);
    EXPECT_EQ(m_ownerReleases, 1);
    EXPECT_EQ(Shown(toggle), "normal");
    EXPECT_FALSE(toggle->m_pressed);
    EXPECT_FALSE(toggle->GetValue());
    EXPECT_FALSE(toggle->m_hoverTimer.IsRunning());
}

TEST_F(BitmapButtonTest, ToggleFlipsAfterTheOwnersHandler)
{
    auto* toggle = MakeButton<quorvBitmapToggleButton>();
    std::vector<bool> seenByOwner;
    toggle->Bind(wxEVT_LEFT_UP,
                 [&](wxMouseEvent& event)
                 {
                     seenByOwner.push_back(toggle->GetValue());
                     event.Skip();
                 });

    Hover(toggle);
    ASSERT_TRUE(WaitShown(toggle, "hover"));
    m_sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return toggle->GetValue(); }));
    ASSERT_EQ(seenByOwner.size(), 1u);
    EXPECT_FALSE(seenByOwner[0]) << "the owner must see the state before the flip";
    EXPECT_EQ(Shown(toggle), "toggled");
    EXPECT_FALSE(toggle->m_pressed);

    // While on, motion shows no hover and the timer left from the hover changes nothing, also
    // with the pointer gone.
    ASSERT_TRUE(MovePointer(Centre(toggle) + wxPoint(-2, 3)));
    ASSERT_TRUE(MovePointer(FarAway(toggle)));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_EQ(Shown(toggle), "toggled");
    EXPECT_TRUE(toggle->m_hoverTimer.IsRunning());

    // Off again: hover image with the timer, then rest once the pointer has left.
    Hover(toggle);
    m_sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return !toggle->GetValue(); }));
    ASSERT_EQ(seenByOwner.size(), 2u);
    EXPECT_TRUE(seenByOwner[1]);
    EXPECT_EQ(Shown(toggle), "hover");
    ASSERT_TRUE(MovePointer(FarAway(toggle)));
    ASSERT_TRUE(PumpUntil([&] { return !toggle->m_hoverTimer.IsRunning(); }, 1000));
    EXPECT_EQ(Shown(toggle), "normal");
}

TEST_F(BitmapButtonTest, OwnerConsumingTheReleaseStopsTheButton)
{
    auto* toggle = MakeButton<quorvBitmapToggleButton>();
    int consumed = 0;
    toggle->Bind(wxEVT_LEFT_UP, [&](wxMouseEvent&) { ++consumed; }); // no Skip
    Hover(toggle);
    ASSERT_TRUE(WaitShown(toggle, "hover"));
    m_sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return consumed == 1; }));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_FALSE(toggle->GetValue());
    // The pressed image stays until the timer finds the pointer outside.
    EXPECT_EQ(Shown(toggle), "pressed");
    EXPECT_TRUE(toggle->m_pressed);
    ASSERT_TRUE(MovePointer(FarAway(toggle)));
    ASSERT_TRUE(PumpUntil([&] { return !toggle->m_hoverTimer.IsRunning(); }, 1000));
    EXPECT_EQ(Shown(toggle), "normal");
    EXPECT_FALSE(toggle->m_pressed);
}

// A press that no hover came before (the pointer arrived while the button was disabled, as during
// a reload) and whose release does not bring the hover back: the pressed image still ends once
// the pointer is elsewhere.
TEST_F(BitmapButtonTest, PressWithoutHoverEndsWhenThePointerLeaves)
{
    struct Case
    {
        const char* name;
        bool ownerConsumes;     // the owner's handler takes the release
        bool disabledAtRelease; // the owner's handler disables the button, as a reload does
    };
    for (const Case& c :
         {Case{"release consumed by the owner", true, false}, Case{"release while disabled", false, true}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MovePointer(wxPoint(5, 5)));
        auto* button = MakeButton<quorvBitmapButton>();
        button->Disable();
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        Hover(button);
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        button->Enable();
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        ASSERT_EQ(Shown(button), "normal");
        ASSERT_FALSE(button->m_hoverTimer.IsRunning()) << "the pointer's arrival was seen";

        int releases = 0;
        button->Bind(wxEVT_LEFT_UP,
                     [&, button](wxMouseEvent& event)
                     {
                         ++releases;
                         if (c.disabledAtRelease)
                         {
                             button->Disable();
                             button->CallAfter([button] { button->Enable(); });
                         }
                         if (!c.ownerConsumes)
                             event.Skip();
                     });
        m_sim.MouseClick();
        ASSERT_TRUE(PumpUntil([&] { return releases == 1; })) << "the release to reach the owner";
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        EXPECT_EQ(Shown(button), "pressed");

        ASSERT_TRUE(MovePointer(FarAway(button)));
        EXPECT_TRUE(PumpUntil([&] { return Shown(button) == "normal"; }, 1000)) << Shown(button);
        EXPECT_FALSE(button->m_pressed);
        EXPECT_TRUE(PumpUntil([&] { return !button->m_hoverTimer.IsRunning(); }, 1000));
        button->Destroy();
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    }
}

TEST_F(BitmapButtonTest, ToggleSetters)
{
    // The pointer stays far away throughout.
    auto* toggle = MakeButton<quorvBitmapToggleButton>(true, true, false);
    EXPECT_EQ(Shown(toggle), "normal");

    // On without a toggled image keeps what is shown; setting the same value never flips.
    toggle->SetValue(true);
    EXPECT_TRUE(toggle->GetValue());
    EXPECT_EQ(Shown(toggle), "normal");
    toggle->SetValue(true);
    EXPECT_TRUE(toggle->GetValue());

    // While on, a toggled image shows at once and a new normal image is only stored.
    toggle->SetToggledBitmap(MakeBitmap("toggled"));
    EXPECT_EQ(Shown(toggle), "toggled");
    toggle->SetNormalBitmap(MakeBitmap("other"));
    EXPECT_EQ(Shown(toggle), "toggled");
    EXPECT_EQ(NameOf(toggle->m_normalBitmap), "other");

    // Off by code with a hover image: hover plus timer, the new normal image at the next tick.
    toggle->SetValue(false);
    EXPECT_FALSE(toggle->GetValue());
    EXPECT_EQ(Shown(toggle), "hover");
    EXPECT_TRUE(toggle->m_hoverTimer.IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return !toggle->m_hoverTimer.IsRunning(); }, 1000));
    EXPECT_EQ(Shown(toggle), "other");
    toggle->SetValue(false);
    EXPECT_FALSE(toggle->GetValue());
}

// A state set from code shows even on a disabled button; otherwise the button would show "off"
// while being on until someone clicked it again.
TEST_F(BitmapButtonTest, ToggleSetValueWhileDisabled)
{
    auto* toggle = MakeButton<quorvBitmapToggleButton>(false, true, true);
    m_panel->Disable();
    toggle->SetValue(true);
    EXPECT_EQ(Shown(toggle), "toggled");
    toggle->SetValue(false);
    EXPECT_EQ(Shown(toggle), "normal");
    EXPECT_FALSE(toggle->GetValue());
}
