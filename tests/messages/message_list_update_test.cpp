// The message list's rows follow the store: read through the capture path and compared with
// tshark, coloured, limited, trimmed, rebuilt, and selected by real clicks and keys.
#include "controls/subpanel.h"
#include "core/base/ids.h"
#include "core/base/result.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_colouring.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/prefs_memory.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msg_event.h"
#include "core/texts/texts.h"
#include "core/ptp_frame.h"
#include "gui_main.h"
#include "image_util.h"
#include "messages/message_list_panel.h"
#include "no_interface_api.h"
#include "panel_host.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <iostream>
#include <numeric>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/progdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

using quorvtest::MovePointer;
using quorvtest::NO_INTERFACE_API;
using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

namespace
{
const std::string CAPTURES = QUORV_TEST_DATA "/captures/";

std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!line.empty() && line.back() == separator)
        parts.emplace_back();
    return parts;
}

std::vector<std::vector<std::string>> Tshark(const std::string& file)
{
    // Frames that ICMP errors quote never pass the capture filter, so they have no row.
    const std::string command =
        "tshark -r '" + file +
        "' -o udp.check_checksum:TRUE -Y \"ptp && !icmp\" -T fields -E separator=/t -e frame.time_epoch -e "
        "ptp.v2.messagetype "
        "-e ptp.v2.versionptp -e ptp.v2.minorversionptp -e ptp.v2.majorsdoid -e ptp.v2.minorsdoid "
        "-e ptp.v2.domainnumber -e ptp.v2.sequenceid -e ip.src -e ip.dst -e ipv6.src -e ipv6.dst -e eth.src "
        "-e eth.dst -e udp.checksum.status 2>/dev/null";
    std::vector<std::vector<std::string>> rows;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return rows;
    char buffer[4096];
    std::string text;
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    pclose(pipe);
    for (const std::string& line : Split(text, '\n'))
        if (!line.empty())
            rows.push_back(Split(line, '\t'));
    return rows;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Where tshark gives a comma list (tunnelled addresses), the first one.
std::string First(const std::string& text)
{
    return text.substr(0, text.find(','));
}

// Records the message-selected events that reach the frame: the message (null: none) and
// whether it was still referenced when handled.
struct SelectionLog
{
    std::vector<quorvMsg*> messages;
    void OnSelected(quorvMsgEvent& event) { messages.push_back(event.GetMessage()); }
};

class MessageListUpdateTest : public quorvtest::FrameTest
{
protected:
    void SetUp() override
    {
        ReleasePreferences();
        PcapSetApi(&NO_INTERFACE_API);
        PcapInitialize(&m_lock);
        CreatePreferences(&m_lock, PcapGetFileInterfaceIndex());
        FrameTest::SetUp();
        wxTheApp->SetTopWindow(m_frame);
        m_frame->SetSize(40, 40, 1300, 700);
        m_splitter = new quorvSplitter(m_frame, 10202, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        m_sub = new quorvSubPanel("Messages", m_splitter, 0);
        m_sub->SetForegroundColour(*wxWHITE);
        m_sub->SetBackgroundColour(wxColour(0, 105, 180));
        m_splitter->Initialize(m_sub);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_splitter, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        {
            quorvLocker locker(&m_lock);
            quorvPrefsLayout* layout = GetPreferences()->GetLayout();
            for (int i = 1; i < QUORV_MESSAGE_COLUMN_COUNT; ++i)
                layout->m_messageColumns[i] = true;
        }
        m_panel = new quorvMessageListPanel(&m_lock, m_sub);
        // One update lists every new message, however slow the machine.
        m_panel->m_updateBudget = std::chrono::hours(1);
        m_panel->m_memorySampler = [] { return 10; };
        m_sub->m_topSizer->Add(m_panel, 1, wxEXPAND, 5);
        m_sub->m_content = m_panel;
        m_frame->Layout();
        m_frame->Bind(quorvEVT_MESSAGE_SELECTED, &SelectionLog::OnSelected, &m_log);
        ASSERT_TRUE(PumpUntil([this] { return m_panel->m_listCtrl->IsShownOnScreen(); }));
        m_devices = new quorvDevList(&m_lock);
    }

    void TearDown() override
    {
        PcapStopCapture();
        EXPECT_TRUE(PumpUntil([] { return PcapCountCaptureThreads() == 0; }, 3000))
            << "the capture threads to end";
        if (m_frame)
            m_frame->Unbind(quorvEVT_MESSAGE_SELECTED, &SelectionLog::OnSelected, &m_log);
        if (m_panel)
            m_panel->Clear();
        EXPECT_TRUE(PumpUntilSettled()) << "the cleared panel's events to be handled";
        FrameTest::TearDown();
        m_panel = nullptr;
        m_devices->Clear();
        m_devices->Release();
        ReleasePreferences();
        PcapTerminate();
        PcapSetApi(nullptr);
    }

    void ReadFile(const std::string& path) { quorvtest::ReadCaptureFile(path, m_panel, m_devices); }

    // A Sync frame (UDP/IPv4 unless layer2) dissected and stored; the store keeps the only
    // reference.
    quorvMsg* Store(uint8_t typeByte = 0x00, uint8_t version = 0x02, uint8_t domain = 0, bool layer2 = false)
    {
        quorvtest::PtpFrame frame;
        if (layer2)
            frame.Ethernet(0x88F7);
        else
            frame.Ethernet(0x0800).Ipv4().Udp(319);
        frame.PtpHeader(typeByte, 0x1234, version, domain).Timestamp().EndPtp();
        if (!layer2)
            frame.EndUdp();
        return quorvtest::StoreFrame(m_panel, frame);
    }
    // A device (one reference, the caller's) with port 1 of the clock ending in last, and its
    // names.
    quorvDev* MakeDevice(uint8_t last, const wxString& vendor, const wxString& name)
    {
        PtpPortIdentity identity = {};
        identity.clockIdentity[7] = last;
        identity.portNumber = 1;
        auto* device = new quorvDev(&m_lock, identity, nullptr, true);
        quorvLocker locker(&m_lock);
        device->m_vendorName = vendor;
        device->m_deviceName = name;
        return device;
    }
    // A layer-2 Sync from device, stored as the packet handler stores it.
    void StoreFrom(quorvDev* device)
    {
        quorvtest::PtpFrame frame;
        frame.Ethernet(0x88F7).PtpHeader(0x00).Timestamp().EndPtp();
        quorvLocker locker(&m_lock);
        auto* message = new quorvMsg(&m_lock, m_panel->m_count + 1, nullptr, nullptr, m_panel->m_memoryManager,
                                     frame.Data().data(), uint32_t(frame.Size()), quorvCaptureTime{1700000000, 0});
        ASSERT_EQ(message->Dissect(), 1);
        message->SetDevice(device);
        m_panel->Add(message);
        message->Release();
    }
    void StoreMany(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            Store(uint8_t(i % 2 ? 0x08 : 0x00));
    }
    // Removes the oldest stored messages, as the memory manager does.
    void Forget(size_t count)
    {
        quorvLocker locker(&m_lock);
        for (size_t i = 0; i < count && !m_panel->m_messages.empty(); ++i)
            m_panel->RemoveAt(0);
    }
    std::vector<uint64_t> RowNumbers() const
    {
        std::vector<uint64_t> numbers;
        for (size_t row = 0; row < m_panel->m_rowStore.m_rows.size(); ++row)
            numbers.push_back(std::stoull(m_panel->m_rowStore.GetText(row, 0).ToStdString()));
        return numbers;
    }
    // Handles what is queued, then the recorded events are gone.
    void Settle()
    {
        EXPECT_TRUE(PumpUntilSettled()) << "the queued events to be handled";
        wxTheApp->ProcessPendingEvents();
    }

    wxString Cell(long row, int column) const
    {
        return m_panel->m_rowStore.GetText(size_t(row), column);
    }
    long Rows() const { return long(m_panel->m_rowStore.m_rows.size()); }
    size_t Stored()
    {
        quorvLocker locker(&m_lock);
        return m_panel->m_messages.size();
    }
    uint64_t OldestNumber()
    {
        quorvLocker locker(&m_lock);
        return m_panel->m_messages.empty() ? 0 : m_panel->m_messages.front()->m_number;
    }

    // Settings are read from and written to a home of the test's own.
    quorvtest::ScopedTempDir m_home;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvSplitter* m_splitter = nullptr;
    quorvSubPanel* m_sub = nullptr;
    quorvMessageListPanel* m_panel = nullptr;
    quorvDevList* m_devices = nullptr;
    SelectionLog m_log;
};
} // namespace

// Every row of each Ethernet capture, listed through the capture path with updates on a timer,
// shows what tshark reads in the same frames; red rows exactly where tshark finds a bad UDP
// checksum.
TEST_F(MessageListUpdateTest, RowsMatchTshark)
{
    const char* oldTz = getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct Case
    {
        const char* file;
        int red; // -1: any, 0: none, 1: all
    };
    const Case cases[] = {
        {"a_l2_e2e.pcap", -1},        {"b_udp4_e2e.pcap", 0},          {"c_udp6_e2e.pcap", 0},
        {"d_l2_p2p.pcap", -1},        {"e1_changeover_udp4.pcap", -1}, {"f_multidomain_udp4.pcap", 1},
        {"g1_mgmt_udp4.pcap", -1},    {"g2_mgmt_l2.pcap", -1},         {"h_vlan_tagged.pcap", -1},
        {"i1_unicast_udp4.pcap", -1}, {"j1_gptp_8021as.pcap", -1},     {"j4_bc_pcapng.pcapng", -1},
        {"j5_g8275_1.pcap", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = CAPTURES + c.file;
        m_panel->Clear();
        ReadFile(path);
        const auto expected = Tshark(path);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(Rows(), long(expected.size()));
        int redRows = 0;
        for (long r = 0; r < Rows(); ++r)
        {
            SCOPED_TRACE(r);
            const auto& f = expected[size_t(r)];
            ASSERT_GE(f.size(), 15u);
            EXPECT_EQ(Cell(r, 0), wxString::Format("%ld", r + 1));
            EXPECT_EQ(Cell(r, 1), wxFileName(path).GetFullName());
            const time_t seconds = time_t(std::stoll(f[0]));
            struct tm local;
            localtime_r(&seconds, &local);
            char when[64];
            strftime(when, sizeof when, "%Y-%m-%d, %H:%M:%S", &local);
            EXPECT_EQ(Cell(r, 2), when);
            const int type = std::stoi(f[1], nullptr, 16);
            // tshark has no word on duplicates.
            wxString typeText = Cell(r, 3);
            typeText.EndsWith(" (+)", &typeText);
            EXPECT_EQ(typeText, MessageTypeToText(type));
            const int minor = f[3].empty() ? 0 : std::stoi(f[3]);
            EXPECT_EQ(Cell(r, 4), minor ? wxString::Format("v%s.%d", f[2], minor) : wxString("v" + f[2]));
            const unsigned sdoId =
                (unsigned(std::stoul(f[4], nullptr, 16)) << 8) | unsigned(std::stoul(f[5]));
            EXPECT_EQ(Cell(r, 5), minor ? wxString::Format("0x%03X/%s", sdoId, f[6]) : wxString(f[6]));
            EXPECT_EQ(Cell(r, 6), f[7]);
            const std::string source = !f[8].empty() ? First(f[8]) : !f[10].empty() ? f[10] : Upper(f[12]);
            const std::string destination = !f[9].empty()    ? First(f[9])
                                            : !f[11].empty() ? f[11]
                                                             : Upper(f[13]);
            EXPECT_EQ(Cell(r, 7), source);
            EXPECT_EQ(Cell(r, 8), destination);
            const bool bad = f[14] == "0";
            EXPECT_EQ(m_panel->m_rowStore.m_rows[size_t(r)].m_red, bad);
            redRows += bad;
        }
        if (c.red == 0)
        {
            EXPECT_EQ(redRows, 0);
        }
        else if (c.red == 1)
        {
            EXPECT_EQ(redRows, Rows());
        }
    }
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Cells made from hand-built frames, colours by type, and the red rule.
TEST_F(MessageListUpdateTest, CellsAndColours)
{
    struct Case
    {
        uint8_t typeByte;
        uint8_t version;
        uint8_t domain;
        bool duplicate;
        const char* type;
        const char* versionText;
        const char* domainText;
    };
    const Case cases[] = {
        {0x10, 0x12, 4, false, "Sync", "v2.1", "0x100/4"},
        {0x00, 0x02, 4, false, "Sync", "v2", "4"},
        {0x00, 0x02, 0, true, "Sync (+)", "v2", "0"},
        {0x18, 0x02, 7, false, "Follow Up", "v2", "7"}, // the sdoId of 2.0 is not shown
    };
    for (const Case& c : cases)
    {
        quorvMsg* message = Store(c.typeByte, c.version, c.domain);
        message->m_isDuplicate = c.duplicate;
    }
    // The duplicate flag is set after Add, as the handler does before it: list afterwards.
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 4);
    for (long r = 0; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(Cell(r, 3), cases[r].type);
        EXPECT_EQ(Cell(r, 4), cases[r].versionText);
        EXPECT_EQ(Cell(r, 5), cases[r].domainText);
        EXPECT_EQ(Cell(r, 6), "4660");
        EXPECT_EQ(Cell(r, 7), "192.0.2.1");
        EXPECT_EQ(Cell(r, 8), "224.0.1.129");
        EXPECT_FALSE(m_panel->m_rowStore.m_rows[size_t(r)].m_red);
    }

    // Every type's colour; 4, 5 and anything else take the colour of other messages.
    quorvPrefsColouring* colouring = GetPreferences()->GetColouring();
    const std::vector<std::pair<int32_t, int64_t>> colours = {
        {0, colouring->m_syncColour},
        {1, colouring->m_delayReqColour},
        {2, colouring->m_pdelayReqColour},
        {3, colouring->m_pdelayRespColour},
        {4, colouring->m_otherColour},
        {5, colouring->m_otherColour},
        {6, colouring->m_monitoringReqColour},
        {7, colouring->m_monitoringRespColour},
        {8, colouring->m_followUpColour},
        {9, colouring->m_delayRespColour},
        {10, colouring->m_pdelayRespFollowUpColour},
        {11, colouring->m_announceColour},
        {12, colouring->m_signallingColour},
        {13, colouring->m_managementColour},
        {14, colouring->m_otherColour},
    };
    {
        quorvLocker locker(&m_lock);
        auto& types = GetPreferences()->GetFilters()->m_messageTypes;
        types.resize(16);
        std::iota(types.begin(), types.end(), 0);
        colouring->m_otherColour = 0x123456;
        colouring->m_syncColour = 0x00FF00;
    }
    m_panel->Clear();
    for (const auto& typeColour : colours)
        Store()->m_messageType = typeColour.first;
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), long(colours.size()));
    for (size_t r = 0; r < colours.size(); ++r)
    {
        SCOPED_TRACE(colours[r].first);
        const int64_t expected = colours[r].first == 0 ? 0x00FF00
                                 : colours[r].second == 0xFFFFFF || colours[r].first == 14 ||
                                         colours[r].first == 4 || colours[r].first == 5
                                     ? 0x123456
                                     : colours[r].second;
        EXPECT_EQ(m_panel->m_rowStore.m_rows[r].m_colour, uint32_t(expected));
        const wxColour shown = m_panel->m_listCtrl->GetItemBackgroundColour(long(r));
        EXPECT_EQ(shown, wxColour(expected & 0xFF, (expected >> 8) & 0xFF, (expected >> 16) & 0xFF));
    }

    // Colouring off: no background; integrity check value wrong: red text all the same; a wrong
    // UDP checksum: red.
    {
        quorvLocker locker(&m_lock);
        colouring->m_active = 0;
    }
    m_panel->Clear();
    Store()->m_authResult = 2;
    quorvMsg* badChecksum = Store();
    {
        quorvLocker locker(&m_lock);
        UdpHeader* udp = badChecksum->GetUdp();
        ASSERT_NE(udp, nullptr);
        udp->checksum = uint16_t(~badChecksum->m_udpChecksum);
        if (udp->checksum == 0)
            udp->checksum = 1;
    }
    Store()->m_authResult = 1;
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 3);
    const bool red[] = {true, true, false};
    for (long r = 0; r < 3; ++r)
    {
        EXPECT_EQ(m_panel->m_rowStore.m_rows[size_t(r)].m_colour, quorvMessageRow::NO_COLOUR) << r;
        EXPECT_EQ(m_panel->m_rowStore.m_rows[size_t(r)].m_red, red[r]) << r;
        EXPECT_EQ(m_panel->m_listCtrl->GetItemTextColour(r) == wxColour(255, 0, 0), red[r]) << r;
    }
    EXPECT_EQ(m_panel->m_listCtrl->GetBackgroundColour(), *wxWHITE);
}

