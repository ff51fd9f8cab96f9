#include "controls/tip_window.h"
#include "gui_main.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/stattext.h>

namespace
{
class TipWindowTest : public quorvtest::FrameTest
{
protected:
    void TearDown() override
    {
        if (m_tip)
            m_tip->Destroy();
        FrameTest::TearDown();
    }

    // Shows text and returns the lines the tip's label lays it out in, once it is on screen.
    std::vector<std::string> ShownLines(const wxString& text)
    {
        if (!m_tip)
            m_tip = new quorvTipWindow(m_frame);
        m_tip->ShowText(text, wxPoint(60, 60));
        auto* label = dynamic_cast<wxStaticText*>(m_tip->GetChildren().GetFirst()->GetData());
        EXPECT_NE(label, nullptr);
        if (!label)
            return {};
        EXPECT_TRUE(
            quorvtest::PumpUntil([&] { return m_tip->IsShownOnScreen() && label->GetLabelText() == text; }))
            << "the tip to show the text";
        EXPECT_TRUE(quorvtest::PumpUntilSettled()) << "the shown tip to be laid out";
        GtkLabel* gtkLabel = GTK_LABEL(label->GetHandle());
        PangoLayout* layout = gtk_label_get_layout(gtkLabel);
        const std::string shown = pango_layout_get_text(layout);
        std::vector<std::string> lines;
        for (int at = 0; at < pango_layout_get_line_count(layout); ++at)
        {
            const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, at);
            lines.push_back(shown.substr(line->start_index, line->length));
        }
        // Nothing cut: the label has the room its lines take.
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        EXPECT_LE(width, label->GetSize().x);
        EXPECT_LE(height, label->GetSize().y);
        return lines;
    }

    // A picture of the screen for a human look.
    static void Shot(const char* name)
    {
        if (!getenv("QUORV_SHOT_DIR"))
            return;
        const std::string command =
            std::string("import -window root ") + getenv("QUORV_SHOT_DIR") + "/" + name;
        EXPECT_EQ(system(command.c_str()), 0);
    }

    quorvTipWindow* m_tip = nullptr;
};

// The line of the tip holding `part`; empty when no line holds all of it.
std::string LineHolding(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return line;
    return std::string();
}
} // namespace

// The mend a folder open to others is told with: the command to type stays on one line wherever
// the folder's name puts it in the text (it once broke after "`chmod"), and a command longer than
// a line still breaks, inside the tip's width.
TEST_F(TipWindowTest, CommandBetweenBackquotesStaysOnOneLine)
{
    // Up to a command of about 60 characters, which fits in a line of the tip.
    for (size_t length = 1; length <= 40; ++length)
    {
        const std::string folder = "/home/" + std::string(length, 'p');
        const std::string command = "`chmod go-w " + folder + "`";
        SCOPED_TRACE(folder);
        const std::vector<std::string> lines = ShownLines(wxString::FromUTF8(
            folder + " may be written by other users (mode 0777); " + command + " lets Quorvane use it"));
        EXPECT_GT(lines.size(), 1u) << "the text wraps";
        EXPECT_FALSE(LineHolding(lines, command).empty()) << "the lines: " << testing::PrintToString(lines);
        if (length == 35)
            Shot("tip_window_command_whole.png");
    }
    // The same command at a folder too long for one line: it breaks, and the label still has the
    // room all its lines take.
    const std::string folder = "/home/" + std::string(120, 'p');
    const std::string command = "`chmod go-w " + folder + "`";
    const std::vector<std::string> lines = ShownLines(wxString::FromUTF8(
        folder + " may be written by other users (mode 0777); " + command + " lets Quorvane use it"));
    EXPECT_TRUE(LineHolding(lines, command).empty()) << "the lines: " << testing::PrintToString(lines);
    Shot("tip_window_command_too_long.png");
}
