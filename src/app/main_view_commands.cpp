// The View menu's commands (panels, columns, update rate, inactivity duration), "Save Event
// Log...", and the splitters' and layout bitmaps' handlers that keep the panes' proportions.
//
// The handlers only pick the panel a command concerns and call its own operation, or read and
// write the layout settings; every settings access takes the model lock by itself and nothing is
// held across a panel's call. Every handler lets its event pass on.
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"

#include "controls/bitmap_button.h"
#include "controls/extension_frame.h"
#include "controls/label.h"
#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "core/base/model.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "devices/device_list_panel.h"
#include "messages/list_layout.h"
#include "messages/message_list_panel.h"

#include <iterator>

#include <wx/statbmp.h>

namespace
{
// The "Update Rate" items list QUORV_UPDATE_RATES in item order from the first id, the
// "Inactivity Duration" items QUORV_INACTIVITY_DURATIONS.
static_assert(std::size(QUORV_UPDATE_RATES) == ID_MENU_UPDATE_RATE_LAST - ID_MENU_UPDATE_RATE_FIRST + 1,
              "one rate per item");
static_assert(std::size(QUORV_INACTIVITY_DURATIONS) == ID_MENU_INACTIVITY_LAST - ID_MENU_INACTIVITY_FIRST + 1,
              "one duration per item");

// Stores the value under the lock and returns what the field holds then, again under the lock.
int32_t StoreAndReadBack(wxMutex* lock, int32_t& field, int32_t value)
{
    {
        quorvLocker locker(lock);
        field = value;
    }
    quorvLocker locker(lock);
    return field;
}

// The text as it is: a label's own SetText would escape an "&".
void SetLabelText(quorvLabel* label, const wxString& text)
{
    if (!label)
        return;
    label->BeginUpdate();
    label->SetLabel(text);
    label->EndUpdate();
}

void FlipToggle(quorvBitmapToggleButton* toggle)
{
    if (toggle)
        toggle->SetValue(!toggle->m_value);
}
} // namespace

void quorvMainFrame::ConnectViewCommands()
{
    m_mainSplitter->Connect(wxEVT_SIZE, wxSizeEventHandler(quorvMainFrame::OnMainSplitterSize), nullptr,
                            this);
    m_messagesSplitter->Connect(wxEVT_SIZE, wxSizeEventHandler(quorvMainFrame::OnMessagesSplitterSize),
                                nullptr, this);
    m_devicesSplitter->Connect(wxEVT_SIZE, wxSizeEventHandler(quorvMainFrame::OnDevicesSplitterSize), nullptr,
                               this);
    m_maximizeLeftBitmap->Connect(wxEVT_LEFT_UP, wxMouseEventHandler(quorvMainFrame::OnSplitFirstMaximized),
                                  nullptr, this);
    m_leftSplitEvenBitmap->Connect(wxEVT_LEFT_UP, wxMouseEventHandler(quorvMainFrame::OnSplitEven), nullptr,
                                   this);
    m_rightSplitEvenBitmap->Connect(wxEVT_LEFT_UP, wxMouseEventHandler(quorvMainFrame::OnSplitEvenSecond),
                                    nullptr, this);
    m_maximizeRightBitmap->Connect(wxEVT_LEFT_UP, wxMouseEventHandler(quorvMainFrame::OnSplitSecondMaximized),
                                   nullptr, this);
}

// ---- Panels ---------------------------------------------------------------------------------

void quorvMainFrame::ToggleEmbedded(quorvSubPanel* subPanel)
{
    // A frame that exists but is hidden counts as not detached: the panel goes into it again.
    const bool detached = subPanel->m_extensionFrame && subPanel->m_extensionFrame->IsShown();
    subPanel->SetEmbedded(detached);
}

void quorvMainFrame::OnMessagesShowHide(wxCommandEvent& event)
{
    m_messagesSubPanel->ToggleShown(event);
    event.Skip();
}

void quorvMainFrame::OnMessagesEmbedDetach(wxCommandEvent& event)
{
    ToggleEmbedded(m_messagesSubPanel);
    event.Skip();
}