// New colour rules leave the rows made before alone; rows made later and a rebuild use them.
TEST_F(MessageListUpdateTest, ColourChangeReachesNewRowsAndRebuilds)
{
    quorvPrefsColouring* colouring = GetPreferences()->GetColouring();
    Store();
    m_panel->UpdateList();
    const uint32_t before = m_panel->m_rowStore.m_rows[0].m_colour;
    {
        quorvLocker locker(&m_lock);
        colouring->m_syncColour = 0x0000FF;
    }
    Store();
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(m_panel->m_rowStore.m_rows[0].m_colour, before);
    EXPECT_EQ(m_panel->m_rowStore.m_rows[1].m_colour, 0x0000FFu);
    m_panel->ReloadList();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(m_panel->m_rowStore.m_rows[0].m_colour, 0x0000FFu);
}

// A version 1 message whose subdomain is none of the four names shows domain 255 and passes the
// domain filter only when 255 is selected; a known name shows its number.
TEST_F(MessageListUpdateTest, V1SubdomainUnknownIsDomain255)
{
    struct Case
    {
        const char* subdomain;
        std::vector<uint8_t> domains;
        bool listed;
        const char* shown;
    };
    const Case cases[] = {
        {"_ALT2", {2}, true, "2"},
        {"_LAB7", {0, 1, 2, 3}, false, ""},
        {"_LAB7", {255}, true, "255"},
        {"", {255}, true, "255"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.subdomain << "' " << int(c.domains[0]));
        {
            quorvLocker locker(&m_lock);
            GetPreferences()->GetFilters()->m_domains = c.domains;
        }
        m_panel->Clear();
        quorvtest::StoreFrame(m_panel, quorvtest::V1SyncFrame(false, c.subdomain));
        m_panel->UpdateList();
        ASSERT_EQ(Rows(), c.listed ? 1 : 0);
        if (c.listed)
        {
            EXPECT_EQ(Cell(0, 4), "v1");
            EXPECT_EQ(Cell(0, 5), c.shown);
            EXPECT_EQ(Cell(0, 6), "5");
        }
    }
}

