// Capture files dropped on the message list: one pcap or pcapng name becomes an open command for
// the main window, anything else an error box. Drops go through the drop target that the toolkit
// gives the list control, as a drop from the desktop's file manager does.
#include "panel_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/dnd.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

using quorvtest::PumpUntil;
using quorvtest::PumpUntilSettled;

namespace
{
using quorvtest::MessageBoxCatcher;

const char* const INVALID_TYPE = "Can not open file. Invalid file type.";
const char* const MORE_THAN_ONE = "Can not open more than one capture file at the same time.";

class DroppedFilesTest : public quorvtest::PanelHostTest
{
protected:
    wxFileDropTarget* ListTarget() const
    {
        return dynamic_cast<wxFileDropTarget*>(m_panel->m_listCtrl->GetDropTarget());
    }

    // Drops the files on the list's target; nothing may have reached the frame before the
    // queue is pumped.
    void Drop(const std::vector<std::string>& files)
    {
        wxFileDropTarget* target = ListTarget();
        ASSERT_NE(target, nullptr);
        wxArrayString paths;
        for (const std::string& file : files)
            paths.Add(file);
        target->OnDropFiles(20, 20, paths);
        EXPECT_TRUE(m_opened.empty()) << "processed during the drop";
        // What the drop queued may be nothing at all: wait until all queued has been handled.
        EXPECT_TRUE(PumpUntilSettled()) << "the drop's queued events to be handled";
    }
};
} // namespace

TEST_F(DroppedFilesTest, OneCaptureFileOrAnError)
{
    struct Case
    {
        std::vector<std::string> files;
        const char* opened; // null: nothing
        const char* box;    // null: none
    };
    const Case cases[] = {
        {{"/d/a.pcap"}, "/d/a.pcap", nullptr},
        {{"/d/b.pcapng"}, "/d/b.pcapng", nullptr},
        // The name alone decides: the file need not exist.
        {{"/no such folder/x y.pcap"}, "/no such folder/x y.pcap", nullptr},
        {{"a.PCAP"}, nullptr, INVALID_TYPE},
        {{"a.PcapNg"}, nullptr, INVALID_TYPE},
        {{"a.pcap.gz"}, nullptr, INVALID_TYPE},
        {{"a.cap"}, nullptr, INVALID_TYPE},
        {{"/d/pcap"}, nullptr, INVALID_TYPE},
        {{"/d/a.pcap", "/d/b.pcapng"}, nullptr, MORE_THAN_ONE},
        {{"a.cap", "b.cap", "c.cap"}, nullptr, MORE_THAN_ONE},
        {{}, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.files.empty() ? std::string("no file") : c.files[0]);
        MessageBoxCatcher catcher;
        m_opened.clear();
        Drop(c.files);
        if (c.opened)
            EXPECT_EQ(m_opened, std::vector<std::string>{c.opened});
        else
            EXPECT_TRUE(m_opened.empty());
        ASSERT_EQ(catcher.m_boxes.size(), c.box ? 1u : 0u);
        if (c.box)
        {
            const MessageBoxCatcher::Box& box = catcher.m_boxes[0];
            EXPECT_EQ(box.message, c.box);
            EXPECT_EQ(box.caption, "Error");
            EXPECT_TRUE(box.style & wxOK);
            EXPECT_FALSE(box.style & (wxCANCEL | wxYES_NO));
            EXPECT_TRUE(box.style & wxICON_ERROR);
            // The box belongs to the main window's part of the screen, not to the dialog-less list.
            EXPECT_EQ(box.parent, m_frame);
        }
    }
}

// Detached into its own frame, the panel's grandparent is that frame; the command still travels
// up to the main window, and once only.
TEST_F(DroppedFilesTest, ReachesTheMainWindowWhileDetached)
{
    m_sub->SetEmbedded(false);
    ASSERT_TRUE(
        PumpUntil([&] { return m_sub->m_extensionFrame && m_sub->m_extensionFrame->IsShownOnScreen(); }));
    ASSERT_EQ(m_panel->GetGrandParent(), m_sub->m_extensionFrame);
    Drop({"/d/a.pcap"});
    EXPECT_EQ(m_opened, std::vector<std::string>{"/d/a.pcap"});
    m_opened.clear();
    Drop({"/d/b.pcapng"});
    EXPECT_EQ(m_opened, std::vector<std::string>{"/d/b.pcapng"});

    MessageBoxCatcher catcher;
    m_opened.clear();
    Drop({"/d/a.PCAP"});
    EXPECT_TRUE(m_opened.empty());
    ASSERT_EQ(catcher.m_boxes.size(), 1u);
    EXPECT_EQ(catcher.m_boxes[0].message, INVALID_TYPE);
    m_sub->SetEmbedded(true);
    EXPECT_TRUE(PumpUntil([&] { return !m_sub->m_extensionFrame || !m_sub->m_extensionFrame->IsShownOnScreen(); }))
        << "the panel's own frame to be hidden";
    EXPECT_TRUE(PumpUntilSettled()) << "the embedding's events to be handled";
}

// The list control is the only drop target: not the panel, not the sub panel's header nor any of
// the tools the panel put there.
TEST_F(DroppedFilesTest, OnlyTheListAcceptsDrops)
{
    EXPECT_NE(ListTarget(), nullptr);
    EXPECT_EQ(m_panel->GetDropTarget(), nullptr);
    EXPECT_EQ(m_sub->GetDropTarget(), nullptr);
    EXPECT_EQ(m_sub->m_headerPanel->GetDropTarget(), nullptr);
    int tools = 0;
    for (wxWindow* child : m_sub->m_headerPanel->GetChildren())
    {
        EXPECT_EQ(child->GetDropTarget(), nullptr) << child->GetName() << " " << child->GetId();
        ++tools;
    }
    EXPECT_GE(tools, 14);
}
