// A details panel on a plain frame, messages dissected from built frames, and the pointer over a
// row: what the page tests share.
#pragma once

#include "core/base/model.h"
#include "core/settings/prefs.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "details/message_details_panel.h"
#include "gui_main.h"
#include "image_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/filename.h>

namespace quorvtest
{
class DetailsPanelTest : public FrameTest
{
protected:
    void SetUp() override
    {
        CreatePreferences(&m_lock);
        FrameTest::SetUp();
        m_frame->SetSize(40, 40, 1200, 700);
        m_panel = new quorvMessageDetailsPanel(m_frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_panel, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_frame->Layout();
        PumpFor(50);
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        for (quorvMsg* message : m_messages)
            message->Release();
        m_messages.clear();
        ReleasePreferences();
    }

    quorvMsg* Dissected(const std::vector<uint8_t>& frame)
    {
        auto* message =
            new quorvMsg(&m_lock, m_messages.size() + 1, nullptr, nullptr, m_store.m_memoryManager,
                         frame.data(), uint32_t(frame.size()), {44800, 500000});
        message->Dissect();
        m_messages.push_back(message);
        return message;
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
        PumpFor(300);
        wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        EXPECT_TRUE(ShootScreen(window->GetScreenRect(), wxString(QUORV_SHOT_DIR) + "/" + name).IsOk());
    }

    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList m_store{&m_lock};
    std::vector<quorvMsg*> m_messages;
    quorvMessageDetailsPanel* m_panel = nullptr;
};
} // namespace quorvtest
