#include "controls/message_box_wrap.h"
#include "gui_main.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

namespace
{
// The message box GTK has on screen; null while none is.
GtkWidget* ShownMessageBox()
{
    GtkWidget* shown = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next)
        if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data)))
            shown = GTK_WIDGET(at->data);
    g_list_free(windows);
    return shown;
}

// What a shown box was seen to be, read while it was up.
struct SeenBox
{
    bool seen = false;
    wxRect onScreen;
    // The message label's text as the toolkit has it (what a user copies), the label's own
    // rectangle inside the box and the size its laid-out lines take.
    std::string text;
    wxRect label;
    wxSize lines;
    bool ellipsized = false;
    // The width of the text's widest word, between the places where lines may end without
    // breaking a word.
    int widestWord = 0;
};

// Reads the box once it has been on screen at the same place and size for a few ticks of the
// timer (its size settled), takes a picture of it for a human look, and closes it.
class BoxReader : public wxTimer
{
public:
    BoxReader(SeenBox* seen, const std::string& shot) : m_seen(seen), m_shot(shot) {}

    void Notify() override
    {
        GtkWidget* box = ShownMessageBox();
        if (!box)
            return;
        GdkWindow* window = gtk_widget_get_window(box);
        int x = 0;
        int y = 0;
        gdk_window_get_origin(window, &x, &y);
        const wxRect onScreen(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
        m_steady =
            onScreen == m_last && onScreen.width == gtk_widget_get_allocated_width(box) ? m_steady + 1 : 0;
        m_last = onScreen;
        if (m_steady < 3)
            return;
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
        GList* children = gtk_container_get_children(GTK_CONTAINER(area));
        GtkLabel* label = children && GTK_IS_LABEL(children->data) ? GTK_LABEL(children->data) : nullptr;
        g_list_free(children);
        if (label)
        {
            m_seen->text = gtk_label_get_text(label);
            int left = 0;
            int top = 0;
            gtk_widget_translate_coordinates(GTK_WIDGET(label), box, 0, 0, &left, &top);
            m_seen->label = wxRect(left, top, gtk_widget_get_allocated_width(GTK_WIDGET(label)),
                                   gtk_widget_get_allocated_height(GTK_WIDGET(label)));
            PangoLayout* layout = gtk_label_get_layout(label);
            pango_layout_get_pixel_size(layout, &m_seen->lines.x, &m_seen->lines.y);
            m_seen->ellipsized = pango_layout_is_ellipsized(layout);
            PangoLayout* words = gtk_widget_create_pango_layout(GTK_WIDGET(label), m_seen->text.c_str());
            pango_layout_set_wrap(words, PANGO_WRAP_WORD);
            pango_layout_set_width(words, PANGO_SCALE);
            pango_layout_get_pixel_size(words, &m_seen->widestWord, nullptr);
            g_object_unref(words);
        }
        m_seen->onScreen = onScreen;
        m_seen->seen = true;
        if (getenv("QUORV_SHOT_DIR"))
        {
            const std::string command =
                std::string("import -window root ") + getenv("QUORV_SHOT_DIR") + "/" + m_shot;
            EXPECT_EQ(system(command.c_str()), 0);
        }
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
    }

private:
    SeenBox* m_seen;
    std::string m_shot;
    wxRect m_last;
    int m_steady = 0;
};
} // namespace

// A box naming a folder whose name has no place where a line could end (one of 234 characters
// made a box 1790 pixels wide on a screen of 1600, its text cut; here one of 255, the longest a
// name may be, on this wider screen) keeps within the screen and shows its whole text, unchanged,
// for the boxes the program asks with and those it tells with.
TEST(MessageBoxWrap, LongPathStaysWithinTheScreen)
{
    quorvWrapMessageBoxesWithinScreen();
    std::string name;
    while (name.size() < 255)
        name += "CAPTUREARCHIVE2026";
    name.resize(255);
    const std::string dump = "/home/pu/" + name + "/dump.pcap";
    struct Case
    {
        const char* shot;
        std::string message;
        long style;
    };
    const Case cases[] = {
        {"message_box_long_path_error.png",
         "The old dump file could not be deleted.\n" + dump + " cannot be removed: Permission denied.",
         wxOK | wxICON_ERROR},
        {"message_box_long_path_question.png",
         "The old dump file '" + dump + "' still exists. Shall it be deleted?", wxYES_NO | wxICON_QUESTION},
    };
    const wxRect screen = wxDisplay(0u).GetGeometry();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shot);
        SeenBox seen;
        BoxReader reader(&seen, c.shot);
        // Closes the box when it never settles, so that the test ends and says so.
        wxTimer deadline;
        deadline.Bind(wxEVT_TIMER,
                      [](wxTimerEvent&)
                      {
                          if (GtkWidget* box = ShownMessageBox())
                              gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
                      });
        reader.Start(50);
        deadline.StartOnce(15000);
        wxMessageBox(wxString::FromUTF8(c.message), "Auto Dump", c.style);
        reader.Stop();
        deadline.Stop();
        ASSERT_TRUE(seen.seen) << "the box to settle on screen within 15 s";
        ASSERT_GT(seen.widestWord, screen.width) << "the text would fit without breaking inside a word";
        EXPECT_TRUE(screen.Contains(seen.onScreen))
            << "the box lies at " << seen.onScreen.x << "," << seen.onScreen.y << " " << seen.onScreen.width
            << "x" << seen.onScreen.height << " on a screen of " << screen.width << "x" << screen.height;
        EXPECT_EQ(seen.text, c.message);
        EXPECT_LE(seen.label.GetRight(), seen.onScreen.width);
        EXPECT_LE(seen.lines.x, seen.label.width);
        EXPECT_LE(seen.lines.y, seen.label.height);
        EXPECT_FALSE(seen.ellipsized);
    }
}
