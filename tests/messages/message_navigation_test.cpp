// Navigation in the message list: the type jumps of the header buttons and the context menu, the
// menu itself, and the jumps to a message's partner, checked against tshark's reading of the
// shared captures.
#include "panel_host.h"

#include "image_util.h"

#include "core/base/types.h"
#include "core/model/devlist.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_memory.h"
#include "core/store/msg.h"
#include "core/ptp_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

using quorvtest::MessageBoxCatcher;
using quorvtest::InputReleaseCount;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilInputHandled;
using quorvtest::PumpUntilSettled;

namespace
{
const std::string CAPTURES = QUORV_TEST_DATA "/captures/";

// One PTP frame as tshark reads it.
struct Frame
{
    int type = -1;
    int sequenceId = -1;
    std::string clock; // sourcePortIdentity
    int port = -1;
    std::string requestingClock; // Delay_Resp, Pdelay_Resp
    int requestingPort = -1;
    bool twoStep = false;
    std::string targetClock; // Management
    int targetPort = -1;
    int action = -1;
    int managementId = -1;
};

std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    while (parts.size() < 13)
        parts.emplace_back();
    return parts;
}

int Number(const std::string& text)
{
    return text.empty() ? -1 : int(std::stol(text.substr(0, text.find(',')), nullptr, 0));
}

// The frames that have rows, in list order.
std::vector<Frame> Tshark(const std::string& file)
{
    const std::string command =
        "tshark -r '" + file +
        "' -Y \"ptp && !icmp\" -T fields -E separator=/t -e ptp.v2.messagetype -e ptp.v2.sequenceid "
        "-e ptp.v2.clockidentity -e ptp.v2.sourceportid -e ptp.v2.dr.requestingsourceportidentity "
        "-e ptp.v2.dr.requestingsourceportid -e ptp.v2.pdrs.requestingportidentity "
        "-e ptp.v2.pdrs.requestingsourceportid -e ptp.v2.flags.twostep -e ptp.v2.mm.targetportidentity "
        "-e ptp.v2.mm.targetportid -e ptp.v2.mm.action -e ptp.v2.mm.managementId 2>/dev/null";
    std::vector<Frame> frames;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return frames;
    std::string text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    pclose(pipe);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.empty())
            continue;
        const auto f = Split(line, '\t');
        Frame frame;
        frame.type = Number(f[0]);
        frame.sequenceId = Number(f[1]);
        frame.clock = f[2];
        frame.port = Number(f[3]);
        frame.requestingClock = !f[4].empty() ? f[4] : f[6];
        frame.requestingPort = !f[5].empty() ? Number(f[5]) : Number(f[7]);
        frame.twoStep = f[8] == "1" || f[8] == "True";
        frame.targetClock = f[9];
        frame.targetPort = Number(f[10]);
        frame.action = Number(f[11]);
        frame.managementId = Number(f[12]);
        frames.push_back(frame);
    }
    return frames;
}

// Port identities as the program compares them: port 0xFFFF stands for every port.
bool Matches(const std::string& clockA, int portA, const std::string& clockB, int portB)
{
    return clockA == clockB && (portA == portB || portA == 0xFFFF || portB == 0xFFFF);
}

class NavigationTest : public quorvtest::PanelHostTest
{
protected:
    NavigationTest() { m_readsFiles = true; }

    void SetUp() override
    {
        quorvtest::PanelHostTest::SetUp();
        if (HasFatalFailure())
            return;
        // Wide enough for every navigation button.
        m_outer->SetSashPosition(1000);
        m_frame->Layout();
        m_panel->m_autoScrollButton->SetValue(false);
        m_devices = new quorvDevList(&m_lock);
    }

    void TearDown() override
    {
        quorvtest::PanelHostTest::TearDown();
        m_devices->Clear();
        m_devices->Release();
    }

    void Load(const std::string& file)
    {
        m_panel->Clear();
        ReadFile(CAPTURES + file, m_devices);
        Settle();
    }

    // The panel's own selection request, as the navigation makes it.
    void Select(int64_t row)
    {
        wxListEvent request(wxEVT_NULL, 0);
        request.m_itemIndex = -1;
        m_panel->OnItemDeselected(request);
        if (row < 0)
            return;
        request.m_itemIndex = long(row);
        m_panel->OnItemSelected(request);
    }

