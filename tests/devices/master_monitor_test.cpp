// The master monitor shown on screen: the key it takes from a device or a default, the key fields
// typed into with real keys, the best master and the verdict of every other master, the column
// widths (closing is tested with the device list panel that opens the monitors).
#include "devices/master_monitor_frame.h"

#include "core/base/types.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "gui_main.h"
#include "image_util.h"
#include "resources/builtin_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using namespace quorvtest;

namespace
{
// The parent a monitor needs: a window that is also the device list.
class TestListPanel : public quorvPanel, public quorvDevList
{
public:
    TestListPanel(wxMutex* lock, wxWindow* parent) : quorvPanel(parent, wxID_ANY), quorvDevList(lock) {}
};

// Answers an error box in place of a user and hands its text to the test. OnInvoked is const, so
// the text leaves through pointers; the two strings must outlive the dialog.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox>
{
public:
    ExpectMessageBox(wxString* message, wxString* caption) : m_message(message), m_caption(caption) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_message = dialog->GetMessage();
        *m_caption = dialog->GetCaption();
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxICON_ERROR);
        // The returned id becomes the result of ShowModal, so no box waits on the screen for a
        // click.
        return wxID_OK;
    }

private:
    wxString* m_message;
    wxString* m_caption;
};

// Writes the seconds as six bytes, the highest first: byte 0 takes bits 40 to 47, byte 5 the
// lowest eight. For 1 second only byte 5 is set, to 1; bits above the 48th are dropped.
void SetOrigin(quorvDev* device, uint64_t seconds, uint32_t nanoseconds)
{
    for (int i = 0; i < 6; ++i)
        device->m_originTimestamp.secondsField[i] = static_cast<uint8_t>(seconds >> (8 * (5 - i)));
    device->m_originTimestamp.nanosecondsField = nanoseconds;
}

// Base for the monitor tests. A test builds devices with m_maker, puts them into a network on
// m_panel and opens monitors through Open, which notes them in m_open so that TearDown can destroy
// what the test left open.
class MasterMonitorTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A child of the test frame, and so deleted along with it: the fixture does not delete the
        // panel.
        m_panel = new TestListPanel(&m_lock, m_frame);
    }

    void TearDown() override
    {
        // Destroy only marks a frame for deletion at idle time, so the destroy handlers bound in
        // Open do not erase from m_open during this loop.
        for (quorvMasterMonitorFrame* monitor : m_open)
            monitor->Destroy();
        m_open.clear();
        // The frames really go here. It must happen before the base class tears down, because
        // their handlers use this fixture and their device list is the panel.
        EXPECT_TRUE(PumpUntilSettled()) << "the monitors' destruction to be handled";
        FrameTest::TearDown();
    }

    // Notes the monitor for TearDown, shows it and returns once its layout has settled, so a test
    // can read sizes and focus straight away. Takes a monitor fresh from new and returns the same
    // pointer.
    quorvMasterMonitorFrame* Open(quorvMasterMonitorFrame* monitor)
    {
        m_open.push_back(monitor);
        // A closed monitor is gone: the test no longer destroys it.
        monitor->Bind(wxEVT_DESTROY,
                      [this, monitor](wxWindowDestroyEvent& event)
                      {
                          // Destroy events of child windows travel up to the frame too. Without
                          // this check the end of a single control would strike a living monitor
                          // off the list.
                          if (event.GetEventObject() == monitor)
                              m_open.erase(std::remove(m_open.begin(), m_open.end(), monitor), m_open.end());
                          // Skipped so that other handlers of the event still run.
                          event.Skip();
                      });
        monitor->Show();
        EXPECT_TRUE(PumpUntil([monitor] { return monitor->IsShownOnScreen() && Settled(); }))
            << "the monitor shown and its layout handled";
        return monitor;
    }
    // PTPv2 over IPv4, domain 0; the -1 stands for no VLAN. With small set, the frame uses its
    // compact sizes.
    quorvMasterMonitorFrame* OpenDefault(bool small = false)
    {
        return Open(new quorvMasterMonitorFrame(m_panel, 2, 1, 0, 0, -1, small));
    }

    // The test network with the masters in this order; the first is the best.
    quorvNet* Network(std::initializer_list<quorvDev*> masters)
    {
        // Starts with one reference, held by this function, which the Release below gives up.
        auto* net =
            new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr);
        for (quorvDev* master : masters)
        {
            // One reference for each entry in the network's list, apart from the one the maker's
            // device already has.
            master->AddRef();
            net->m_masters.push_back(master);
        }
        // The best master is chosen here. A test that changes a field afterwards changes what is
        // displayed, not this choice.
        net->Evaluate();
        m_panel->AddNet(net);
        // From here on the panel keeps the network alive. The pointer returned is borrowed:
        // callers use it but do not release it.
        net->Release();
        return net;
    }

    static wxString Cell(const quorvListCtrl* list, long row, int column)
    {
        return list->GetItemText(row, column);
    }

    // Declared ahead of m_maker, which is given its address: members are built in this order and
    // destroyed in reverse, so the lock outlives the maker.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    DeviceMaker m_maker{&m_lock};
    TestListPanel* m_panel = nullptr;
    // The monitors not yet destroyed, in the order they were opened; KeyFromDevice relies on that
    // order.
    std::vector<quorvMasterMonitorFrame*> m_open;
};

