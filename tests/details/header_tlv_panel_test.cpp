/*
 * Checks quorvHeaderTlvPanel on a real display against a table of groups and captions kept by
 * hand: its rows, window attributes, fonts, scrolling and mouse forwarding. Groups() pairs each
 * group sizer, as a pointer to member, with the captions expected in it; RowsOf() turns a live
 * sizer back into caption and value pairs, and the tests compare the two. The fixture's SetUp has
 * to make the notebook before AddPanel adds a page, and ShowOnly needs a panel whose group sizers
 * exist, as AddPanel leaves them. Painting, scrolling and mouse input arrive through the event
 * loop, so the tests pump it before they check such results.
 */
#include "details/header_tlv_panel.h"

#include "controls/controls.h"
#include "details/details_panel_fixture.h"
#include "gui_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include <gtk/gtk.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using quorvtest::MovePointer;
using quorvtest::PumpUntil;
using quorvtest::VerticalScrollbarShown;

// The names the details view writes to, checked by the compiler.
static_assert(std::is_same_v<decltype(quorvHeaderTlvPanel::m_defaultDataSetReserved2Value), quorvLabel*>);
// is_same_v compares the declared type exactly, so a member changed to a base class pointer stops
// the build too. Rows that repeat a caption within their group are numbered: the default data set
// has two "Reserved:" rows, hence Reserved2, while the parent data set has one and its member
// carries no digit.
static_assert(std::is_same_v<decltype(quorvHeaderTlvPanel::m_parentDataSetReservedValue), quorvLabel*>);
static_assert(std::is_same_v<decltype(quorvHeaderTlvPanel::m_powerProfile2017Reserved2Value), quorvLabel*>);
static_assert(
    std::is_same_v<decltype(quorvHeaderTlvPanel::m_whiteRabbitCalibratedDeltaTxCaption), quorvLabel*>);
static_assert(
    std::is_same_v<decltype(quorvHeaderTlvPanel::m_clockDescriptionUserDescriptionValue), quorvLabel*>);
static_assert(
    std::is_same_v<decltype(quorvHeaderTlvPanel::m_userDescriptionUserDescriptionValue), quorvLabel*>);
static_assert(
    std::is_same_v<decltype(quorvHeaderTlvPanel::m_authenticationSecurityParamPointerSspValue), quorvLabel*>);
// Each clock ID row of the path trace group can be hidden alone through a sizer of its own, which
// GroupsAndPathTraceRowsShowAndHide does with this member.
static_assert(std::is_same_v<decltype(quorvHeaderTlvPanel::m_pathTraceClockId3Sizer), wxBoxSizer*>);
static_assert(std::is_same_v<decltype(quorvHeaderTlvPanel::m_authResultBitmap), quorvBitmap*>);
static_assert(std::is_same_v<decltype(quorvHeaderTlvPanel::m_genericValueValueValue), quorvLabel*>);

