// Message boxes answered in tests without being shown.
#pragma once

#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace quorvtest
{
// Answers every message box with OK instead of showing it, and records what it would have shown;
// other modal dialogs (a file chooser) are shown as they are.
class MessageBoxCatcher : public wxModalDialogHook
{
public:
    struct Box
    {
        std::string message;
        std::string caption;
        long style;
        wxWindow* parent;
    };

    MessageBoxCatcher() { Register(); }
    ~MessageBoxCatcher() override { Unregister(); }
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    std::vector<Box> m_boxes;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        m_boxes.push_back({box->GetMessage().ToStdString(), box->GetTitle().ToStdString(),
                           box->GetMessageDialogStyle(), box->GetParent()});
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};
} // namespace quorvtest
