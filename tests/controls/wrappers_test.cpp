/*
 * Tests the wrapper controls against the toolkit classes beneath them. One group needs no frame:
 * it compares static event tables and flips a flag on a panel that was never created. The others
 * build real controls on the fixture's frame, then check what they report, how text is escaped and
 * converted, and that the update hooks run around each change. For the hooks, recording subclasses
 * note what the control shows at every call, so a list of strings proves both the order of the
 * hooks and the moment the content changed.
 */
#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/windows.h"
#include "gui_main.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/image.h>


// Adds nothing to the shared frame fixture but a suite name. Tests without a frame use the
// separate suite Wrappers, because googletest refuses TEST and TEST_F in one suite.
class WrapperTest : public quorvtest::FrameTest
{
};

namespace
{
// Reaches the protected static tables: a wrapper's own table must chain to its toolkit base's.
template <class Wrapper, class Base> struct Tables : Wrapper
{
    // Event lookup walks from a class's table along baseTable, so a link that skips a class would
    // silently drop the handlers of that class.
    static bool Chained() { return Wrapper::sm_eventTable.baseTable == &Base::sm_eventTable; }
    // A wrapper that declares no table inherits the name, and both addresses are then the same.
    // Chained() fails too in that case, since a table is not its own base; this check tells the
    // two causes apart.
    static bool Own() { return &Wrapper::sm_eventTable != &Base::sm_eventTable; }
};

// The name goes into the message because every failure is reported from the same two lines here.
template <class Wrapper, class Base> void ExpectChained(const char* name)
{
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((Tables<Wrapper, Base>::Own())) << name << " has no event table of its own";
    EXPECT_TRUE((Tables<Wrapper, Base>::Chained())) << name << " is not chained to its base";
}
} // namespace

TEST(Wrappers, EventTablesChainToTheirBase)
{
    ExpectChained<quorvPanel, wxPanel>("quorvPanel");
    ExpectChained<quorvScrolled, wxScrolledWindow>("quorvScrolled");
    ExpectChained<quorvFrame, wxFrame>("quorvFrame");
    ExpectChained<quorvDialog, wxDialog>("quorvDialog");
    ExpectChained<quorvLabel, wxStaticText>("quorvLabel");
    ExpectChained<quorvBitmap, wxStaticBitmap>("quorvBitmap");
    ExpectChained<quorvBitmapButton, wxStaticBitmap>("quorvBitmapButton");
    // The expected base is the direct parent, here another wrapper: linking straight to
    // wxStaticBitmap would bypass the button's own handlers.
    ExpectChained<quorvBitmapToggleButton, quorvBitmapButton>("quorvBitmapToggleButton");
    ExpectChained<quorvButton, wxButton>("quorvButton");
    ExpectChained<quorvCheckBox, wxCheckBox>("quorvCheckBox");
    ExpectChained<quorvChoice, wxChoice>("quorvChoice");
    ExpectChained<quorvComboBox, wxComboBox>("quorvComboBox");
    ExpectChained<quorvDataView, wxDataViewCtrl>("quorvDataView");
    ExpectChained<quorvGauge, wxGauge>("quorvGauge");
    ExpectChained<quorvGrid, wxGrid>("quorvGrid");
    ExpectChained<quorvListCtrl, wxListCtrl>("quorvListCtrl");
    ExpectChained<quorvNotebook, wxNotebook>("quorvNotebook");
    ExpectChained<quorvNotifWindow, wxNotificationMessage>("quorvNotifWindow");
    ExpectChained<quorvSpinCtrl, wxSpinCtrl>("quorvSpinCtrl");
    ExpectChained<quorvSplitter, wxSplitterWindow>("quorvSplitter");
    ExpectChained<quorvTextCtrl, wxTextCtrl>("quorvTextCtrl");
    ExpectChained<quorvChoicebook, wxChoicebook>("quorvChoicebook");
    ExpectChained<quorvBitmapComboBox, wxBitmapComboBox>("quorvBitmapComboBox");
}

