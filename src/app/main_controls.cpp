// The window tree inside the main window: the middle row with the main splitter, the two inner
// splitters and the four sub panels that host the content panels.
#include "app/app_ids.h"
#include "app/main_frame.h"
#include "app/event_log.h"

#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "core/base/types.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msglist.h"

#include <wx/intl.h>

namespace
{
const wxColour DARK_BLUE(0, 105, 180);
constexpr long PANEL_STYLE = wxCLIP_CHILDREN | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE;
constexpr long SPLITTER_STYLE = PANEL_STYLE | wxSP_3DSASH;

quorvSplitter* NewSplitter(wxWindow* parent, int id)
{
    auto* splitter = new quorvSplitter(parent, id, wxDefaultPosition, wxDefaultSize, SPLITTER_STYLE);
    splitter->SetMinimumPaneSize(1);
    splitter->SetForegroundColour(DARK_BLUE);
    splitter->SetBackgroundColour(*wxWHITE);
    return splitter;
}

quorvSubPanel* NewSubPanel(const wxString& title, quorvSplitter* splitter, int side)
{
    auto* subPanel = new quorvSubPanel(title, splitter, side);
    subPanel->SetForegroundColour(*wxWHITE);
    subPanel->SetBackgroundColour(DARK_BLUE);
    return subPanel;
}
} // namespace

void quorvMainFrame::CreateControls()
{
    SetMenuBar(CreateMenuBar());

    m_frameSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_frameSizer);
    m_middleRow = new wxBoxSizer(wxHORIZONTAL);
    m_frameSizer->Add(m_middleRow, 1, wxEXPAND, 5);

    CreateSplitters();
    m_mainSplitter->Slot(0) = m_messagesSplitter;
    m_mainSplitter->Slot(1) = m_devicesSplitter;
    CreateContentPanels();
}

void quorvMainFrame::CreateSplitters()
{
    m_mainSplitter = NewSplitter(this, ID_MAIN_SPLITTER);

    m_messagesSplitter = NewSplitter(m_mainSplitter, ID_MESSAGES_SPLITTER);
    m_messagesSubPanel = NewSubPanel("Messages", m_messagesSplitter, 0);
    m_detailsSubPanel = NewSubPanel("Message Details", m_messagesSplitter, 1);
    m_messagesSplitter->SplitHorizontally(m_messagesSubPanel, m_detailsSubPanel, 300);

    m_devicesSplitter = NewSplitter(m_mainSplitter, ID_DEVICES_SPLITTER);
    m_devicesSubPanel = NewSubPanel("Devices", m_devicesSplitter, 0);
    m_eventsSubPanel = NewSubPanel("Events", m_devicesSplitter, 1);
    m_devicesSplitter->SplitHorizontally(m_devicesSubPanel, m_eventsSubPanel, 300);

    m_mainSplitter->SplitVertically(m_messagesSplitter, m_devicesSplitter, 512);
    m_middleRow->Add(m_mainSplitter, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
}

void quorvMainFrame::CreateContentPanels()
{
    // Until the message list and device list panels exist, the program's store and device list
    // are the core's own objects; the panels will be these objects and take their place.
    m_messageList = new quorvMsgList(m_lock);
    m_deviceList = new quorvDevList(m_lock);

    quorvSubPanel* const subPanels[QUORV_PANEL_COUNT] = {m_messagesSubPanel, m_detailsSubPanel,
                                                         m_devicesSubPanel, m_eventsSubPanel};
    quorvPrefsLayout* layout = m_prefs->GetLayout();
    wxMouseEvent blank(wxEVT_NULL);
    for (int index = 0; index < QUORV_PANEL_COUNT; ++index)
    {
        quorvSubPanel* subPanel = subPanels[index];
        if (index == QUORV_PANEL_EVENTS)
        {
            m_eventLog = new quorvEventLogPanel(subPanel);
            subPanel->m_content = m_eventLog;
            subPanel->m_topSizer->Add(m_eventLog, 1, wxEXPAND, 5);
        }
        bool hidden;
        {
            quorvLocker locker(layout->GetLock());
            for (int i = 0; i < 4; ++i)
                subPanel->m_frameRect[i] = layout->m_panelRect[index][i];
            hidden = layout->m_panelHidden[index];
        }
        if (hidden)
            subPanel->ToggleShown(blank);
    }
}