void quorvMainFrame::OnMessagesPresentationMode(wxCommandEvent& event)
{
    m_messagesSubPanel->ShowOnSecondScreen(event);
    event.Skip();
}

void quorvMainFrame::OnColourization(wxCommandEvent& event)
{
    wxMouseEvent blank(wxEVT_NULL);
    m_messageListPanel->OpenColourizationRules(blank);
    event.Skip();
}

void quorvMainFrame::OnAutoScrollToggle(wxCommandEvent& event)
{
    FlipToggle(m_messageListPanel->m_autoScrollButton);
    event.Skip();
}

void quorvMainFrame::OnMessageColumn(wxCommandEvent& event)
{
    // The toolkit has flipped the check mark already; the panel keeps the layout settings.
    const int column = event.GetId() - ID_MENU_MESSAGE_COLUMNS;
    if (event.GetInt() <= 0)
        m_messageListPanel->HideColumn(column);
    else
        m_messageListPanel->ShowColumn(column, true);
    event.Skip();
}

void quorvMainFrame::OnDetailsShowHide(wxCommandEvent& event)
{
    m_detailsSubPanel->ToggleShown(event);
    event.Skip();
}

void quorvMainFrame::OnDetailsEmbedDetach(wxCommandEvent& event)
{
    ToggleEmbedded(m_detailsSubPanel);
    event.Skip();
}

void quorvMainFrame::OnDetailsPresentationMode(wxCommandEvent& event)
{
    m_detailsSubPanel->ShowOnSecondScreen(event);
    event.Skip();
}

void quorvMainFrame::OnAutoDeleteToggle(wxCommandEvent& event)
{
    // The panel copies the toggle into the settings at its next tick.
    FlipToggle(m_deviceListPanel->m_autoDeleteButton);
    event.Skip();
}

void quorvMainFrame::OnDeviceColumn(wxCommandEvent& event)
{
    const int index = event.GetId() - (ID_MENU_DEVICE_COLUMN_FIRST - 3);
    if (index >= 0 && index < quorvPrefsLayout::kColumnCount)
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        layout->m_deviceColumns[index] = event.GetInt() > 0;
    }
    m_deviceListPanel->UpdateList();
    event.Skip();
}

void quorvMainFrame::OnDevicesEmbedDetach(wxCommandEvent& event)
{
    ToggleEmbedded(m_devicesSubPanel);
    event.Skip();
}

void quorvMainFrame::OnDevicesShowHide(wxCommandEvent& event)
{
    m_devicesSubPanel->ToggleShown(event);
    event.Skip();
}

void quorvMainFrame::OnDevicesPresentationMode(wxCommandEvent& event)
{
    m_devicesSubPanel->ShowOnSecondScreen(event);
    event.Skip();
}

void quorvMainFrame::OnEventsPresentationMode(wxCommandEvent& event)
{
    m_eventsSubPanel->ShowOnSecondScreen(event);
    event.Skip();
}

void quorvMainFrame::OnEventsEmbedDetach(wxCommandEvent& event)
{
    ToggleEmbedded(m_eventsSubPanel);
    event.Skip();
}

void quorvMainFrame::OnEventsShowHide(wxCommandEvent& event)
{
    m_eventsSubPanel->ToggleShown(event);
    event.Skip();
}

void quorvMainFrame::OnSaveEventLog(wxCommandEvent& event)
{
    wxMouseEvent blank(wxEVT_NULL);
    m_eventLog->SaveLog(blank);
    event.Skip();
}

// ---- Update rate and inactivity duration ------------------------------------------------------

void quorvMainFrame::OnUpdateRate(wxCommandEvent& event)
{
    const int item = event.GetId() - ID_MENU_UPDATE_RATE_FIRST;
    if (item >= 0 && item < static_cast<int>(std::size(QUORV_UPDATE_RATES)))
    {
        // The main timer reads the rate at its next tick: nothing is restarted here.
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        const int32_t rate =
            StoreAndReadBack(layout->GetLock(), layout->m_updateRate, QUORV_UPDATE_RATES[item]);
        SetLabelText(m_messageListPanel->m_updateRateLabel, quorvUpdateRateText(rate));
    }
    event.Skip();
}

