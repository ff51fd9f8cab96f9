/*
 * Builds PTP frames byte by byte, has the fixture dissect them, and checks what the details panel
 * makes of the result: tabs, summary lines, colours, raw data grid, marked bytes and stored
 * layout. A test usually passes a frame to Dissected, hands the message to SetMessage or
 * ShowMessage, and then reads the panel's members directly. SetMessage takes effect before it
 * returns, so most checks follow it at once; pointer moves, queued events and window resizing need
 * the pump helpers first. The tests share the application's settings object, so a value changed
 * there can reach a later test. Expected offsets are frame offsets, worked out from the header
 * sizes the builders write.
 */
#include "details/message_details_panel.h"

#include "core/base/model.h"
#include "core/pcap_read_util.h"
#include "core/ptp_frame.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_colouring.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/wire/ethertypes.h"
#include "controls/extension_frame.h"
#include "controls/subpanel.h"
#include "details/details_panel_fixture.h"
#include "details/header_tlv_panel.h"
#include "details/pdml.h"
#include "gui_main.h"
#include "image_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <pcap/pcap.h>
#include <wx/clipbrd.h>
#include <wx/dir.h>
#include <wx/dataobj.h>
#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using quorvtest::MovePointer;
using quorvtest::PtpFrame;
using quorvtest::InputReleaseCount;
using quorvtest::PopupMenuShown;
using quorvtest::PumpUntilInputHandled;
using quorvtest::PumpUntilSettled;
using quorvtest::Settled;
using quorvtest::PumpUntil;

namespace
{
constexpr quorvCaptureTime CAPTURE_TIME = quorvtest::DETAILS_CAPTURE_TIME;

// Starts an IPv4 frame and leaves it open, so the caller appends the body and then ends the PTP
// and UDP layers itself. The headers take 14 + 20 + 8 = 42 bytes and the PTP header 34, so the
// body starts at offset 76, the base of many expected offsets below. Sequence id 0x1234 and domain
// 5 come back in the summary as 4660 and 5.
PtpFrame Udp4(uint8_t messageType, uint8_t version = 0x02)
{
    PtpFrame f;
    f.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp().PtpHeader(messageType, 0x1234, version, 5);
    return f;
}

// The smallest complete message used here: a 10-byte timestamp after the 76 header bytes makes 86
// bytes, which fill six grid rows, the last one only in part.
std::vector<uint8_t> Sync()
{
    PtpFrame f = Udp4(0);
    f.Timestamp().EndPtp().EndUdp();
    return f.Data();
}

// An Announce whose version byte 0x12 carries minor version 1 in the high half and major version 2
// in the low half, which the summary shows as "v2.1". The fields after the 10-byte timestamp add
// 20 bytes, for a body of 30.
std::vector<uint8_t> Announce21()
{
    PtpFrame f = Udp4(0xB, 0x12);
    f.Timestamp().U16(37).U8(0).U8(128).U8(6).U8(0x21).U16(0x4E5D).U8(128);
    f.Bytes({0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01}).U16(0).U8(0x20);
    f.EndPtp().EndUdp();
    return f.Data();
}

// A Signaling message with `count` empty TLVs of type 0x0003 after its target port identity.
std::vector<uint8_t> SignalingWithTlvs(size_t count, uint16_t type = 0x0003)
{
    // The 10-byte port identity puts the first TLV at 76 + 10 = 86. Each TLV takes 4 header bytes
    // and 6 value bytes, so the next ones start at 96, 106 and so on. The value is the same for
    // whatever `type` is passed, which lets a caller have the message re-typed by its TLV alone.
    PtpFrame f = Udp4(0xC);
    f.PortIdentity(1, 1);
    for (size_t i = 0; i < count; ++i)
        f.Tlv(type, {0x00, 0x80, 0xC2, 0x00, 0x00, 0x01});
    f.EndPtp().EndUdp();
    return f.Data();
}

// Writes the 40-byte version 1 header by hand, because PtpHeader is used here for the version 2
// layout only. `control` decides which kind of message the panel shows, and `bodySize` is the
// number of body bytes after the header. The subdomain name starts 4 bytes into the header, after
// the two 16-bit version fields, and is padded with zeros to 16 bytes.
std::vector<uint8_t> V1(uint8_t control, size_t bodySize)
{
    PtpFrame frame;
    frame.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp();
    frame.U16(1).U16(1).Bytes({'_', 'A', 'L', 'T', '1'}).Zeros(11).U8(control == 0 ? 1 : 2);
    frame.U8(1).Bytes({0x00, 0x1B, 0x19, 0xAA, 0xBB, 0xCC}).U16(3).U16(0x0BCD);
    frame.U8(control).U8(0).Bytes({0x00, 0x08}).U32(0);
    frame.Counting(bodySize, 1).EndUdp();
    return frame.Data();
}

// Reads the tab titles from left to right, so a comparison covers the order of the pages as well
// as their presence. Pages that are children of the notebook but not added to it do not appear.
std::vector<wxString> Tabs(quorvNotebook* notebook)
{
    std::vector<wxString> tabs;
    for (size_t i = 0; i < notebook->GetPageCount(); ++i)
        tabs.push_back(notebook->GetPageText(i));
    return tabs;
}

// Puts "|" between the texts, so a whole tab row can be compared as one string and a mismatch
// prints all of it. An empty list gives an empty string.
std::string Joined(const std::vector<wxString>& texts)
{
    std::string out;
    for (const wxString& text : texts)
        out += (out.empty() ? "" : "|") + text.ToStdString();
    return out;
}
} // namespace

// Adds access to the summary area to the shared details fixture, which supplies the panel, its
// frame and the dissected messages.
class MessageDetailsPanelTest : public quorvtest::DetailsPanelTest
{
protected:
    // Returns the lines in a fixed order that the tests index by number: 0 type, 1 length, 2
    // protocol, 3 domain, 4 sequence id, 5 receive time. A change of order here has to be followed
    // in those tests.
    std::vector<wxString> Summary() const
    {
        return {m_panel->m_summaryType->GetLabelText(),       m_panel->m_summaryLength->GetLabelText(),
                m_panel->m_summaryProtocol->GetLabelText(),   m_panel->m_summaryDomain->GetLabelText(),
                m_panel->m_summarySequenceId->GetLabelText(), m_panel->m_summaryReceiveTime->GetLabelText()};
    }
};

TEST_F(MessageDetailsPanelTest, ConstructionStateAndSettingsReference)
{
    // Before the first message the view is empty but the panel is fully built: no pages in the
    // notebook, a notice in the type line and blanks in the other five lines.
    EXPECT_EQ(m_panel->GetId(), ID_DETAILS_PANEL);
    EXPECT_EQ(m_panel->m_notebook->GetPageCount(), 0u);
    EXPECT_EQ(m_panel->m_summaryType->GetLabelText(), "No more data available.");
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(Summary()[i], "") << i;
    const wxColour grey(237, 237, 237);
    EXPECT_EQ(m_panel->m_topPanel->GetBackgroundColour(), grey);
    EXPECT_EQ(m_panel->m_summaryWindow->GetBackgroundColour(), grey);
    EXPECT_EQ(m_panel->m_rawDataPanel->GetBackgroundColour(), grey);
    EXPECT_EQ(m_panel->m_rawDataGrid->GetDefaultCellBackgroundColour(), grey);
    EXPECT_EQ(m_panel->m_rawDataGrid->GetNumberRows(), 0);
    // One offset column, eight byte columns, an empty gap column and eight more byte columns make
    // 18.
    EXPECT_EQ(m_panel->m_rawDataGrid->GetNumberCols(), 18);
    // The remembered title is set before any page is shown, so the first message already has a tab
    // to look for.
    EXPECT_EQ(m_panel->m_selectedPageTitle, "Ethernet II");
    EXPECT_TRUE(m_panel->m_tlvPanels.empty());
    EXPECT_EQ(m_panel->m_message, nullptr);

    // The 17 pages stay children of the notebook with their ids, HSR out of sequence.
    const int ids[QUORV_PAGE_COUNT] = {14004, 14005, 14089, 14006, 14007, 14008, 14009, 14010, 14011,
                                       14012, 14013, 14014, 14015, 14016, 14017, 14018, 14019};
    // A page out of use is not in the notebook's tab row, but it still has the notebook as parent.
    // GetPageCount() can therefore be 0 while all these pages exist.
    for (int page = 0; page < QUORV_PAGE_COUNT; ++page)
    {
        ASSERT_NE(m_panel->m_pages[page], nullptr);
        EXPECT_EQ(m_panel->m_pages[page]->GetId(), ids[page]);
        EXPECT_EQ(m_panel->m_pages[page]->GetParent(), m_panel->m_notebook);
    }

    // One reference on the settings while the panel lives.
    quorvPrefs* prefs = GetPreferences();
    // The count is compared with its earlier value and not with a fixed number, since the panel of
    // the fixture and other owners hold references too.
    const int32_t held = prefs->GetRefCount();
    auto* second = new quorvMessageDetailsPanel(m_frame);
    EXPECT_EQ(prefs->GetRefCount(), held + 1);
    // A child window is deleted within Destroy(), unlike a top-level window, so the released
    // reference can be checked on the next line without running the event loop.
    second->Destroy();
    EXPECT_EQ(prefs->GetRefCount(), held);
}