TEST_F(MasterMonitorTest, DefaultKeyControlsAndColumns)
{
    quorvMasterMonitorFrame* monitor = OpenDefault();
    EXPECT_EQ(monitor->GetName(), "frame");
    EXPECT_EQ(monitor->GetId(), ID_MASTER_MONITOR_FRAME);
    EXPECT_FALSE(monitor->HasFlag(wxMINIMIZE_BOX) || monitor->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_EQ(monitor->m_versionChoice->GetStringSelection(), "PTPv2");
    EXPECT_EQ(monitor->m_versionChoice->GetCount(), 3u);
    EXPECT_EQ(monitor->m_versionChoice->GetString(2), "PTPv2.1");
    EXPECT_EQ(monitor->m_protocolChoice->GetStringSelection(), "IPv4");
    EXPECT_EQ(monitor->m_protocolChoice->GetString(2), "IEEE 802.3");
    EXPECT_EQ(monitor->m_keyLabel->GetLabel(), "Domain");
    // The sdoId field belongs to version 2.1, so with PTPv2 it is hidden and the label reads just
    // "Domain".
    EXPECT_FALSE(monitor->m_sdoIdText->IsShown());
    EXPECT_EQ(monitor->m_domainText->GetValue(), "0");
    EXPECT_EQ(monitor->m_vlanComboBox->GetValue(), "None");
    EXPECT_EQ(monitor->GetTitle(), "IPv4, PTPv2, Domain 0");
    EXPECT_EQ(monitor->m_titleLabel->GetLabel(), "IPv4, PTPv2, Domain 0");
    // The focus starts in the list, not in one of the key fields.
    EXPECT_EQ(wxWindow::FindFocus(), monitor->m_masterList);
    // Ids of their own: one event table serves them all.
    EXPECT_EQ(monitor->m_vlanComboBox->GetId(), ID_MASTER_MONITOR_VLAN);
    EXPECT_NE(ID_MASTER_MONITOR_VLAN, ID_MASTER_MONITOR_VERSION);
    EXPECT_EQ(monitor->m_masterList->GetId(), ID_MASTER_MONITOR_LIST);
    EXPECT_EQ(monitor->m_versionChoice->GetMinSize().GetWidth(), 140);
    EXPECT_EQ(monitor->m_sdoIdText->GetMinSize().GetWidth(), 50);
    EXPECT_EQ(monitor->m_domainText->GetMinSize().GetWidth(), 70);
    EXPECT_EQ(monitor->m_masterList->GetFont().GetPointSize(), 8);

    // In column order: the loop below uses the column number as the index.
    const struct
    {
        const char* title;
        wxListColumnFormat align;
    } columns[QUORV_MONITOR_COLUMNS] = {
        {"Name", wxLIST_FORMAT_LEFT},         {"Type", wxLIST_FORMAT_CENTRE},
        {"Priority 1", wxLIST_FORMAT_CENTRE}, {"Clk. Class", wxLIST_FORMAT_CENTRE},
        {"Clk. Acc.", wxLIST_FORMAT_LEFT},    {"Clk. Var.", wxLIST_FORMAT_CENTRE},
        {"Priority 2", wxLIST_FORMAT_CENTRE}, {"GM Clk. ID", wxLIST_FORMAT_LEFT},
        {"Steps Rem.", wxLIST_FORMAT_CENTRE}};
    ASSERT_EQ(monitor->m_masterList->GetColumnCount(), QUORV_MONITOR_COLUMNS);
    for (int column = 0; column < QUORV_MONITOR_COLUMNS; ++column)
    {
        wxListItem item;
        // GetColumn fills in just the parts named in the mask, so without it text and alignment
        // would stay unset.
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        monitor->m_masterList->GetColumn(column, item);
        EXPECT_EQ(item.GetText(), columns[column].title);
        EXPECT_EQ(item.GetAlign(), columns[column].align) << column;
    }

    // The same key with the compact flag: the fields shrink from 140, 50 and 70 pixels to 110, 35
    // and 55, the list's font from 8 to 7 points.
    quorvMasterMonitorFrame* compact = Open(new quorvMasterMonitorFrame(m_panel, 2, 1, 0, 0, -1, true));
    EXPECT_EQ(compact->m_versionChoice->GetMinSize().GetWidth(), 110);
    EXPECT_EQ(compact->m_sdoIdText->GetMinSize().GetWidth(), 35);
    EXPECT_EQ(compact->m_domainText->GetMinSize().GetWidth(), 55);
    EXPECT_EQ(compact->m_masterList->GetFont().GetPointSize(), 7);
    EXPECT_EQ(compact->m_titleLabel->GetFont().GetPointSize(), 8);
}

TEST_F(MasterMonitorTest, KeyFromDevice)
{
    quorvDev* tagged = m_maker.Port(1);
    // The low half of the byte is the major version and the high half the minor one: 0x12 is
    // PTPv2.1, and a plain 2 is PTPv2.
    tagged->m_version = 0x12;
    tagged->m_protocol = QUORV_PROTOCOL_IPV6;
    tagged->m_sdoId = 0x100;
    tagged->m_domain = 5;
    tagged->m_vlanId = 10;
    quorvDev* monitoring = m_maker.Port(2, 1, QUORV_TYPE_MONITOR);
    // -1 for both values gives a monitor no key to take; it falls back to 0, as the title "Domain
    // 0" and the last check show.
    monitoring->m_sdoId = -1;
    monitoring->m_domain = -1;
    monitoring->m_vlanId = 7;
    quorvDev* port = m_maker.Port(3, 2);
    port->m_domain = 24;
    quorvDev* clock = m_maker.Clock(port);
    // The clock entry's key comes from its port, so both are put into the list. The other two
    // devices carry a key of their own and are not added.
    m_panel->AddDevice(port);
    m_panel->AddDevice(clock);
    // Shows that the "PTPv2" in the clock's title cannot come from the clock entry itself.
    ASSERT_EQ(clock->m_version, 0);

    const struct
    {
        quorvDev* device;
        const char* title;
        const char* keyLabel;
        bool sdoIdShown;
        const char* vlan;
    } cases[] = {
        {tagged, "IPv6, PTPv2.1, SdoId/Dom. 0x100/5, VLAN-ID 10", "SdoId/Domain", true, "10"},
        {monitoring, "IPv4, PTPv2, Domain 0, VLAN-ID 7", "Domain", false, "7"},
        // A clock entry has no key of its own: its port's network.
        {clock, "IPv4, PTPv2, Domain 24", "Domain", false, "None"},
    };
    // The monitors stay open side by side, so afterwards m_open[0] is the one for tagged and
    // m_open[1] the one for monitoring.
    for (const auto& c : cases)
    {
        quorvMasterMonitorFrame* monitor = Open(new quorvMasterMonitorFrame(m_panel, c.device, false));
        EXPECT_EQ(monitor->GetTitle(), c.title);
        EXPECT_EQ(monitor->m_keyLabel->GetLabel(), c.keyLabel);
        EXPECT_EQ(monitor->m_sdoIdText->IsShown(), c.sdoIdShown) << c.title;
        EXPECT_EQ(monitor->m_vlanComboBox->GetValue(), c.vlan);
    }
    // The field holds the bare hex digits; the "0x" appears in the title alone.
    EXPECT_EQ(m_open[0]->m_sdoIdText->GetValue(), "100");
    EXPECT_EQ(m_open[0]->m_versionChoice->GetStringSelection(), "PTPv2.1");
    EXPECT_EQ(m_open[0]->m_protocolChoice->GetStringSelection(), "IPv6");
    EXPECT_EQ(m_open[1]->m_sdoId, 0);
}

TEST_F(MasterMonitorTest, BestMasterAndVerdicts)
{
    // The maker's masters start out alike, with 128 in the compared fields. Each master below
    // changes just what its verdict depends on.
    quorvDev* best = m_maker.Master(1);
    best->m_vendorName = "Acme";
    best->m_deviceName = "Grandmaster A";
    best->m_address = "10.0.0.1";
    best->m_announceData.currentUtcOffset = 37;
    best->m_announceData.timeSource = 0x20;
    // The timescale bit in the second flag byte: with it the time is labelled TAI, without it ARB.
    best->m_flagField[1] = 0x08;
    // One second and 500000000 ns after the epoch, shown as 00:00:01.500.
    SetOrigin(best, 1, 500000000);
    quorvDev* worse = m_maker.Master(2);
    // The lower value wins, so 129 loses to the best master's 128 and the mark goes to the
    // Priority 1 column.
    worse->m_announceData.grandmasterPriority1 = 129;
    // Left as the maker builds it. With no announced value to blame, the mark goes to the name
    // column.
    quorvDev* equal = m_maker.Master(3);
    quorvDev* boundary = m_maker.Master(4);
    // A boundary clock that loses gets the pale yellow instead of the red. It loses on steps
    // removed, 0x81 (129) against 128, so column 8 is marked.
    boundary->m_type = QUORV_TYPE_BOUNDARY_CLOCK;
    boundary->m_announceData.stepsRemoved = 0x81;
    quorvDev* unchecked = m_maker.Master(5);
    // With the check switched off, even a priority of 200 leaves the row green and unmarked.
    unchecked->m_illegalMasterCheck = false;
    unchecked->m_announceData.grandmasterPriority1 = 200;
    // The order here is the order of the rows, which the table below depends on.
    quorvNet* net = Network({best, worse, equal, boundary, unchecked});
    ASSERT_EQ(net->GetBestMaster(), best);

    quorvMasterMonitorFrame* monitor = OpenDefault();
    monitor->UpdateDisplay();
    EXPECT_EQ(monitor->m_priority1Label->GetLabel(), "Priority 1: 128");
    EXPECT_EQ(monitor->m_clockClassLabel->GetLabel(), "Clock Class: 128");
    EXPECT_EQ(monitor->m_clockVarianceLabel->GetLabel(), "Clock Variance: 128");
    EXPECT_EQ(monitor->m_priority2Label->GetLabel(), "Priority 2: 128");
    EXPECT_EQ(monitor->m_gmClockIdLabel->GetLabel(),
              "GM Clock ID: " + ClockIdentityToText(best->m_announceData.grandmasterIdentity));
    EXPECT_EQ(monitor->m_stepsRemovedLabel->GetLabel(), "Steps Removed: 128");
    EXPECT_EQ(monitor->m_timeLabel->GetLabel(), "Time: 1970-01-01, 00:00:01.500 TAI");
    EXPECT_EQ(monitor->m_utcOffsetLabel->GetLabel(), "UTC Offset (sec): 37");
    EXPECT_TRUE(monitor->m_nameLabel->IsShown());
    EXPECT_EQ(monitor->m_nameLabel->GetLabel(), best->GetDisplayName());
    EXPECT_EQ(monitor->m_identityLabel->GetLabel(), PortIdentityToText(best->m_portIdentity));
    EXPECT_EQ(monitor->m_addressLabel->GetLabel(), "10.0.0.1");
    EXPECT_EQ(monitor->m_masterBitmap->GetBitmap().GetSize(), wxSize(128, 128));
    EXPECT_EQ(monitor->m_masterList->GetBackgroundColour(), *wxWHITE);

    const quorvListCtrl* list = monitor->m_masterList;
    ASSERT_EQ(list->GetItemCount(), 5);
    // For each row, its background colour and the one column that must carry the mark.
    const struct
    {
        quorvDev* device;
        wxColour colour;
        int marked; // -1 none
    } rows[] = {
        {best, wxColour(187, 255, 204), -1},      {worse, wxColour(255, 198, 198), 2},
        {equal, wxColour(255, 198, 198), 0},      {boundary, wxColour(255, 251, 221), 8},
        {unchecked, wxColour(187, 255, 204), -1},
    };
    for (long row = 0; row < 5; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(list->GetItemBackgroundColour(row), rows[row].colour);
        // Only the start is compared, because the name cell of the third row has " (!)" behind the
        // name.
        EXPECT_TRUE(Cell(list, row, 0).StartsWith(rows[row].device->GetDisplayName()));
        // Goes over all columns, so a mark in a wrong column fails just as a missing one does.
        for (int column = 0; column < QUORV_MONITOR_COLUMNS; ++column)
            EXPECT_EQ(Cell(list, row, column).EndsWith(" (!)"), column == rows[row].marked) << column;
    }
    EXPECT_EQ(Cell(list, 1, 2), "129 (!)");
    EXPECT_EQ(Cell(list, 2, 0), equal->GetDisplayName() + " (!)");
    EXPECT_EQ(Cell(list, 0, 4), ClockAccuracyToText(0x80) + " (0x80)");
    EXPECT_EQ(Cell(list, 4, 2), "200");

    // Without the timescale flag the time is arbitrary; the seconds field is unsigned 48 bits.
    best->m_flagField[1] = 0;
    // The highest of the 48 bits, which a signed reading would turn negative. The date expected is
    // that of 4294967295 seconds, the largest 32-bit value, so later times are held at that limit.
    SetOrigin(best, 0x800000000000ULL, 0);
    // The device name is still set: an empty vendor name is enough to hide the label.
    best->m_vendorName.clear();
    monitor->UpdateDisplay();
    EXPECT_EQ(monitor->m_timeLabel->GetLabel(), "Time: 2106-02-07, 06:28:15.000 ARB");
    EXPECT_FALSE(monitor->m_nameLabel->IsShown());
}

TEST_F(MasterMonitorTest, IndicatorRowsFollowTheFirstFourIssues)
{
    quorvDev* best = m_maker.Master(1);
    quorvNet* net = Network({best});
    quorvMasterMonitorFrame* monitor = OpenDefault();
    // In the order of the network's first four issues, so that one index serves both arrays.
    wxBoxSizer* rows[4] = {monitor->m_changeoverSizer, monitor->m_multipleMastersSizer,
                           monitor->m_intervalsSizer, monitor->m_delayMechanismsSizer};
    // Each bit of set is one issue, which covers all 16 combinations. With set = 5, bits 0 and 2
    // are on: the changeover and intervals rows show and the other two are hidden.
    for (int set = 0; set < 16; ++set)
    {
        // Clears what the pass before left behind, as the issues are written straight into the
        // network and not evaluated.
        memset(net->m_issues, 0, sizeof(net->m_issues));
        for (int i = 0; i < 4; ++i)
            net->m_issues[i] = (set >> i) & 1;
        // On in every pass, to show that an issue beyond the first four does not switch on any of
        // these rows.
        net->m_issues[QUORV_NET_DUPLICATES] = 1;
        monitor->UpdateDisplay();
        // Item 1 of each sizer is the window that appears and disappears with the issue.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rows[i]->GetItem(size_t(1))->GetWindow()->IsShown(), ((set >> i) & 1) != 0)
                << set << " " << i;
    }
    EXPECT_EQ(monitor->m_masterList->GetItemCount(), 1);
}

TEST_F(MasterMonitorTest, NoNetworkShowsDashes)
{
    quorvDev* best = m_maker.Master(1);
    // There is a network with a master, but not on the monitor's domain 9. Empty fields therefore
    // prove that the key is compared, not that the list is empty.
    Network({best});
    quorvMasterMonitorFrame* monitor = Open(new quorvMasterMonitorFrame(m_panel, 2, 1, 0, 9, -1, false));
    for (quorvLabel* label :
         {monitor->m_priority1Label, monitor->m_clockClassLabel, monitor->m_clockAccuracyLabel,
          monitor->m_clockVarianceLabel, monitor->m_priority2Label, monitor->m_gmClockIdLabel,
          monitor->m_stepsRemovedLabel, monitor->m_timeLabel, monitor->m_timeSourceLabel,
          monitor->m_utcOffsetLabel})
        EXPECT_TRUE(label->GetLabel().EndsWith(": -")) << label->GetLabel();
    EXPECT_TRUE(SameImage(monitor->m_masterBitmap->GetBitmap(), QUORV_IMAGE_DEFAULT_DEVICE));
    EXPECT_FALSE(monitor->m_nameLabel->IsShown());
    EXPECT_EQ(monitor->m_identityLabel->GetLabel(), "");
    EXPECT_EQ(monitor->m_masterList->GetItemCount(), 0);
    // Grey without a network; the list of a network that was found is white.
    EXPECT_EQ(monitor->m_masterList->GetBackgroundColour(), wxColour(237, 237, 237));
    for (wxBoxSizer* row : {monitor->m_changeoverSizer, monitor->m_delayMechanismsSizer})
        EXPECT_FALSE(row->GetItem(size_t(1))->GetWindow()->IsShown());
}
// Real keys into a key field, after a real click on it, with a window manager giving the focus.
class MasterMonitorTypingTest : public MasterMonitorTest
{
protected:
    void SetUp() override
    {
        // The window manager must be running before the first window is shown, since the tests
        // wait for a monitor to become active.
        m_manager = std::make_unique<WindowManager>();
        ASSERT_TRUE(m_manager->Running());
        MasterMonitorTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the windows are gone before their manager stops.
        MasterMonitorTest::TearDown();
        m_manager.reset();
    }

    // The window manager activates the monitor; then a real click puts the focus into the field.
    void ClickOn(wxWindow* window)
    {
        auto* frame = static_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
        // Keys go to the active window, so the frame is activated before the pointer moves to the
        // middle of the control.
        frame->Raise();
        ASSERT_TRUE(PumpUntil([frame] { return frame->IsActive(); })) << "the monitor never became active";
        ASSERT_TRUE(MovePointer(window->GetScreenRect().GetPosition() + window->GetSize() / 2));
        PastDoubleClickTime();
        // Counted before the click. A count taken afterwards could already include the release
        // that is waited for.
        const int releases = InputReleaseCount();
        wxUIActionSimulator sim;
        sim.MouseClick();
        ASSERT_TRUE(PumpUntil([window] { return wxWindow::FindFocus() == window; })) << "the focus in the field";
        // The focus moves on the press already; the release comes later and must not be mistaken
        // for that of the next key.
        ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the click to be handled";
    }
    // A real click on a choice opens its pop-up; Escape closes it and leaves the keyboard on the
    // choice (the toolkit's focus is then on the choice's inner button, which FindFocus does not
    // report: the keys that follow show where it is).
    void FocusChoice(wxChoice* choice)
    {
        auto* frame = static_cast<wxTopLevelWindow*>(wxGetTopLevelParent(choice));
        frame->Raise();
        ASSERT_TRUE(PumpUntil([frame] { return frame->IsActive(); }));
        ASSERT_TRUE(MovePointer(choice->GetScreenRect().GetPosition() + choice->GetSize() / 2));
        PastDoubleClickTime();
        int releases = InputReleaseCount();
        wxUIActionSimulator sim;
        sim.MouseClick();
        // Three conditions, because the pop-up can be open before the button's release has been
        // handled.
        ASSERT_TRUE(PumpUntil([releases] { return PopupMenuShown() && InputReleaseCount() > releases && Settled(); }))
            << "the choice's pop-up open";
        // Counted anew, so that the wait below is for the key-up of Escape and not for the click.
        releases = InputReleaseCount();
        sim.Char(WXK_ESCAPE);
        ASSERT_TRUE(PumpUntil([releases] { return !PopupMenuShown() && InputReleaseCount() > releases && Settled(); }))
            << "Escape to close the choice's pop-up";
    }
    // A click sooner than the double-click time after the last would pair with it. Only time
    // passing ends this wait: there is nothing to observe.
    static void PastDoubleClickTime() { PumpFor(450); }
    // Sends one key at a time and waits until it is handled, since the fields may rewrite their
    // text after each key. Takes characters, not codes such as WXK_HOME.
    void Type(const char* keys)
    {
        wxUIActionSimulator sim;
        for (const char* key = keys; *key; ++key)
        {
            const int releases = InputReleaseCount();
            sim.Char(*key);
            ASSERT_TRUE(PumpUntilInputHandled(releases)) << "key '" << *key << "' to be handled";
        }
    }
    // Empties the field with real backspaces from its end (the caret put there by the test: an
    // End key-up would be a key-up of the field too).
    void Clear(wxTextEntry* entry)
    {
        // Backspace deletes to the left, so with the caret at the end no text is left over. The
        // parameter is wxTextEntry because text fields and the combo box share that base.
        entry->SetInsertionPointEnd();
        wxUIActionSimulator sim;
        const int releases = InputReleaseCount();
        // Six are more than the fields hold; a Backspace in an empty field does nothing but still
        // counts as a key.
        for (int i = 0; i < 6; ++i)
            sim.Char(WXK_BACK);
        EXPECT_TRUE(PumpUntil([entry] { return entry->GetValue().empty(); }, 3000))
            << "Backspace to empty the entry";
        // The text is empty before the last keys are through. Waiting for all six releases keeps
        // them out of the next key's count.
        EXPECT_TRUE(PumpUntilInputHandled(releases, 6)) << "the six Backspaces to be handled";
    }

    // Created in SetUp and reset in TearDown, so its life covers that of the windows and not just
    // that of the fixture.
    std::unique_ptr<WindowManager> m_manager;
};

TEST_F(MasterMonitorTypingTest, DomainAndSdoIdKeepDigits)
{
    quorvMasterMonitorFrame* monitor = OpenDefault();
    const struct
    {
        const char* keys;
        const char* shown;
        // Domains run up to 255: the last 0 of "300" would pass that and is taken out again,
        // leaving 30, while 255 itself stays. Letters vanish wherever they stand.
        unsigned domain;
    } cases[] = {{"300", "30", 30}, {"12a", "12", 12}, {"255", "255", 255}, {"b7", "7", 7}};
    ClickOn(monitor->m_domainText);
    for (const auto& c : cases)
    {
        Clear(monitor->m_domainText);
        Type(c.keys);
        EXPECT_EQ(monitor->m_domainText->GetValue(), c.shown) << c.keys;
        EXPECT_EQ(monitor->m_domain, c.domain) << c.keys;
        EXPECT_EQ(monitor->GetTitle(), wxString::Format("IPv4, PTPv2, Domain %u", c.domain));
    }
    // The caret at the start: the first digit goes, and the caret stays inside the text.
    Clear(monitor->m_domainText);
    // Typing another 9 at the start makes 999, which is too large. Dropping its first digit gives
    // 99 again.
    Type("99");
    const int releases = InputReleaseCount();
    // Home is a key code and not a character, so it cannot go through Type.
    wxUIActionSimulator().Char(WXK_HOME);
    ASSERT_TRUE(PumpUntilInputHandled(releases)) << "Home to be handled";
    Type("9");
    EXPECT_EQ(monitor->m_domainText->GetValue(), "99");
    EXPECT_EQ(monitor->m_domain, 99);

    // Version 2.1 by keyboard: the sdoId group appears.
    FocusChoice(monitor->m_versionChoice);
    wxUIActionSimulator sim;
    // One step down from PTPv2 is PTPv2.1, the last of the three entries.
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([monitor] { return monitor->m_version == 0x12; }));
    EXPECT_EQ(monitor->GetTitle(), "IPv4, PTPv2.1, SdoId/Dom. 0x000/99");
    EXPECT_TRUE(monitor->m_sdoIdText->IsShown());
    EXPECT_EQ(monitor->m_sdoIdText->GetValue(), "000");
    ClickOn(monitor->m_sdoIdText);
    Clear(monitor->m_sdoIdText);
    // The g is no hex digit and goes. The field keeps the "1" as typed, while the title pads it to
    // three digits, 0x001.
    Type("1g");
    EXPECT_EQ(monitor->m_sdoIdText->GetValue(), "1");
    EXPECT_EQ(monitor->m_sdoId, 1);
    EXPECT_EQ(monitor->GetTitle(), "IPv4, PTPv2.1, SdoId/Dom. 0x001/99");
    // Back to version 2 resets the sdoId; 2.1 again shows 000.
    FocusChoice(monitor->m_versionChoice);
    // The sdoId is 1 at this point, so the check for 0 shows that leaving version 2.1 really
    // resets it.
    sim.Char(WXK_UP);
    ASSERT_TRUE(PumpUntil([monitor] { return monitor->m_version == 2; }));
    EXPECT_EQ(monitor->m_sdoId, 0);
    EXPECT_EQ(monitor->GetTitle(), "IPv4, PTPv2, Domain 99");
    EXPECT_FALSE(monitor->m_sdoIdText->IsShown());
    FocusChoice(monitor->m_versionChoice);
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([monitor] { return monitor->m_version == 0x12; }));
    EXPECT_EQ(monitor->m_sdoIdText->GetValue(), "000");
    // After the choice has changed, the focus is back in the list.
    EXPECT_EQ(wxWindow::FindFocus(), monitor->m_masterList);
}

