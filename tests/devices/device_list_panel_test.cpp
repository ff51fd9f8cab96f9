// The device list panel hosted in the main window's arrangement of sub panels: its controls and
// header tools, the font switch, the title, the filter field, the layout it stores, and the
// details of a selected device, driven with real clicks and keys.
#include "devices/device_list_panel.h"

#include "controls/extension_frame.h"
#include "controls/subpanel.h"
#include "core/base/ids.h"
#include "core/base/result.h"
#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/net.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msglist.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "devices/device_list_fixture.h"
#include "devices/device_tree.h"
#include "devices/fresh_prefs.h"
#include "gui_main.h"
#include "image_util.h"
#include "main_window.h"
#include "resources/builtin_images.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/uiaction.h>

using namespace quorvtest;

namespace
{
// 2027-01-01 00:00:00 UTC: the leap second a December origin announces.
constexpr int64_t kNewYear2027 = 1798761600;

// Writes the seconds as a 48-bit big-endian number, the byte order PTP uses on the wire.
// kNewYear2027 is 0x6B36EC80, so the six bytes become 00 00 6B 36 EC 80. Bits above the 48th are
// dropped.
void SetOrigin(quorvDev* device, int64_t seconds)
{
    // The shift runs from 40 for the first byte down to 0 for the last, and the cast keeps the low
    // 8 bits of what is left.
    for (int i = 0; i < 6; ++i)
        device->m_originTimestamp.secondsField[i] = static_cast<uint8_t>(seconds >> (8 * (5 - i)));
}

// Looks at the panel as SetUp leaves it, with no device listed and none selected, so these are the
// values a user meets at the start. The font switch at the end comes last because it changes the
// label checked as italic before it.
TEST_F(DeviceListPanelTest, ConstructionBuildsControlsToolsAndTimer)
{
    EXPECT_EQ(m_panel->GetId(), ID_DEVICE_LIST_PANEL);
    EXPECT_EQ(m_panel->GetName(), "panel");
    EXPECT_EQ(m_panel->m_filterText->GetId(), ID_DEVICE_FILTER_TEXT);
    EXPECT_EQ(m_panel->m_filterText->GetName(), "text");
    EXPECT_EQ(m_panel->m_tree->GetId(), ID_DEVICE_TREE);
    EXPECT_EQ(m_panel->m_tree->GetName(), "dataviewCtrl");
    EXPECT_EQ(m_panel->m_tree->GetIndent(), 2);
    EXPECT_TRUE(wxClassInfo::FindClass("quorvDeviceListPanel")->IsKindOf(wxCLASSINFO(wxPanel)));
    // Creation by class name goes through the default constructor, so the object has no parent
    // window that would destroy it, and the test deletes it itself.
    wxObject* made = wxCreateDynamicObject("quorvDeviceListPanel");
    ASSERT_NE(made, nullptr);
    delete static_cast<quorvDeviceListPanel*>(made);

    // The header tools sit on the sub panel's header, in its second and third tool sizers.
    const int ids[] = {ID_OPEN_MASTER_MONITOR_BUTTON, ID_EDIT_DEVICE_PREFERENCES_BUTTON,
                       ID_DELETE_DEVICE_BUTTON,       ID_AUTO_DELETE_BUTTON,
                       ID_DECREASE_INACTIVITY_BUTTON, ID_INCREASE_INACTIVITY_BUTTON};
    for (int id : ids)
    {
        // The search starts at the header panel, so a tool placed elsewhere in the window gives
        // null. The assertion then ends the test before the pointer is used.
        wxWindow* tool = m_sub->m_headerPanel->FindWindow(id);
        ASSERT_NE(tool, nullptr) << id;
        EXPECT_EQ(tool->GetName(), "staticBitmap");
        EXPECT_TRUE(tool->IsShownOnScreen()) << id;
    }
    // The two sizers hold seven items between them, one more than the six ids above, so an item
    // added to either sizer changes these numbers even if it is not a button.
    EXPECT_EQ(m_sub->m_toolSizer2->GetItemCount(), 3u);
    EXPECT_EQ(m_sub->m_toolSizer3->GetItemCount(), 4u);
    EXPECT_TRUE(SameImage(m_panel->m_openMonitorButton->GetBitmap(), 165));
    EXPECT_TRUE(SameImage(m_panel->m_resetFilterBitmap->GetBitmap(), 6));

    // The two trailing spaces belong to the label's text, and the comparison is exact.
    EXPECT_EQ(Text(m_panel->m_inactivityLabel), "60 s  ");
    EXPECT_EQ(m_panel->m_inactivityLabel->GetFont().GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_TRUE(m_panel->m_autoDeleteButton->GetValue());
    EXPECT_TRUE(SameImage(m_panel->m_autoDeleteButton->GetBitmap(), 192));
    EXPECT_TRUE(m_panel->m_timer.IsRunning());
    EXPECT_EQ(m_panel->m_timer.GetInterval(), 1000);
    EXPECT_FALSE(m_panel->m_timer.IsOneShot());

    // The empty details.
    EXPECT_EQ(Text(m_panel->m_detailsTitle), "Device Details");
    EXPECT_EQ(Text(m_panel->m_noticeLabel), "");
    EXPECT_EQ(m_panel->m_noticeLabel->GetForegroundColour(), wxColour(255, 17, 17));
    EXPECT_EQ(m_panel->m_noticeLabel->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(Text(m_panel->m_portIdentityValue), "-");
    EXPECT_EQ(Text(m_panel->m_gmQualityValue), "-");
    EXPECT_TRUE(SameImage(m_panel->m_stateBitmap->GetBitmap(), 2));
    EXPECT_TRUE(SameImage(m_panel->m_deviceBitmap->GetBitmap(), 254));

    // Leaving the small font also drops the italic style of the inactivity label, while the
    // details title has to keep its bold weight through the change.
    m_panel->SetSmallFont(false);
    EXPECT_EQ(m_panel->m_inactivityLabel->GetFont().GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_EQ(m_panel->m_inactivityLabel->GetFont().GetPointSize(), 8);
    EXPECT_EQ(m_panel->m_detailsTitle->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
}

// "Devices (0)" has 11 characters, so 14 spaces bring it to 25. The same padded text has to appear
// on the sub panel's header and, once detached, as the title of the extension frame.
TEST_F(DeviceListPanelTest, TitleCountsRowsPaddedTo25AlsoOnTheDetachedFrame)
{
    m_panel->RedrawTree();
    EXPECT_EQ(Text(m_sub->m_titleLabel), "Devices (0)" + wxString(' ', 14));

    m_sub->SetEmbedded(false);
    // The frame pointer is used further down, so the wait covers both its existence and its being
    // shown.
    ASSERT_TRUE(PumpUntil([this] { return m_sub->m_extensionFrame && m_sub->m_extensionFrame->IsShown(); }));
    Listed(m_maker.Master(1));
    Listed(m_maker.Port(2));
    // The new devices are taken into the list first and the title is compared after the redraw, so
    // the test does not depend on when the panel's timer fires.
    m_panel->UpdateList();
    m_panel->RedrawTree();
    const wxString two = "Devices (2)" + wxString(' ', 14);
    EXPECT_EQ(Text(m_sub->m_titleLabel), two);
    EXPECT_EQ(m_sub->m_extensionFrame->GetTitle(), two);
}

// Follows one filter text from the keyboard to the model: typing beyond the limit, emptying with
// Escape, and emptying with a click on the reset picture. One device stays listed throughout, so
// the number of rows under the root tells whether the filter is in force.
TEST_F(DeviceListPanelTest, FilterFieldTakes30CharactersAndEscapeAndResetEmptyIt)
{
    Listed(m_maker.Master(1));
    m_panel->UpdateList();
    int changes = 0;
    m_panel->m_filterText->Bind(wxEVT_TEXT,
                                [&changes](wxCommandEvent& event)
                                {
                                    ++changes;
                                    // The handler bound last runs first. Without Skip the event
                                    // would end here, and the handlers after it would never learn
                                    // of the new text.
                                    event.Skip();
                                });
    ClickOn(m_panel->m_filterText);
    wxUIActionSimulator sim;
    // The count is taken before the keys are sent, so releases handled early are still counted by
    // the wait that follows.
    int releases = InputReleaseCount();
    sim.Text("abcdefghijklmnopqrstuvwxyzabcde"); // 31
    ASSERT_TRUE(PumpUntilInputHandled(releases, 31)) << "the 31 typed keys to be handled";
    // The alphabet gives 26 characters and "abcde" five more. The limit of 30 lets "abcd" in and
    // drops the final "e".
    EXPECT_EQ(m_panel->m_filterText->GetValue(), "abcdefghijklmnopqrstuvwxyzabcd");
    // Nothing matches: only the root row is left.
    EXPECT_EQ(m_panel->m_model->GetRoot()->GetChildCount(true), 0u);

    // Starts the count afresh, because typing raised it. What is counted from here on comes from
    // the Escape key.
    changes = 0;
    releases = InputReleaseCount();
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the Escape key to be handled";
    EXPECT_EQ(m_panel->m_filterText->GetValue(), "");
    // Emptying the field has to arrive as a single text event, not as one for each removed
    // character.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m_panel->m_model->GetFilterText(), "");
    // The device was never removed from the list, so its row returns as soon as the filter is
    // empty.
    EXPECT_EQ(m_panel->m_model->GetRoot()->GetChildCount(true), 1u);

    // Two releases of one key may come in the same millisecond and count as one: wait for the
    // text instead, then for what typing it queued.
    sim.Text("zz");
    ASSERT_TRUE(PumpUntil([this] { return m_panel->m_filterText->GetValue() == "zz"; }, 5000))
        << "the typed text in the filter field";
    ASSERT_TRUE(PumpUntilSettled()) << "the typed text's events to be handled";
    EXPECT_EQ(m_panel->m_filterText->GetValue(), "zz");
    // The mouse way to the same result: the field holds "zz", which hides the device, and the
    // click has to empty the field and bring the row back.
    ClickOn(m_panel->m_resetFilterBitmap);
    EXPECT_EQ(m_panel->m_filterText->GetValue(), "");
    EXPECT_EQ(m_panel->m_model->GetRoot()->GetChildCount(true), 1u);
}

TEST_F(DeviceListPanelTest, CompactLayoutSwitchesImagesFontsAndColumns)
{
    m_panel->SetSmallFont(false);
    // The width in the normal look, kept for the last check. The loop ends in the normal look too,
    // so the minimum has to come back to this value after two trips through the compact one.
    const int normalWidth = m_panel->m_model->GetColumn(0)->GetMinWidth();
    // Each look is entered twice, so a switch that works once but leaves something behind for the
    // next round shows up.
    for (bool compact : {true, false, true, false})
    {
        // Adds the current look to the message of a failure inside the loop, which otherwise would
        // not tell which round it came from.
        SCOPED_TRACE(compact);
        m_sub->SetCompactLayout(compact);
        ASSERT_TRUE(PumpUntilSettled()) << "the layout switch to be handled";
        const int side = compact ? 24 : 32;
        // The compact picture is 24 wide. For the normal look the expected width is read from the
        // built-in image itself, so it follows that image if it is replaced.
        EXPECT_EQ(m_panel->m_openMonitorButton->GetBitmap().GetWidth(),
                  compact ? 24 : wxBitmap(GetBuiltinImage(165)).GetWidth());
        EXPECT_TRUE(SameImage(m_panel->m_deleteButton->GetBitmap(), compact ? 86 : 183));
        EXPECT_TRUE(SameImage(m_panel->m_autoDeleteButton->GetBitmap(), compact ? 95 : 192));
        (void)side;
        const int points = compact ? 7 : 8;
        for (wxWindow* text :
             {static_cast<wxWindow*>(m_panel->m_filterLabel), static_cast<wxWindow*>(m_panel->m_filterText),
              static_cast<wxWindow*>(m_panel->m_portIdentityCaption),
              static_cast<wxWindow*>(m_panel->m_gmQualityValue),
              static_cast<wxWindow*>(m_panel->m_inactivityLabel), static_cast<wxWindow*>(m_panel->m_tree)})
        {
            // Labels, the text field and the tree are checked as plain windows, since they share
            // the font calls: 7 points when compact, 8 when normal.
            EXPECT_EQ(text->GetFont().GetPointSize(), points) << text->GetName();
            EXPECT_EQ(text->GetFont().GetFaceName(), "Arial");
        }
        // The title changes its size with the look but has to stay bold, so a switch that merely
        // handed out the plain font would fail here.
        EXPECT_EQ(m_panel->m_detailsTitle->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(m_panel->m_detailsTitle->GetFont().GetPointSize(), points);
        EXPECT_EQ(m_panel->m_noticeLabel->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        // The notice does not follow the look: it stays at 8 points in the compact one too.
        EXPECT_EQ(m_panel->m_noticeLabel->GetFont().GetPointSize(), 8);
        // The device type column's minimum: 125 small, 140 normal, before the leftover is shared.
        const int width = m_panel->m_model->GetColumn(1)->GetWidth();
        // The second column stays at its minimum, so width left over in the tree must not be given
        // to it.
        EXPECT_EQ(width, m_panel->m_model->GetColumn(1)->GetMinWidth());
        // The bound is 140 - 25 + 1 = 116 and the comparison is strict, so in the compact look the
        // first column's minimum may exceed the second's by at most 115.
        if (compact)
        {
            EXPECT_LT(m_panel->m_model->GetColumn(0)->GetMinWidth() -
                          m_panel->m_model->GetColumn(1)->GetMinWidth(),
                      140 - 25 + 1);
        }
    }
    EXPECT_EQ(m_panel->m_model->GetColumn(0)->GetMinWidth(), normalWidth);
}

// Takes the stored rectangle through three situations: embedded, where Show leaves it alone;
// detached, where Show and StoreLayout write it; and embedded but hidden, where StoreLayout writes
// the flag and keeps the rectangle.
TEST_F(DeviceListPanelTest, ShowWhileDetachedKeepsTheFrameRectangleAndStoreLayoutWritesIt)
{
    quorvPrefsLayout* layout = GetPreferences()->GetLayout();
    int32_t before[4];
    // A copy is needed because the layout object is the live one that the panel writes to.
    // Comparing it with itself would prove nothing.
    std::memcpy(before, layout->m_panelRect[QUORV_PANEL_DEVICES], sizeof(before));

    // Embedded: nothing changes.
    m_panel->Show(true);
    EXPECT_EQ(std::memcmp(before, layout->m_panelRect[QUORV_PANEL_DEVICES], sizeof(before)), 0);

    m_sub->SetEmbedded(false);
    quorvExtensionFrame* frame = m_sub->m_extensionFrame;
    ASSERT_TRUE(PumpUntil([frame] { return frame && frame->IsShown(); }));
    frame->SetSize(100, 120, 640, 480);
    // A top-level window may take its new size some time after the call, so the test waits for the
    // rectangle before it lets the panel read it.
    ASSERT_TRUE(PumpUntil([frame] { return frame->GetRect() == wxRect(100, 120, 640, 480); }));
    m_panel->Show(true);
    const int32_t expected[4] = {100, 120, 640, 480};
    // Show has to bring the rectangle to two places, the sub panel's own copy and the stored
    // layout, in the order x, y, width, height.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_sub->m_frameRect[i], expected[i]) << i;
        EXPECT_EQ(layout->m_panelRect[QUORV_PANEL_DEVICES][i], expected[i]) << i;
    }

    // StoreLayout takes the frame's rectangle as it is now, and the hidden flag.
    frame->SetSize(150, 160, 700, 500);
    ASSERT_TRUE(PumpUntil([frame] { return frame->GetRect() == wxRect(150, 160, 700, 500); }));
    // Set to the opposite of what is expected, so that the false found afterwards can come from
    // nothing but StoreLayout.
    layout->m_panelHidden[QUORV_PANEL_DEVICES] = true;
    m_panel->StoreLayout();
    EXPECT_FALSE(layout->m_panelHidden[QUORV_PANEL_DEVICES]);
    const int32_t stored[4] = {150, 160, 700, 500};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layout->m_panelRect[QUORV_PANEL_DEVICES][i], stored[i]) << i;

    // Embedded and hidden: the flag, and the rectangle stays.
    m_sub->SetEmbedded(true);
    ASSERT_TRUE(PumpUntilSettled()) << "the panel to be embedded again";
    // ToggleShown has the signature of an event handler, so a blank event stands for the menu
    // command.
    wxCommandEvent menu;
    m_sub->ToggleShown(menu);
    ASSERT_TRUE(PumpUntilSettled()) << "the panel to be hidden";
    m_panel->StoreLayout();
    EXPECT_TRUE(layout->m_panelHidden[QUORV_PANEL_DEVICES]);
    // With the panel embedded there is no detached rectangle to take, so the last one, 150, 160,
    // 700, 500, has to survive for the next time the panel is detached.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layout->m_panelRect[QUORV_PANEL_DEVICES][i], stored[i]) << i;
}

// The check lies in the fixture's TearDown, which waits until no quorvExtensionFrame is left among
// the top-level windows. A listed device and a stored layout make sure the panel is in use when it
// goes.
TEST_F(DeviceListPanelTest, DestroyingTheArrangementWhileDetachedIsClean)
{
    m_sub->SetEmbedded(false);
    ASSERT_TRUE(PumpUntil([this] { return m_sub->m_extensionFrame && m_sub->m_extensionFrame->IsShown(); }));
    Listed(m_maker.Master(1));
    m_panel->UpdateList();
    m_panel->StoreLayout();
    // TearDown destroys the frame with the panel in its extension frame; ASan watches.
}

// The two functions work on plain numbers, so this test needs neither a window nor the fixture.
TEST(DeviceListPanelLeap, NoticeTextAndCountdown)
{
    // Milliseconds are cut, not rounded: 3661500 is 3661 s, shown as 01:01:01, and 59999 stays at
    // 00:00:59. Hours do not wrap into days, so 360000000 ms gives 100:00:00 with three digits.
    // The flag chooses between +1 and -1.
    struct Case
    {
        int64_t ms;
        bool leap59;
        const char* text;
    };
    const Case cases[] = {
        {3661500, false, "LEAP SECOND (+1) SCHEDULED: 01:01:01"},
        {360000000, false, "LEAP SECOND (+1) SCHEDULED: 100:00:00"},
        {3661500, true, "LEAP SECOND (-1) SCHEDULED: 01:01:01"},
        {59999, false, "LEAP SECOND (+1) SCHEDULED: 00:00:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeapSecondNotice(c.ms, c.leap59), c.text) << c.ms;
    // The limit lies at 11000 ms and is exclusive, so the whole second that the notice shows as
    // 00:00:10 already counts as imminent.
    EXPECT_TRUE(IsLeapSecondImminent(10999));
    EXPECT_FALSE(IsLeapSecondImminent(11000));
}

// Lists seven devices that each differ in one respect, then clicks their rows in turn and reads
// the details pane. The order of the last clicks matters, because the countdown and the notice
// depend on what was shown before.
TEST_F(DeviceListPanelTest, DetailsOfTheClickedDevice)
{
    // The network's best master: a grandmaster announcing a leap second an hour, a minute and a
    // second away.
    quorvDev* leapMaster = m_maker.Master(1);
    // In the second flag byte, bit 0x01 announces an added second (+1) and bit 0x02, used for the
    // next device, a removed one (-1).
    leapMaster->m_flagField[1] = 0x01;
    // 3661 s before the new year, which the notice has to show as 01:01:01.
    SetOrigin(leapMaster, kNewYear2027 - 3661);
    PtpAnnounceBody& data = leapMaster->m_announceData;
    data.grandmasterPriority1 = 128;
    data.grandmasterClockQuality.clockClass = 248;
    data.grandmasterClockQuality.clockAccuracy = 0xFE;
    data.grandmasterClockQuality.offsetScaledLogVariance = 20061;
    data.grandmasterPriority2 = 128;
    data.stepsRemoved = 0;
    leapMaster->m_address = "10.0.0.1";
    leapMaster->m_announceRateText = "1/s";
    // Gives the network its best master. With one known, another ordinary clock in the master
    // state counts as illegal, which the fourth device relies on.
    NetWithBestMaster(leapMaster);

    quorvDev* leap59 = m_maker.Master(2);
    leap59->m_type = QUORV_TYPE_BOUNDARY_CLOCK; // never illegal
    leap59->m_flagField[1] = 0x02;
    // 360000 s are exactly 100 hours, so the origin still lies in December and the notice leads to
    // the same new year.
    SetOrigin(leap59, kNewYear2027 - 360000);
    leap59->m_managementAddress = "10.0.0.2";
    leap59->m_vendorName = "Acme";

    // Carries the flag and an origin five seconds before the new year, yet its notice has to stay
    // empty: a port in the slave state does not announce the leap second itself.
    quorvDev* slave = m_maker.Port(3, 1, QUORV_TYPE_SLAVE);
    slave->m_state = QUORV_STATE_SLAVE;
    slave->m_flagField[1] = 0x01;
    SetOrigin(slave, kNewYear2027 - 5);

    // An ordinary clock in the master state that is not the network's best master, which is what
    // the panel marks as illegal.
    quorvDev* illegal = m_maker.Port(4, 1, QUORV_TYPE_ORDINARY_CLOCK);
    illegal->m_state = QUORV_STATE_MASTER;

    // Has a text for its announce rate, but a version 1 device has to show "-" there all the same.
    quorvDev* v1 = m_maker.Master(5);
    v1->m_version = 1;
    v1->m_announceRateText = "1/s";

    // Five leap seconds' worth of countdown: 10 s to go arms it.
    quorvDev* imminent = m_maker.Master(6);
    imminent->m_type = QUORV_TYPE_BOUNDARY_CLOCK;
    imminent->m_flagField[1] = 0x01;
    SetOrigin(imminent, kNewYear2027 - 10);
    // One second further away than the device before it. 11 s are 11000 ms, just outside the
    // imminent range, so selecting it must not start the countdown.
    quorvDev* notYet = m_maker.Master(7);
    notYet->m_type = QUORV_TYPE_BOUNDARY_CLOCK;
    notYet->m_flagField[1] = 0x01;
    SetOrigin(notYet, kNewYear2027 - 11);

    for (quorvDev* device : {leapMaster, leap59, slave, illegal, v1, imminent, notYet})
        Listed(device);
    m_panel->UpdateList();
    ASSERT_TRUE(PumpUntilSettled()) << "the updated list to be shown";

    ClickRow(leapMaster);
    EXPECT_EQ(Text(m_panel->m_noticeLabel), "LEAP SECOND (+1) SCHEDULED: 01:01:01");
    // The leap second is announced but an hour off, so the text appears without starting the
    // countdown.
    EXPECT_EQ(m_panel->m_noticeCountdown, 0);
    EXPECT_EQ(Text(m_panel->m_gmQualityValue), "P1 128, CC 248, CA 0xFE (Unknown), CV 20061, P2 128, SR 0");
    EXPECT_EQ(Text(m_panel->m_portStateValue), "Master");
    EXPECT_TRUE(SameImage(m_panel->m_stateBitmap->GetBitmap(), 1));
    EXPECT_EQ(Text(m_panel->m_vendorValue), "-");
    EXPECT_EQ(Text(m_panel->m_deviceNameValue), "-");
    EXPECT_EQ(Text(m_panel->m_managementValue), "-");
    // Without a management address the value is plain grey text. With one, as for the next device,
    // it turns blue and underlined like a link.
    EXPECT_EQ(m_panel->m_managementValue->GetForegroundColour(), wxColour(82, 82, 82));
    EXPECT_FALSE(m_panel->m_managementValue->GetFont().GetUnderlined());
    EXPECT_EQ(Text(m_panel->m_addressValue), "10.0.0.1");
    EXPECT_EQ(Text(m_panel->m_announceRateValue), "1/s");
    EXPECT_EQ(Text(m_panel->m_syncRateValue), "-");
    EXPECT_EQ(Text(m_panel->m_delayMechValue), "E2E");
    EXPECT_EQ(Text(m_panel->m_portIdentityValue), PortIdentityToText(leapMaster->m_portIdentity));
    EXPECT_TRUE(Text(m_panel->m_detailsTitle).StartsWith("Device Details ("))
        << Text(m_panel->m_detailsTitle);
    EXPECT_TRUE(Text(m_panel->m_detailsTitle).Contains("Network: ")) << Text(m_panel->m_detailsTitle);

    ClickRow(leap59);
    EXPECT_EQ(Text(m_panel->m_noticeLabel), "LEAP SECOND (-1) SCHEDULED: 100:00:00");
    EXPECT_EQ(Text(m_panel->m_portStateValue), "Master");
    EXPECT_TRUE(SameImage(m_panel->m_stateBitmap->GetBitmap(), 1));
    EXPECT_EQ(Text(m_panel->m_vendorValue), "Acme");
    EXPECT_EQ(Text(m_panel->m_managementValue), "10.0.0.2");
    EXPECT_EQ(m_panel->m_managementValue->GetForegroundColour(), wxColour(0, 105, 180));
    EXPECT_TRUE(m_panel->m_managementValue->GetFont().GetUnderlined());

    ClickRow(slave);
    EXPECT_EQ(Text(m_panel->m_noticeLabel), "");

    ClickRow(illegal);
    EXPECT_EQ(Text(m_panel->m_portStateValue), "Master (illegal!)");
    EXPECT_TRUE(SameImage(m_panel->m_stateBitmap->GetBitmap(), 4));
    EXPECT_EQ(Text(m_panel->m_gmQualityValue), "-");

    ClickRow(v1);
    EXPECT_EQ(Text(m_panel->m_announceRateValue), "-");

    // The device outside the range is selected first, while the countdown is still 0, so the value
    // found after the next click must come from the imminent device.
    ClickRow(notYet);
    EXPECT_EQ(m_panel->m_noticeCountdown, 0);
    ClickRow(imminent);
    EXPECT_EQ(m_panel->m_noticeCountdown, 7);
    EXPECT_EQ(Text(m_panel->m_noticeLabel), "LEAP SECOND (+1) SCHEDULED: 00:00:10");
    // The announcement stops: the notice stays for the timer's blinking.
    ClickRow(notYet);
    // With the flag gone, the next visit to this device has to show the greeting instead of the
    // empty notice that a device without an announcement would get.
    imminent->m_flagField[1] = 0;
    ClickRow(imminent);
    EXPECT_EQ(Text(m_panel->m_noticeLabel), "HAPPY NEW UTC OFFSET!");
}

// The picture depends on more than the state, so the cases pair a state with a type, and a clock
// entry is checked on its own at the end.
TEST_F(DeviceListPanelTest, StateImageByStateTypeAndClockEntry)
{
    struct Case
    {
        int32_t state;
        int32_t type;
        int image;
    };
    // The first case is in the master state but shows image 0, because the monitor type outranks
    // the state. Master and slave otherwise share image 1.
    const Case cases[] = {
        {QUORV_STATE_MASTER, QUORV_TYPE_MONITOR, 0},
        {QUORV_STATE_SLAVE, QUORV_TYPE_SLAVE, 1},
        {QUORV_STATE_PASSIVE, QUORV_TYPE_ORDINARY_CLOCK, 5},
        {QUORV_STATE_TEMPORARILY_DISABLED, QUORV_TYPE_ORDINARY_CLOCK, 3},
        {QUORV_STATE_PERMANENTLY_DISABLED, QUORV_TYPE_ORDINARY_CLOCK, 4},
        {QUORV_STATE_UNKNOWN, QUORV_TYPE_ORDINARY_CLOCK, 2},
    };
    // Filled in the order of the cases, so index i below names both a device and the image
    // expected for it.
    std::vector<quorvDev*> devices;
    uint8_t clock = 10;
    for (const Case& c : cases)
    {
        // Each device gets a clock number of its own, from 10 to 15. Ports that share a number
        // would be gathered under one clock entry, as happens with number 30 below.
        quorvDev* device = m_maker.Port(clock++, 1, c.type);
        device->m_state = c.state;
        devices.push_back(Listed(device));
    }
    // A clock of two ports: the clock entry shows image 2 whatever its state.
    quorvDev* port1 = m_maker.Port(30, 1, QUORV_TYPE_BOUNDARY_CLOCK);
    quorvDev* port2 = m_maker.Port(30, 2, QUORV_TYPE_BOUNDARY_CLOCK);
    port1->m_state = QUORV_STATE_MASTER;
    Listed(port1);
    Listed(port2);
    // The panel makes the clock entry itself when the second port is listed, so the test has to
    // look for it among the panel's devices, under the lock that guards them.
    quorvDev* entry = nullptr;
    {
        quorvLocker locker(&m_lock);
        for (quorvDev* device : m_panel->m_devices)
            if (device->IsClockEntry())
                entry = device;
    }
    ASSERT_NE(entry, nullptr);
    // An ordinary master shows image 1, so finding image 2 for the entry proves that its state was
    // ignored.
    entry->m_state = QUORV_STATE_MASTER;
    m_panel->UpdateList();
    ASSERT_TRUE(PumpUntilSettled()) << "the updated list to be shown";
    for (size_t i = 0; i < devices.size(); ++i)
    {
        ClickRow(devices[i]);
        EXPECT_TRUE(SameImage(m_panel->m_stateBitmap->GetBitmap(), cases[i].image)) << i;
    }
    ClickRow(entry);
    EXPECT_TRUE(SameImage(m_panel->m_stateBitmap->GetBitmap(), 2));
}

// The details are refreshed five times a second: the picture is made again only when the device,
// its image path, its vendor or the size changes, not at every refresh, and with no device selected
// neither picture is set again.
TEST_F(DeviceListPanelTest, DevicePictureIsKeptAcrossRefreshes)
{
    // Saving the picture needs the PNG handler. It is added only if missing, since another test in
    // the same process may have done so already.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxString path = wxFileName::CreateTempFileName("quorvpic") + ".png";
    // Fills the picture with a red value and its complement in blue, so the red channel alone
    // tells which version of the file is on show: 255 for the first, 0 for the second.
    auto write = [&path](unsigned char red)
    {
        wxImage image(40, 40);
        image.SetRGB(wxRect(0, 0, 40, 40), red, 0, 255 - red);
        ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    };
    // Reads the pixel at 64, 64, which exists only while the shown picture is wider than 64. In
    // the small look it is exactly 64 wide, with 63 as the last index, so call this in the normal
    // look.
    auto shownRed = [this] { return m_panel->m_deviceBitmap->GetBitmap().ConvertToImage().GetRed(64, 64); };
    write(255);
    quorvDev* device = Listed(m_maker.Master(1));
    device->m_imageFile = path;
    m_panel->UpdateList();
    ClickRow(device);
    m_panel->RedrawTree();
    EXPECT_EQ(shownRed(), 255);

    // The file changes but its path does not. The panel goes by the path, so it has to keep the
    // decoded picture, and RedrawTree has to report that nothing changed.
    write(0);
    EXPECT_FALSE(m_panel->RedrawTree()) << "a refresh that finds nothing new says it changed something";
    EXPECT_FALSE(m_panel->RedrawTree());
    EXPECT_EQ(shownRed(), 255) << "decoded again at a refresh";

    // A new vendor name is one of the things that make the panel load the picture again, and that
    // is when the rewritten file comes into view.
    device->m_vendorName = "Acme";
    EXPECT_TRUE(m_panel->RedrawTree()) << "a new vendor name shown, yet no change reported";
    EXPECT_EQ(shownRed(), 0);
    m_panel->SetSmallFont(true);
    EXPECT_EQ(m_panel->m_deviceBitmap->GetBitmap().GetWidth(), 64);

    // Nothing selected (the state after every start): the empty picture in the look's size, set
    // once, not again at each refresh; so is the state picture.
    m_panel->m_tree->UnselectAll();
    // The selection is cleared in the tree and in the panel, then the details are drawn once for
    // no device. That gives the pictures the later refreshes must leave alone.
    m_panel->m_selectedDevice = nullptr;
    m_panel->ShowDeviceDetails();
    const wxBitmap empty = m_panel->m_deviceBitmap->GetBitmap();
    const wxBitmap state = m_panel->m_stateBitmap->GetBitmap();
    EXPECT_EQ(empty.GetWidth(), 64);
    EXPECT_TRUE(SameImage(state, 2));
    m_panel->RedrawTree();
    m_panel->RedrawTree();
    // IsSameAs compares the shared bitmap data, not the pixels, so setting an equal picture again
    // would still fail here.
    EXPECT_TRUE(m_panel->m_deviceBitmap->GetBitmap().IsSameAs(empty)) << "set again at a refresh";
    EXPECT_TRUE(m_panel->m_stateBitmap->GetBitmap().IsSameAs(state)) << "set again at a refresh";
    // Back to the normal look before the device is selected again: the empty picture has to grow
    // with it, and the pixel read below needs the larger size.
    m_panel->SetSmallFont(false);
    EXPECT_TRUE(SameImage(m_panel->m_deviceBitmap->GetBitmap(), 254));
    ClickRow(device);
    EXPECT_EQ(shownRed(), 0);
    EXPECT_TRUE(SameImage(m_panel->m_stateBitmap->GetBitmap(), 1));
    wxRemoveFile(path);
}

// Before the network's first evaluation there is no best master: no master is illegal yet.
TEST_F(DeviceListPanelTest, NoIllegalMasterBeforeTheFirstEvaluation)
{
    quorvDev* first = Listed(m_maker.Port(1, 1, QUORV_TYPE_ORDINARY_CLOCK));
    first->m_state = QUORV_STATE_MASTER;
    // Unlike NetWithBestMaster, this leaves the network without a best master, which is the case
    // under test.
    auto* net = new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr);
    m_panel->AddNet(net);
    net->Release();
    m_panel->UpdateList();
    ClickRow(first);
    // The same type and state read "Master (illegal!)" once another device is the best master.
    // Without one there is nothing to measure the port against.
    EXPECT_EQ(Text(m_panel->m_portStateValue), "Master");
    EXPECT_TRUE(SameImage(m_panel->m_stateBitmap->GetBitmap(), 1));
}

// Pictures for a human look: a clock of two ports, a master announcing a leap second, an illegal
// master and a slave, normal and compact.
TEST_F(DeviceListPanelTest, Screenshots)
{
    quorvDev* leapMaster = m_maker.Master(1);
    leapMaster->m_flagField[1] = 0x01;
    SetOrigin(leapMaster, kNewYear2027 - 3661);
    leapMaster->m_address = "10.0.0.1";
    leapMaster->m_managementAddress = "http://10.0.0.1";
    leapMaster->m_vendorName = "Acme";
    leapMaster->m_deviceName = "Grandmaster A";
    leapMaster->m_announceRateText = "1/s";
    NetWithBestMaster(leapMaster);
    quorvDev* illegal = m_maker.Port(2, 1, QUORV_TYPE_ORDINARY_CLOCK);
    illegal->m_state = QUORV_STATE_MASTER;
    quorvDev* slave = m_maker.Port(3, 1, QUORV_TYPE_SLAVE);
    slave->m_state = QUORV_STATE_SLAVE;
    quorvDev* port1 = m_maker.Port(4, 1, QUORV_TYPE_BOUNDARY_CLOCK);
    quorvDev* port2 = m_maker.Port(4, 2, QUORV_TYPE_BOUNDARY_CLOCK);
    port1->m_state = QUORV_STATE_SLAVE;
    port2->m_state = QUORV_STATE_MASTER;
    for (quorvDev* device : {leapMaster, illegal, slave, port1, port2})
        Listed(device);
    m_panel->UpdateList();
    // The two ports of clock 4 sit below a clock row, so their ancestors are expanded to get them
    // into the picture. This follows UpdateList, because the node has to exist in the tree.
    m_panel->m_tree->ExpandAncestors(wxDataViewItem(m_panel->m_model->FindNode(port2)));
    // The full flag creates missing parent directories and accepts a directory that is already
    // there, so the test can be run repeatedly.
    wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxRect area = m_sub->GetScreenRect();
    for (bool compact : {false, true})
    {
        m_sub->SetCompactLayout(compact);
        // Each look shows another device, so the two pictures also cover two kinds of details: the
        // leap second notice and the illegal master.
        ClickRow(compact ? illegal : leapMaster);
        m_panel->RedrawTree();
        ASSERT_TRUE(PumpUntilSettled()) << "the panel to be laid out and painted";
        const wxString shot =
            wxString::Format("%s/device_list_%s.png", QUORV_SHOT_DIR, compact ? "compact" : "normal");
        EXPECT_TRUE(ShootScreen(area, shot).IsOk()) << shot;
    }
}

// The panel as the program's device list for a capture file read through the packet handler.
class DeviceListPanelCaptureTest : public DeviceListPanelPcapTest,
                                   public ::testing::WithParamInterface<const char*>
{
};

// The grandmaster's last Announce as tshark reads it, against the details shown for its row.
TEST_P(DeviceListPanelCaptureTest, GrandmasterDetailsMatchTshark)
{
    const std::string file = GetParam();
    // The reference is a table separated by tabs: the first line names the columns, and each
    // further line describes one packet.
    const std::vector<std::string> lines =
        ReadLines(std::string(QUORV_CAPTURES) + "/reference/" + file + ".tsv");
    ASSERT_FALSE(lines.empty());
    const std::vector<std::string> header = SplitTabs(lines[0]);
    std::vector<std::map<std::string, std::string>> rows;
    for (size_t n = 1; n < lines.size(); ++n)
    {
        std::vector<std::string> fields = SplitTabs(lines[n]);
        // Brings a line to the width of the header, so that missing fields at its end become empty
        // strings and the lookups with at() below find each column named in the header.
        fields.resize(header.size());
        std::map<std::string, std::string>& row = rows.emplace_back();
        for (size_t i = 0; i < header.size(); ++i)
            row[header[i]] = fields[i];
    }
    // Each match overwrites the one before, so the last Announce in the file remains, and the
    // details pane is expected to show that one after the file has been read.
    std::map<std::string, std::string> announce;
    for (const auto& row : rows)
        if (row.at("ptp.v2.messagetype") == "0x0b")
            announce = row;
    ASSERT_FALSE(announce.empty()) << file;
    const std::string gmClock = announce["ptp.v2.an.grandmasterclockidentity"];
    // The port looked up later is built from this packet's sender. Had another clock passed the
    // Announce on, the row clicked would not be the grandmaster's.
    ASSERT_EQ(announce["ptp.v2.clockidentity"], gmClock) << "the grandmaster announces itself";
    // The types 0x02, 0x03 and 0x0a are the peer delay request, response and follow-up. One of
    // them sent by the grandmaster's clock is enough to expect P2P, otherwise E2E.
    bool peerDelay = false;
    for (const auto& row : rows)
    {
        const std::string& type = row.at("ptp.v2.messagetype");
        if (row.at("ptp.v2.clockidentity") == gmClock && (type == "0x02" || type == "0x03" || type == "0x0a"))
            peerDelay = true;
    }

    const std::string path = std::string(QUORV_TEST_DATA) + "/captures/" + file;
    ASSERT_EQ(PcapOpenCaptureFile(wxString::FromUTF8(path.c_str()), m_store, m_panel), QUORV_RESULT_SUCCESS);
    // The expected values come from the last Announce, so the file has to be read to its end
    // before the capture is stopped and the list updated.
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000));
    PcapStopCapture();
    m_panel->UpdateList();
    ASSERT_TRUE(PumpUntilSettled()) << "the updated list to be shown";

    // The clock identity is text such as 0x followed by 16 hex digits. Byte i starts at position 2
    // + 2 * i, so the first takes positions 2 and 3 and the last 16 and 17. The port number is
    // decimal.
    PtpPortIdentity identity = {};
    for (int i = 0; i < 8; ++i)
        identity.clockIdentity[i] =
            static_cast<uint8_t>(std::stoul(gmClock.substr(2 + 2 * i, 2), nullptr, 16));
    identity.portNumber = static_cast<uint16_t>(std::stoul(announce["ptp.v2.sourceportid"]));
    quorvDev* gm;
    {
        quorvLocker locker(&m_lock);
        // The lookup runs under the lock because the panel's devices are shared with the capture
        // side.
        gm = m_panel->FindDevice(identity);
    }
    ASSERT_NE(gm, nullptr);
    ClickRow(gm);
    m_panel->RedrawTree();

    // The accuracy is the one field turned into a number, since the pane shows it in hex together
    // with its meaning. Base 16 accepts the 0x prefix. The other fields go into the expected text
    // as tshark printed them.
    const unsigned accuracy = std::stoul(announce["ptp.v2.an.grandmasterclockaccuracy"], nullptr, 16);
    const wxString quality =
        wxString::Format("P1 %s, CC %s, CA 0x%02X (%s), CV %s, P2 %s, SR %s", announce["ptp.v2.an.priority1"],
                         announce["ptp.v2.an.grandmasterclockclass"], accuracy, ClockAccuracyToText(accuracy),
                         announce["ptp.v2.an.grandmasterclockvariance"], announce["ptp.v2.an.priority2"],
                         announce["ptp.v2.an.localstepsremoved"]);
    EXPECT_EQ(Text(m_panel->m_gmQualityValue), quality);
    EXPECT_EQ(Text(m_panel->m_portIdentityValue), PortIdentityToText(identity));
    // Hex digits in the hardware address may differ in case between the two sources, so both sides
    // are lowered first.
    EXPECT_EQ(Text(m_panel->m_addressValue).Lower(), wxString(announce["eth.src"]).Lower());
    EXPECT_EQ(Text(m_panel->m_delayMechValue), peerDelay ? "P2P" : "E2E");
    // Capture-file devices stay in state 0: no leap notice, no illegal marker.
    EXPECT_EQ(Text(m_panel->m_noticeLabel), "");
    EXPECT_FALSE(Text(m_panel->m_portStateValue).Contains("illegal"));
}

// Runs the test once for each file. A new name needs the capture itself and a reference table of
// the same name with .tsv appended.
INSTANTIATE_TEST_SUITE_P(SharedCaptures, DeviceListPanelCaptureTest,
                         ::testing::Values("j5_g8275_1.pcap", "d_l2_p2p.pcap"));
} // namespace