namespace
{
using GroupSizer = wxBoxSizer* quorvHeaderTlvPanel::*;

// One expected group. Its place in Groups() counts as well, because the panel's outer sizer has to
// hold the groups in the same order, and so do the panel's member declarations.
struct Group
{
    // Used in failure messages only; no lookup depends on it.
    const char* key;
    // Names the member, not a sizer, so the one table serves any panel: panel->*sizer gives that
    // panel's own pointer.
    GroupSizer sizer;
    // One entry per row, so a caption is listed as often as the group shows it.
    std::vector<std::string> captions;
};

// Written out by hand from the panel's documented rows, top to bottom; deliberately not derived
// from the panel's own row list.
const std::vector<Group>& Groups()
{
    // Built on the first call and kept for the whole run, so the returned reference and any Group
    // taken from it stay valid. An entry added here also changes the totals of 160 rows and 320
    // labels checked below.
    static const std::vector<Group> groups = {
        {"tlvHeader", &quorvHeaderTlvPanel::m_tlvHeaderSizer, {"Type:", "Length:"}},
        {"managementId", &quorvHeaderTlvPanel::m_managementIdSizer, {"Management ID:"}},
        {"clockDescription",
         &quorvHeaderTlvPanel::m_clockDescriptionSizer,
         {"Clock Type:", "Physical Layer Protocol:", "Physical Address:", "Protocol Address:",
          "Manufacturer Identity:", "Reserved:", "Product Description:", "Revision Data:",
          "User Description:", "Profile Identity:"}},
        {"userDescription", &quorvHeaderTlvPanel::m_userDescriptionSizer, {"User Description:"}},
        {"defaultDataSet",
         &quorvHeaderTlvPanel::m_defaultDataSetSizer,
         {"Two Step:", "Slave Only:", "Reserved:", "Number Ports:", "Priority 1:", "Clock Class:",
          "Clock Accuracy:", "Clock Variance:", "Priority 2:", "Clock Identity:", "Domain Number:",
          "Reserved:"}},
        {"currentDataSet",
         &quorvHeaderTlvPanel::m_currentDataSetSizer,
         {"Steps Removed:", "Offset From Master:", "Mean Path Delay:"}},
        {"parentDataSet",
         &quorvHeaderTlvPanel::m_parentDataSetSizer,
         {"Parent Port Identity:", "Parent Stats:", "Reserved:", "Obs. Parent Offset Scaled Log Variance:",
          "Obs. Parent Clock Phase Change Rate:", "Grandmaster Priority 1:", "Grandmaster Clock Class:",
          "Grandmaster Clock Accuracy:", "Grandmaster Clock Variance:", "Grandmaster Priority 2:",
          "Grandmaster Identity:"}},
        {"timePropertiesDataSet",
         &quorvHeaderTlvPanel::m_timePropertiesDataSetSizer,
         {"Current UTC Offset (sec):", "Leap Indicator 61:", "Leap Indicator 59:",
          "Current UTC Offset Valid:", "Timescale:", "Time Traceable:", "Frequency Traceable:",
          "Time Source:"}},
        {"portDataSet",
         &quorvHeaderTlvPanel::m_portDataSetSizer,
         {"Port Identity:", "Port State:", "Log Min. Delay Req. Interval:", "Peer Mean Path Delay:",
          "Log Announce Interval:", "Announce Receipt Timeout:", "Log Sync Interval:", "Delay Mechanism:",
          "Log Min. Peer Delay Req. Interval:", "Version:"}},
        {"organizationExtension",
         &quorvHeaderTlvPanel::m_organizationExtensionSizer,
         {"Organization ID:", "Organization Sub Type:"}},
        {"powerProfile2011",
         &quorvHeaderTlvPanel::m_powerProfile2011Sizer,
         {"Grandmaster ID:", "Grandmaster Time Inaccuracy (ns):", "Network Time Inaccuracy (ns):",
          "Reserved:"}},
        {"powerProfile2017",
         &quorvHeaderTlvPanel::m_powerProfile2017Sizer,
         {"Grandmaster ID:", "Reserved:", "Total Time Inaccuracy (ns):", "Reserved:"}},
        {"smpte",
         &quorvHeaderTlvPanel::m_smpteSizer,
         {"Default System Frame Rate:", "Master Locking Status:", "Drop Frame:", "Color Frame Indication:",
          "Current Local Offset (sec):", "Jump Seconds:", "Time Of Next Jump:", "Time Of Next Jam:",
          "Time Of Previous Jam:", "Previous Jam Local Offset (sec):", "Current Daylight Saving:",
          "Daylight Saving At Next Discontinuity:", "Daylight Saving At Previous Daily Jam:",
          "Leap Second Jump:"}},
        {"whiteRabbit", &quorvHeaderTlvPanel::m_whiteRabbitSizer, {"Message ID:"}},
        {"whiteRabbitAnnounceSuffix",
         &quorvHeaderTlvPanel::m_whiteRabbitAnnounceSuffixSizer,
         {"WR Config:", "Calibrated:", "WR Mode On:"}},
        {"whiteRabbitCalibrate",
         &quorvHeaderTlvPanel::m_whiteRabbitCalibrateSizer,
         {"Cal. Send Pattern:", "Cal. Retry:", "Cal. Period:"}},
        {"whiteRabbitCalibrated",
         &quorvHeaderTlvPanel::m_whiteRabbitCalibratedSizer,
         {"Delta TX:", "Delta RX:"}},
        {"followUpInformation",
         &quorvHeaderTlvPanel::m_followUpInformationSizer,
         {"Cumulative Scaled Rate Offset:", "GM Time Base Indicator:", "Last GM Phase Change:",
          "Scaled Last GM Freq. Change:"}},
        {"alternateTimeOffset",
         &quorvHeaderTlvPanel::m_alternateTimeOffsetSizer,
         {"Key Field:", "Current Offset (sec):", "Jump Seconds:", "Time Of Next Jump:", "Display Name:"}},
        {"monitoringResponse",
         &quorvHeaderTlvPanel::m_monitoringResponseSizer,
         {"Port State:",
          "Reserved:",
          "Parent Port Address:",
          "Parent Port Identity:",
          "Parent Stats:",
          "Reserved:",
          "Obs. Parent Offset Scaled Log Variance:",
          "Obs. Parent Clock Phase Change Rate:",
          "Grandmaster Priority 1:",
          "Grandmaster Clock Class:",
          "Grandmaster Clock Accuracy:",
          "Grandmaster Clock Variance:",
          "Grandmaster Priority 2:",
          "Grandmaster Identity:",
          "Steps Removed:",
          "Offset From Master:",
          "Mean Path Delay:",
          "Current UTC Offset (sec):",
          "Leap Indicator 61:",
          "Leap Indicator 59:",
          "Current UTC Offset Valid:",
          "Timescale:",
          "Time Traceable:",
          "Frequency Traceable:",
          "Time Source:",
          "Last Sync Timestamp (seconds):",
          "Last Sync Timestamp (nanoseconds):"}},
        {"mtieResponse",
         &quorvHeaderTlvPanel::m_mtieResponseSizer,
         {"MTIE Valid:", "Reserved:", "MTIE Window Number:", "MTIE Window Duration (sec):",
          "Min. Offset From Master:", "Min. Offset Timestamp (seconds):",
          "Min. Offset Timestamp (nanoseconds):", "Max. Offset From Master:",
          "Max. Offset Timestamp (seconds):", "Max. Offset Timestamp (nanoseconds):"}},
        {"unicastRequest",
         &quorvHeaderTlvPanel::m_unicastRequestSizer,
         {"Reserved:", "Message Type:", "Log Message Period:", "Duration (sec):"}},
        {"unicastGrant",
         &quorvHeaderTlvPanel::m_unicastGrantSizer,
         {"Reserved:", "Message Type:", "Log Message Period:", "Duration (sec):", "Reserved:",
          "Renewal Invited:"}},
        {"unicastCancel",
         &quorvHeaderTlvPanel::m_unicastCancelSizer,
         {"Reserved:", "Message Type:", "Reserved:"}},
        {"pathTrace",
         &quorvHeaderTlvPanel::m_pathTraceSizer,
         {"Clock ID 1:", "Clock ID 2:", "Clock ID 3:", "Clock ID 4:", "Clock ID 5:"}},
        {"authentication",
         &quorvHeaderTlvPanel::m_authenticationSizer,
         {"Security Param Pointer (SSP):", "Security Param Indicator:", "Key ID:", "ICV:"}},
        {"genericValue", &quorvHeaderTlvPanel::m_genericValueSizer, {"Value:"}},
    };
    return groups;
}

// The windows of a sizer and of the sizers inside it, in sizer order.
void CollectWindows(wxSizer* sizer, std::vector<wxWindow*>& out)
{
    // Depth first, so a group made of row sizers comes out as caption 1, value 1, caption 2, value
    // 2. A spacer is neither window nor sizer and drops out.
    for (wxSizerItem* item : sizer->GetChildren())
    {
        if (item->IsWindow())
            out.push_back(item->GetWindow());
        else if (item->IsSizer())
            CollectWindows(item->GetSizer(), out);
    }
}

// The two labels of one row. The panel owns them, so a Row must not be used after its panel has
// been deleted.
struct Row
{
    quorvLabel* caption;
    quorvLabel* value;
};

// A group's rows as laid out: its labels in sizer order, caption then value.
std::vector<Row> RowsOf(wxSizer* group)
{
    std::vector<wxWindow*> windows;
    CollectWindows(group, windows);
    std::vector<Row> rows;
    // Holds a caption until the label after it arrives. Of four labels the first is held, the
    // second completes row 1, the third is held and the fourth completes row 2.
    quorvLabel* pending = nullptr;
    for (wxWindow* window : windows)
    {
        // The authentication group also contains the verdict bitmap. Windows that are not labels
        // are passed over, or the bitmap would be taken for a caption or a value and shift the
        // pairs.
        auto* label = dynamic_cast<quorvLabel*>(window);
        if (!label)
            continue;
        if (pending)
        {
            rows.push_back({pending, label});
            pending = nullptr;
        }
        else
            pending = label;
    }
    // An odd number of labels leaves one pending. The check is non-fatal because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    EXPECT_EQ(pending, nullptr) << "a caption without a value";
    return rows;
}

// Looks at direct children only, which is enough because the labels are children of the panel
// itself however deep their sizers nest. The result follows the panel's child list, not positions
// on screen.
std::vector<quorvLabel*> ShownLabels(wxWindow* panel)
{
    std::vector<quorvLabel*> shown;
    for (wxWindow* child : panel->GetChildren())
        if (auto* label = dynamic_cast<quorvLabel*>(child); label && label->IsShown())
            shown.push_back(label);
    return shown;
}
} // namespace