TEST_F(MasterMonitorTypingTest, VlanField)
{
    quorvDev* tagged = m_maker.Master(1);
    tagged->m_vlanId = 500;
    // Built by hand, as Network() puts its masters on the fixed NET_VLAN and this one needs VLAN
    // 500.
    auto* net = new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, 500, nullptr);
    tagged->AddRef();
    net->m_masters.push_back(tagged);
    net->Evaluate();
    m_panel->AddNet(net);
    net->Release();

    quorvMasterMonitorFrame* monitor = OpenDefault();
    ClickOn(monitor->m_vlanComboBox);
    Clear(monitor->m_vlanComboBox);
    Type("500");
    // The key follows the typing without Enter. With 500 the monitor finds the tagged network,
    // hence the one row in its list.
    EXPECT_EQ(monitor->m_vlanId, 500);
    EXPECT_EQ(monitor->GetTitle(), "IPv4, PTPv2, Domain 0, VLAN-ID 500");
    EXPECT_EQ(monitor->m_masterList->GetItemCount(), 1);
    wxString message;
    wxString caption;
    {
        // The fourth digit makes 5000, beyond 4095. The macro runs the typing and fails the test
        // if the box does not appear.
        wxTEST_DIALOG(Type("0"), ExpectMessageBox(&message, &caption));
    }
    EXPECT_EQ(caption, "Invalid VLAN ID");
    EXPECT_EQ(message, "5000 is not a valid VLAN ID. Valid range: 0 - 4095");
    // The refused number does not reach the key: the monitor goes on with the last valid VLAN.
    EXPECT_EQ(monitor->m_vlanId, 500);
    // Letters go; an emptied field watches untagged traffic.
    Clear(monitor->m_vlanComboBox);
    EXPECT_EQ(monitor->m_vlanId, -1);
    EXPECT_EQ(monitor->GetTitle(), "IPv4, PTPv2, Domain 0");
    // The x is removed, and the 5 finds four digits already there. The field stays at 1234, which
    // is in range, so no box is expected.
    Type("x12345");
    EXPECT_EQ(monitor->m_vlanComboBox->GetValue(), "1234");
    EXPECT_EQ(monitor->m_vlanId, 1234);
    // ChangeValue sends no event, so the key is still 1234 here. The Escape typed next leaves the
    // text alone, but handling it makes the monitor read the field, and "None" means -1.
    monitor->m_vlanComboBox->ChangeValue("None");
    Type("\x1b");
    EXPECT_EQ(monitor->m_vlanId, -1);
    // Picking "None" from the list.
    Clear(monitor->m_vlanComboBox);
    Type("7");
    // Away from -1 first; otherwise the pick below would have nothing to change.
    ASSERT_EQ(monitor->m_vlanId, 7);
    monitor->m_vlanComboBox->SetSelection(0);
    // SetSelection does not send an event either, so the one a user's pick would cause is made by
    // hand.
    wxCommandEvent pick(wxEVT_COMBOBOX, ID_MASTER_MONITOR_VLAN);
    pick.SetEventObject(monitor->m_vlanComboBox);
    monitor->m_vlanComboBox->GetEventHandler()->ProcessEvent(pick);
    EXPECT_EQ(monitor->m_vlanId, -1);
    EXPECT_EQ(monitor->GetTitle(), "IPv4, PTPv2, Domain 0");
}