    void Menu(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_panel);
        m_panel->GetEventHandler()->ProcessEvent(event);
    }

    // Gives back the references the queued selection events hold.
    void Settle()
    {
        wxTheApp->ProcessPendingEvents();
        EXPECT_TRUE(PumpUntilSettled()) << "the queued selection events to be handled";
    }

    int64_t Rows() const { return int64_t(m_panel->m_rowStore.m_rows.size()); }

    quorvMsg* Store(const quorvtest::PtpFrame& frame) { return quorvtest::StoreFrame(m_panel, frame); }

    // A layer-2 version 2 message of the type with the sequence id; two-step flag as asked. The
    // requesting identity (Delay_Resp, Pdelay_Resp) is port 1 of clock ..0A0B02.
    quorvMsg* StoreV2(uint8_t type, uint16_t sequenceId, bool twoStep = false)
    {
        quorvtest::PtpFrame frame;
        frame.Ethernet(0x88F7).PtpHeader(type, sequenceId);
        frame.Data()[frame.PtpStart() + 6] = twoStep ? 0x02 : 0x00;
        frame.Timestamp();
        if (type == QUORV_MSG_DELAY_RESP || type == QUORV_MSG_PDELAY_RESP ||
            type == QUORV_MSG_PDELAY_RESP_FOLLOW_UP)
            frame.PortIdentity(0x02, 1);
        else if (type == QUORV_MSG_PDELAY_REQ)
            frame.Zeros(10);
        else if (type == QUORV_MSG_ANNOUNCE)
            frame.Zeros(20);
        frame.EndPtp();
        return Store(frame);
    }

    // A Management message with the action and, unless id is negative, a MANAGEMENT TLV.
    quorvMsg* StoreManagement(uint8_t action, int id = 0x2000)
    {
        quorvtest::PtpFrame frame;
        frame.Ethernet(0x88F7).PtpHeader(0x0D, 7);
        frame.Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).U16(0xFFFF); // every clock
        frame.U8(1).U8(1).U8(action).U8(0);
        if (id >= 0)
            frame.Tlv(QUORV_TLV_MANAGEMENT, {uint8_t(id >> 8), uint8_t(id)});
        frame.EndPtp();
        return Store(frame);
    }

    quorvMsg* StoreV1Sync(bool assist) { return Store(quorvtest::V1SyncFrame(assist)); }

    quorvDevList* m_devices = nullptr;
};

// The menu as texts and separators, "-" for a separator.
std::vector<std::string> MenuTexts(const wxMenu& menu)
{
    std::vector<std::string> texts;
    for (const wxMenuItem* item : menu.GetMenuItems())
        texts.push_back(item->IsSeparator()
                            ? "-"
                            : item->GetItemLabel().ToStdString() + "=" + std::to_string(item->GetId()));
    return texts;
}
} // namespace