// Every wrapper is built with its toolkit base's arguments (also two-step, as the windows do)
// and answers run-time class queries with the toolkit class.
TEST_F(WrapperTest, WrappersBuildLikeTheirBase)
{
    auto* panel = new quorvPanel(m_frame, wxID_ANY);
    // Default construction makes no window yet; Create must succeed before the panel is used,
    // hence the ASSERT that ends the test on failure.
    auto* twoStep = new quorvPanel;
    ASSERT_TRUE(twoStep->Create(panel, 15000, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel"));
    auto* scrolled = new quorvScrolled(panel, wxID_ANY);
    auto* label = new quorvLabel(panel, wxID_STATIC, "text");
    auto* bitmap = new quorvBitmap(panel, wxID_STATIC, wxNullBitmap);
    auto* button = new quorvBitmapButton(panel, 13101, wxNullBitmap);
    auto* toggle = new quorvBitmapToggleButton(panel, 15104, wxNullBitmap);
    new quorvButton(panel, wxID_OK, "OK");
    new quorvCheckBox(panel, wxID_ANY, "check");
    new quorvChoice(panel, wxID_ANY);
    new quorvComboBox(panel, wxID_ANY);
    new quorvDataView(panel, wxID_ANY);
    new quorvGauge(panel, wxID_ANY, 100);
    auto* grid = new quorvGrid(panel, wxID_ANY);
    grid->CreateGrid(2, 2);
    new quorvListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    new quorvNotebook(panel, wxID_ANY);
    new quorvSpinCtrl(panel, wxID_ANY);
    new quorvSplitter(panel, wxID_ANY);
    new quorvTextCtrl(panel, wxID_ANY, "text");
    new quorvChoicebook(panel, wxID_ANY);
    new quorvBitmapComboBox(panel, wxID_ANY);
    // Lives on the stack, unlike the controls above, which their parent window owns and deletes.
    // It is built but not shown.
    quorvNotifWindow notification("title", "message");
    m_frame->SendSizeEvent();
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the size event to be handled";

    // The class name is a wide string, hence the L literals. The toggle button is two levels below
    // wxStaticBitmap and still has to answer with that name.
    EXPECT_STREQ(panel->GetClassInfo()->GetClassName(), L"wxPanel");
    EXPECT_STREQ(scrolled->GetClassInfo()->GetClassName(), L"wxScrolledWindow");
    EXPECT_STREQ(label->GetClassInfo()->GetClassName(), L"wxStaticText");
    EXPECT_STREQ(bitmap->GetClassInfo()->GetClassName(), L"wxStaticBitmap");
    EXPECT_STREQ(toggle->GetClassInfo()->GetClassName(), L"wxStaticBitmap");
    EXPECT_EQ(twoStep->GetId(), 15000);
    EXPECT_EQ(button->GetId(), 13101);
    EXPECT_FALSE(button->m_pressed);
    EXPECT_FALSE(button->m_hoverBitmap.IsOk());
    EXPECT_FALSE(button->m_pressedBitmap.IsOk());
    EXPECT_FALSE(button->m_hoverTimer.IsRunning());
    EXPECT_FALSE(toggle->GetValue());
    EXPECT_FALSE(toggle->m_toggledBitmap.IsOk());

    // Destroyed through the toolkit with their parent, timers and all.
    panel->Destroy();
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the destruction to be handled";
}

TEST(Wrappers, SmallFontIsRemembered)
{
    quorvPanel panel; // not created: the switch itself touches no window
    quorvPanel* asBase = &panel;
    EXPECT_FALSE(panel.m_smallFont);
    // Each value is set twice, so both a change and a repeat are covered: a setter that merely
    // flipped the flag would fail at the second true.
    for (bool value : {true, true, false, false})
    {
        asBase->SetSmallFont(value);
        EXPECT_EQ(panel.m_smallFont, value);
    }
}

TEST_F(WrapperTest, LabelSetters)
{
    auto* label = new quorvLabel(m_frame, wxID_STATIC, "start");
    struct Case
    {
        const char* what;
        std::function<void()> set;
        const char* shown; // what the label shows
        const char* raw;   // the label as handed to the toolkit, mnemonics escaped
    };
    // The cases share one label and run in order, each starting from the text the previous one
    // left. Neighbours expect different texts, so a setter that did nothing is caught: the null
    // case must clear "Zürich", not find an empty label. The largest number is 2^32 - 1, which a
    // signed 32-bit conversion would show as -1.
    const Case cases[] = {
        {"plain text", [&] { label->SetText(wxString("Grandmaster")); }, "Grandmaster", "Grandmaster"},
        {"ampersand", [&] { label->SetText(wxString("R&D")); }, "R&D", "R&&D"},
        {"two ampersands", [&] { label->SetText(wxString("a&&b&")); }, "a&&b&", "a&&&&b&&"},
        {"empty", [&] { label->SetText(wxString()); }, "", ""},
        {"narrow text", [&] { label->SetText("Port & Clock"); }, "Port & Clock", "Port && Clock"},
        // The toolkit leaves the process in the C locale, where the C library converts no byte
        // above 0x7F: such names still show, read as UTF-8 or else as Latin-1.
        {"narrow UTF-8", [&] { label->SetText("Z\xC3\xBCrich & Co"); }, "Z\xC3\xBCrich & Co",
         "Z\xC3\xBCrich && Co"},
        {"narrow Latin-1", [&] { label->SetText("Z\xFCrich"); }, "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
        {"narrow null", [&] { label->SetText(static_cast<const char*>(nullptr)); }, "", ""},
        {"clear", [&] { label->ClearText(); }, "-", "-"},
        {"zero", [&] { label->SetNumber(0); }, "0", "0"},
        {"number", [&] { label->SetNumber(1234567); }, "1234567", "1234567"},
        {"largest", [&] { label->SetNumber(4294967295u); }, "4294967295", "4294967295"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.set();
        // GetLabelText removes the mnemonic escapes and GetLabel keeps them: "a&&b&" is read back
        // here, "a&&&&b&&" below. Expected strings must be valid UTF-8 even where the input is
        // Latin-1, as FromUTF8 yields an empty string for invalid bytes.
        EXPECT_EQ(label->GetLabelText(), wxString::FromUTF8(c.shown));
        EXPECT_EQ(label->GetLabel(), wxString::FromUTF8(c.raw));
    }
}

namespace
{
// Records each hook call with what the control showed at that moment.
class RecordingLabel : public quorvLabel
{
public:
    using quorvLabel::quorvLabel;
    void BeginUpdate() override { calls.push_back("begin:" + GetLabelText().utf8_string()); }
    void EndUpdate() override { calls.push_back("end:" + GetLabelText().utf8_string()); }
    std::vector<std::string> calls;
};

// The red value serves as the picture's identity, so each image in a test needs a different one.
wxBitmap Solid(unsigned char red)
{
    wxImage image(8, 8);
    image.SetRGB(wxRect(0, 0, 8, 8), red, 0, 0);
    return wxBitmap(image);
}

// Reads one pixel of what the control shows now; "none" stands for no valid bitmap.
std::string RedOf(wxStaticBitmap* control)
{
    wxBitmap shown = control->GetBitmap();
    return shown.IsOk() ? std::to_string(shown.ConvertToImage().GetRed(1, 1)) : "none";
}

template <class Base> class RecordingImage : public Base
{
public:
    // Hooks called while Base is being constructed cannot reach the overrides below, so recording
    // starts with an empty list.
    template <class... Args> explicit RecordingImage(Args&&... args) : Base(std::forward<Args>(args)...) {}
    void BeginUpdate() override { calls.push_back("begin:" + RedOf(this)); }
    void EndUpdate() override { calls.push_back("end:" + RedOf(this)); }
    std::vector<std::string> calls;
};
} // namespace

TEST_F(WrapperTest, LabelHooksBracketEveryChange)
{
    auto* label = new RecordingLabel(m_frame, wxID_STATIC, "old");
    // Calling through the wrapper type shows that the hooks are dispatched virtually.
    quorvLabel* asWrapper = label;
    asWrapper->SetText(wxString("a&b"));
    asWrapper->SetText("narrow");
    asWrapper->ClearText();
    asWrapper->SetNumber(7);
    // One pair per setter, each begin repeating the text of the end before it. A setter that
    // passed through another hooked setter would add a pair and fail.
    const std::vector<std::string> expected = {"begin:old",    "end:a&b", "begin:a&b", "end:narrow",
                                               "begin:narrow", "end:-",   "begin:-",   "end:7"};
    EXPECT_EQ(label->calls, expected);
}

// The image wrappers run their hooks around every image change, also when the change comes
// through a toolkit pointer or through the buttons' own setters.
TEST_F(WrapperTest, ImageHooksBracketEveryChange)
{
    auto* image = new RecordingImage<quorvBitmap>(m_frame, wxID_STATIC, Solid(10));
    wxStaticBitmap* asToolkit = image;
    asToolkit->SetBitmap(Solid(20));
    asToolkit->SetBitmap(wxBitmapBundle(Solid(30)));
    EXPECT_EQ(image->calls, (std::vector<std::string>{"begin:10", "end:20", "begin:20", "end:30"}));

    auto* button = new RecordingImage<quorvBitmapButton>(m_frame, 13101, Solid(10), wxPoint(50, 0));
    EXPECT_EQ(RedOf(button), "10");
    EXPECT_TRUE(button->calls.empty());
    static_cast<wxStaticBitmap*>(button)->SetBitmap(Solid(40));
    button->SetHoverBitmap(Solid(50));
    button->SetPressedBitmap(Solid(60));
    // The two entries come from the SetBitmap call with 40 alone.
    EXPECT_EQ(button->calls.size(), 2u) << "storing hover or pressed images shows nothing";
    static_cast<quorvBitmapButton*>(button)->SetNormalBitmap(Solid(70));
    // The second pair goes from 40 to 70: the stored 50 and 60 never reach the screen.
    EXPECT_EQ(button->calls, (std::vector<std::string>{"begin:10", "end:40", "begin:40", "end:70"}));

    auto* toggle = new RecordingImage<quorvBitmapToggleButton>(m_frame, 15104, Solid(10), wxPoint(100, 0));
    toggle->SetToggledBitmap(Solid(80)); // off: stored only
    toggle->SetValue(true);
    // A single pair, from SetValue: switching on replaces 10 with the stored 80, while storing it
    // ran no hook.
    EXPECT_EQ(toggle->calls, (std::vector<std::string>{"begin:10", "end:80"}));
}