TEST_F(MessageDetailsPanelTest, PagesSummaryAndColourPerMessageKind)
{
    using Colour = int64_t quorvPrefsColouring::*;
    // One kind of message with all that the panel should show for it. The frame is a function, so
    // each one is built only when its turn in the loop comes.
    struct Case
    {
        const char* name;
        std::function<std::vector<uint8_t>()> frame;
        // The tab titles from left to right, joined with "|".
        const char* tabs;
        const char* typeLine;
        const char* protocolLine;
        // A pointer to the settings member that holds the colour. It names the setting, not its
        // value, so the check follows whatever colour is stored when the loop reads it.
        Colour colour;
    };
    const std::vector<Case> cases = {
        {"IPv4 Sync", Sync, "Ethernet II|IPv4|UDP|PTP|Sync", "Sync (v2)", "Protocol: IPv4",
         &quorvPrefsColouring::m_syncColour},
        {"VLAN",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_VLAN).Vlan(0x6005, ETHERTYPE_PTP).PtpHeader(1).Timestamp().EndPtp();
             return f.Data();
         },
         "Ethernet II|VLAN|PTP|Delay Req.", "Delay Req. (v2)", "Protocol: IEEE 802.3",
         &quorvPrefsColouring::m_delayReqColour},
        {"HSR",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_HSR).Hsr(0x0040, 7, ETHERTYPE_PTP).PtpHeader(8).Timestamp().EndPtp();
             return f.Data();
         },
         "Ethernet II|HSR|PTP|Follow Up", "Follow Up (v2)", "Protocol: IEEE 802.3",
         &quorvPrefsColouring::m_followUpColour},
        {"IPv4 options",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_IPV4)
                 .Ipv4(2)
                 .Udp()
                 .PtpHeader(9)
                 .Timestamp()
                 .PortIdentity(1, 1)
                 .EndPtp()
                 .EndUdp();
             return f.Data();
         },
         "Ethernet II|IPv4|UDP|PTP|Delay Resp.", "Delay Resp. (v2)", "Protocol: IPv4",
         &quorvPrefsColouring::m_delayRespColour},
        {"IPv6",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_IPV6)
                 .Ipv6()
                 .Udp(320)
                 .PtpHeader(0xA)
                 .Timestamp()
                 .PortIdentity(1, 1)
                 .EndPtp()
                 .EndUdp();
             return f.Data();
         },
         "Ethernet II|IPv6|UDP|PTP|PDelay Resp. Follow Up", "PDelay Resp. Follow Up (v2)", "Protocol: IPv6",
         &quorvPrefsColouring::m_pdelayRespFollowUpColour},
        {"Announce v2.1", Announce21, "Ethernet II|IPv4|UDP|PTP|Announce", "Announce (v2.1)",
         "Protocol: IPv4", &quorvPrefsColouring::m_announceColour},
        {"Pdelay_Req with TLVs",
         []
         {
             // The body of this message is 20 bytes, the timestamp and 10 more, so the TLVs have
             // to be looked for after both parts. The second TLV has no value at all and still
             // gets a page.
             PtpFrame f = Udp4(2);
             f.Timestamp().Zeros(10).Tlv(0x0008, {1, 2, 3, 4, 5, 6, 7, 8}).Tlv(0x2000, {}).EndPtp().EndUdp();
             return f.Data();
         },
         "Ethernet II|IPv4|UDP|PTP|PDelay Req.|PathTrace TLV|Authentication TLV", "PDelay Req. (v2)",
         "Protocol: IPv4", &quorvPrefsColouring::m_pdelayReqColour},
        {"Signaling with TLVs", [] { return SignalingWithTlvs(2); },
         "Ethernet II|IPv4|UDP|PTP|Signalling|OrgExt TLV|OrgExt TLV", "Signalling (v2)", "Protocol: IPv4",
         &quorvPrefsColouring::m_signallingColour},
        {"Signaling re-typed monitoring request", [] { return SignalingWithTlvs(1, 0x21FE); },
         "Ethernet II|IPv4|UDP|PTP|MonReq TLV", "Monitoring Req. (v2)", "Protocol: IPv4",
         &quorvPrefsColouring::m_monitoringReqColour},
        {"Management with a TLV",
         []
         {
             PtpFrame f = Udp4(0xD);
             f.PortIdentity(0xFF, 0xFFFF).U8(1).U8(1).U8(0).U8(0).Tlv(0x0001, {0x20, 0x00}).EndPtp().EndUdp();
             return f.Data();
         },
         "Ethernet II|IPv4|UDP|PTP|Management|Management TLV", "Management (v2)", "Protocol: IPv4",
         &quorvPrefsColouring::m_managementColour},
        {"Management re-typed monitoring response",
         []
         {
             // The type 0x21FF of the first TLV turns this Management message into a monitoring
             // response. The Management page then disappears from the tabs, and the type line and
             // the colour follow the new type.
             PtpFrame f = Udp4(0xD);
             f.PortIdentity(0xFF, 0xFFFF).U8(1).U8(1).U8(2).U8(0).Tlv(0x21FF, {0, 0}).EndPtp().EndUdp();
             return f.Data();
         },
         "Ethernet II|IPv4|UDP|PTP|MonResp TLV", "Monitoring Resp. (v2)", "Protocol: IPv4",
         &quorvPrefsColouring::m_monitoringRespColour},
        {"type 5",
         []
         {
             // A message type without a body page: the tabs end with PTP, and the summary falls
             // back to "Other" and its colour.
             PtpFrame f = Udp4(5);
             f.Timestamp().EndPtp().EndUdp();
             return f.Data();
         },
         "Ethernet II|IPv4|UDP|PTP", "Other (v2)", "Protocol: IPv4", &quorvPrefsColouring::m_otherColour},
        {"v1 Sync", [] { return V1(0, 84); }, "Ethernet II|IPv4|UDP|PTP|Sync", "Sync (v1)", "Protocol: IPv4",
         &quorvPrefsColouring::m_syncColour},
        {"v1 Delay_Req", [] { return V1(1, 84); }, "Ethernet II|IPv4|UDP|PTP|Delay Req.", "Delay Req. (v1)",
         "Protocol: IPv4", &quorvPrefsColouring::m_delayReqColour},
        {"v1 Follow_Up", [] { return V1(2, 12); }, "Ethernet II|IPv4|UDP|PTP|Follow Up", "Follow Up (v1)",
         "Protocol: IPv4", &quorvPrefsColouring::m_followUpColour},
        {"v1 Delay_Resp", [] { return V1(3, 20); }, "Ethernet II|IPv4|UDP|PTP|Delay Resp.",
         "Delay Resp. (v1)", "Protocol: IPv4", &quorvPrefsColouring::m_delayRespColour},
        {"trailer of time stamp and CRC",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_PTP).PtpHeader(0).Timestamp().EndPtp();
             // These 12 bytes come after EndPtp, so they lie behind the end of the message. They
             // must show as a page of their own and not as part of the Sync body.
             f.U64(0x0102030405060708).U32(0xA1B2C3D4);
             return f.Data();
         },
         "Ethernet II|PTP|Sync|VSS-Monitoring", "Sync (v2)", "Protocol: IEEE 802.3",
         &quorvPrefsColouring::m_syncColour},
    };
    quorvPrefsColouring* colouring = GetPreferences()->GetColouring();
    // One panel goes through all the cases without being emptied in between, so a page or summary
    // line left over from the previous message would show up as a difference in the next case.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> frame = c.frame();
        quorvMsg* message = Dissected(frame);
        m_panel->SetMessage(message, false);
        EXPECT_EQ(Joined(Tabs(m_panel->m_notebook)), c.tabs);
        const std::vector<wxString> summary = Summary();
        EXPECT_EQ(summary[0], c.typeLine);
        EXPECT_EQ(summary[1], wxString::Format("Length: %zu bytes", frame.size()));
        EXPECT_EQ(summary[2], c.protocolLine);
        EXPECT_EQ(summary[5], "Receive Time: 12:26:40.500000");
        // The stored colour keeps red in its lowest byte, then green, then blue: 0x0000FF is read
        // as (255, 0, 0), and 0xFFFFAF would be (175, 255, 255).
        const int64_t stored = colouring->*c.colour;
        EXPECT_EQ(m_panel->m_summaryWindow->GetBackgroundColour(),
                  wxColour(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF));
        // Rounds up to whole rows of 16 bytes: the 86 bytes of the Sync give (86 + 15) / 16 = 6
        // rows, where plain division would give 5 and lose the last 6 bytes.
        EXPECT_EQ(m_panel->m_rawDataGrid->GetNumberRows(), int((frame.size() + 15) / 16));
    }
    // Domain and sequence id of the last version 2 Announce; a version 1 subdomain that is not a
    // known name has no domain and shows 255.
    m_panel->SetMessage(Dissected(Announce21()), false);
    EXPECT_EQ(Summary()[3], "Domain: 5");
    EXPECT_EQ(Summary()[4], "Sequence ID: 4660");
    std::vector<uint8_t> v1 = V1(0, 84);
    // Offset 42 is the start of the PTP header after Ethernet, IPv4 and UDP, and 4 more bytes skip
    // the two version fields. The write changes the first character of the subdomain name, so
    // "_ALT1" becomes "XALT1".
    v1[42 + 4] = 'X';
    m_panel->SetMessage(Dissected(v1), false);
    EXPECT_EQ(Summary()[3], "Domain: 255");

    // Colouring off: (175, 255, 255).
    {
        // The block releases the lock before SetMessage runs, so the panel reads the changed
        // setting without this test still holding it.
        quorvLocker locker(colouring->GetLock());
        colouring->m_active = 0;
    }
    m_panel->SetMessage(Dissected(Sync()), false);
    EXPECT_EQ(m_panel->m_summaryWindow->GetBackgroundColour(), wxColour(175, 255, 255));
    EXPECT_EQ(m_panel->m_rawDataGrid->GetCellBackgroundColour(0, 0), wxColour(175, 255, 255));
}