TEST_F(MasterMonitorTest, ColumnWidthsShareTheListWidth)
{
    quorvMasterMonitorFrame* monitor = OpenDefault();
    quorvListCtrl* list = monitor->m_masterList;
    auto widths = [list]
    {
        std::vector<int> w;
        for (int column = 0; column < QUORV_MONITOR_COLUMNS; ++column)
            w.push_back(list->GetColumnWidth(column));
        return w;
    };
    std::vector<int> expected;
    // The -1 says that no column was dragged. The 93 pixels beyond the minimum widths are split by
    // nine: 10 for each column, and the 3 left over go to the name, which makes its 13.
    monitor->ShareColumnWidths(540, -1);
    for (int column = 0; column < QUORV_MONITOR_COLUMNS; ++column)
        expected.push_back(kMonitorColumnMinWidth[column] + (column == 0 ? 13 : 10));
    EXPECT_EQ(widths(), expected);
    // Column 4 counts as dragged and gets its bare minimum. The same 93 pixels now go to eight
    // columns: 11 each with 5 left over, so the name gets 16.
    monitor->ShareColumnWidths(540, 4);
    for (int column = 0; column < QUORV_MONITOR_COLUMNS; ++column)
        expected[column] = kMonitorColumnMinWidth[column] + (column == 0 ? 16 : column == 4 ? 0 : 11);
    EXPECT_EQ(widths(), expected);
    // 300 pixels are less than the minimum widths together. There is nothing to share, and no
    // column goes below its minimum, dragged or not.
    monitor->ShareColumnWidths(300, -1);
    EXPECT_EQ(widths(),
              std::vector<int>(kMonitorColumnMinWidth, kMonitorColumnMinWidth + QUORV_MONITOR_COLUMNS));
    monitor->ShareColumnWidths(300, 2);
    EXPECT_EQ(widths(),
              std::vector<int>(kMonitorColumnMinWidth, kMonitorColumnMinWidth + QUORV_MONITOR_COLUMNS));

    // The list's own size event at 540 pixels.
    // (The key row keeps the frame wider than that: the list alone is resized.)
    list->SetSize(wxSize(540, list->GetSize().GetHeight()));
    EXPECT_TRUE(PumpUntil([list] { return Settled() && list->GetSize().GetWidth() == 540; }))
        << "the list resized to 540 pixels";
    ASSERT_EQ(list->GetSize().GetWidth(), 540);
    // Now by way of the size event: 113 is the name's minimum of 100 plus 13, and 55 in the last
    // column is 45 plus 10, the same shares as in the direct call.
    EXPECT_EQ(list->GetColumnWidth(0), 113);
    EXPECT_EQ(list->GetColumnWidth(8), 55);
}

