// The device list panel as the main window hosts it, for the window benchmarks: inside its sub
// panel, in the two splitters, on a shown frame.
#pragma once

#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "devices/device_list_panel.h"

#include <wx/frame.h>
#include <wx/sizer.h>

inline quorvDeviceListPanel* BenchDevicePanel(wxMutex* lock, wxFrame* frame)
{
    auto* outer = new quorvSplitter(frame, 10201, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
    auto* inner = new quorvSplitter(outer, 10207, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH);
    outer->m_paneOne = inner;
    auto* sub = new quorvSubPanel("Devices", inner, 0);
    auto* panel = new quorvDeviceListPanel(lock, sub);
    sub->m_topSizer->Add(panel, 1, wxEXPAND | wxALL, 5);
    sub->m_content = panel;
    inner->Initialize(sub);
    outer->Initialize(inner);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(outer, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    return panel;
}
