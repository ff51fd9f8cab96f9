// The main window's arrangement around a message list panel, for the window tests of what the
// panel opens: the frame (the application's top window, standing in for the main window) holds
// the outer splitter, whose left side is the messages splitter with the "Messages" sub panel
// above the details; the panel lives in that sub panel. The frame records the path of every
// open-capture-file command that reaches it.
#pragma once

#include "controls/extension_frame.h"
#include "controls/subpanel.h"
#include "core/base/ids.h"
#include "core/settings/prefs.h"
#include "gui_main.h"
#include "message_boxes.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/ptp_frame.h"
#include "core/store/msg.h"
#include "messages/message_list_panel.h"
#include "no_interface_api.h"
#include "test_util.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

namespace quorvtest
{
// Reads the capture file through the capture path into the panel, with an update every 200 ms as
// the main window's timer makes them, and a last one once the file is read.
inline void ReadCaptureFile(const std::string& path, quorvMessageListPanel* panel, quorvDevList* devices)
{
    ASSERT_EQ(PcapOpenCaptureFile(wxString(path), panel, devices), 1);
    wxLongLong nextUpdate = wxGetLocalTimeMillis() + 200;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            if (PcapIsCaptureFileRead())
                return true;
            if (wxGetLocalTimeMillis() >= nextUpdate)
            {
                panel->UpdateList();
                nextUpdate = wxGetLocalTimeMillis() + 200;
            }
            return false;
        },
        20000))
        << "the capture file " << path << " to be read";
    PcapStopCapture();
    ASSERT_TRUE(PumpUntil([] { return PcapCountCaptureThreads() == 0; }, 3000)) << "the capture threads to end";
    panel->UpdateList();
}

// The frame dissected and stored in the panel as the capture path stores it; the store keeps the
// only reference.
inline quorvMsg* StoreFrame(quorvMessageListPanel* panel, const PtpFrame& frame)
{
    quorvLocker locker(panel->GetLock());
    auto* message =
        new quorvMsg(panel->GetLock(), panel->m_count + 1, nullptr, nullptr, panel->m_memoryManager,
                     frame.Data().data(), uint32_t(frame.Size()), quorvCaptureTime{1700000000, 0});
    EXPECT_EQ(message->Dissect(), 1);
    panel->Add(message);
    message->Release();
    return message;
}

// A version 1 Sync over UDP/IPv4 from sequence id 5, with the subdomain name (16 bytes at most)
// and PTP_ASSIST (two-step) as asked.
inline PtpFrame V1SyncFrame(bool assist, const char* subdomain = "_DFLT")
{
    PtpFrame frame;
    frame.Ethernet(0x0800).Ipv4().Udp(319);
    frame.U16(1).U16(1); // versionPTP, versionNetwork
    std::vector<uint8_t> name(16, 0);
    for (size_t i = 0; subdomain[i] && i < name.size(); ++i)
        name[i] = uint8_t(subdomain[i]);
    frame.Bytes(name);
    frame.U8(1).U8(1).Bytes({0, 0x1B, 0x19, 0, 0, 1}).U16(1).U16(5); // source, sequenceId
    frame.U8(0).U8(0).U8(0).U8(assist ? 0x08 : 0x00).U32(0);         // control Sync, flags
    frame.Zeros(84);                                                 // the Sync body
    frame.EndUdp();
    return frame;
}