// The header resizes the dragged column live and applies the last dragged width again at its next
// idle time: the sharing must come after that, or the dragged width stays.
TEST_F(MasterMonitorTest, DraggedColumnEdgeSharesTheRest)
{
    quorvMasterMonitorFrame* monitor = OpenDefault();
    quorvListCtrl* list = monitor->m_masterList;
    list->SetSize(wxSize(540, list->GetSize().GetHeight()));
    ASSERT_TRUE(PumpUntil([list] { return Settled() && list->GetSize().GetWidth() == 540; }))
        << "the list resized to 540 pixels";
    // A real drag of column 4's right edge in the header.
    wxWindow* header = nullptr;
    // The header is an inner window of the list without an accessor here, so it is found by its
    // place: at the very top and less than 60 pixels high.
    for (wxWindow* child : list->GetChildren())
        if (child->GetPosition().y == 0 && child->GetSize().GetHeight() < 60)
            header = child;
    ASSERT_NE(header, nullptr);
    int edge = 0;
    // The widths of columns 0 to 4 add up to the x position of column 4's right edge. The press
    // lands one pixel to the left of it.
    for (int column = 0; column <= 4; ++column)
        edge += list->GetColumnWidth(column);
    const wxPoint start = header->ClientToScreen(wxPoint(edge - 1, header->GetSize().GetHeight() / 2));
    ASSERT_TRUE(MovePointer(start));
    ASSERT_TRUE(PumpUntilSettled()) << "the pointer's arrival at the edge to be handled";
    wxUIActionSimulator sim;
    sim.MouseDown();
    ASSERT_TRUE(PumpUntil([] { return wxGetMouseState().LeftIsDown() && Settled(); }))
        << "the button press on the edge to be handled";
    // Five moves of 6 pixels, 30 in all, each handled before the next, so the header sees a drag
    // and not one jump.
    for (int step = 1; step <= 5; ++step)
    {
        ASSERT_TRUE(MovePointer(start + wxPoint(6 * step, 0)));
        ASSERT_TRUE(PumpUntilSettled()) << "drag step " << step << " to be handled";
    }
    const int releases = InputReleaseCount();
    sim.MouseUp();
    ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the drag's release to be handled";
    // Although the edge was pulled 30 pixels to the right, the column does not stay wider. The
    // others have the shares of a dragged column 4: 100 + 16 for the name and 45 + 11 for the last
    // one.
    EXPECT_EQ(list->GetColumnWidth(4), 75);
    EXPECT_EQ(list->GetColumnWidth(0), 116);
    EXPECT_EQ(list->GetColumnWidth(8), 56);
}