// A device renamed after its rows were made: those rows keep the old name, rows made later and a
// rebuild show the new one.
TEST_F(MessageListUpdateTest, RenamedDeviceReachesNewRowsAndRebuilds)
{
    quorvDev* device = MakeDevice(0x42, "Acme", "One");
    StoreFrom(device);
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 9), "Acme One");
    {
        quorvLocker locker(&m_lock);
        device->m_deviceName = "Two";
    }
    StoreFrom(device);
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 9), "Acme One");
    EXPECT_EQ(Cell(1, 9), "Acme Two");
    m_panel->ReloadList();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 9), "Acme Two");
    EXPECT_EQ(Cell(1, 9), "Acme Two");
    m_panel->Clear();
    device->Release();
}

// A row's texts are made when the control draws it, yet show the row as it was added: a column
// shown later stays empty in the rows that were there before, and a tab in a name is a blank.
TEST_F(MessageListUpdateTest, CellsShowTheRowAsAdded)
{
    quorvDev* device = MakeDevice(0x43, wxString::FromUTF8("Gr\xc3\xa4t"), "one\ttwo");
    wxListCtrl* list = m_panel->m_listCtrl;
    m_panel->HideColumn(9);
    StoreFrom(device);
    m_panel->UpdateList();
    m_panel->ShowColumn(9, false);
    StoreFrom(device);
    m_panel->UpdateList();
    ASSERT_EQ(list->GetItemCount(), 2);
    const long devicePosition = list->GetColumnCount() - 1;
    EXPECT_EQ(list->GetItemText(0, devicePosition), "");
    EXPECT_EQ(list->GetItemText(1, devicePosition), wxString::FromUTF8("Gr\xc3\xa4t one two"));
    EXPECT_EQ(list->GetItemText(0, 0), "1");
    EXPECT_EQ(list->GetItemText(1, 0), "2");
    EXPECT_EQ(list->GetItemText(0, 3), "Sync");
    // Past the rows and columns: nothing.
    EXPECT_EQ(m_panel->m_rowStore.GetText(2, 0), "");
    EXPECT_EQ(m_panel->m_rowStore.GetText(0, QUORV_MESSAGE_COLUMN_COUNT), "");
    m_panel->Clear();
    device->Release();
}