// Panels as the details view makes them: pages of a notebook in a shown frame.
class HeaderTlvPanelTest : public quorvtest::FrameTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the notebook needs m_frame as its parent.
        quorvtest::FrameTest::SetUp();
        m_notebook = new quorvNotebook(m_frame, 18000);
        // The notebook joins a frame that already exists, so a size event is sent to have the
        // frame lay out its content again.
        m_frame->SendSizeEvent();
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    }

    // A panel with every group made and shown, as a TLV of every kind would leave it.
    quorvHeaderTlvPanel* AddPanel(bool smallFont)
    {
        // The notebook is the parent and owns the panel from here on; callers must not delete it.
        // DeleteAllPages or the end of the notebook destroys it.
        auto* panel = new quorvHeaderTlvPanel(m_notebook, smallFont);
        // The dot binds tighter than ->*, so this reads the member that group.sizer names in this
        // very panel.
        for (const Group& group : Groups())
            panel->ShowGroup(panel->*group.sizer);
        // The last argument selects the page. An unselected page is not shown on screen, and the
        // wait below would then run out when another page is in front.
        m_notebook->AddPage(panel, "TLV", true);
        EXPECT_TRUE(PumpUntil([panel] { return panel->IsShownOnScreen(); })) << "the TLV page to show";
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
        return panel;
    }

    // Hides every group but the header and the ones named, as the details view does, and lays
    // the panel out again.
    static void ShowOnly(quorvHeaderTlvPanel* panel, const std::vector<GroupSizer>& groups)
    {
        // The header is left out of the hiding, so an empty list leaves exactly its two rows. The
        // parentheses are needed because -> binds tighter than ->*.
        for (const Group& group : Groups())
            if (group.sizer != &quorvHeaderTlvPanel::m_tlvHeaderSizer)
                (panel->*group.sizer)->ShowItems(false);
        // Showing has to follow hiding; the other way round the loop above would hide the
        // requested groups again.
        for (GroupSizer group : groups)
            panel->ShowGroup(panel->*group);
        // Hiding and showing items only marks them. Without a new layout the remaining rows would
        // keep their old places, with gaps where the hidden groups stood.
        panel->Layout();
    }

    // Saves what the screen shows at the window's place and returns the path of the picture. The
    // window must be visible and uncovered, since the pixels come from the root window and not
    // from the widget.
    wxString Shoot(wxWindow* window, const wxString& name)
    {
        // Refresh marks the window dirty and Update paints it at once; the pumping afterwards lets
        // the remaining window work finish before the picture is taken.
        window->Refresh();
        window->Update();
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
        // With wxPATH_MKDIR_FULL missing parent directories are created too, and a directory left
        // by an earlier run is no error.
        wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        const wxString path = wxString(QUORV_SHOT_DIR) + "/" + name;
        // Screen coordinates, because the crop is measured from the root window's corner. A 480 x
        // 400 window at (10, 20) gives "480x400+10+20".
        const wxRect r = window->GetScreenRect();
        const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s", r.width,
                                                  r.height, r.x, r.y, path);
        // A synchronous wxExecute returns the exit code, or -1 when the command cannot be started,
        // so 0 means the picture was written. wxEXEC_NODISABLE keeps the program's windows enabled
        // meanwhile; disabled ones would be drawn differently.
        EXPECT_EQ(wxExecute(command, wxEXEC_SYNC | wxEXEC_NODISABLE), 0) << command;
        return path;
    }

    // Null until SetUp has run. The frame is its parent and destroys it, so nothing here deletes
    // it.
    quorvNotebook* m_notebook = nullptr;
};

