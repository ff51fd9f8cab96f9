// Answering the toolkit's real file chooser as a user does: once the chooser is on screen and has
// the keyboard, Ctrl+L gives its location field, the path is typed and Return takes it (Escape
// cancels). The chooser runs a modal loop of its own, so the answer is driven from a timer that
// runs inside that loop; every step waits until the chooser shows that the previous one arrived.
#pragma once

#include "gui_main.h"
#include "message_boxes.h"

#include <gtk/gtk.h>

#include <functional>

#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

namespace quorvtest
{
class FileChooserAnswer
{
public:
    // Answers the next file chooser that appears with `path`; an empty path cancels it. A chooser
    // that does not appear within `timeoutMs` or cannot be answered fails the test, and is
    // cancelled whenever it comes.
    explicit FileChooserAnswer(const wxString& path, int timeoutMs = 60000) : m_path(path)
    {
        // The chooser stores its view settings when it closes; a test machine has no settings
        // service to take them.
        g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
        m_deadline = wxGetLocalTimeMillis() + timeoutMs;
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); });
        m_timer.Start(50);
    }
    ~FileChooserAnswer() { m_timer.Stop(); }
    FileChooserAnswer(const FileChooserAnswer&) = delete;
    FileChooserAnswer& operator=(const FileChooserAnswer&) = delete;

    // Runs once the chooser is on screen with the keyboard, before it is answered.
    void WhileOpen(const std::function<void()>& action) { m_whileOpen = action; }

    // The chooser on screen, if any (from WhileOpen: the one being answered).
    wxFileDialog* FindChooser() const
    {
        wxFileDialog* dialog = m_watch.m_open;
        return dialog && dialog->m_widget && gtk_widget_get_mapped(dialog->m_widget) ? dialog : nullptr;
    }

    // Whether a chooser was seen and answered, and what it showed.
    bool Answered() const { return m_answered; }
    const wxString& Title() const { return m_title; }
    const wxString& Message() const { return m_message; }
    const wxString& Wildcard() const { return m_wildcard; }
    long Style() const { return m_style; }
    // The name the chooser offered in its name field (save choosers).
    const wxString& OfferedName() const { return m_offeredName; }

private:
    // The toolkit keeps its file chooser out of the list of top-level windows: it is known by its
    // entry into the modal loop.
    class Watch : public wxModalDialogHook
    {
    public:
        Watch() { Register(); }
        ~Watch() override { Unregister(); }
        wxFileDialog* m_open = nullptr;

    protected:
        int Enter(wxDialog* dialog) override
        {
            if (auto* chooser = dynamic_cast<wxFileDialog*>(dialog))
                m_open = chooser;
            return wxID_NONE;
        }
        void Exit(wxDialog* dialog) override
        {
            if (dialog == m_open)
                m_open = nullptr;
        }
    };

    static GtkWidget* Focus(wxFileDialog* dialog)
    {
        return gtk_window_get_focus(GTK_WINDOW(dialog->m_widget));
    }

    static wxString EntryText(GtkWidget* widget)
    {
        if (!widget || !GTK_IS_ENTRY(widget))
            return wxString();
        return wxString::FromUTF8(gtk_entry_get_text(GTK_ENTRY(widget)));
    }

    void OnTick()
    {
        if (m_busy)
            return;
        wxFileDialog* dialog = FindChooser();
        if (!m_late && wxGetLocalTimeMillis() > m_deadline)
        {
            m_late = true;
            ADD_FAILURE() << "no file chooser appeared in time";
        }
        if (!dialog)
            return;
        m_busy = true;
        // One that comes too late is cancelled rather than left waiting for a user.
        if (m_late)
        {
            m_timer.Stop();
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        m_timer.Stop();
        m_title = dialog->GetTitle();
        m_message = dialog->GetMessage();
        m_wildcard = dialog->GetWildcard();
        m_style = dialog->GetWindowStyleFlag();
        if (!Drive(dialog))
        {
            // Never leave the test in the chooser's loop.
            if (FindChooser() == dialog)
                dialog->EndModal(wxID_CANCEL);
        }
        m_busy = false;
    }

    bool Drive(wxFileDialog* dialog)
    {
        GtkWindow* window = GTK_WINDOW(dialog->m_widget);
        // The window manager gives a new modal window the keyboard; the chooser then puts the
        // focus in one of its own widgets.
        if (!PumpUntil([&] { return gtk_window_is_active(window) && Focus(dialog); }, 10000))
        {
            ADD_FAILURE() << "the file chooser never got the keyboard";
            return false;
        }
        PumpFor(300);
        m_offeredName = EntryText(Focus(dialog));
        if (m_whileOpen)
            m_whileOpen();
        if (m_path.empty())
        {
            m_sim.Char(WXK_ESCAPE);
            m_answered = PumpUntil([&] { return FindChooser() != dialog; }, 5000);
            EXPECT_TRUE(m_answered) << "Escape did not close the file chooser";
            return m_answered;
        }
        // Ctrl+L: the location field (in a save chooser, the name field) takes the keyboard.
        m_sim.Char('l', wxMOD_CONTROL);
        if (!PumpUntil([&] { return Focus(dialog) && GTK_IS_ENTRY(Focus(dialog)); }, 5000))
        {
            ADD_FAILURE() << "Ctrl+L gave no location field";
            return false;
        }
        PumpFor(200);
        GtkWidget* entry = Focus(dialog);
        // Whatever the field holds (a save chooser's offered name) is replaced.
        m_sim.Char('a', wxMOD_CONTROL);
        PumpFor(100);
        m_sim.Char(WXK_DELETE);
        if (!PumpUntil([&] { return EntryText(entry).empty(); }, 3000))
        {
            ADD_FAILURE() << "the location field kept \"" << EntryText(entry) << "\"";
            return false;
        }
        m_sim.Text(m_path.utf8_str());
        // The field completes names as they are typed: a completion left after the whole path is
        // selected text, which Delete takes away.
        if (!PumpUntil([&] { return EntryText(entry).StartsWith(m_path); }, 5000))
        {
            ADD_FAILURE() << "typed \"" << m_path << "\", the field shows \"" << EntryText(entry) << "\"";
            return false;
        }
        PumpFor(300);
        if (EntryText(entry) != m_path)
        {
            m_sim.Char(WXK_DELETE);
            EXPECT_TRUE(PumpUntil([&] { return EntryText(entry) == m_path; }, 2000))
                << "the location entry to hold " << m_path;
        }
        EXPECT_EQ(EntryText(entry), m_path);
        m_sim.Char(WXK_RETURN);
        m_answered = PumpUntil([&] { return FindChooser() != dialog; }, 8000);
        EXPECT_TRUE(m_answered) << "Return did not take \"" << m_path << "\"";
        return m_answered;
    }

    Watch m_watch;
    std::function<void()> m_whileOpen;
    wxString m_path;
    wxLongLong m_deadline;
    wxTimer m_timer;
    wxUIActionSimulator m_sim;
    bool m_busy = false;
    bool m_late = false;
    bool m_answered = false;
    wxString m_title;
    wxString m_message;
    wxString m_wildcard;
    long m_style = 0;
    wxString m_offeredName;
};

} // namespace quorvtest