// Each type jump follows tshark's order of that type group: real clicks on every button, from no
// selection and from a selected row, in j1_gptp_8021as; the whole chain of every group in the
// other captures, to its end, where the jump changes nothing and shows no box.
TEST_F(NavigationTest, TypeJumpsFollowTshark)
{
    struct Button
    {
        quorvBitmapButton* quorvMessageListPanel::*member;
        uint32_t mask; // 0: the selected row's type
        bool previous;
        std::function<void(quorvMessageListPanel*, wxMouseEvent&)> handler;
    };
    using P = quorvMessageListPanel;
    const Button buttons[] = {
        {&P::m_nextAnnounceButton, 0x800, false, &P::OnNextAnnounceButton},
        {&P::m_nextSyncButton, 0x1, false, &P::OnNextSyncButton},
        {&P::m_nextFollowUpButton, 0x500, false, &P::OnNextFollowUpButton},
        {&P::m_nextRequestButton, 0x6, false, &P::OnNextRequestButton},
        {&P::m_nextResponseButton, 0x208, false, &P::OnNextResponseButton},
        {&P::m_nextSameTypeButton, 0, false, &P::OnNextSameTypeButton},
        {&P::m_previousSameTypeButton, 0, true, &P::OnPreviousSameTypeButton},
    };
    MessageBoxCatcher boxes;

    // Expected target from `from` (-1: none selected) by tshark's types.
    auto expected = [](const std::vector<Frame>& frames, const Button& b, int64_t from) -> int64_t
    {
        const int64_t count = int64_t(frames.size());
        uint32_t mask = b.mask;
        if (mask == 0 && from >= 0)
            mask = 1u << frames[size_t(from)].type;
        if (!b.previous)
        {
            const int64_t start = from < 0 ? 0 : from + 1;
            if (mask == 0)
                return start < count ? start : from;
            for (int64_t r = start; r < count; ++r)
                if (mask & (1u << frames[size_t(r)].type))
                    return r;
            return from;
        }
        const int64_t start = from < 0 ? count - 1 : from - 1;
        if (mask == 0)
            return start;
        for (int64_t r = start; r >= 0; --r)
            if (mask & (1u << frames[size_t(r)].type))
                return r;
        return from;
    };

    {
        SCOPED_TRACE("real clicks");
        Load("j1_gptp_8021as.pcap");
        const auto frames = Tshark(CAPTURES + "j1_gptp_8021as.pcap");
        ASSERT_EQ(Rows(), int64_t(frames.size()));
        for (const Button& b : buttons)
        {
            quorvBitmapButton* button = m_panel->*b.member;
            SCOPED_TRACE(button->GetId());
            for (int64_t from : {int64_t(-1), int64_t(3), int64_t(Rows() / 2)})
            {
                Select(from);
                Settle();
                const int64_t want = expected(frames, b, from);
                // The selection may stay where it is: wait for the click itself to be handled.
                const int releases = InputReleaseCount();
                StartClick(button);
                EXPECT_TRUE(PumpUntilInputHandled(releases)) << "the click on button " << button->GetId()
                                                             << " to be handled";
                EXPECT_TRUE(PumpUntil([&] { return m_panel->m_selectedRow == want; }, 1500))
                    << "the selection to move to row " << want;
                EXPECT_EQ(m_panel->m_selectedRow, want) << "from " << from;
            }
        }
    }

    for (const char* file : {"d_l2_p2p.pcap", "g1_mgmt_udp4.pcap", "a_l2_e2e.pcap"})
    {
        SCOPED_TRACE(file);
        Load(file);
        const auto frames = Tshark(CAPTURES + file);
        ASSERT_EQ(Rows(), int64_t(frames.size()));
        for (const Button& b : buttons)
        {
            SCOPED_TRACE(b.mask);
            Select(b.previous ? Rows() - 1 : -1);
            int64_t from = m_panel->m_selectedRow;
            for (int steps = 0; steps < 2000; ++steps)
            {
                const int64_t want = expected(frames, b, from);
                wxMouseEvent click(wxEVT_LEFT_UP);
                b.handler(m_panel, click);
                ASSERT_EQ(m_panel->m_selectedRow, want) << "from " << from;
                if (b.mask != 0 && want >= 0)
                {
                    EXPECT_TRUE(b.mask & (1u << frames[size_t(want)].type));
                }
                if (want == from)
                    break; // the end of the group: nothing changed
                from = want;
            }
            Settle();
        }
    }
    EXPECT_TRUE(boxes.m_boxes.empty());
}

// Previous of the same type on the oldest row of its type changes nothing, also after the rows
// above it went with their messages; so does a search that finds nothing; a right click reporting
// row -1 opens no menu.
TEST_F(NavigationTest, NoTargetChangesNothing)
{
    for (int i = 0; i < 6; ++i)
        StoreV2(i % 2 ? QUORV_MSG_FOLLOW_UP : QUORV_MSG_SYNC, uint16_t(i));
    m_panel->UpdateList();
    {
        quorvLocker locker(&m_lock);
        m_panel->RemoveAt(0);
        m_panel->RemoveAt(0);
    }
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 4);
    Select(0); // the oldest Sync; the one above it has left with its row
    Settle();
    m_panel->SelectPreviousOfType(1u << QUORV_MSG_SYNC);
    EXPECT_EQ(m_panel->m_selectedRow, 0);
    m_panel->SelectNextOfType(0x800);
    EXPECT_EQ(m_panel->m_selectedRow, 0);
    // Previous with mask 0 from the first row: nothing.
    m_panel->SelectPreviousOfType(0);
    EXPECT_EQ(m_panel->m_selectedRow, 0);
    // No selection: next starts at the first row.
    Select(-1);
    m_panel->SelectNextOfType(1u << QUORV_MSG_FOLLOW_UP);
    EXPECT_EQ(m_panel->m_selectedRow, 1);

    wxMenu menu;
    EXPECT_FALSE(m_panel->FillContextMenu(-1, menu));
    EXPECT_FALSE(m_panel->FillContextMenu(Rows(), menu));
    EXPECT_EQ(menu.GetMenuItemCount(), 0u);
    wxListEvent click(wxEVT_LIST_ITEM_RIGHT_CLICK, ID_MESSAGE_LIST_CTRL);
    click.m_itemIndex = -1;
    m_panel->OnItemRightClick(click); // would block in a popup if it opened one
    Settle();
}