// Walks the table and the panel side by side, then counts all children, so that both a missing row
// and a stray extra label are noticed.
TEST_F(HeaderTlvPanelTest, EveryGroupAndRowAsDocumented)
{
    auto* panel = AddPanel(false);
    wxSizer* outer = panel->GetSizer();
    ASSERT_NE(outer, nullptr);
    // Fatal, because the loop indexes the outer sizer by group number. Equality also rules out
    // spacers or other items between the groups.
    ASSERT_EQ(outer->GetItemCount(), Groups().size());

    size_t rowCount = 0;
    for (size_t i = 0; i < Groups().size(); ++i)
    {
        const Group& group = Groups()[i];
        SCOPED_TRACE(group.key);
        wxBoxSizer* sizer = panel->*group.sizer;
        ASSERT_NE(sizer, nullptr);
        EXPECT_EQ(outer->GetItem(i)->GetSizer(), sizer) << "out of order";
        // The authentication group alone runs sideways, because its rows and the verdict image
        // stand next to each other.
        EXPECT_EQ(sizer->GetOrientation(),
                  group.sizer == &quorvHeaderTlvPanel::m_authenticationSizer ? wxHORIZONTAL : wxVERTICAL);
        const std::vector<Row> rows = RowsOf(sizer);
        // Stops here on a mismatch, as the next loop uses one index for both lists.
        ASSERT_EQ(rows.size(), group.captions.size());
        for (size_t r = 0; r < rows.size(); ++r)
        {
            EXPECT_EQ(rows[r].caption->GetLabel(), group.captions[r]) << "row " << r + 1;
            // A value reads "-" until the details view writes to it.
            EXPECT_EQ(rows[r].value->GetLabel(), "-") << group.captions[r];
            for (quorvLabel* label : {rows[r].caption, rows[r].value})
            {
                EXPECT_TRUE(label->IsShown()) << group.captions[r];
                // The stock id and name of a wxStaticText: the labels carry no ids of their own
                // and are reached through the panel's members.
                EXPECT_EQ(label->GetId(), wxID_STATIC);
                EXPECT_EQ(label->GetName(), "staticText");
                EXPECT_EQ(label->GetParent(), panel);
            }
        }
        rowCount += rows.size();
    }
    // The sum of the caption lists in Groups(), written as a number so that a row dropped from
    // both the table and the panel still fails.
    EXPECT_EQ(rowCount, 160u);

    size_t labels = 0, bitmaps = 0;
    for (wxWindow* child : panel->GetChildren())
    {
        // The comparison is a bool and adds 0 or 1. Two labels for each of the 160 rows give 320,
        // so a label outside the rows would push the count above it.
        labels += dynamic_cast<quorvLabel*>(child) != nullptr;
        bitmaps += dynamic_cast<quorvBitmap*>(child) != nullptr;
    }
    EXPECT_EQ(labels, 320u);
    EXPECT_EQ(bitmaps, 1u);

    // Members are declared in group order (the details view walks them in that order too).
    for (size_t i = 1; i < Groups().size(); ++i)
        EXPECT_LT(reinterpret_cast<const char*>(&(panel->*Groups()[i - 1].sizer)),
                  reinterpret_cast<const char*>(&(panel->*Groups()[i].sizer)))
            << Groups()[i].key;
    EXPECT_LT(reinterpret_cast<const char*>(&panel->m_pathTraceClockId1Sizer),
              reinterpret_cast<const char*>(&panel->m_pathTraceClockId1Caption));

    // A few members by name, at the row they name.
    struct Named
    {
        // Caption, value and expected text of one row. The text alone cannot identify a row, since
        // captions such as "Reserved:" and "User Description:" occur more than once in the panel.
        quorvLabel* caption;
        quorvLabel* value;
        const char* text;
    };
    for (const Named& n : {
             Named{panel->m_tlvHeaderTypeCaption, panel->m_tlvHeaderTypeValue, "Type:"},
             Named{panel->m_defaultDataSetReserved2Caption, panel->m_defaultDataSetReserved2Value,
                   "Reserved:"},
             Named{panel->m_parentDataSetReservedCaption, panel->m_parentDataSetReservedValue, "Reserved:"},
             Named{panel->m_powerProfile2017Reserved2Caption, panel->m_powerProfile2017Reserved2Value,
                   "Reserved:"},
             Named{panel->m_whiteRabbitCalibratedDeltaTxCaption, panel->m_whiteRabbitCalibratedDeltaTxValue,
                   "Delta TX:"},
             Named{panel->m_clockDescriptionUserDescriptionCaption,
                   panel->m_clockDescriptionUserDescriptionValue, "User Description:"},
             Named{panel->m_userDescriptionUserDescriptionCaption,
                   panel->m_userDescriptionUserDescriptionValue, "User Description:"},
             Named{panel->m_authenticationSecurityParamPointerSspCaption,
                   panel->m_authenticationSecurityParamPointerSspValue, "Security Param Pointer (SSP):"},
             Named{panel->m_monitoringResponseLastSyncTimestampNanosecondsCaption,
                   panel->m_monitoringResponseLastSyncTimestampNanosecondsValue,
                   "Last Sync Timestamp (nanoseconds):"},
             Named{panel->m_genericValueValueCaption, panel->m_genericValueValueValue, "Value:"},
         })
    {
        ASSERT_NE(n.caption, nullptr);
        EXPECT_EQ(n.caption->GetLabel(), n.text);
        ASSERT_NE(n.value, nullptr);
        // Caption and value in the same sizer means the same row. This catches a value member
        // assigned to a neighbouring row, which the text checks cannot see while every value reads
        // "-".
        EXPECT_EQ(n.value->GetContainingSizer(), n.caption->GetContainingSizer()) << n.text;
    }
    // Two groups have a "User Description:" row; each needs a label of its own, or writing one
    // would change the other.
    EXPECT_NE(panel->m_clockDescriptionUserDescriptionValue, panel->m_userDescriptionUserDescriptionValue);
    EXPECT_EQ(panel->m_pathTraceClockId3Caption->GetContainingSizer(), panel->m_pathTraceClockId3Sizer);

    // The verdict image: empty, 32 x 32, beside the authentication rows.
    ASSERT_NE(panel->m_authResultBitmap, nullptr);
    // No picture is set yet, but the control already takes its 32 x 32 pixels.
    EXPECT_FALSE(panel->m_authResultBitmap->GetBitmap().IsOk());
    EXPECT_EQ(panel->m_authResultBitmap->GetSize(), wxSize(32, 32));
    EXPECT_EQ(panel->m_authResultBitmap->GetName(), "staticBitmap");
    EXPECT_EQ(panel->m_authResultBitmap->GetId(), wxID_STATIC);
}

