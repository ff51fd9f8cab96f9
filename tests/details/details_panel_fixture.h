// A details panel on a plain frame, messages dissected from built frames, and the pointer over a
// row: what the page tests share.
#pragma once

#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "core/base/model.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "details/message_details_panel.h"
#include "gui_main.h"
#include "image_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace quorvtest
{
// 12:26:40.500000 UTC on the first day.
constexpr quorvCaptureTime DETAILS_CAPTURE_TIME = {44800, 500000};

// Whether GTK shows the window's vertical scrollbar (its automatic policy unmaps a bar that has
// nothing to scroll; the toolkit's IsScrollbarShown does not follow that).
inline bool VerticalScrollbarShown(wxWindow* window)
{
    GtkRange* bar = window->m_scrollBar[wxWindow::ScrollDir_Vert];
    return bar && gtk_widget_get_mapped(GTK_WIDGET(bar));
}

// Real wheel turns (button 4 up, 5 down) over the window until `done` holds, or 45 turns have gone
// by; three turns a time, each a program of its own to start.
inline bool WheelUntil(wxWindow* window, int button, const std::function<bool()>& done)
{
    const wxRect area = window->GetScreenRect();
    if (!MovePointer(area.GetPosition() + wxPoint(area.width / 3, area.height / 2)))
        return false;
    const wxString command = wxString::Format("xdotool click --repeat 3 --delay 20 %d", button);
    for (int turns = 0; turns < 45 && !done(); turns += 3)
    {
        EXPECT_EQ(wxExecute(command, wxEXEC_SYNC | wxEXEC_NODISABLE), 0);
        // A short wait for the turns to arrive; the loop itself decides whether they did enough.
        if (PumpUntil(done, 100))
            break;
    }
    return done();
}

class DetailsPanelTest : public FrameTest
{
protected:
    explicit DetailsPanelTest(int frameHeight = 700) : m_frameHeight(frameHeight) {}

    void SetUp() override
    {
        CreatePreferences(&m_lock);
        // A test before may have stored another sash place: the pages get half the height.
        {
            quorvPrefsLayout* layout = GetPreferences()->GetLayout();
            quorvLocker locker(layout->GetLock());
            layout->m_detailsSashRatio = 0.5;
        }
        FrameTest::SetUp();
        m_frame->SetSize(40, 40, 1200, m_frameHeight);
        m_panel = new quorvMessageDetailsPanel(m_frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_panel, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_frame->Layout();
        ASSERT_TRUE(PumpUntilSettled()) << "the panel's layout to be handled";
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        for (quorvMsg* message : m_messages)
            message->Release();
        m_messages.clear();
        ReleasePreferences();
    }

    // The message is kept until the test ends; `status` receives what the dissector returned.
    quorvMsg* Dissected(const std::vector<uint8_t>& frame, quorvCaptureTime time = DETAILS_CAPTURE_TIME,
                        int* status = nullptr)
    {
        auto* message = new quorvMsg(&m_lock, m_messages.size() + 1, nullptr, nullptr,
                                     m_store.m_memoryManager, frame.data(), uint32_t(frame.size()), time);
        const int result = message->Dissect();
        if (status)
            *status = result;
        m_messages.push_back(message);
        return message;
    }

    // A new panel in a "Message Details" sub panel, as the main window hosts it, so that it can be
    // detached; the panel of SetUp goes.
    quorvSubPanel* HostInSubPanel()
    {
        m_panel->Destroy();
        auto* splitter = new quorvSplitter(m_frame, wxID_ANY);
        auto* host = new quorvSubPanel("Message Details", splitter, 0);
        m_panel = new quorvMessageDetailsPanel(host);
        host->m_topSizer->Add(m_panel, 1, wxEXPAND | wxALL, 5);
        host->m_content = m_panel;
        splitter->Initialize(host);
        m_frame->GetSizer()->Clear();
        m_frame->GetSizer()->Add(splitter, 1, wxEXPAND);
        m_frame->Layout();
        EXPECT_TRUE(PumpUntilSettled()) << "the host's layout to be handled";
        return host;
    }

    static wxString ClipboardText()
    {
        wxString copied;
        if (!wxTheClipboard->Open())
            return "<clipboard not open>";
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            copied = data.GetText();
        wxTheClipboard->Close();
        return copied;
    }

    quorvMsg* Show(const std::vector<uint8_t>& frame)
    {
        quorvMsg* message = Dissected(frame);
        m_panel->SetMessage(message, false);
        return message;
    }

    wxString SelectedTab() const
    {
        const int selection = m_panel->m_notebook->GetSelection();
        return selection == wxNOT_FOUND ? wxString("<none>")
                                        : m_panel->m_notebook->GetPageText(size_t(selection));
    }

    bool SelectTab(const wxString& title)
    {
        for (size_t i = 0; i < m_panel->m_notebook->GetPageCount(); ++i)
            if (m_panel->m_notebook->GetPageText(i) == title)
            {
                m_panel->m_notebook->SetSelection(i);
                return true;
            }
        return false;
    }

    const std::vector<quorvDetailsField>& Rows(quorvDetailsPage page) const
    {
        return m_panel->m_pageFields[page];
    }

    wxString Value(quorvDetailsPage page, size_t row) const
    {
        return m_panel->m_pageFields[page].at(row).value->GetLabelText();
    }

    // The pointer moves over a label of the selected page: what the grid marks, as hex text.
    wxString MarkedBy(quorvLabel* label)
    {
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetEventObject(label);
        motion.SetId(label->GetId());
        label->GetEventHandler()->ProcessEvent(motion);
        return m_panel->m_selectedRawData;
    }

    // The selected cells of the raw data grid, as (row, column) pairs in row order.
    std::vector<std::pair<int, int>> MarkedCells() const
    {
        std::vector<std::pair<int, int>> cells;
        for (int row = 0; row < m_panel->m_rawDataGrid->GetNumberRows(); ++row)
            for (int col = 0; col < 18; ++col)
                if (m_panel->m_rawDataGrid->IsInSelection(row, col))
                    cells.emplace_back(row, col);
        return cells;
    }

    static wxString Hex(const std::vector<uint8_t>& frame, size_t offset, size_t length)
    {
        wxString text;
        for (size_t i = offset; i < offset + length && i < frame.size(); ++i)
            text += wxString::Format("%02x", frame[i]);
        return text;
    }

    void Shoot(wxWindow* window, const wxString& name)
    {
        window->Refresh();
        window->Update();
        EXPECT_TRUE(PumpUntilSettled()) << "the repaint to be handled";
        wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        EXPECT_TRUE(ShootScreen(window->GetScreenRect(), wxString(QUORV_SHOT_DIR) + "/" + name).IsOk());
    }

    const int m_frameHeight;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList m_store{&m_lock};
    std::vector<quorvMsg*> m_messages;
    quorvMessageDetailsPanel* m_panel = nullptr;
};
} // namespace quorvtest