// The rows drawn show their own messages' texts also after a rebuild has put other messages in
// the same rows, before and after the list is drawn again: what the control read for one drawing
// is never shown for another message.
TEST_F(MessageListUpdateTest, DrawnRowsShowTheirOwnMessagesAfterARebuild)
{
    wxListCtrl* list = m_panel->m_listCtrl;
    m_panel->m_autoScrollButton->SetValue(false);
    for (int i = 0; i < 40; ++i)
        Store(uint8_t(i % 2 ? 0x08 : 0x00));
    m_panel->UpdateList();
    ASSERT_EQ(list->GetItemCount(), 40);
    const auto drawn = [&]
    {
        list->Refresh();
        list->Update();
        return PumpUntilSettled();
    };
    ASSERT_TRUE(drawn()) << "the list to be drawn";
    EXPECT_EQ(list->GetItemText(0, 0), "1");
    EXPECT_EQ(list->GetItemText(1, 3), "Follow Up");
    {
        quorvLocker locker(&m_lock);
        auto& types = GetPreferences()->GetFilters()->m_messageTypes;
        types.erase(std::remove(types.begin(), types.end(), int32_t(QUORV_MSG_SYNC)), types.end());
    }
    m_panel->ReloadList();
    ASSERT_EQ(list->GetItemCount(), 20);
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "before drawing again" : "drawn again");
        for (long row = 0; row < 20; ++row)
        {
            EXPECT_EQ(list->GetItemText(row, 0), wxString::Format("%ld", 2 * row + 2));
            EXPECT_EQ(list->GetItemText(row, 3), "Follow Up");
        }
        ASSERT_TRUE(drawn()) << "the list to be drawn again";
    }
}

// Updates that find nothing new, as the main window's timer runs them while nothing arrives,
// draw nothing again: neither the rows nor the header with its title and limit icon. A message
// that comes is drawn.
TEST_F(MessageListUpdateTest, NothingNewDrawsNothing)
{
    StoreMany(40);
    m_panel->UpdateListWhenChanged();
    int paints = 0;
    std::vector<wxString> painted;
    auto count = [&](wxPaintEvent& event)
    {
        ++paints;
        painted.push_back(static_cast<wxWindow*>(event.GetEventObject())->GetName());
        event.Skip();
    };
    wxWindow* rows = m_panel->m_listCtrl->GetMainWindowOfCompositeControl();
    rows->Bind(wxEVT_PAINT, count);
    m_sub->m_headerPanel->Bind(wxEVT_PAINT, count);
    // The first look drawn: nothing is drawn for a while.
    for (int quiet = 0; quiet < 5;)
    {
        const int before = paints;
        Settle();
        quiet = paints == before ? quiet + 1 : 0;
    }
    paints = 0;
    painted.clear();
    for (int i = 0; i < 5; ++i)
    {
        m_panel->UpdateList();
        m_panel->UpdateListWhenChanged();
        Settle();
    }
    EXPECT_EQ(paints, 0) << (painted.empty() ? wxString() : painted.front());
    Store();
    m_panel->UpdateListWhenChanged();
    EXPECT_TRUE(PumpUntil([&] { return paints > 0; })) << "the new row to be drawn";
    rows->Unbind(wxEVT_PAINT, count);
    m_sub->m_headerPanel->Unbind(wxEVT_PAINT, count);
}