TEST_F(HeaderTlvPanelTest, WindowAndClassAsRegistered)
{
    auto* panel = AddPanel(false);
    EXPECT_EQ(panel->GetId(), ID_HEADER_TLV_PANEL);
    EXPECT_EQ(panel->GetName(), "panel");
    EXPECT_EQ(panel->GetParent(), m_notebook);
    const long style = panel->GetWindowStyleFlag();
    // Tested one by one, so that the message gives the value of the missing flag.
    for (long flag :
         {long(wxHSCROLL), long(wxVSCROLL), long(wxCLIP_CHILDREN), long(wxFULL_REPAINT_ON_RESIZE)})
        EXPECT_TRUE(style & flag) << flag;
    EXPECT_EQ(panel->GetBorder(), wxBORDER_NONE);
    EXPECT_FALSE(panel->m_smallFont);
    // One scroll step is 20 px in both directions; GetViewStart counts in these steps, not in
    // pixels.
    int unitX = 0, unitY = 0;
    panel->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitX, 20);
    EXPECT_EQ(unitY, 20);

    // The class info holds wide strings, hence the L literals and the exact comparison.
    EXPECT_STREQ(panel->GetClassInfo()->GetClassName(), L"quorvHeaderTlvPanel");
    EXPECT_TRUE(panel->IsKindOf(wxCLASSINFO(wxScrolledWindow)));
    EXPECT_STREQ(panel->GetClassInfo()->GetBaseClassName1(), L"wxScrolledWindow");

    // Creatable by name: an uncreated panel with every member cleared.
    wxObject* made = wxCreateDynamicObject("quorvHeaderTlvPanel");
    // Gives null when nothing was made or the object is of another class. The object comes from
    // the default constructor alone, with no window behind it, so the members must already be
    // null.
    auto* empty = wxDynamicCast(made, quorvHeaderTlvPanel);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_tlvHeaderSizer, nullptr);
    EXPECT_EQ(empty->m_tlvHeaderTypeCaption, nullptr);
    EXPECT_EQ(empty->m_pathTraceClockId5Sizer, nullptr);
    EXPECT_EQ(empty->m_authResultBitmap, nullptr);
    EXPECT_EQ(empty->m_genericValueValueValue, nullptr);
    EXPECT_FALSE(empty->m_smallFont);
    // The object has neither a window nor a parent that would destroy it, so the test deletes it
    // directly.
    delete made;
}