class PanelHostTest : public FrameTest
{
protected:
    void SetUp() override
    {
        if (m_readsFiles)
        {
            // The capture layer without a single interface: files only.
            PcapSetApi(&NO_INTERFACE_API);
            PcapInitialize(&m_lock);
            CreatePreferences(&m_lock, PcapGetFileInterfaceIndex());
        }
        else
            CreatePreferences(&m_lock);
        FrameTest::SetUp();
        wxTheApp->SetTopWindow(m_frame);
        m_frame->SetSize(40, 40, 1100, 700);
        m_frame->Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent& event) { m_opened.push_back(event.GetString().ToStdString()); },
            ID_OPEN_CAPTURE_FILE);
        m_outer = new quorvSplitter(m_frame, 10201, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        m_outer->SetMinimumPaneSize(1);
        m_inner = new quorvSplitter(m_outer, 10202, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        m_inner->SetMinimumPaneSize(1);
        m_devices = new quorvSplitter(m_outer, 10207, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
        m_devices->SetMinimumPaneSize(1);
        m_outer->m_paneOne = m_inner;
        m_outer->m_paneTwo = m_devices;
        m_sub = NewSubPanel("Messages", m_inner, 0);
        quorvSubPanel* details = NewSubPanel("Message Details", m_inner, 1);
        quorvSubPanel* devices = NewSubPanel("Devices", m_devices, 0);
        for (quorvSubPanel* other : {details, devices})
        {
            auto* content = new quorvPanel(other, wxID_ANY);
            other->m_topSizer->Add(content, 1, wxEXPAND, 5);
            other->m_content = content;
        }
        m_inner->SplitHorizontally(m_sub, details, 300);
        m_devices->Initialize(devices);
        m_outer->SplitVertically(m_inner, m_devices, 560);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_outer, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_frame->Layout();

        m_panel = new quorvMessageListPanel(&m_lock, m_sub);
        // One update lists every new message, however slow the machine.
        m_panel->m_updateBudget = std::chrono::hours(1);
        m_sub->m_topSizer->Add(m_panel, 1, wxEXPAND, 5);
        m_sub->m_content = m_panel;
        m_sub->Layout();
        m_frame->Layout();
        ASSERT_TRUE(PumpUntil([this] { return m_panel->m_listCtrl->IsShownOnScreen(); }))
            << "the message list to show on screen";
        ASSERT_TRUE(PumpUntilSettled()) << "the shown panel to be laid out";
    }

    void TearDown() override
    {
        MovePointer(wxPoint(5, 5));
        if (m_readsFiles)
        {
            PcapStopCapture();
            EXPECT_TRUE(PumpUntil([] { return PcapCountCaptureThreads() == 0; }, 3000))
                << "the capture threads to end";
            if (m_panel)
                m_panel->Clear();
            EXPECT_TRUE(PumpUntilSettled()) << "the cleared panel's events to be handled";
        }
        m_panel = nullptr;
        FrameTest::TearDown();
        // A detached sub panel's frame goes with the sub panel.
        EXPECT_TRUE(PumpUntil(
            []
            {
                for (wxWindow* window : wxTopLevelWindows)
                    if (dynamic_cast<quorvExtensionFrame*>(window))
                        return false;
                return true;
            }));
        ReleasePreferences();
        if (m_readsFiles)
        {
            PcapTerminate();
            PcapSetApi(nullptr);
        }
    }

    void ReadFile(const std::string& path, quorvDevList* devices) { ReadCaptureFile(path, m_panel, devices); }

    static quorvSubPanel* NewSubPanel(const char* title, quorvSplitter* splitter, int side)
    {
        auto* sub = new quorvSubPanel(title, splitter, side);
        sub->SetForegroundColour(*wxWHITE);
        sub->SetBackgroundColour(wxColour(0, 105, 180));
        return sub;
    }

    // Moves the real pointer to the middle of `window` and presses and releases the left button
    // there; returns at once, so that what the click opens runs in the caller's pumping.
    static void StartClick(wxWindow* window)
    {
        ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }))
            << window->GetName() << " to show on screen";
        const wxRect r = window->GetScreenRect();
        ASSERT_TRUE(MovePointer(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        ASSERT_TRUE(PumpUntilSettled()) << "the pointer's move onto " << window->GetName() << " to be handled";
        wxUIActionSimulator().MouseClick();
    }

    // Set by a fixture's constructor that reads capture files through the capture path.
    bool m_readsFiles = false;
    ScopedTempDir m_home;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvSplitter* m_outer = nullptr;
    quorvSplitter* m_inner = nullptr;
    quorvSplitter* m_devices = nullptr;
    quorvSubPanel* m_sub = nullptr;
    quorvMessageListPanel* m_panel = nullptr;
    // Paths of the open-capture-file commands that reached the frame, in order.
    std::vector<std::string> m_opened;
};
} // namespace quorvtest