// A selection request for a row the control does not show selected yet queues, in this order,
// the no-message event of the control's own deselection, the one of the request, and then two
// events with the message, each holding a reference of its own.
TEST_F(MessageListUpdateTest, SelectionRequestSequence)
{
    m_panel->m_autoScrollButton->SetValue(false);
    StoreMany(10);
    m_panel->UpdateList();
    Settle();
    ASSERT_EQ(m_panel->m_selectedRow, 9);
    ASSERT_TRUE(m_panel->m_listCtrl->GetItemState(9, wxLIST_STATE_SELECTED));
    m_log.messages.clear();
    quorvMsg* wanted = m_panel->m_rowStore.m_rows[3].m_message;

    wxListEvent request(wxEVT_NULL, 0);
    request.m_itemIndex = -1;
    m_panel->OnItemDeselected(request);
    request.m_itemIndex = 3;
    m_panel->OnItemSelected(request);
    // Queued, not yet handled: store, row and the two events.
    EXPECT_EQ(wanted->GetRefCount(), 4);
    Settle();
    const std::vector<quorvMsg*> expected = {nullptr, nullptr, wanted, wanted};
    EXPECT_EQ(m_log.messages, expected);
    EXPECT_EQ(wanted->GetRefCount(), 2);
    EXPECT_EQ(m_panel->m_selectedRow, 3);
    EXPECT_TRUE(m_panel->m_listCtrl->GetItemState(3, wxLIST_STATE_SELECTED));
    EXPECT_FALSE(m_panel->m_listCtrl->GetItemState(9, wxLIST_STATE_SELECTED));

    // Without a row selected in the control: only the request's own no-message event first.
    request.m_itemIndex = -1;
    m_panel->OnItemDeselected(request);
    Settle();
    m_log.messages.clear();
    quorvMsg* next = m_panel->m_rowStore.m_rows[5].m_message;
    m_panel->OnItemDeselected(request);
    request.m_itemIndex = 5;
    m_panel->OnItemSelected(request);
    Settle();
    const std::vector<quorvMsg*> fromNone = {nullptr, next, next};
    EXPECT_EQ(m_log.messages, fromNone);
    EXPECT_EQ(next->GetRefCount(), 2);
}

// The title counts the rows, padded to 25 characters.
TEST_F(MessageListUpdateTest, Title)
{
    m_panel->UpdateList();
    EXPECT_EQ(m_sub->m_titleLabel->GetLabel(), wxString("Messages (0)").Pad(13));
    StoreMany(3);
    m_panel->UpdateList();
    EXPECT_EQ(m_sub->m_titleLabel->GetLabel(), wxString("Messages (3)").Pad(13));
    m_panel->Clear();
    EXPECT_EQ(m_sub->m_titleLabel->GetLabel(), wxString("Messages (3)").Pad(13));
}

// The store loses its oldest messages between updates, down to nothing, while new ones come:
// every stored message has exactly one row, and the rows of gone messages go at the same update.
TEST_F(MessageListUpdateTest, StoreEmptiedBetweenUpdates)
{
    StoreMany(5);
    m_panel->UpdateList();
    Forget(2);
    StoreMany(3);
    m_panel->UpdateList();
    EXPECT_EQ(RowNumbers(), (std::vector<uint64_t>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(m_panel->m_releasedRows, 0);
    Forget(100);
    m_panel->UpdateList();
    // An empty store leaves no row.
    EXPECT_EQ(Rows(), 0);
    StoreMany(4);
    Forget(1);
    m_panel->UpdateList();
    // 9 was gone before any update saw it.
    EXPECT_EQ(RowNumbers(), (std::vector<uint64_t>{10, 11, 12}));
    EXPECT_EQ(m_panel->m_releasedRows, 0);
}

// The memory limits free the oldest messages, and the block trim takes messages from inside the
// store, between updates and while one runs (a timer inside the rebuild's dialog stores more):
// after every update each message it examined has exactly one row, in store order, when it is
// still stored and passes the filters (Follow_Up hidden), and no other row is left. Numbers
// with gaps before the update's place must not make it skip messages.
TEST_F(MessageListUpdateTest, RowsAgreeWithTheStoreWhileItFrees)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        uint32_t limit; // messages, blocks of 4 MiB, or seconds
        size_t perRound;
    };
    // Usage mode: a block holds some 24000 of these messages, and the store keeps 3 blocks.
    const Case cases[] = {{"count", QUORV_MEMORY_MODE_COUNT, 9000, 4000},
                          {"usage", QUORV_MEMORY_MODE_USAGE, 4, 30000},
                          {"age", QUORV_MEMORY_MODE_AGE, 150, 4000}};
    {
        quorvLocker locker(&m_lock);
        auto& types = GetPreferences()->GetFilters()->m_messageTypes;
        types.erase(std::remove(types.begin(), types.end(), int32_t(QUORV_MSG_FOLLOW_UP)), types.end());
    }
    m_panel->m_autoScrollButton->SetValue(false);
    // The age rule at a clock of the test's own: each round's messages are 100 s younger.
    int64_t clockSeconds = 1800000000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_panel->Clear();
        {
            quorvLocker locker(&m_lock);
            quorvMemoryManager* manager = m_panel->m_memoryManager;
            manager->SetMode(c.mode);
            manager->SetMaxMessages(c.limit);
            manager->SetMaxBlocks(c.limit);
            manager->SetMaxAge(c.limit);
            manager->m_timer.Stop();
        }
        auto store = [&](size_t count)
        {
            for (size_t i = 0; i < count; ++i)
                Store(uint8_t(i % 2 ? 0x08 : 0x00))->m_captureTime = quorvCaptureTime{clockSeconds, 0};
            if (c.mode == QUORV_MEMORY_MODE_AGE)
                m_panel->m_memoryManager->RemoveExpired(clockSeconds * 1000);
        };
        // As the block trim does: a message from the middle of the store leaves.
        size_t insideRemovals = 0;
        auto removeInside = [&]
        {
            quorvLocker locker(&m_lock);
            if (m_panel->m_messages.size() > 2)
            {
                m_panel->RemoveAt(uint32_t(m_panel->m_messages.size() / 3));
                ++insideRemovals;
            }
        };
        auto expectAgreement = [&](int round)
        {
            quorvLocker locker(&m_lock);
            std::vector<uint64_t> expected;
            for (const quorvMsg* message : m_panel->m_messages)
                if (message->m_number < m_panel->m_nextMessageNumber && message->m_messageType != QUORV_MSG_FOLLOW_UP)
                    expected.push_back(message->m_number);
            std::vector<uint64_t> listed;
            for (const quorvMessageRow& row : m_panel->m_rowStore.m_rows)
                listed.push_back(row.m_message ? row.m_message->m_number : 0);
            ASSERT_EQ(listed.size(), expected.size()) << "after update " << round;
            EXPECT_TRUE(listed == expected) << "after update " << round;
        };
        // Armed again after each run: a timer due again before its handler ends would keep the
        // dialog's event loop turning forever.
        wxTimer inside;
        int insideTicks = 0;
        inside.Bind(wxEVT_TIMER,
                    [&](wxTimerEvent&)
                    {
                        if (m_panel->m_updating)
                        {
                            ++insideTicks;
                            clockSeconds += 10;
                            store(c.perRound / 40);
                            removeInside();
                        }
                        inside.StartOnce(5);
                    });
        inside.StartOnce(5);
        for (int round = 0; round < 6; ++round)
        {
            clockSeconds += 100;
            store(c.perRound);
            removeInside();
            // Every other round rebuilds, with the dialog and the timer inside it.
            if (round % 2)
                m_panel->ReloadList();
            else
                m_panel->UpdateList();
            expectAgreement(round);
            removeInside();
        }
        inside.Stop();
        // One more update with nothing new: every stored message has been examined.
        m_panel->UpdateList();
        expectAgreement(6);
        EXPECT_GT(OldestNumber(), c.perRound) << "the limit freed no message";
        EXPECT_GT(insideTicks, 0) << "nothing was stored while an update ran";
        EXPECT_GE(insideRemovals, 12u);
        quorvLocker locker(&m_lock);
        EXPECT_GT(m_panel->m_nextMessageNumber, m_panel->m_messages.back()->m_number);
    }
}