// Fonts, colours and the layout the user sees, for both font sizes.
TEST_F(HeaderTlvPanelTest, FontsColoursAndBorders)
{
    // Both sizes run in one test on the same notebook, and the page is removed at the end of each
    // round.
    for (bool smallFont : {false, true})
    {
        SCOPED_TRACE(smallFont ? "small font" : "normal font");
        auto* panel = AddPanel(smallFont);
        EXPECT_EQ(panel->m_smallFont, smallFont);
        EXPECT_EQ(panel->GetBackgroundColour(), wxColour(255, 255, 255));
        for (wxWindow* child : panel->GetChildren())
        {
            auto* label = dynamic_cast<quorvLabel*>(child);
            if (!label)
                continue;
            const wxFont font = label->GetFont();
            EXPECT_EQ(font.GetFaceName(), "Arial");
            EXPECT_EQ(font.GetPointSize(), smallFont ? 7 : 8);
            EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
            EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
            EXPECT_EQ(label->GetForegroundColour(), wxColour(82, 82, 82));
        }

        // Positions in the scrolled area, read at the top of the page.
        panel->Scroll(0, 0);
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
        // A child's position shifts as the panel scrolls; CalcUnscrolledPosition adds the offset
        // back. The label's y thus becomes its place in the whole area.
        auto top = [panel](wxWindow* w) { return panel->CalcUnscrolledPosition(w->GetPosition()).y; };
        // 5 px above the first row, 5 px around its caption.
        EXPECT_EQ(top(panel->m_tlvHeaderTypeCaption), 10);
        EXPECT_EQ(panel->m_tlvHeaderTypeCaption->GetPosition().x, 10);
        // Every other row, the first of each group included, follows the row above it with the
        // caption's own borders only.
        quorvLabel* above = nullptr;
        // The row above carries over from one group to the next, so extra space between groups
        // would fail as well. With captions 15 px high the tops lie at 10, 35 and 60: 35 - (10 +
        // 15) is 10, the lower border of one caption plus the upper border of the next.
        for (const Group& group : Groups())
            for (const Row& row : RowsOf(panel->*group.sizer))
            {
                if (above)
                {
                    EXPECT_EQ(top(row.caption) - (top(above) + above->GetSize().y), 10)
                        << row.caption->GetLabel() << " in " << group.key;
                }
                above = row.caption;
            }
        // Captions and values share a row; the value follows its caption.
        EXPECT_EQ(top(panel->m_parentDataSetGrandmasterIdentityValue),
                  top(panel->m_parentDataSetGrandmasterIdentityCaption));
        // GetRight is the last column inside the caption, so being greater means that the two
        // labels do not overlap.
        EXPECT_GT(panel->m_parentDataSetGrandmasterIdentityValue->GetPosition().x,
                  panel->m_parentDataSetGrandmasterIdentityCaption->GetRect().GetRight());

        // The authentication rows stand left of the verdict image.
        const wxRect image = panel->m_authResultBitmap->GetRect();
        for (const Row& row : RowsOf(panel->m_authenticationSizer))
            EXPECT_LT(row.value->GetRect().GetRight(), image.x) << row.caption->GetLabel();
        // Destroys the panel, so its pointer and those of its labels end here. The second round
        // then starts from an empty notebook.
        m_notebook->DeleteAllPages();
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    }
}

TEST_F(HeaderTlvPanelTest, GroupsAndPathTraceRowsShowAndHide)
{
    auto* panel = AddPanel(false);
    panel->m_pathTraceClockId3Sizer->ShowItems(false);
    panel->Layout();
    std::vector<quorvLabel*> shown = ShownLabels(panel);
    // One hidden row takes its caption and value away: 320 - 2.
    EXPECT_EQ(shown.size(), 318u);
    EXPECT_FALSE(panel->m_pathTraceClockId3Caption->IsShown());
    EXPECT_FALSE(panel->m_pathTraceClockId3Value->IsShown());
    // The neighbours on both sides stay, which shows that only the sizer of row 3 was affected.
    EXPECT_TRUE(panel->m_pathTraceClockId2Value->IsShown());
    EXPECT_TRUE(panel->m_pathTraceClockId4Caption->IsShown());

    // A TLV that no group decodes keeps the header rows only.
    ShowOnly(panel, {});
    shown = ShownLabels(panel);
    // Two header rows with two labels each. Fatal, because the entries are read by index below.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0]->GetLabel(), "Type:");
    EXPECT_EQ(shown[1]->GetLabel(), "-");
    EXPECT_EQ(shown[2]->GetLabel(), "Length:");
    // The image belongs to the authentication group and disappears with it.
    EXPECT_FALSE(panel->m_authResultBitmap->IsShown());

    // A group shown again comes back whole, below the header.
    ShowOnly(panel, {&quorvHeaderTlvPanel::m_unicastCancelSizer});
    // Four header labels and three rows of two: 4 + 6.
    EXPECT_EQ(ShownLabels(panel).size(), 10u);
    EXPECT_GT(panel->m_unicastCancelReserved1Caption->GetPosition().y,
              panel->m_tlvHeaderLengthCaption->GetPosition().y);
    // The third visible row has to move up under the header. If the hidden groups still took
    // space, it would lie many rows further down.
    EXPECT_LT(panel->m_unicastCancelReserved1Caption->GetPosition().y, 80);
}