void quorvMainFrame::OnInactivityDuration(wxCommandEvent& event)
{
    const int item = event.GetId() - ID_MENU_INACTIVITY_FIRST;
    if (item >= 0 && item < static_cast<int>(std::size(QUORV_INACTIVITY_DURATIONS)))
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        const int32_t seconds = StoreAndReadBack(layout->GetLock(), layout->m_inactivityDuration,
                                                 QUORV_INACTIVITY_DURATIONS[item]);
        SetLabelText(m_deviceListPanel->m_inactivityLabel, InactivityDurationText(seconds));
    }
    event.Skip();
}

// ---- Splitters and layout bitmaps -----------------------------------------------------------

double* quorvMainFrame::SashRatioOf(quorvSplitter* splitter) const
{
    quorvPrefsLayout* layout = m_prefs->GetLayout();
    if (splitter == m_mainSplitter)
        return &layout->m_mainSashRatio;
    if (splitter == m_messagesSplitter)
        return &layout->m_messagesSashRatio;
    return &layout->m_devicesSashRatio;
}

void quorvMainFrame::RestoreSash(quorvSplitter* splitter)
{
    if (!splitter || !splitter->IsSplit())
        return;
    double ratio;
    {
        quorvLocker locker(m_prefs->GetLayout()->GetLock());
        ratio = *SashRatioOf(splitter);
    }
    // Width for the side-by-side main splitter, height for the others; never position 0, which
    // the toolkit takes for "centre".
    splitter->SetSashRatio(ratio);
}

void quorvMainFrame::StoreSash(quorvSplitter* splitter)
{
    EndUpdate();
    if (!splitter || !splitter->IsSplit())
        return;
    const wxSize size = splitter->GetSize();
    const int extent = splitter == m_mainSplitter ? size.x : size.y;
    if (extent <= 0)
        return;
    const double ratio = static_cast<double>(splitter->GetSashPosition()) / static_cast<double>(extent);
    quorvLocker locker(m_prefs->GetLayout()->GetLock());
    *SashRatioOf(splitter) = ratio;
}

void quorvMainFrame::OnMainSplitterSize(wxSizeEvent& event)
{
    RestoreSash(m_mainSplitter);
    event.Skip();
}

void quorvMainFrame::OnMessagesSplitterSize(wxSizeEvent& event)
{
    RestoreSash(m_messagesSplitter);
    event.Skip();
}

void quorvMainFrame::OnDevicesSplitterSize(wxSizeEvent& event)
{
    RestoreSash(m_devicesSplitter);
    event.Skip();
}

void quorvMainFrame::OnSashChanging(wxSplitterEvent& event)
{
    // Never vetoed.
    if (!IsFrozen())
        BeginUpdate();
    event.Skip();
}

void quorvMainFrame::OnMainSashChanged(wxSplitterEvent& event)
{
    StoreSash(m_mainSplitter);
    event.Skip();
}

void quorvMainFrame::OnMessagesSashChanged(wxSplitterEvent& event)
{
    StoreSash(m_messagesSplitter);
    event.Skip();
}

void quorvMainFrame::OnDevicesSashChanged(wxSplitterEvent& event)
{
    StoreSash(m_devicesSplitter);
    event.Skip();
}

void quorvMainFrame::SetMainSashRatio(double ratio)
{
    // Hidden message-side panels leave the main splitter unsplit: the stored ratio stays for later.
    if (!m_mainSplitter->IsSplit())
        return;
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        layout->m_mainSashRatio = ratio;
    }
    RestoreSash(m_mainSplitter);
}

void quorvMainFrame::OnSplitFirstMaximized(wxMouseEvent& event)
{
    SetMainSashRatio(0.999);
    event.Skip();
}

void quorvMainFrame::OnSplitEven(wxMouseEvent& event)
{
    SetMainSashRatio(0.5);
    event.Skip();
}

void quorvMainFrame::OnSplitEvenSecond(wxMouseEvent& event)
{
    OnSplitEven(event);
}

void quorvMainFrame::OnSplitSecondMaximized(wxMouseEvent& event)
{
    SetMainSashRatio(0.001);
    event.Skip();
}