// An update that runs out of time lists the rest in further slices of its own, without waiting for
// the next update, and lets the window's queued work run between them: nothing missed or listed
// twice, and the slices do not count as updates for the memory check.
TEST_F(MessageListUpdateTest, ListingOutOfTimeGoesOnInSlices)
{
    StoreMany(3);
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 3);
    // No time at all: every update lists one walk chunk, then leaves the rest to its slices.
    m_panel->m_updateBudget = std::chrono::milliseconds(0);
    constexpr long total = 40003;
    StoreMany(size_t(total - 3));
    const uint8_t counter = m_panel->m_memoryCheckCounter;
    m_panel->UpdateList();
    ASSERT_LT(Rows(), total) << "one update listed everything: the test needs more messages";
    EXPECT_EQ(m_panel->m_memoryCheckCounter, uint8_t(counter + 1));
    long rowsWhenAnswered = -1;
    m_panel->CallAfter([&] { rowsWhenAnswered = Rows(); });
    EXPECT_TRUE(PumpUntil([&] { return Rows() == total && !m_panel->m_sliceTimer.IsRunning(); }, 60000));
    EXPECT_GE(rowsWhenAnswered, 0);
    EXPECT_LT(rowsWhenAnswered, total) << "the queued work waited for the whole listing";
    std::vector<uint64_t> expected(static_cast<size_t>(total));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(RowNumbers(), expected);
    EXPECT_EQ(m_panel->m_memoryCheckCounter, uint8_t(counter + 1));
}

// The list limit: 1005 rows, limit 1000, and the first 2 messages have left the store: their rows
// go, then 3 more rows for the limit, whose 3 messages leave the store; the icon shows, and the
// top row shown stays.
TEST_F(MessageListUpdateTest, ListLimit)
{
    {
        quorvLocker locker(&m_lock);
        GetPreferences()->GetMemory()->m_listLimit = 1000;
    }
    m_panel->m_autoScrollButton->SetValue(false);
    StoreMany(1000);
    m_panel->UpdateList();
    EXPECT_FALSE(m_panel->m_limitIcon->IsShown());
    m_panel->m_listCtrl->EnsureVisible(600);
    m_panel->m_listCtrl->EnsureVisible(500);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            const long first = m_panel->m_listCtrl->GetTopItem();
            return first <= 500 && first + m_panel->m_listCtrl->GetCountPerPage() > 500;
        }))
        << "row 500 in view";
    ASSERT_TRUE(PumpUntilSettled()) << "the scrolled list to be laid out";
    const long top = m_panel->m_listCtrl->GetTopItem();
    ASSERT_GT(top, 10);
    const wxString topNumber = Cell(top, 0);
    m_panel->m_listCtrl->SetItemState(top + 3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Settle();
    ASSERT_EQ(m_panel->m_selectedRow, top + 3);
    std::vector<quorvMsg*> dropping;
    for (int r = 2; r < 5; ++r)
        dropping.push_back(m_panel->m_rowStore.m_rows[size_t(r)].m_message);
    for (quorvMsg* message : dropping)
        message->AddRef();
    Forget(2);
    StoreMany(5);
    m_log.messages.clear();
    m_panel->UpdateList();
    Settle();
    EXPECT_EQ(Rows(), 1000);
    EXPECT_EQ(m_panel->m_releasedRows, 0);
    EXPECT_EQ(OldestNumber(), 6u);
    EXPECT_EQ(Stored(), 1000u);
    for (quorvMsg* message : dropping)
    {
        EXPECT_EQ(message->GetRefCount(), 1) << "the row's and the store's references are gone";
        message->Release();
    }
    EXPECT_TRUE(m_panel->m_limitIcon->IsShown());
    EXPECT_EQ(Cell(m_panel->m_listCtrl->GetTopItem(), 0), topNumber);
    // The selection moved with its message, unannounced.
    EXPECT_EQ(m_panel->m_selectedRow, top + 3 - 5);
    EXPECT_TRUE(m_panel->m_listCtrl->GetItemState(top - 2, wxLIST_STATE_SELECTED));
    EXPECT_TRUE(m_log.messages.empty());

    // An update that drops nothing hides the icon again.
    m_panel->UpdateList();
    EXPECT_FALSE(m_panel->m_limitIcon->IsShown());
}