// The area follows the rows shown: a long group scrolls in a 300 px page, the header alone not.
TEST_F(HeaderTlvPanelTest, ScrollsOnlyWhenTheShownRowsDoNotFit)
{
    auto* panel = AddPanel(false);
    // Make the page 300 px high.
    const int extra = m_notebook->GetSize().y - panel->GetSize().y;
    // The notebook's tabs and borders take the extra height, so the client area is made larger by
    // that much to leave 300 px for the page itself.
    m_frame->SetClientSize(480, 300 + extra);
    EXPECT_TRUE(PumpUntil([&] { return panel->GetSize().y == 300; })) << "the page to be 300 px high";
    // The limits below are stated against 300 px, so the test stops if the page has another
    // height.
    ASSERT_EQ(panel->GetSize().y, 300);

    ShowOnly(panel, {&quorvHeaderTlvPanel::m_monitoringResponseSizer});
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    // The 27 rows of this group and the two header rows need more than 300 px. All 160 rows would
    // need over 1600 from their 10 px gaps alone, so the limit of 1000 shows that hidden rows do
    // not count.
    EXPECT_GT(panel->GetVirtualSize().y, 300);
    EXPECT_LT(panel->GetVirtualSize().y, 1000); // the shown rows only
    EXPECT_TRUE(PumpUntil([&] { return VerticalScrollbarShown(panel); }, 1000));

    quorvLabel* last = panel->m_monitoringResponseLastSyncTimestampNanosecondsCaption;
    // True when the whole last caption lies inside the visible area. Its rectangle is relative to
    // the client area and changes with each scroll, so it is read anew on every call.
    auto inView = [&]
    {
        const wxRect r = last->GetRect();
        return r.y >= 0 && r.GetBottom() < panel->GetClientSize().y;
    };
    EXPECT_FALSE(inView());
    // Real wheel turns over the panel. Scrolling moves the hidden rows' widgets too, which GTK
    // reports as a critical of its own (the toolkit's scroll code, not this panel's).
    quorvtest::ToleratedCritical hiddenRowsMoved("gtk_widget_set_allocation");
    // Screen coordinates: a point well inside the 300 px page, as wheel turns go to the window
    // under the pointer.
    ASSERT_TRUE(MovePointer(panel->GetScreenRect().GetPosition() + wxPoint(100, 150)));
    // Ends as soon as the last row is visible; the limit of 40 turns keeps a panel that ignores
    // the wheel from looping forever.
    for (int turn = 0; turn < 40 && !inView(); ++turn)
    {
        // Button 5 is the downward wheel step under X11.
        EXPECT_EQ(wxExecute("xdotool click 5", wxEXEC_SYNC | wxEXEC_NODISABLE), 0);
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    }
    EXPECT_TRUE(inView());
    EXPECT_GT(panel->GetViewStart().y, 0);

    ShowOnly(panel, {});
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_LE(panel->GetVirtualSize().y, 300);
    EXPECT_TRUE(PumpUntil([&] { return !VerticalScrollbarShown(panel); }, 1000));
    // The view was scrolled down when the rows vanished. A negative y would mean that the old
    // offset survived and the header stayed above the visible area.
    EXPECT_TRUE(panel->m_tlvHeaderTypeCaption->GetRect().y >= 0);
}