TEST_F(MasterMonitorTest, Screenshots)
{
    quorvDev* best = m_maker.Master(1);
    best->m_vendorName = "Acme";
    best->m_deviceName = "Grandmaster A";
    best->m_address = "10.0.0.1";
    best->m_flagField[1] = 0x08;
    // 2027-01-01 at midnight and a quarter of a second: a fixed time, so the pictures do not
    // change with the day they are taken.
    SetOrigin(best, 1798761600, 250000000);
    quorvDev* worse = m_maker.Master(2);
    worse->m_announceData.grandmasterPriority1 = 129;
    quorvDev* boundary = m_maker.Master(3);
    boundary->m_type = QUORV_TYPE_BOUNDARY_CLOCK;
    quorvNet* net = Network({best, worse, boundary});
    // Set after Network() has evaluated the masters, so the picture includes an indicator row.
    net->m_issues[QUORV_NET_MULTIPLE_MASTERS] = 1;
    // wxPATH_MKDIR_FULL also creates missing parent folders and accepts a folder that is already
    // there.
    wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (bool compact : {false, true})
    {
        quorvMasterMonitorFrame* monitor = OpenDefault(compact);
        monitor->UpdateDisplay();
        // The picture is taken from the screen itself, so the new contents must have been drawn
        // first.
        ASSERT_TRUE(PumpUntilSettled()) << "the monitor's redraw to be handled";
        const wxString shot =
            wxString::Format("%s/master_monitor_%s.png", QUORV_SHOT_DIR, compact ? "compact" : "normal");
        EXPECT_TRUE(ShootScreen(monitor->GetScreenRect(), shot).IsOk()) << shot;
        monitor->Close();
        // The destroy handler from Open empties m_open. Waiting for that keeps the normal monitor
        // out of the compact one's picture.
        ASSERT_TRUE(PumpUntil([this] { return m_open.empty() && Settled(); })) << "the closed monitor destroyed";
    }
}
} // namespace