// With a filter hiding half the messages, the store loses exactly the messages up to the last
// dropped row's, the hidden ones among them.
TEST_F(MessageListUpdateTest, ListLimitWithFilter)
{
    {
        quorvLocker locker(&m_lock);
        GetPreferences()->GetMemory()->m_listLimit = 10;
        auto& types = GetPreferences()->GetFilters()->m_messageTypes;
        types.erase(std::remove(types.begin(), types.end(), int32_t(QUORV_MSG_FOLLOW_UP)), types.end());
    }
    StoreMany(30); // Sync, Follow_Up, Sync, ...: numbers 1, 3, 5, ... listed
    m_panel->UpdateList();
    ASSERT_EQ(Rows(), 10);
    // 15 rows, 5 dropped: the last dropped one shows message 9.
    EXPECT_EQ(OldestNumber(), 10u);
    EXPECT_EQ(Cell(0, 0), "11");
}

// Trimming at 50 % memory use and 200000 rows, not below either.
TEST_F(MessageListUpdateTest, TrimThresholds)
{
    struct Case
    {
        int percent;
        size_t rows;
        bool trimmed;
    };
    const Case cases[] = {{50, 200000, true}, {49, 200000, false}, {50, 199999, false}, {-1, 200000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.percent << "% " << c.rows);
        m_panel->Clear();
        m_panel->m_memorySampler = [] { return 10; };
        StoreMany(c.rows);
        m_panel->UpdateList();
        ASSERT_EQ(size_t(Rows()), c.rows);
        const int percent = c.percent;
        m_panel->m_memorySampler = [percent] { return percent; };
        m_panel->m_memoryCheckCounter = 10;
        m_panel->UpdateList();
        EXPECT_EQ(size_t(Rows()), c.trimmed ? c.rows - c.rows / 2 : c.rows);
        EXPECT_EQ(Stored(), size_t(Rows()));
        if (c.trimmed)
        {
            EXPECT_EQ(Cell(0, 0), wxString::Format("%zu", c.rows / 2 + 1));
        }
    }
}

// The memory figure: page cache is not used memory.
TEST(MessageListMemory, ReadsAvailableMemory)
{
    const int usage = quorvReadMemoryUsage();
    ASSERT_GE(usage, 0);
    EXPECT_LE(usage, 100);
    FILE* file = fopen("/proc/meminfo", "r");
    ASSERT_NE(file, nullptr);
    unsigned long long total = 0, available = 0, value;
    char line[256];
    while (fgets(line, sizeof line, file))
    {
        if (sscanf(line, "MemTotal: %llu", &value) == 1)
            total = value;
        if (sscanf(line, "MemAvailable: %llu", &value) == 1)
            available = value;
    }
    fclose(file);
    EXPECT_NEAR(usage, double(total - available) * 100.0 / double(total), 2.0);
}

// A rebuild of 3000 messages shows no progress dialog, of 3001 it does; a reload asked for and
// the age timer running inside the dialog neither lose nor repeat rows.
TEST_F(MessageListUpdateTest, ProgressDialogAndTimersInside)
{
    bool dialogSeen = false;
    wxTimer probe;
    probe.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   for (wxWindow* window : wxTopLevelWindows)
                       if (dynamic_cast<wxProgressDialog*>(window))
                           dialogSeen = true;
               });
    probe.Start(1);
    StoreMany(3000);
    m_panel->ReloadList();
    EXPECT_FALSE(dialogSeen);
    EXPECT_EQ(Rows(), 3000);
    Store();
    m_panel->ReloadList();
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(Rows(), 3001);
    probe.Stop();

    StoreMany(40000);
    int reloads = 0;
    int removals = 0;
    wxTimer inside;
    inside.Bind(wxEVT_TIMER,
                [&](wxTimerEvent&)
                {
                    if (!m_panel->m_updating)
                        return;
                    Forget(50);
                    ++removals;
                    if (reloads++ == 0)
                        m_panel->ReloadList();
                });
    inside.Start(1);
    m_panel->ReloadList();
    inside.Stop();
    std::cout << "[ info     ] timer ran " << removals << " times inside the dialog\n";
    m_panel->UpdateList();
    // After the pending rebuild and one more update every stored message has one live row.
    std::vector<uint64_t> live;
    for (int64_t r = m_panel->m_releasedRows; r < Rows(); ++r)
        live.push_back(m_panel->m_rowStore.m_rows[size_t(r)].m_message->m_number);
    const uint64_t oldest = OldestNumber();
    ASSERT_EQ(live.size(), Stored());
    for (size_t i = 0; i < live.size(); ++i)
        ASSERT_EQ(live[i], oldest + i);
    EXPECT_EQ(m_panel->m_selectedRow, Rows() - 1);
}