// Pointer events over the labels reach the notebook as queued copies with the notebook's id.
TEST_F(HeaderTlvPanelTest, PointerEventsReachTheParent)
{
    auto* panel = AddPanel(false);
    // Records which handler ran first, as the label must handle its event before the notebook gets
    // the copy.
    std::vector<std::string> order;
    std::vector<wxObject*> rightUps, motions;
    // Bound with the notebook's id, so only events that carry it arrive here. Mouse events do not
    // climb to the parent in wxWidgets by themselves, so whatever this handler receives was passed
    // on deliberately.
    m_notebook->Bind(
        wxEVT_RIGHT_UP,
        [&](wxMouseEvent& event)
        {
            EXPECT_EQ(event.GetId(), m_notebook->GetId());
            // The id is the notebook's, but the event object still names the window under the
            // pointer; the checks below tell the sources apart by it.
            rightUps.push_back(event.GetEventObject());
            order.push_back("notebook");
            event.Skip();
        },
        m_notebook->GetId());
    m_notebook->Bind(
        wxEVT_MOTION,
        [&](wxMouseEvent& event)
        {
            EXPECT_EQ(event.GetId(), m_notebook->GetId());
            motions.push_back(event.GetEventObject());
            event.Skip();
        },
        m_notebook->GetId());
    quorvLabel* caption = panel->m_tlvHeaderLengthCaption;
    quorvLabel* value = panel->m_managementIdManagementIdValue;
    int valueMotions = 0;
    caption->Bind(wxEVT_RIGHT_UP,
                  [&](wxMouseEvent& event)
                  {
                      order.push_back("caption");
                      // Skip lets the other handlers see the event; without it this handler would
                      // end the processing and the forwarding might never run.
                      event.Skip();
                  });
    value->Bind(wxEVT_MOTION,
                [&](wxMouseEvent& event)
                {
                    ++valueMotions;
                    event.Skip();
                });

    auto centre = [](wxWindow* w)
    {
        const wxRect r = w->GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    ASSERT_TRUE(MovePointer(centre(caption)));
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    // Moving the pointer here has produced motions of its own, which must not count later.
    motions.clear();
    wxUIActionSimulator sim;
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return !rightUps.empty(); }));
    // Pumps once more after the first arrival, so that a second copy of the same click would be in
    // the list before the count is checked.
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    ASSERT_EQ(rightUps.size(), 1u);
    EXPECT_EQ(rightUps[0], caption);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "caption");
    EXPECT_EQ(order[1], "notebook");

    // Moves over a value: one copy per motion the value sees.
    motions.clear();
    const wxPoint v = centre(value);
    ASSERT_TRUE(MovePointer(v));
    ASSERT_TRUE(MovePointer(v + wxPoint(1, 0)));
    ASSERT_TRUE(MovePointer(v + wxPoint(0, 1)));
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    // Three moves were made; the lower limit of 2 allows for one that yields no motion event.
    EXPECT_GE(valueMotions, 2);
    // valueMotions has counted since its handler was bound and is not reset here, so the pointer
    // must not have crossed the value before. With three motions seen, the notebook must hold
    // three with the value as object, and the next check allows no others.
    EXPECT_EQ(static_cast<int>(std::count(motions.begin(), motions.end(), value)), valueMotions);
    EXPECT_EQ(motions.size(), static_cast<size_t>(valueMotions));

    // Over the background the object is the panel.
    motions.clear();
    const wxRect page = panel->GetScreenRect();
    // Near the right edge and level with the value: same row, but beyond the label, so the panel's
    // own background lies under the pointer.
    ASSERT_TRUE(MovePointer(wxPoint(page.GetRight() - 20, centre(value).y)));
    ASSERT_TRUE(MovePointer(wxPoint(page.GetRight() - 25, centre(value).y)));
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    ASSERT_FALSE(motions.empty());
    for (wxObject* object : motions)
        EXPECT_EQ(object, panel);
    rightUps.clear();
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return !rightUps.empty(); }));
    EXPECT_EQ(rightUps[0], panel);

    // Over the verdict image nothing is forwarded.
    ShowOnly(panel, {&quorvHeaderTlvPanel::m_authenticationSizer});
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    const wxPoint image = centre(panel->m_authResultBitmap);
    // Enters the image before the lists are cleared, so that motions from crossing the panel on
    // the way do not count against it.
    ASSERT_TRUE(MovePointer(image + wxPoint(-3, 0)));
    EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the pending window work to be handled";
    motions.clear();
    rightUps.clear();
    ASSERT_TRUE(MovePointer(image));
    ASSERT_TRUE(MovePointer(image + wxPoint(3, 2)));
    // Taken before the click. No event is expected at the notebook, so there is nothing to wait
    // for there; the count of handled releases shows instead that the click has been processed.
    const int releases = quorvtest::InputReleaseCount();
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(quorvtest::PumpUntilInputHandled(releases)) << "the right-click on the image to be handled";
    EXPECT_TRUE(motions.empty());
    EXPECT_TRUE(rightUps.empty());
}

TEST_F(HeaderTlvPanelTest, Screenshots)
{
    // Needed by LoadFile below. wxImage takes ownership of the handler, and one that is already
    // registered is kept.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    m_frame->SetClientSize(480, 420);
    auto* panel = AddPanel(false);
    const wxString fresh = Shoot(panel, "panel_fresh.png");

    ShowOnly(panel, {&quorvHeaderTlvPanel::m_parentDataSetSizer});
    panel->m_tlvHeaderTypeValue->SetText("MANAGEMENT (0x0001)");
    panel->m_tlvHeaderLengthValue->SetNumber(34);
    panel->m_parentDataSetParentPortIdentityValue->SetText("00:1b:21:ff:fe:4a:10:01 / 1");
    panel->m_parentDataSetParentStatsValue->SetText("False");
    panel->m_parentDataSetReservedValue->SetText("0x00");
    panel->m_parentDataSetObsParentOffsetScaledLogVarianceValue->SetNumber(65535);
    panel->m_parentDataSetObsParentClockPhaseChangeRateValue->SetText("2147483647");
    panel->m_parentDataSetGrandmasterPriority1Value->SetNumber(128);
    panel->m_parentDataSetGrandmasterClockClassValue->SetNumber(248);
    panel->m_parentDataSetGrandmasterClockAccuracyValue->SetText("Unknown (0xFE)");
    panel->m_parentDataSetGrandmasterClockVarianceValue->SetNumber(65535);
    panel->m_parentDataSetGrandmasterPriority2Value->SetNumber(128);
    panel->m_parentDataSetGrandmasterIdentityValue->SetText("00:1b:21:ff:fe:4a:10:01");
    // The texts are longer than the "-" they replace, so the rows need a new layout before the
    // picture.
    panel->Layout();
    const wxString filled = Shoot(panel, "panel_parent_data_set.png");

    for (const wxString& path : {fresh, filled})
    {
        wxImage image;
        ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG)) << path;
        EXPECT_EQ(image.GetSize(), panel->GetSize());
        // White background in the bottom right corner, away from every label.
        const int x = image.GetWidth() - 30, y = image.GetHeight() - 5;
        EXPECT_EQ(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)),
                  wxColour(255, 255, 255));
    }
}