TEST_F(MessageDetailsPanelTest, SelectionRule)
{
    // A step shows its frame, compares the selected tab with `expected`, and only then makes the
    // selection in `select`. The effect of a selection is therefore seen in the `expected` of the
    // following step.
    struct Step
    {
        std::function<std::vector<uint8_t>()> frame; // null: no message
        const char* select;                          // tab the user selects before the next step
        const char* expected;                        // selected tab after this step
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const auto announce = [] { return Announce21(); };
    const auto sync = [] { return Sync(); };
    const auto v1 = [] { return V1(0, 84); };
    const auto ieee8023 = []
    {
        PtpFrame f;
        f.Ethernet(ETHERTYPE_PTP).PtpHeader(0).Timestamp().EndPtp();
        return f.Data();
    };
    // The cases separate two kinds of absence. When a message lacks the remembered tab, Ethernet
    // II is selected and becomes the remembered tab: UDP, then a frame without UDP, then UDP again
    // ends on Ethernet II. When there is no message at all, the remembered title is left alone, so
    // the same sequence with an empty view in the middle ends on UDP.
    const std::vector<Case> cases = {
        {"first message selects Ethernet II", {{sync, nullptr, "Ethernet II"}}},
        {"a body page keeps its selection only for its type",
         {{announce, "Announce", "Ethernet II"},
          {sync, nullptr, "Ethernet II"},
          {announce, nullptr, "Ethernet II"}}},
        {"Announce stays Announce", {{announce, "Announce", "Ethernet II"}, {announce, nullptr, "Announce"}}},
        {"PTP between versions",
         {{sync, "PTP", "Ethernet II"}, {v1, nullptr, "PTP"}, {sync, nullptr, "PTP"}}},
        {"UDP missing then back",
         {{sync, "UDP", "Ethernet II"}, {ieee8023, nullptr, "Ethernet II"}, {sync, nullptr, "Ethernet II"}}},
        {"no message keeps the remembered tab",
         {{sync, "UDP", "Ethernet II"}, {nullptr, nullptr, "<none>"}, {sync, nullptr, "UDP"}}},
        {"two TLVs of one type: the second",
         {{[] { return SignalingWithTlvs(2); }, "OrgExt TLV", "Ethernet II"},
          {[] { return SignalingWithTlvs(2); }, nullptr, "OrgExt TLV"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptying the view does not forget the remembered tab, so the title is cleared
        // separately. Otherwise the tab selected at the end of one case would decide the first
        // step of the next.
        m_panel->SetMessage(nullptr, false);
        m_panel->m_selectedPageTitle.clear();
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            m_panel->SetMessage(step.frame ? Dissected(step.frame()) : nullptr, false);
            EXPECT_EQ(SelectedTab(), step.expected);
            if (step.select)
                SelectTab(step.select);
        }
    }
    // In the two-TLV case the second page is the selected one.
    EXPECT_EQ(m_panel->m_notebook->GetCurrentPage(), m_panel->m_tlvPanels.at(1));
}

TEST_F(MessageDetailsPanelTest, HoldsOneReferenceOnTheMessageShown)
{
    quorvMsg* message = Dissected(SignalingWithTlvs(3));
    // The fixture's own hold on the message is part of this base, so the checks below count only
    // what the panel adds or gives back.
    const int32_t base = message->GetRefCount();
    m_panel->SetMessage(message, false);
    EXPECT_EQ(message->GetRefCount(), base + 1);
    // A copy of the page pointers, taken to tell pages that were kept or reused from pages that
    // were made anew.
    const std::vector<quorvHeaderTlvPanel*> pages = m_panel->m_tlvPanels;
    SelectTab("UDP");

    // The same message without force: nothing changes.
    m_panel->SetMessage(message, false);
    EXPECT_EQ(message->GetRefCount(), base + 1);
    EXPECT_EQ(m_panel->m_tlvPanels, pages);
    EXPECT_EQ(SelectedTab(), "UDP");

    // With force: rebuilt, same reference count, same tab, the same (reused) TLV pages.
    m_panel->SetMessage(message, true);
    // A forced rebuild with the message already shown must balance its references: if it took one
    // without giving the old one back, the message would never be freed.
    EXPECT_EQ(message->GetRefCount(), base + 1);
    EXPECT_EQ(SelectedTab(), "UDP");
    EXPECT_EQ(m_panel->m_tlvPanels, pages);

    m_panel->SetMessage(nullptr, false);
    EXPECT_EQ(message->GetRefCount(), base);
    EXPECT_EQ(m_panel->m_message, nullptr);

    // Destruction releases the message shown last.
    m_panel->SetMessage(message, false);
    EXPECT_EQ(message->GetRefCount(), base + 1);
    m_panel->Destroy();
    // Destroy() has deleted the panel, so the fixture's pointer is cleared to keep later code from
    // using it. The message itself can still be read, because the panel held only one of its
    // references.
    m_panel = nullptr;
    EXPECT_EQ(message->GetRefCount(), base);
}

// The message list reports a deselection right before each selection: the empty view waits for
// the events queued before it, and a message that comes first is shown over the one still shown,
// which is never emptied. A deselection alone empties the view and gives the reference back.
TEST_F(MessageDetailsPanelTest, ReportedDeselectionEmptiesOnlyWhenNoMessageFollows)
{
    quorvMsg* first = Dissected(SignalingWithTlvs(3));
    quorvMsg* second = Dissected(SignalingWithTlvs(2));
    const int32_t firstBase = first->GetRefCount();
    const int32_t secondBase = second->GetRefCount();
    // ShowMessage shows a message at once, just as SetMessage does; only a null message is put off
    // until the events queued before it have been handled.
    m_panel->ShowMessage(first);
    EXPECT_EQ(m_panel->m_message, first);
    EXPECT_EQ(m_panel->m_tlvPanels.size(), 3u);

    m_panel->ShowMessage(nullptr);
    EXPECT_EQ(m_panel->m_message, first) << "emptied before the queued events were handled";
    EXPECT_EQ(m_panel->m_tlvPanels.size(), 3u);
    m_panel->ShowMessage(second);
    EXPECT_EQ(m_panel->m_message, second);
    // The reference on the first message is given back when the second replaces it, not when the
    // put-off empty view would have come.
    EXPECT_EQ(first->GetRefCount(), firstBase);
    // Runs the queue so that an empty view still waiting there would take effect now. Without this
    // step the next checks could pass simply because it had not arrived yet.
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_EQ(m_panel->m_message, second) << "the put-off empty view came after the message";
    EXPECT_EQ(m_panel->m_tlvPanels.size(), 2u);
    EXPECT_NE(m_panel->m_summaryType->GetLabelText(), "No more data available.");
    EXPECT_EQ(second->GetRefCount(), secondBase + 1);

    m_panel->ShowMessage(nullptr);
    // With no message following, the put-off empty view goes ahead once the queue is handled, so
    // the test waits for it before looking at the references and pages.
    EXPECT_TRUE(PumpUntil([&] { return m_panel->m_message == nullptr; })) << "the view to be emptied";
    EXPECT_EQ(second->GetRefCount(), secondBase);
    EXPECT_EQ(m_panel->m_notebook->GetPageCount(), 0u);
    EXPECT_EQ(m_panel->m_summaryType->GetLabelText(), "No more data available.");
}

TEST_F(MessageDetailsPanelTest, TlvPagesAreBoundedAndReused)
{
    m_panel->SetMessage(Dissected(SignalingWithTlvs(20)), false);
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_EQ(m_panel->m_tlvPanels.size(), QUORV_DETAILS_MAX_TLV_PAGES);
    // And the list of the further TLVs.
    EXPECT_EQ(m_panel->m_notebook->GetPageCount(), 5 + QUORV_DETAILS_MAX_TLV_PAGES + 1);
    const std::vector<quorvHeaderTlvPanel*> first = m_panel->m_tlvPanels;

    m_panel->SetMessage(Dissected(SignalingWithTlvs(2)), false);
    ASSERT_EQ(m_panel->m_tlvPanels.size(), 2u);
    // The same pointers as before: a shorter message takes its pages from the front of the pool
    // and creates none.
    EXPECT_EQ(m_panel->m_tlvPanels[0], first[0]);
    EXPECT_EQ(m_panel->m_tlvPanels[1], first[1]);
    EXPECT_EQ(Joined(Tabs(m_panel->m_notebook)), "Ethernet II|IPv4|UDP|PTP|Signalling|OrgExt TLV|OrgExt TLV");
    // The pages not in use wait hidden, still children of the notebook.
    EXPECT_EQ(m_panel->m_tlvPool.size(), QUORV_DETAILS_MAX_TLV_PAGES);
    for (size_t i = 2; i < m_panel->m_tlvPool.size(); ++i)
    {
        EXPECT_FALSE(m_panel->m_tlvPool[i]->IsShown()) << i;
        EXPECT_EQ(m_panel->m_tlvPool[i]->GetParent(), m_panel->m_notebook);
    }
    // Only the header group shows on a reused page.
    EXPECT_TRUE(m_panel->m_tlvPanels[0]->m_tlvHeaderTypeCaption->IsShown());
    // (a group is made when a TLV first shows it: one never shown on the page has no rows yet).
    quorvHeaderTlvPanel* reused = m_panel->m_tlvPanels[0];
    EXPECT_FALSE(reused->m_managementIdSizer->AreAnyItemsShown());
    EXPECT_TRUE(!reused->m_managementIdManagementIdCaption ||
                !reused->m_managementIdManagementIdCaption->IsShown());
}

// A Signaling message with `count` TLVs of three kinds and lengths in turn; the frame offset of
// each TLV is appended to `starts`.
std::vector<uint8_t> SignalingWithMixedTlvs(size_t count, std::vector<size_t>& starts)
{
    // The values are 6, 1 and 0 bytes long, so with their 4-byte headers the TLVs take 10, 5 and 4
    // bytes, 19 for each round of three. The first four start at 86, 96, 101 and 105. The odd
    // length shows that offsets are added up byte by byte, with no rounding to even positions.
    PtpFrame f = Udp4(0xC);
    f.PortIdentity(1, 1);
    // The caller uses one vector for several frames or passes it in new; clearing it keeps index i
    // of `starts` equal to TLV i of this frame.
    starts.clear();
    for (size_t i = 0; i < count; ++i)
    {
        // The size of the frame before the TLV is appended is the offset of its type field.
        starts.push_back(f.Data().size());
        switch (i % 3)
        {
        case 0:
            f.Tlv(0x0003, {0x00, 0x80, 0xC2, 0x00, 0x00, uint8_t(i)});
            break;
        case 1:
            f.Tlv(0x2004, {uint8_t(i)});
            break;
        default:
            f.Tlv(0x0002, {});
            break;
        }
    }
    f.EndPtp().EndUdp();
    return f.Data();
}

// Past the TLVs that get pages of their own, one page lists every further TLV: its type, length and
// frame offset, a row that marks the whole TLV. Its rows are made once and reused.
TEST_F(MessageDetailsPanelTest, FurtherTlvsAreListedOnOnePage)
{
    const size_t pages = QUORV_DETAILS_MAX_TLV_PAGES;
    // The three arrays are indexed by TLV number modulo 3 and must keep the order of the switch in
    // SignalingWithMixedTlvs.
    const char* typeTexts[] = {"Organization Extension (0x0003)", "Unknown (0x2004)",
                               "Management Error Status (0x0002)"};
    const unsigned lengths[] = {6, 1, 0};
    const char* lengthTexts[] = {"6 bytes", "1 byte", "0 bytes"};
    // The counts cover no TLV, exactly as many as there are pages, one more than that, growth to
    // 40 and 360, and a return to one too many. The last step leaves a long list of rows behind,
    // which must then be hidden.
    for (size_t count : {size_t(0), pages, pages + 1, size_t(40), size_t(360), pages + 1})
    {
        SCOPED_TRACE(count);
        std::vector<size_t> starts;
        const std::vector<uint8_t> frame = SignalingWithMixedTlvs(count, starts);
        m_panel->SetMessage(Dissected(frame), false);
        const std::vector<wxString> tabs = Tabs(m_panel->m_notebook);
        EXPECT_EQ(m_panel->m_tlvPanels.size(), std::min(count, pages));
        const size_t further = count > pages ? count - pages : 0;
        // The list page comes last in the tab row, and it is there exactly when some TLV has no
        // page of its own.
        EXPECT_EQ(tabs.back() == QUORV_MORE_TLVS_TITLE, further > 0) << Joined(tabs);
        ASSERT_EQ(m_panel->m_moreTlvFields.size(), further);
        // Nothing is hidden: every TLV has a page or a row, and they cover the message's TLVs.
        size_t bytes = 0;
        for (size_t i = 0; i < further; ++i)
        {
            // Index of the TLV in the whole message; the caption counts from 1. With 16 pages the
            // first row is index 16, captioned "TLV 17:". As 16 % 3 is 1 and five rounds of 19
            // bytes plus one TLV of 10 come before it, its value reads "Unknown (0x2004), 1 byte
            // at 0x00bf".
            const size_t n = pages + i;
            const quorvDetailsField& row = m_panel->m_moreTlvFields[i];
            SCOPED_TRACE(n);
            EXPECT_TRUE(row.caption->IsShown());
            EXPECT_EQ(row.caption->GetLabelText(), wxString::Format("TLV %u:", unsigned(n + 1)));
            EXPECT_EQ(row.value->GetLabelText(), wxString::Format("%s, %s at 0x%04x", typeTexts[n % 3],
                                                                  lengthTexts[n % 3], unsigned(starts[n])));
            EXPECT_EQ(row.offset, starts[n]);
            // The marked length includes the 4 bytes of type and length field, although the text
            // names only the length of the value.
            EXPECT_EQ(row.length, int32_t(4 + lengths[n % 3]));
            bytes += size_t(row.length);
        }
        if (further)
        {
            // Together the two checks leave no gap: the last TLV with a page ends where the first
            // row starts, and the rows reach the end of the frame. With 16 pages the last page's
            // TLV starts at 181 and ends at 181 + 4 + 6 = 191, the offset of the first row.
            EXPECT_EQ(starts[pages] + bytes, frame.size());
            EXPECT_EQ(m_panel->m_tlvStarts.back() + 4 + lengths[(pages - 1) % 3], starts[pages]);
        }
        // Rows left from a longer list wait hidden.
        for (size_t i = further; i < m_panel->m_moreTlvRows.size(); ++i)
            EXPECT_FALSE(m_panel->m_moreTlvRows[i].value->IsShown()) << i;
    }
    // The rows are kept from the longest list, the one with 360 TLVs, even though the last message
    // needed only one.
    EXPECT_EQ(m_panel->m_moreTlvRows.size(), 360 - pages);
}

// The 40-TLV message as a user meets it: the list page scrolls with the wheel to its last row, and
// the pointer on that row marks the TLV's bytes in the grid.
TEST_F(MessageDetailsPanelTest, PointerOnAFurtherTlvMarksItsBytes)
{
    std::vector<size_t> starts;
    const std::vector<uint8_t> frame = SignalingWithMixedTlvs(40, starts);
    m_panel->SetMessage(Dissected(frame), false);
    ASSERT_TRUE(SelectTab(QUORV_MORE_TLVS_TITLE));
    m_frame->Raise();
    quorvScrolled* page = m_panel->m_moreTlvsPage;
    ASSERT_TRUE(PumpUntil([page] { return page->IsShownOnScreen(); }));
    // 40 TLVs less the 16 that have pages of their own.
    ASSERT_EQ(m_panel->m_moreTlvFields.size(), 24u);
    quorvLabel* last = m_panel->m_moreTlvFields.back().value;
    // True once the label lies wholly inside the page's visible area. Its position is relative to
    // that area and moves with scrolling, so it is read again on each call.
    const auto inView = [page, last]
    {
        const wxRect r = last->GetRect();
        return r.y >= 0 && r.GetBottom() < page->GetClientSize().y;
    };
    EXPECT_TRUE(PumpUntil([page] { return quorvtest::VerticalScrollbarShown(page); }))
        << "waited for the list's scroll bar";
    EXPECT_TRUE(quorvtest::WheelUntil(page, 5, inView)) << "waited for the wheel to show the last row";
    // From elsewhere first: a pointer already resting on the spot would send no motion.
    ASSERT_TRUE(MovePointer(m_panel->m_summaryWindow->GetScreenRect().GetPosition() + wxPoint(5, 5)));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    const wxRect rect = last->GetScreenRect();
    ASSERT_TRUE(MovePointer(rect.GetPosition() + wxPoint(3, rect.height / 2)));
    ASSERT_TRUE(PumpUntil([this] { return !m_panel->m_selectedRawData.empty(); }))
        << "waited for the pointer to mark bytes";
    // TLV 40 is an organization extension of 6 value bytes, the frame's last bytes.
    ASSERT_EQ(starts[39] + 10, frame.size());
    EXPECT_EQ(m_panel->m_selectedRawData, Hex(frame, starts[39], 10));
    EXPECT_EQ(m_panel->m_selectedText,
              wxString::Format("Organization Extension (0x0003), 6 bytes at 0x%04x", unsigned(starts[39])));
    EXPECT_EQ(MarkedCells().size(), 10u);
    Shoot(m_panel, "more_tlvs.png");
}

TEST_F(MessageDetailsPanelTest, RawDataGrid)
{
    // A 60-byte frame: 4 rows, gap column empty, the last row ends after byte 59.
    PtpFrame ieee8023;
    ieee8023.Ethernet(ETHERTYPE_PTP).PtpHeader(0).Timestamp().EndPtp();
    std::vector<uint8_t> frame = ieee8023.Data();
    // The Sync directly over Ethernet is 14 + 34 + 10 = 58 bytes, so this adds two bytes of 0xAB
    // at offsets 58 and 59. They are the last two cells of the fourth row and easy to tell from
    // the message.
    frame.resize(60, 0xAB);
    frame[6] = 0x5E;
    m_panel->SetMessage(Dissected(frame), false);
    quorvGrid* grid = m_panel->m_rawDataGrid;
    ASSERT_EQ(grid->GetNumberRows(), 4);
    const char* offsets[] = {"0x0000", "0x0010", "0x0020", "0x0030"};
    for (int row = 0; row < 4; ++row)
    {
        EXPECT_EQ(grid->GetCellValue(row, 0), offsets[row]);
        EXPECT_EQ(grid->GetCellValue(row, 9), "");
        EXPECT_TRUE(grid->GetCellFont(row, 0).GetWeight() == wxFONTWEIGHT_BOLD);
    }
    // Byte 6 is in column 7, because column 0 holds the offset. The value was chosen with a letter
    // in it, so the check also fixes lower-case digits.
    EXPECT_EQ(grid->GetCellValue(0, 7), "5e");
    EXPECT_EQ(grid->GetCellValue(3, 13), "ab");
    for (int col = 14; col < 18; ++col)
        EXPECT_EQ(grid->GetCellValue(3, col), "") << col;
    for (size_t i = 0; i < frame.size(); ++i)
    {
        const int c = int(i % 16);
        // Bytes 0 to 7 of a row go to columns 1 to 8 and bytes 8 to 15 to columns 10 to 17,
        // skipping the gap in column 9. Byte 59 is row 3, position 11, so column 13.
        EXPECT_EQ(grid->GetCellValue(int(i / 16), c < 8 ? c + 1 : c + 2), wxString::Format("%02x", frame[i]));
    }

    // Marking: cells and texts.
    struct Mark
    {
        uint64_t offset;
        int32_t length;
        std::vector<std::pair<int, int>> cells;
    };
    // The first mark crosses the gap column, which must stay unmarked, and the second runs into
    // the next row: bytes 14 and 15 are columns 16 and 17, bytes 16 and 17 are columns 1 and 2 of
    // row 1. The last two check that a zero or negative length marks nothing.
    const std::vector<Mark> marks = {
        {6, 6, {{0, 7}, {0, 8}, {0, 10}, {0, 11}, {0, 12}, {0, 13}}},
        {14, 4, {{0, 16}, {0, 17}, {1, 1}, {1, 2}}},
        {58, 4, {{3, 12}, {3, 13}}}, // past the end: the rest is left out
        {0, 0, {}},
        {0, -3, {}},
    };
    for (const Mark& mark : marks)
    {
        SCOPED_TRACE(mark.offset);
        // The previous mark is removed here, so the cells found afterwards are those this call
        // marked, also for the lengths that should mark none.
        grid->ClearSelection();
        m_panel->SelectRawData(mark.offset, mark.length);
        EXPECT_EQ(MarkedCells(), mark.cells);
        wxString expected;
        for (size_t i = 0; i < mark.cells.size(); ++i)
            expected += wxString::Format("%02x", frame[mark.offset + i]);
        // The text for copying is cut at the end of the frame just like the cells: offset 58 with
        // length 4 gives two bytes.
        EXPECT_EQ(m_panel->m_selectedRawData, expected);
    }

    // Column widths from the grid's width.
    struct Width
    {
        int width, first, other;
    };
    // A known width that is neither result of the calculation, so that a size event which leaves
    // the columns alone can be recognised.
    grid->SetColSize(0, 33);
    grid->SetColSize(1, 33);
    // Sends the grid a size event with a chosen width while its real size stays as it is.
    // ProcessEvent runs the handler before it returns, so the widths can be read directly
    // afterwards.
    const auto sizeGrid = [&](int width)
    {
        wxSizeEvent size(wxSize(width, 100), grid->GetId());
        size.SetEventObject(grid);
        grid->GetEventHandler()->ProcessEvent(size);
    };
    // At a width of 10 the columns are left untouched. At 500 the offset column gets 72 and the 17
    // others 24 each, 480 in all, so they fit in the width.
    for (const Width& w : {Width{10, 33, 33}, Width{500, 72, 24}})
    {
        SCOPED_TRACE(w.width);
        sizeGrid(w.width);
        EXPECT_EQ(grid->GetColSize(0), w.first);
        // Only columns 0 and 1 were set to 33 above, so in the width 10 case the later columns
        // have no fixed number to meet and are compared with themselves.
        for (int col = 1; col < 18; ++col)
            EXPECT_EQ(grid->GetColSize(col), w.other == 33 && col > 1 ? grid->GetColSize(col) : w.other)
                << col;
    }
    // Narrower than the cells' text (180 pixels would give 25 and 8): every cell keeps its text's
    // width, and the grid scrolls sideways.
    sizeGrid(180);
    for (int col = 0; col < 18; ++col)
    {
        const wxString text = grid->GetCellValue(0, col);
        const wxFont font = grid->GetCellFont(0, col);
        int textWidth = 0;
        // The text is measured in the cell's own font, because the offsets in column 0 are bold
        // and wider than the same text in the normal font.
        grid->GetTextExtent(text, &textWidth, nullptr, nullptr, nullptr, &font);
        EXPECT_GE(grid->GetColSize(col), textWidth + 2) << col << " \"" << text << "\"";
    }

    // Offsets past 64 KiB show their low 16 bits.
    std::vector<uint8_t> big(70000, 0x11);
    // The real frame is copied over the start, so the large buffer still dissects as a PTP message
    // and the rest follows as extra bytes.
    std::copy(frame.begin(), frame.end(), big.begin());
    m_panel->SetMessage(Dissected(big), false);
    // 70000 bytes are exactly 4375 rows of 16, so the last row is full. Row 4096 starts at 65536,
    // whose low 16 bits are 0, and row 4374 at 69984, which is 0x11160 and shows as 0x1160.
    ASSERT_EQ(grid->GetNumberRows(), 4375);
    EXPECT_EQ(grid->GetCellValue(4096, 0), "0x0000");
    EXPECT_EQ(grid->GetCellValue(4374, 0), "0x1160");
    EXPECT_EQ(grid->GetCellValue(4374, 17), "11");

    // No message: no rows, grey cells.
    m_panel->SetMessage(nullptr, false);
    EXPECT_EQ(grid->GetNumberRows(), 0);
    EXPECT_EQ(grid->GetDefaultCellBackgroundColour(), wxColour(237, 237, 237));
}
// The toolkit takes a page's creation size as its least size: a TLV page made at its default size
// in a pane shorter than that makes the notebook report a negative allocation.
TEST_F(MessageDetailsPanelTest, TlvPageFitsAShortPane)
{
    // The counter covers the whole run, so only its change during this test says something about
    // the page.
    const int criticals = quorvtest::GlibCriticalCount();
    m_panel->SetMessage(Dissected(SignalingWithTlvs(1)), false);
    SelectTab("OrgExt TLV");
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_LT(m_panel->m_tlvPanels.at(0)->GetSize().GetHeight(), 300);
    EXPECT_EQ(quorvtest::GlibCriticalCount(), criticals);
}

// Each layer starts where the dissector found its record: after IPv4 options, after the 20-byte
// body of a Pdelay_Req and after the body of a message re-typed to a monitoring type, which has no
// body page of its own.
TEST_F(MessageDetailsPanelTest, FieldsAreMarkedFromTheirRecordsFrameOffset)
{
    // The offset of an added row counts from the start of its page's layer, not from the frame.
    // The sequence id at 30 in the PTP header is thus found at 48 once the layer starts at 18.
    m_panel->AddRow(QUORV_PAGE_PTP, "Sequence ID:", 30, 2);
    m_panel->AddRow(QUORV_PAGE_SYNC, "Origin Timestamp:", 0, 10);
    struct Case
    {
        const char* name;
        std::function<std::vector<uint8_t>()> frame;
        const char* tab;
        int tlv;      // -1: a row of the layer page; else the type row of TLV page `tlv`
        size_t start; // frame offset of the field
        int32_t length;
    };
    const auto ipv4Options = []
    {
        PtpFrame f;
        f.Ethernet(ETHERTYPE_IPV4).Ipv4(2).Udp(0x1388).PtpHeader(0).Timestamp().EndPtp().EndUdp();
        return f.Data();
    };
    const auto pdelayReq = []
    {
        PtpFrame f = Udp4(2);
        f.Timestamp().Zeros(10).Tlv(0x0008, {1, 2, 3, 4, 5, 6, 7, 8}).Tlv(0x2000, {}).EndPtp().EndUdp();
        return f.Data();
    };
    const auto vlan = []
    {
        PtpFrame f;
        f.Ethernet(ETHERTYPE_VLAN).Vlan(0x6005, ETHERTYPE_PTP).PtpHeader(0, 0xBEEF).Timestamp().EndPtp();
        return f.Data();
    };
    // The starts follow from the sizes of the layers before. IPv4 options of 8 bytes move UDP from
    // 34 to 42, and the VLAN tag moves PTP from 14 to 18. The Pdelay_Req body runs from 76 to 96;
    // its first TLV takes 4 + 8 bytes, so the second starts at 108.
    const std::vector<Case> cases = {
        {"UDP after IPv4 options", ipv4Options, "UDP", -1, 42, 2},
        {"PTP after VLAN", vlan, "PTP", -1, 18 + 30, 2},
        {"Sync body after VLAN", vlan, "PDelay Req.", -1, 0, 0}, // not present: nothing
        {"Pdelay_Req body", pdelayReq, "PDelay Req.", -1, 76, 10},
        {"first TLV of a Pdelay_Req", pdelayReq, "PathTrace TLV", 0, 96, 2},
        {"second TLV of a Pdelay_Req", pdelayReq, "Authentication TLV", 1, 108, 2},
        {"TLV of a re-typed Signaling", [] { return SignalingWithTlvs(1, 0x21FE); }, "MonReq TLV", 0, 86, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> frame = c.frame();
        m_panel->SetMessage(Dissected(frame), false);
        SelectTab(c.tab);
        // A length of 0 stands for a tab this message does not have: trying to select it must
        // leave another tab selected, and there is no field to point at.
        if (c.length == 0)
        {
            EXPECT_NE(SelectedTab(), c.tab);
            continue;
        }
        ASSERT_EQ(SelectedTab(), c.tab);
        quorvLabel* label = nullptr;
        quorvLabel* value = nullptr;
        if (c.tlv >= 0)
            label = value = m_panel->m_tlvPanels.at(size_t(c.tlv))->m_tlvHeaderTypeValue;
        else
            for (int page = 0; page < QUORV_PAGE_COUNT; ++page)
                if (m_panel->m_pages[page] == m_panel->m_notebook->GetCurrentPage())
                {
                    // The page's row for the field's bytes: one the page builds or one added above.
                    for (const quorvDetailsField& field : m_panel->m_pageFields[page])
                        if (m_panel->m_layerStart[page] + field.offset == c.start && field.length == c.length)
                        {
                            label = field.caption;
                            value = field.value;
                        }
                }
        ASSERT_NE(label, nullptr);
        // The motion is sent straight to the label's handler, so the test does not depend on the
        // pointer or on whether the label is in view.
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetEventObject(label);
        motion.SetId(label->GetId());
        label->GetEventHandler()->ProcessEvent(motion);
        // TLV pages pass their labels' motion on as queued events.
        EXPECT_TRUE(PumpUntil([this] { return !m_panel->m_selectedRawData.empty(); }, 1000))
            << "the pointed label to mark frame bytes";
        wxString expected;
        for (int32_t i = 0; i < c.length; ++i)
            expected += wxString::Format("%02x", frame[c.start + size_t(i)]);
        EXPECT_EQ(m_panel->m_selectedRawData, expected);
        EXPECT_EQ(MarkedCells().size(), size_t(c.length));
        // A row copies its value text, whatever its page filled in.
        EXPECT_EQ(m_panel->m_selectedText, value->GetLabelText());
    }
}

// A queued motion of a TLV page's label that arrives after its message was replaced by one with
// fewer TLVs names a label no longer in use: it must mark nothing.
TEST_F(MessageDetailsPanelTest, LateTlvMotionMarksNothing)
{
    // Three TLVs first, so that the third page is in use when the motion is sent and out of use
    // when it is delivered.
    m_panel->SetMessage(Dissected(SignalingWithTlvs(3)), false);
    quorvLabel* label = m_panel->m_tlvPanels.at(2)->m_tlvHeaderTypeValue;
    SelectTab("OrgExt TLV");
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetEventObject(label);
    label->GetEventHandler()->ProcessEvent(motion);
    // The message is replaced before the event loop runs again, which leaves the motion of the
    // third page in the queue. The label still exists, because pages out of use are hidden and not
    // deleted, so the panel has to find out for itself that it no longer belongs to the message.
    m_panel->SetMessage(Dissected(SignalingWithTlvs(1)), false);
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_TRUE(m_panel->m_selectedRawData.empty());
    EXPECT_TRUE(MarkedCells().empty());
}

TEST_F(MessageDetailsPanelTest, PointerMarksAndContextMenuCopies)
{
    const std::vector<uint8_t> frame = Sync();
    m_panel->SetMessage(Dissected(frame), false);
    m_frame->Raise();
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    ASSERT_EQ(SelectedTab(), "Ethernet II");
    // The second row of the Ethernet page is the source address: bytes 6 to 11 of the frame, shown
    // in columns 7, 8 and 10 to 13 of the first grid row.
    quorvLabel* source = m_panel->m_pageFields[QUORV_PAGE_ETHERNET].at(1).caption;
    ASSERT_TRUE(PumpUntil([source] { return source->IsShownOnScreen(); }));

    int menus = 0;
    m_panel->Bind(wxEVT_MENU_OPEN,
                  [&menus](wxMenuEvent& event)
                  {
                      // Skipping the event lets other handlers see it too; this one only counts.
                      ++menus;
                      event.Skip();
                  });

    const wxRect sourceRect = source->GetScreenRect();
    ASSERT_TRUE(MovePointer(sourceRect.GetPosition() + wxPoint(3, sourceRect.height / 2)));
    ASSERT_TRUE(PumpUntil([this] { return MarkedCells().size() == 6; }));
    const std::vector<std::pair<int, int>> expectedCells = {{0, 7},  {0, 8},  {0, 10},
                                                            {0, 11}, {0, 12}, {0, 13}};
    EXPECT_EQ(MarkedCells(), expectedCells);
    EXPECT_EQ(m_panel->m_selectedRawData, "020000010203");

    // Right button: the menu; Down, Down, Return picks "Copy Raw Data".
    wxUIActionSimulator sim;
    // Opens the menu with a right click and picks an entry by keyboard, pressing Down `downs`
    // times before Return. An open pop-up menu may keep control until it is closed, so the key
    // presses come from a timer that is started before the click. Both waits have to finish inside
    // the function, because the timer's handler refers to its local variables.
    auto chooseAfterOpening = [&](int downs)
    {
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       for (int i = 0; i < downs; ++i)
                       {
                           sim.Char(WXK_DOWN);
                           wxMilliSleep(50);
                       }
                       sim.Char(WXK_RETURN);
                   });
        // Taken before the click, so the wait below sees a menu opened by this click and not one
        // counted earlier.
        const int before = menus;
        timer.StartOnce(600);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(PumpUntil([&] { return menus > before; }, 3000));
        EXPECT_TRUE(PumpUntil([] { return !PopupMenuShown() && Settled(); }, 5000))
            << "the pop-up menu closed by the timer";
    };
    // Emptied first, so that the text found later can only have come from the menu.
    if (wxTheClipboard->Open())
    {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    chooseAfterOpening(2);
    EXPECT_EQ(ClipboardText(), "020000010203");

    // Down, Return: "Copy Text", the value as shown.
    ASSERT_TRUE(MovePointer(sourceRect.GetPosition() + wxPoint(4, sourceRect.height / 2)));
    ASSERT_TRUE(PumpUntil([this] { return MarkedCells().size() == 6; }));
    chooseAfterOpening(1);
    EXPECT_EQ(ClipboardText(), "02:00:00:01:02:03");

    // Over the grid's cells: nothing marked, and after crossing the raw pane no menu opens.
    const wxRect cells = m_panel->m_rawDataGrid->GetGridWindow()->GetScreenRect();
    // Pointing at the grid's cells clears the mark and its text, so there is nothing left for the
    // menu to copy.
    ASSERT_TRUE(MovePointer(cells.GetPosition() + wxPoint(60, 10)));
    ASSERT_TRUE(PumpUntil([this] { return MarkedCells().empty(); }));
    EXPECT_TRUE(m_panel->m_selectedText.empty());
    const wxRect pane = m_panel->m_rawDataPanel->GetScreenRect();
    ASSERT_TRUE(MovePointer(pane.GetPosition() + wxPoint(4, 4)));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    const int before = menus;
    // The count of handled button releases is taken before the click and waited on afterwards.
    // Only then does an unchanged menu count mean that the click opened no menu, and not that it
    // is still waiting to be handled.
    const int releases = InputReleaseCount();
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the right-click to be handled";
    EXPECT_EQ(menus, before);
}

TEST_F(MessageDetailsPanelTest, SashRatioKeptOverResizesAndARestart)
{
    quorvPrefsLayout* layout = GetPreferences()->GetLayout();
    quorvSplitter* splitter = m_panel->m_splitter;
    // The first size event replaces the creation position 200 by the stored ratio (0.5).
    EXPECT_NEAR(splitter->GetSashPosition(), splitter->GetSize().GetHeight() / 2, 1);

    // Drag the sash to a quarter of the splitter's height.
    const int height = splitter->GetSize().GetHeight();
    const wxPoint origin = splitter->GetScreenPosition();
    const int x = splitter->GetSize().GetWidth() / 2;
    wxUIActionSimulator sim;
    // Half the sash size is added to aim at the middle of the bar and not at its edge; the same is
    // done for the target, so the sash moves by the full distance.
    ASSERT_TRUE(MovePointer(origin + wxPoint(x, splitter->GetSashPosition() + splitter->GetSashSize() / 2)));
    sim.MouseDown();
    // The press has to reach the splitter before the pointer moves on, or the movement would not
    // count as a drag.
    ASSERT_TRUE(PumpUntil([] { return wxGetMouseState().LeftIsDown() && Settled(); }))
        << "the press on the sash to be handled";
    ASSERT_TRUE(MovePointer(origin + wxPoint(x, height / 4 + splitter->GetSashSize() / 2)));
    ASSERT_TRUE(PumpUntilSettled()) << "the drag to be handled";
    const int releases = InputReleaseCount();
    sim.MouseUp();
    ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the release of the sash to be handled";
    double ratio;
    {
        // The ratio is copied out under the lock, which is released before the resizing below
        // makes the panel use the settings again.
        quorvLocker locker(layout->GetLock());
        ratio = layout->m_detailsSashRatio;
    }
    EXPECT_NEAR(ratio, 0.25, 0.02);
    // The stored ratio comes from the position the sash really reached, so it is compared exactly,
    // while the drag itself may miss a quarter by a few pixels.
    EXPECT_DOUBLE_EQ(ratio, double(splitter->GetSashPosition()) / height);

    for (const wxSize& size : {wxSize(1000, 900), wxSize(900, 500)})
    {
        m_frame->SetSize(size);
        ASSERT_TRUE(PumpUntil([&] { return m_frame->GetSize() == size; }));
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        // The position is always worked out from the stored ratio and the new height, and cut to a
        // whole pixel. A ratio of 0.25 gives 100 at a height of 400. Working from the previous
        // position instead would add up rounding errors with each resize.
        EXPECT_EQ(splitter->GetSashPosition(), int(splitter->GetSize().GetHeight() * ratio)) << size.y;
    }

    // A new panel (the next run) starts at the stored ratio.
    m_panel->Destroy();
    // The old panel left its sizer when it was deleted, so the new one has to be added and laid
    // out before its splitter gets a size.
    m_panel = new quorvMessageDetailsPanel(m_frame);
    m_frame->GetSizer()->Add(m_panel, 1, wxEXPAND);
    m_frame->Layout();
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    EXPECT_EQ(m_panel->m_splitter->GetSashPosition(),
              int(m_panel->m_splitter->GetSize().GetHeight() * ratio));

    // A sash event while the splitter has no height stores nothing (the ratio would be inf or NaN).
    m_panel->m_splitter->SetSize(300, 0);
    wxSplitterEvent changed(wxEVT_SPLITTER_SASH_POS_CHANGED, m_panel->m_splitter);
    m_panel->m_splitter->GetEventHandler()->ProcessEvent(changed);
    quorvLocker locker(layout->GetLock());
    EXPECT_DOUBLE_EQ(layout->m_detailsSashRatio, ratio);
    // The settings outlive the test: later tests expect the default split.
    layout->m_detailsSashRatio = 0.5;
}

TEST_F(MessageDetailsPanelTest, ShowAndStoreLayoutRecordTheDetachedWindow)
{
    // Maximising depends on a window manager; the checks before that step work without one.
    quorvtest::WindowManager windowManager;
    quorvSubPanel* host = HostInSubPanel();
    quorvPrefsLayout* layout = GetPreferences()->GetLayout();
    // Reads the stored rectangle under the lock, as x, y, width and height, and returns a copy.
    auto stored = [layout]
    {
        quorvLocker locker(layout->GetLock());
        const int32_t* r = layout->m_panelRect[QUORV_PANEL_DETAILS];
        return wxRect(r[0], r[1], r[2], r[3]);
    };
    auto setStored = [layout](const wxRect& r)
    {
        quorvLocker locker(layout->GetLock());
        int32_t* values = layout->m_panelRect[QUORV_PANEL_DETAILS];
        values[0] = r.x, values[1] = r.y, values[2] = r.width, values[3] = r.height;
    };
    // A rectangle too small to be that of a real window: if it is still stored after a call, the
    // call recorded nothing.
    const wxRect sentinel(1, 2, 3, 4);

    // Embedded: no rectangle, and the hidden flag follows the sub panel.
    setStored(sentinel);
    // An embedded panel has no window of its own whose place could be kept, so neither Show nor
    // StoreLayout may touch the rectangle. StoreLayout still records the hidden flag.
    m_panel->Show(true);
    m_panel->StoreLayout();
    EXPECT_EQ(stored(), sentinel);
    EXPECT_FALSE(layout->m_panelHidden[QUORV_PANEL_DETAILS]);
    host->Hide();
    m_panel->StoreLayout();
    EXPECT_TRUE(layout->m_panelHidden[QUORV_PANEL_DETAILS]);
    host->Show();

    // Detached: Show records the window's place.
    host->SetEmbedded(false);
    ASSERT_NE(host->m_extensionFrame, nullptr);
    ASSERT_TRUE(PumpUntil([host] { return host->m_extensionFrame->IsShownOnScreen(); }));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    // Read only after the window has settled, since its position and size can still change shortly
    // after it appears.
    const wxRect detached = host->m_extensionFrame->GetRect();
    m_panel->Show(true);
    EXPECT_EQ(stored(), detached);
    // Show also passes the rectangle on to the sub panel that hosts the details, so both places
    // agree.
    EXPECT_EQ(wxRect(host->m_frameRect[0], host->m_frameRect[1], host->m_frameRect[2], host->m_frameRect[3]),
              detached);

    if (!windowManager.Running())
        GTEST_SKIP() << "no window manager: maximising cannot be checked";
    host->m_extensionFrame->Maximize(true);
    ASSERT_TRUE(PumpUntil([host] { return host->m_extensionFrame->IsMaximized(); }));
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    // The rectangle recorded above is overwritten, so the next two calls can be told apart: Show
    // leaves the stored place alone while the window is maximised, but StoreLayout writes the
    // window's current rectangle.
    setStored(sentinel);
    m_panel->Show(true);
    EXPECT_EQ(stored(), sentinel);
    m_panel->StoreLayout();
    EXPECT_EQ(stored(), host->m_extensionFrame->GetRect());
    EXPECT_NE(stored(), sentinel);
}

// Pictures for a human look: the empty state, and an Announce with a field marked.
TEST_F(MessageDetailsPanelTest, Screenshots)
{
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    Shoot(m_panel, "details_empty.png");
    m_panel->SetMessage(Dissected(Announce21()), false);
    EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
    quorvLabel* source = m_panel->m_pageFields[QUORV_PAGE_ETHERNET].at(1).value;
    ASSERT_TRUE(MovePointer(source->GetScreenRect().GetPosition() + wxPoint(2, 4)));
    // The picture is taken only once the six bytes of the source address are marked, so it does
    // not catch the view before the pointer has taken effect.
    ASSERT_TRUE(PumpUntil([this] { return MarkedCells().size() == 6; }));
    Shoot(m_panel, "details_announce_marked.png");
}

// Every layer page and TLV page starts where tshark says its protocol or tlvType starts, for every
// PTP frame of the shared Ethernet captures.
TEST_F(MessageDetailsPanelTest, LayerStartsMatchTshark)
{
    if (!quorvtest::TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    // Pairs each layer page with the protocol name tshark uses for it. Both PTP versions have the
    // name "ptp" there, while the panel has a separate page for each.
    const std::pair<quorvDetailsPage, const char*> layers[] = {
        {QUORV_PAGE_ETHERNET, "eth"}, {QUORV_PAGE_VLAN, "vlan"},  {QUORV_PAGE_HSR, "hsr"},
        {QUORV_PAGE_IPV4, "ip"},      {QUORV_PAGE_IPV6, "ipv6"},  {QUORV_PAGE_UDP, "udp"},
        {QUORV_PAGE_PTP, "ptp"},      {QUORV_PAGE_PTP_V1, "ptp"},
    };
    wxArrayString files;
    wxDir::GetAllFiles(QUORV_TEST_DATA "/captures", &files, "*.pcap", wxDIR_FILES);
    size_t compared = 0;
    for (const wxString& file : files)
    {
        SCOPED_TRACE(file.ToStdString());
        const quorvtest::PcapCapture capture = quorvtest::ReadCapture(file.ToStdString());
        // A file that cannot be read, or one that is not an Ethernet capture, is left out, because
        // the frames here are dissected from an Ethernet header.
        if (!capture.opened || capture.linkType != DLT_EN10MB)
            continue;
        const std::vector<quorvtest::PdmlFrame> pdml = quorvtest::ReadPdml(file.ToStdString());
        // Frames are matched by position alone, so a different count would compare the wrong pairs
        // from there on.
        ASSERT_EQ(pdml.size(), capture.records.size());
        for (size_t n = 0; n < capture.records.size(); ++n)
        {
            // tshark numbers frames from 1, so the trace gives the number to look for there.
            SCOPED_TRACE(n + 1);
            quorvMsg* message = Dissected(capture.records[n].bytes);
            // ICMP errors quoting a PTP datagram: the dissector does not check the IPv4 protocol
            // field and takes the ICMP header for UDP, so their layers cannot match (left open).
            if (!pdml[n].protos.count("ptp") || pdml[n].protos.count("icmp") ||
                (message->GetPtpHeader() == nullptr && message->GetPtpV1Header() == nullptr))
                continue;
            m_panel->SetMessage(message, false);
            for (const auto& [page, proto] : layers)
                if (m_panel->m_notebook->FindPage(m_panel->m_pages[page]) != wxNOT_FOUND)
                {
                    // Only pages in the notebook are compared, as the start of a layer missing
                    // from this message has no meaning. A page the panel shows for a layer tshark
                    // does not report is a failure.
                    ASSERT_TRUE(pdml[n].protos.count(proto)) << proto;
                    EXPECT_EQ(long(m_panel->m_layerStart[page]), pdml[n].protos.at(proto)) << proto;
                    ++compared;
                }
            // tshark reports all TLVs of the message, while the panel keeps starts only for those
            // with a page, so the comparison stops at that limit.
            const size_t tlvs = std::min(pdml[n].tlvTypes.size(), size_t(QUORV_DETAILS_MAX_TLV_PAGES));
            ASSERT_EQ(m_panel->m_tlvStarts.size(), tlvs);
            for (size_t i = 0; i < tlvs; ++i)
                EXPECT_EQ(long(m_panel->m_tlvStarts[i]), pdml[n].tlvTypes[i]) << "TLV " << i;
            compared += tlvs;
        }
    }
    // Keeps the test from passing with nothing compared, for example when the capture directory is
    // empty or all its frames were skipped.
    EXPECT_GT(compared, 100u);
}

// In the main window's default layout the details pane is about 500 pixels wide and the summary
// area gets a third of its upper pane: a line wider than the area wraps, and its row is tall
// enough for every wrapped line, so no text is cut off; a wide area keeps one line per row.
TEST_F(MessageDetailsPanelTest, NarrowSummaryWrapsItsLinesWhole)
{
    for (int width : {500, 1200})
    {
        SCOPED_TRACE(width);
        m_frame->SetSize(40, 40, width, 600);
        m_frame->Layout();
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        Dissected(Sync());
        // The message is shown only after the frame has its new width, so the lines are wrapped
        // for the width under test.
        m_panel->SetMessage(m_messages.back(), true);
        EXPECT_TRUE(PumpUntilSettled()) << "the pending window work to be handled";
        const int area = m_panel->m_summaryWindow->GetClientSize().x;
        int bottom = 0;
        for (quorvLabel* line :
             {m_panel->m_summaryType, m_panel->m_summaryLength, m_panel->m_summaryProtocol,
              m_panel->m_summaryDomain, m_panel->m_summarySequenceId, m_panel->m_summaryReceiveTime})
        {
            SCOPED_TRACE(line->GetLabelText().ToStdString());
            // The extent of the whole text on a single line, from which the number of lines needed
            // is worked out.
            const wxSize text = line->GetTextExtent(line->GetLabelText());
            const wxRect shown = line->GetRect();
            EXPECT_LE(shown.GetRight(), area - 10);
            // Whole lines: as many as the text needs at the width it was given.
            const int lines = (text.x + shown.width - 1) / shown.width;
            // The line count is rounded up: a text of 250 pixels in a label 120 wide needs (250 +
            // 119) / 120 = 3 lines. Wrapping at words can take more lines than that, so it is only
            // a lower limit.
            EXPECT_GE(shown.height, lines * text.y);
            // Each line starts no higher than the end of the one above, so a wrapped line pushes
            // the following ones down and does not cover them.
            EXPECT_GE(shown.y, bottom);
            bottom = shown.GetBottom();
            if (width == 1200)
            {
                EXPECT_EQ(shown.height, text.y);
            }
        }
        const wxRect time = m_panel->m_summaryReceiveTime->GetRect();
        // The receive time must really wrap at this width. Without this check the narrow case
        // could pass with single lines and prove nothing about wrapping.
        if (width == 500)
        {
            EXPECT_GE(time.height, 2 * m_panel->m_summaryReceiveTime->GetTextExtent("R").y);
        }
        Shoot(m_panel, wxString::Format("details_summary_%d.png", width));
    }
}