// A real click on a row, then the Down key: the frame hears each selection with its message, and
// every reference the events took is given back; a released row sends no message and does not
// scroll; after the user clears the selection an update selects the last row.
TEST_F(MessageListUpdateTest, SelectionByClickAndKey)
{
    m_panel->m_autoScrollButton->SetValue(false);
    StoreMany(50);
    m_panel->UpdateList();
    Settle();
    EXPECT_EQ(m_panel->m_selectedRow, 49);
    ASSERT_FALSE(m_log.messages.empty());
    EXPECT_EQ(m_log.messages.back(), m_panel->m_rowStore.m_rows[49].m_message);
    m_panel->m_listCtrl->EnsureVisible(0);
    ASSERT_TRUE(PumpUntil([&] { return m_panel->m_listCtrl->GetTopItem() == 0; })) << "row 0 at the top";
    ASSERT_TRUE(PumpUntilSettled()) << "the scrolled list to be laid out";
    m_log.messages.clear();

    wxRect rect;
    ASSERT_TRUE(m_panel->m_listCtrl->GetItemRect(3, rect));
    const wxPoint at = m_panel->m_listCtrl->ClientToScreen(wxPoint(rect.x + 40, rect.y + rect.height / 2));
    ASSERT_TRUE(MovePointer(at));
    wxUIActionSimulator sim;
    sim.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return m_panel->m_selectedRow == 3; }, 2000)) << "the click to select row 3";
    Settle();
    EXPECT_EQ(m_panel->m_selectedRow, 3);
    sim.Char(WXK_DOWN);
    EXPECT_TRUE(PumpUntil([&] { return m_panel->m_selectedRow == 4; }, 2000)) << "Down to select row 4";
    Settle();
    EXPECT_EQ(m_panel->m_selectedRow, 4);
    // The control's own notices: row 49 off, row 3 on, row 3 off, row 4 on.
    const std::vector<quorvMsg*> expected = {nullptr, m_panel->m_rowStore.m_rows[3].m_message, nullptr,
                                             m_panel->m_rowStore.m_rows[4].m_message};
    EXPECT_EQ(m_log.messages, expected);
    for (const quorvMessageRow& row : m_panel->m_rowStore.m_rows)
        EXPECT_EQ(row.m_message->GetRefCount(), 2) << "store and row only";

    // The selected row's message leaves the store with the 9 before it: the next update drops
    // their rows, the frame hears that nothing is selected, and then the last row is selected.
    m_log.messages.clear();
    Forget(10);
    m_panel->UpdateList();
    Settle();
    EXPECT_EQ(Rows(), 40);
    EXPECT_EQ(Cell(0, 0), "11");
    EXPECT_EQ(m_panel->m_releasedRows, 0);
    EXPECT_EQ(m_panel->m_selectedRow, 39);
    ASSERT_FALSE(m_log.messages.empty());
    EXPECT_EQ(m_log.messages.front(), nullptr);
    EXPECT_EQ(m_log.messages.back(), m_panel->m_rowStore.m_rows[39].m_message);

    // The user clears the selection with a click below the last row; the next update selects
    // the last row.
    m_panel->Clear();
    StoreMany(3);
    m_panel->UpdateList();
    Settle();
    ASSERT_EQ(m_panel->m_selectedRow, 2);
    ASSERT_TRUE(m_panel->m_listCtrl->GetItemRect(2, rect));
    ASSERT_TRUE(
        MovePointer(m_panel->m_listCtrl->ClientToScreen(wxPoint(rect.x + 40, rect.GetBottom() + 60))));
    sim.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return m_panel->m_selectedRow == -1; }, 2000))
        << "the click below the rows to clear the selection";
    ASSERT_EQ(m_panel->m_selectedRow, -1);
    m_panel->UpdateList();
    Settle();
    EXPECT_EQ(m_panel->m_selectedRow, 2);
    EXPECT_TRUE(m_panel->m_listCtrl->GetItemState(2, wxLIST_STATE_SELECTED));
}

// Every row colour and a red row, for a human look.
TEST_F(MessageListUpdateTest, ColoursScreenshot)
{
    m_panel->m_autoScrollButton->SetValue(false);
    {
        quorvLocker locker(&m_lock);
        auto& types = GetPreferences()->GetFilters()->m_messageTypes;
        types.resize(16);
        std::iota(types.begin(), types.end(), 0);
    }
    for (int32_t type = 0; type <= 14; ++type)
        Store()->m_messageType = type;
    Store()->m_authResult = 2;
    m_panel->UpdateList();
    m_panel->m_listCtrl->EnsureVisible(0);
    m_panel->m_listCtrl->SetItemState(15, 0, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(PumpUntil([&] { return m_panel->m_listCtrl->GetTopItem() == 0; })) << "row 0 at the top";
    ASSERT_TRUE(PumpUntilSettled()) << "the list to be laid out and painted";
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxString folder = wxString(QUORV_SHOT_DIR);
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxImage image =
        quorvtest::ShootScreen(m_panel->m_listCtrl->GetScreenRect(), folder + "/message_list_colours.png");
    ASSERT_TRUE(image.IsOk());
}

// Clear inside the progress dialog (a timer there) acts at once and stops the walk: the next
// capture's messages, numbered from 1 again, are listed once each by the next update.
TEST_F(MessageListUpdateTest, ClearDuringRebuild)
{
    StoreMany(20000);
    bool cleared = false;
    wxTimer inside;
    inside.Bind(wxEVT_TIMER,
                [&](wxTimerEvent&)
                {
                    if (!m_panel->m_updating || cleared)
                        return;
                    m_panel->Clear();
                    cleared = true;
                    StoreMany(10);
                });
    inside.Start(1);
    m_panel->ReloadList();
    inside.Stop();
    ASSERT_TRUE(cleared);
    EXPECT_EQ(Rows(), 0);
    m_panel->UpdateList();
    std::vector<uint64_t> expected(10);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(RowNumbers(), expected);
}

// Seven-digit message numbers: the "No." column widens at the update that lists them so that the
// newest number shows whole (the list leaves 8 pixels of a column beside its text), and a narrower
// list does not take it back below that.
TEST_F(MessageListUpdateTest, NumberColumnShowsTheLargestNumber)
{
    {
        quorvLocker locker(&m_lock);
        m_panel->m_count = 9999990;
    }
    StoreMany(20);
    m_panel->UpdateListWhenChanged();
    Settle();
    ASSERT_EQ(Cell(Rows() - 1, 0), "10000010");
    wxListCtrl* list = m_panel->m_listCtrl;
    const int needed = list->GetTextExtent("10000010").x + 8;
    EXPECT_GE(list->GetColumnWidth(0), needed);
    wxSizeEvent narrower(wxSize(200, list->GetSize().y), 0);
    m_panel->AutoSizeColumns(narrower);
    EXPECT_GE(list->GetColumnWidth(0), needed);
}