// The context menu of each kind of message.
TEST_F(NavigationTest, ContextMenuEntries)
{
    const std::vector<std::string> common = {"-",
                                             "Next Announce=13201",
                                             "Next Sync=13202",
                                             "Next Follow Up=13203",
                                             "Next Request=13204",
                                             "Next Response=13205",
                                             "-"};
    auto menuOf = [&](const std::string& type, std::vector<std::string> tail)
    {
        std::vector<std::string> texts = {"Previous " + type + "=13200"};
        texts.insert(texts.end(), common.begin(), common.end());
        texts.push_back("Next " + type + "=13206");
        texts.insert(texts.end(), tail.begin(), tail.end());
        return texts;
    };
    struct Case
    {
        const char* what;
        std::function<quorvMsg*()> store;
        std::vector<std::string> menu;
    };
    const std::vector<Case> cases = {
        {"one-step Sync", [&] { return StoreV2(0x00, 1, false); }, menuOf("Sync", {})},
        {"two-step Sync", [&] { return StoreV2(0x00, 1, true); },
         menuOf("Sync", {"-", "Associated Follow Up=13208"})},
        {"version 1 Sync with PTP_ASSIST", [&] { return StoreV1Sync(true); },
         menuOf("Sync", {"-", "Associated Follow Up=13208"})},
        {"version 1 Sync without", [&] { return StoreV1Sync(false); }, menuOf("Sync", {})},
        {"Follow_Up", [&] { return StoreV2(0x08, 1); }, menuOf("Follow Up", {"-", "Associated Sync=13207"})},
        {"Pdelay_Resp_Follow_Up", [&] { return StoreV2(0x0A, 1); },
         menuOf("PDelay Resp. Follow Up", {"-", "Associated PDelay Resp.=13207"})},
        {"one-step Pdelay_Resp", [&] { return StoreV2(0x03, 1, false); },
         menuOf("PDelay Resp.", {"-", "Associated Request=13209"})},
        {"two-step Pdelay_Resp", [&] { return StoreV2(0x03, 1, true); },
         menuOf("PDelay Resp.", {"-", "Associated Request=13209", "Associated Follow Up=13208"})},
        {"Delay_Req", [&] { return StoreV2(0x01, 1); },
         menuOf("Delay Req.", {"-", "Associated Response=13210"})},
        {"Pdelay_Req", [&] { return StoreV2(0x02, 1); },
         menuOf("PDelay Req.", {"-", "Associated Response=13210"})},
        {"Delay_Resp", [&] { return StoreV2(0x09, 1); },
         menuOf("Delay Resp.", {"-", "Associated Request=13209"})},
        {"Announce", [&] { return StoreV2(0x0B, 1); }, menuOf("Announce", {})},
        {"Management GET", [&] { return StoreManagement(0); },
         menuOf("Management", {"-", "Associated Response=13210"})},
        {"Management RESPONSE", [&] { return StoreManagement(2); },
         menuOf("Management", {"-", "Associated Request=13209"})},
        {"Management RESPONSE, reserved high nibble", [&] { return StoreManagement(0x32); },
         menuOf("Management", {"-", "Associated Request=13209"})},
        {"Management SET", [&] { return StoreManagement(1); }, menuOf("Management", {})},
        {"Management COMMAND", [&] { return StoreManagement(3); }, menuOf("Management", {})},
        {"Management ACKNOWLEDGE", [&] { return StoreManagement(4); }, menuOf("Management", {})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_panel->Clear();
        c.store();
        m_panel->UpdateList();
        ASSERT_EQ(Rows(), 1);
        wxMenu menu;
        ASSERT_TRUE(m_panel->FillContextMenu(0, menu));
        EXPECT_EQ(MenuTexts(menu), c.menu);
        for (const wxMenuItem* item : menu.GetMenuItems())
        {
            EXPECT_TRUE(item->IsSeparator() || item->GetKind() == wxITEM_NORMAL);
            EXPECT_TRUE(item->IsEnabled());
            EXPECT_TRUE(item->GetHelp().empty());
        }
    }
    Settle();
}

// A real right click on a row opens the popup over the panel; Escape closes it. Chosen with the
// keyboard, an entry acts on the selected row, which the click made the clicked one.
TEST_F(NavigationTest, RightClickPopupAndKeyboardChoice)
{
    for (int i = 0; i < 12; ++i)
        StoreV2(i % 3 == 0 ? 0x0B : 0x00, uint16_t(i)); // Announce, Sync, Sync, Announce, ...
    m_panel->UpdateList();
    m_panel->m_listCtrl->EnsureVisible(0);
    Select(-1);
    Settle();
    ASSERT_TRUE(PumpUntil([&] { return m_panel->m_listCtrl->GetTopItem() == 0; })) << "row 0 at the top";
    ASSERT_TRUE(PumpUntilSettled()) << "the list to be laid out";

    wxUIActionSimulator sim;
    auto rightClickRow = [&](long row)
    {
        wxRect rect;
        ASSERT_TRUE(m_panel->m_listCtrl->GetItemRect(row, rect));
        ASSERT_TRUE(quorvtest::MovePointer(
            m_panel->m_listCtrl->ClientToScreen(wxPoint(rect.x + 40, rect.y + rect.height / 2))));
        ASSERT_TRUE(PumpUntilSettled()) << "the pointer's move onto row " << row << " to be handled";
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
    };

    // The popup runs its own loop, so what happens inside it is done from a timer: once the popup
    // has been on screen for a few ticks (keys sent before it grabs the keyboard go nowhere), the
    // script's step runs once. Should the popup still be open long after, Escape closes it, so a
    // lost key fails the test instead of leaving it in the popup's loop for good.
    struct MenuScript
    {
        wxTimer timer;
        int shownTicks = 0;
        int ticks = 0;
        bool done = false;
        // Called on each tick the popup is shown until it sets done.
        std::function<void(int shownTicks)> step;
    };
    auto runScript = [&](MenuScript& script)
    {
        script.timer.Bind(wxEVT_TIMER,
                          [&script, &sim](wxTimerEvent&)
                          {
                              ++script.ticks;
                              const bool shown = quorvtest::PopupMenuShown();
                              script.shownTicks += shown ? 1 : 0;
                              if (shown && !script.done)
                                  script.step(script.shownTicks);
                              else if (shown && script.ticks % 100 == 0)
                                  sim.Char(WXK_ESCAPE);
                          });
        script.timer.Start(50);
    };
    bool inMenu = false;
    auto onOpen = [&](wxMenuEvent& event)
    {
        inMenu = true;
        event.Skip();
    };
    m_panel->Bind(wxEVT_MENU_OPEN, onOpen);

    bool popupSeen = false;
    MenuScript look;
    look.step = [&](int shownTicks)
    {
        if (shownTicks == 2)
        {
            // The popup over the list, for a human look.
            wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            wxRect area = m_panel->GetScreenRect();
            area.width += 200;
            quorvtest::ShootScreen(area, wxString(QUORV_SHOT_DIR) + "/message_list_context_menu.png");
        }
        if (shownTicks == 4)
        {
            popupSeen = m_panel->m_selectedRow == 4;
            sim.Char(WXK_ESCAPE);
            look.done = true;
        }
    };
    runScript(look);
    rightClickRow(4);
    EXPECT_TRUE(PumpUntil([&] { return look.done && !quorvtest::PopupMenuShown(); }, 20000))
        << "the popup to show and close with Escape";
    look.timer.Stop();
    EXPECT_TRUE(inMenu) << "the popup opened";
    EXPECT_TRUE(popupSeen);
    EXPECT_EQ(m_panel->m_selectedRow, 4);

    // Down to "Next Sync" (the third entry) and Enter.
    inMenu = false;
    Select(-1);
    Settle();
    MenuScript choose;
    choose.step = [&](int shownTicks)
    {
        if (shownTicks < 2)
            return;
        for (int i = 0; i < 3; ++i)
            sim.Char(WXK_DOWN);
        sim.Char(WXK_RETURN);
        choose.done = true;
    };
    runScript(choose);
    rightClickRow(3);
    EXPECT_TRUE(PumpUntil([&] { return choose.done && !quorvtest::PopupMenuShown(); }, 20000))
        << "the popup to show and close with the entry chosen";
    EXPECT_TRUE(PumpUntil([&] { return m_panel->m_selectedRow == 4; }, 3000))
        << "the selection to move to row 4";
    choose.timer.Stop();
    m_panel->Unbind(wxEVT_MENU_OPEN, onOpen);
    EXPECT_TRUE(inMenu);
    // Row 3 (Announce) was clicked and selected; "Next Sync" took the selection to row 4.
    EXPECT_EQ(m_panel->m_selectedRow, 4);
    Settle();
}

// Each associated entry finds the partner tshark pairs it with, in every capture that has such
// pairs; an error response of pmc finds its GET and back.
TEST_F(NavigationTest, AssociatedMessagesFollowTshark)
{
    MessageBoxCatcher boxes;
    struct Pairing
    {
        const char* what;
        int type;
        int entry;
        // Whether candidate c answers frame f, by tshark's fields; forward or backward walk.
        bool forward;
        std::function<bool(const Frame& f, const Frame& c)> partner;
        std::function<bool(const Frame& f)> applies;
    };
    auto sameSender = [](const Frame& f, const Frame& c)
    { return Matches(f.clock, f.port, c.clock, c.port) && f.sequenceId == c.sequenceId; };
    const std::vector<Pairing> pairings = {
        {"Sync to Follow_Up", 0, ID_MENU_ASSOCIATED_OTHER, true,
         [&](const Frame& f, const Frame& c) { return c.type == 8 && sameSender(f, c); },
         [](const Frame& f) { return f.twoStep; }},
        {"Follow_Up to Sync", 8, ID_MENU_ASSOCIATED, false,
         [&](const Frame& f, const Frame& c) { return c.type == 0 && sameSender(f, c); }, nullptr},
        {"Delay_Req to Delay_Resp", 1, ID_MENU_ASSOCIATED_RESPONSE, true,
         [](const Frame& f, const Frame& c)
         {
             return c.type == 9 && Matches(f.clock, f.port, c.requestingClock, c.requestingPort) &&
                    f.sequenceId == c.sequenceId;
         },
         nullptr},
        {"Delay_Resp to Delay_Req", 9, ID_MENU_ASSOCIATED_REQUEST, false,
         [](const Frame& f, const Frame& c)
         {
             return c.type == 1 && Matches(f.requestingClock, f.requestingPort, c.clock, c.port) &&
                    f.sequenceId == c.sequenceId;
         },
         nullptr},
        {"Pdelay_Resp to Pdelay_Req", 3, ID_MENU_ASSOCIATED_REQUEST, false,
         [](const Frame& f, const Frame& c)
         {
             return c.type == 2 && Matches(f.requestingClock, f.requestingPort, c.clock, c.port) &&
                    f.sequenceId == c.sequenceId;
         },
         nullptr},
        {"Pdelay_Resp to Pdelay_Resp_Follow_Up", 3, ID_MENU_ASSOCIATED_OTHER, true,
         [&](const Frame& f, const Frame& c) { return c.type == 10 && sameSender(f, c); }, nullptr},
        {"GET to RESPONSE", 13, ID_MENU_ASSOCIATED_RESPONSE, true,
         [](const Frame& f, const Frame& c)
         {
             return c.type == 13 && (c.action & 0x0F) == 2 &&
                    (c.targetClock == "0xffffffffffffffff" ||
                     Matches(f.clock, f.port, c.targetClock, c.targetPort)) &&
                    f.sequenceId == c.sequenceId && f.managementId == c.managementId;
         },
         [](const Frame& f) { return (f.action & 0x0F) == 0; }},
        {"RESPONSE to GET", 13, ID_MENU_ASSOCIATED_REQUEST, false,
         [](const Frame& f, const Frame& c)
         {
             return c.type == 13 && (c.action & 0x0F) == 0 &&
                    Matches(f.targetClock, f.targetPort, c.clock, c.port) && f.sequenceId == c.sequenceId &&
                    f.managementId == c.managementId;
         },
         [](const Frame& f) { return (f.action & 0x0F) == 2; }},
    };
    struct FileCase
    {
        const char* file;
        std::vector<const char*> pairings; // each must meet at least one pair
    };
    const FileCase files[] = {
        {"a_l2_e2e.pcap", {"Sync to Follow_Up", "Follow_Up to Sync"}},
        {"b_udp4_e2e.pcap",
         {"Sync to Follow_Up", "Follow_Up to Sync", "Delay_Req to Delay_Resp", "Delay_Resp to Delay_Req"}},
        {"c_udp6_e2e.pcap", {"Delay_Req to Delay_Resp", "Delay_Resp to Delay_Req"}},
        {"h_vlan_tagged.pcap", {"Delay_Req to Delay_Resp", "Delay_Resp to Delay_Req"}},
        {"j1_gptp_8021as.pcap",
         {"Sync to Follow_Up", "Follow_Up to Sync", "Pdelay_Resp to Pdelay_Req",
          "Pdelay_Resp to Pdelay_Resp_Follow_Up"}},
        {"d_l2_p2p.pcap", {"Pdelay_Resp to Pdelay_Req", "Pdelay_Resp to Pdelay_Resp_Follow_Up"}},
        {"g1_mgmt_udp4.pcap", {"GET to RESPONSE", "RESPONSE to GET"}},
        {"g2_mgmt_l2.pcap", {"GET to RESPONSE", "RESPONSE to GET"}},
    };
    int errorResponsesBack = 0;
    int errorResponsesForward = 0;
    for (const FileCase& file : files)
    {
        SCOPED_TRACE(file.file);
        Load(file.file);
        const auto frames = Tshark(CAPTURES + file.file);
        ASSERT_EQ(Rows(), int64_t(frames.size()));
        for (const char* name : file.pairings)
        {
            SCOPED_TRACE(name);
            const Pairing* p = nullptr;
            for (const Pairing& candidate : pairings)
                if (std::string(candidate.what) == name)
                    p = &candidate;
            ASSERT_NE(p, nullptr);
            int found = 0;
            for (int64_t row = 0; row < Rows(); ++row)
            {
                const Frame& f = frames[size_t(row)];
                if (f.type != p->type || (p->applies && !p->applies(f)))
                    continue;
                int64_t want = -1;
                for (int64_t step = 1; step <= 100 && want < 0; ++step)
                {
                    const int64_t c = p->forward ? row + step : row - step;
                    if (c < 0 || c >= Rows())
                        break;
                    if (p->partner(f, frames[size_t(c)]))
                        want = c;
                }
                Select(row);
                const size_t boxesBefore = boxes.m_boxes.size();
                Menu(p->entry);
                SCOPED_TRACE(testing::Message() << "row " << row);
                if (want >= 0)
                {
                    ++found;
                    EXPECT_EQ(m_panel->m_selectedRow, want);
                    EXPECT_EQ(boxes.m_boxes.size(), boxesBefore);
                    if (f.type == 13)
                    {
                        const int64_t response = (f.action & 0x0F) == 2 ? row : want;
                        quorvLocker locker(&m_lock);
                        const PtpTlv* tlv = m_panel->m_rowStore.m_rows[size_t(response)].m_message->GetTlv(0);
                        if (tlv && tlv->tlvType == QUORV_TLV_MANAGEMENT_ERROR_STATUS)
                            ++(response == row ? errorResponsesBack : errorResponsesForward);
                    }
                }
                else
                {
                    EXPECT_EQ(m_panel->m_selectedRow, row);
                    EXPECT_EQ(boxes.m_boxes.size(), boxesBefore + 1);
                }
                if (row % 64 == 0)
                    Settle();
            }
            EXPECT_GT(found, 0);
        }
        Settle();
    }
    // g1_mgmt_udp4 holds four error responses: each finds its GET, and a GET finds them.
    EXPECT_EQ(errorResponsesBack, 4);
    EXPECT_GT(errorResponsesForward, 0);
}

// A partner more than 100 stored messages away, or stored but filtered out of the list: the box,
// and the selection stays. With Announce filtered out and the oldest messages gone from the
// store, a Sync still finds its Follow_Up.
TEST_F(NavigationTest, AssociatedNotFoundAndStoreIndex)
{
    MessageBoxCatcher boxes;
    StoreV2(QUORV_MSG_DELAY_REQ, 40);
    for (int i = 0; i < 100; ++i)
        StoreV2(QUORV_MSG_ANNOUNCE, uint16_t(i));
    StoreV2(QUORV_MSG_DELAY_RESP, 40); // 101 stored messages after its request
    m_panel->UpdateList();
    Select(0);
    Settle();
    Menu(ID_MENU_ASSOCIATED_RESPONSE);
    ASSERT_EQ(boxes.m_boxes.size(), 1u);
    EXPECT_EQ(boxes.m_boxes[0].message, "Associated Response could not be found.");
    EXPECT_EQ(boxes.m_boxes[0].caption, "Unsuccessful");
    EXPECT_EQ(boxes.m_boxes[0].style & (wxOK | wxICON_EXCLAMATION), wxOK | wxICON_EXCLAMATION);
    EXPECT_EQ(m_panel->m_selectedRow, 0);
    // The same from the response's side.
    Select(Rows() - 1);
    Menu(ID_MENU_ASSOCIATED_REQUEST);
    ASSERT_EQ(boxes.m_boxes.size(), 2u);
    EXPECT_EQ(boxes.m_boxes[1].message, "Associated Request could not be found.");
    EXPECT_EQ(m_panel->m_selectedRow, Rows() - 1);

    // The partner is stored but filtered out of the list.
    {
        quorvLocker locker(&m_lock);
        auto& types = GetPreferences()->GetFilters()->m_messageTypes;
        types.erase(std::remove(types.begin(), types.end(), int32_t(QUORV_MSG_FOLLOW_UP)), types.end());
    }
    m_panel->Clear();
    StoreV2(QUORV_MSG_SYNC, 9, true);
    StoreV2(QUORV_MSG_FOLLOW_UP, 9);
    m_panel->ReloadList();
    ASSERT_EQ(Rows(), 1);
    Select(0);
    Menu(ID_MENU_ASSOCIATED_OTHER);
    ASSERT_EQ(boxes.m_boxes.size(), 3u);
    EXPECT_EQ(boxes.m_boxes[2].message, "Associated Follow Up could not be found.");
    EXPECT_EQ(m_panel->m_selectedRow, 0);
    // A Management message without TLV is not searched; a SET still gets the response box.
    m_panel->Clear();
    StoreManagement(0, -1);
    StoreManagement(2, -1);
    m_panel->UpdateList();
    Select(0);
    Menu(ID_MENU_ASSOCIATED_RESPONSE);
    Select(1);
    Menu(ID_MENU_ASSOCIATED_REQUEST);
    ASSERT_EQ(boxes.m_boxes.size(), 5u);
    EXPECT_EQ(boxes.m_boxes[3].message, "Associated Response could not be found.");
    EXPECT_EQ(boxes.m_boxes[4].message, "Associated Request could not be found.");
    // Entry 13207 on a type it does not list: no box. No live selection: no box.
    Menu(ID_MENU_ASSOCIATED);
    Select(-1);
    Menu(ID_MENU_ASSOCIATED_OTHER);
    EXPECT_EQ(boxes.m_boxes.size(), 5u);

    // Announce filtered out, and the oldest messages (Announce among them) removed from the store:
    // the selected Sync's store index is its place in the store, not one counted by rows.
    {
        quorvLocker locker(&m_lock);
        auto& types = GetPreferences()->GetFilters()->m_messageTypes;
        types.push_back(QUORV_MSG_FOLLOW_UP);
        types.erase(std::remove(types.begin(), types.end(), int32_t(QUORV_MSG_ANNOUNCE)), types.end());
    }
    m_panel->Clear();
    for (int i = 0; i < 30; ++i)
        StoreV2(QUORV_MSG_ANNOUNCE, uint16_t(i));
    StoreV2(QUORV_MSG_SYNC, 1, true);
    for (int i = 0; i < 30; ++i)
        StoreV2(QUORV_MSG_ANNOUNCE, uint16_t(i));
    StoreV2(QUORV_MSG_SYNC, 2, true);
    for (int i = 0; i < 10; ++i)
        StoreV2(QUORV_MSG_ANNOUNCE, uint16_t(i));
    // 30 places after the Sync's true one: a start counted by released rows alone (30 too high)
    // would pass it by.
    StoreV2(QUORV_MSG_FOLLOW_UP, 2);
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 3);
    {
        // As the memory manager does in count mode.
        quorvLocker locker(&m_lock);
        for (int i = 0; i < 31; ++i)
            m_panel->RemoveAt(0);
    }
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 2);
    Select(0);
    Menu(ID_MENU_ASSOCIATED_OTHER);
    EXPECT_EQ(m_panel->m_selectedRow, 1);
    EXPECT_EQ(boxes.m_boxes.size(), 5u);
    // Back from the Follow_Up to its Sync.
    Menu(ID_MENU_ASSOCIATED);
    EXPECT_EQ(m_panel->m_selectedRow, 0);
    EXPECT_EQ(boxes.m_boxes.size(), 5u);
    Settle();
}
