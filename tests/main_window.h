// The main window's arrangement of splitters and sub panels, for the tests of the panels the main
// window hosts: the outer splitter 10201 with the inner splitters 10202 (messages above message
// details) and 10207 (devices above events), each side a sub panel with the main window's colours
// and a content panel made by the test.
#pragma once

#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"

#include <functional>

#include <wx/frame.h>
#include <wx/sizer.h>

namespace quorvtest
{
struct MainWindowPanelSpec
{
    const char* title;
    int splitter;
    int side;
};
// As the main window builds them.
inline const MainWindowPanelSpec MAIN_WINDOW_PANELS[QUORV_PANEL_COUNT] = {
    {"Messages", 0, 0},
    {"Message Details", 0, 1},
    {"Devices", 1, 0},
    {"Events", 1, 1},
};

struct MainWindowArrangement
{
    quorvSplitter* outer = nullptr;
    quorvSplitter* inner[2] = {};
    quorvSubPanel* sub[QUORV_PANEL_COUNT] = {};
    wxWindow* content[QUORV_PANEL_COUNT] = {};
};

// Builds the arrangement on frame, as the main window's CreateControls does: makeContent makes
// the content panel of each sub panel as its child. The settings must exist.
inline MainWindowArrangement BuildMainWindow(wxFrame* frame, wxMutex* lock,
                                             const std::function<wxWindow*(quorvSubPanel*, int)>& makeContent)
{
    MainWindowArrangement made;
    made.outer = new quorvSplitter(frame, 10201, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
    made.outer->SetMinimumPaneSize(1);
    made.inner[0] = new quorvSplitter(made.outer, 10202, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
    made.inner[1] = new quorvSplitter(made.outer, 10207, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
    made.outer->m_paneOne = made.inner[0];
    made.outer->m_paneTwo = made.inner[1];
    quorvPrefsLayout* layout = GetPreferences()->GetLayout();
    for (int i = 0; i < QUORV_PANEL_COUNT; ++i)
    {
        const MainWindowPanelSpec& spec = MAIN_WINDOW_PANELS[i];
        made.inner[i / 2]->SetMinimumPaneSize(1);
        auto* sub = new quorvSubPanel(spec.title, made.inner[spec.splitter], spec.side);
        sub->SetForegroundColour(*wxWHITE);
        sub->SetBackgroundColour(wxColour(0, 105, 180));
        wxWindow* content = makeContent(sub, i);
        sub->m_topSizer->Add(content, 1, wxEXPAND | wxALL, 5);
        sub->m_content = content;
        {
            quorvLocker locker(lock);
            for (int k = 0; k < 4; ++k)
                sub->m_frameRect[k] = layout->m_panelRect[i][k];
        }
        made.sub[i] = sub;
        made.content[i] = content;
    }
    made.inner[0]->SplitHorizontally(made.sub[0], made.sub[1], 300);
    made.inner[1]->SplitHorizontally(made.sub[2], made.sub[3], 300);
    made.outer->SplitVertically(made.inner[0], made.inner[1], 512);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(made.outer, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    return made;
}
} // namespace quorvtest
