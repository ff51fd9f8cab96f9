#include "app/main_frame.h"

#include "app/app_ids.h"
#include "app/event_log.h"
#include "controls/palette.h"
#include "controls/splitter.h"
#include "controls/subpanel.h"
#include "core/base/ids.h"
#include "core/base/log.h"
#include "core/base/result.h"
#include "core/base/root_environment.h"
#include "core/base/temp_folder.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/settings_file.h"
#include "core/store/msg.h"
#include "core/store/msg_event.h"
#include "core/store/msglist.h"
#include "core/model/net.h"
#include "details/message_details_panel.h"
#include "devices/device_list_panel.h"
#include "messages/message_list_panel.h"
#include "resources/builtin_images.h"

#include <cstdio>
#include <unistd.h>

#include <gtk/gtk.h>

#include <wx/display.h>
#include <wx/icon.h>
#include <wx/msgdlg.h>
#include <wx/taskbar.h>

namespace
{

// Initial sash positions, set once the controls exist.
struct SashStart
{
    int splitterId;
    int position;
};
const SashStart SASH_STARTS[] = {
    {ID_MAIN_SPLITTER, 512},
    {ID_MESSAGES_SPLITTER, 300},
    {ID_DEVICES_SPLITTER, 300},
};
} // namespace

wxIMPLEMENT_CLASS(quorvMainFrame, wxFrame);

wxBEGIN_EVENT_TABLE(quorvMainFrame, quorvFrame)
    EVT_CLOSE(quorvMainFrame::OnClose)
    EVT_MENU(ID_MENU_EXIT, quorvMainFrame::OnExit)
    EVT_TIMER(ID_MAIN_TIMER, quorvMainFrame::OnTimer)
    EVT_QUORV_MESSAGE_SELECTED(ID_MESSAGE_SELECTED, quorvMainFrame::OnMessageSelected)
    EVT_MENU(ID_MENU_OPEN, quorvMainFrame::OnOpenCapture)
    EVT_MENU(ID_MENU_SAVE_AS, quorvMainFrame::OnSaveCapture)
    EVT_MENU(ID_MENU_PAUSE_RESUME, quorvMainFrame::OnMenuPauseResume)
    EVT_MENU(ID_MENU_RESET, quorvMainFrame::OnMenuReset)
    EVT_BUTTON(ID_START_CAPTURE, quorvMainFrame::OnStartCapture)
    EVT_BUTTON(ID_OPEN_CAPTURE_FILE, quorvMainFrame::OnOpenCapture)
    EVT_BUTTON(ID_DEVICE_ADDED, quorvMainFrame::OnDeviceAdded)
    EVT_BUTTON(ID_DEVICE_REMOVED, quorvMainFrame::OnDeviceRemoved)
    EVT_BUTTON(ID_DEVICE_STATE_CHANGED, quorvMainFrame::OnDeviceStateChanged)
    EVT_BUTTON(ID_DEVICE_TYPE_CHANGED, quorvMainFrame::OnDeviceTypeChanged)
    EVT_QUORV_NETWORK(ID_NETWORK_EVENT, quorvMainFrame::OnNetworkEvent)
    // Display filter and dialog commands (main_dialog_commands.cpp).
    EVT_MENU_RANGE(ID_INTERFACE_FILTER_ALL, ID_INTERFACE_FILTER_LAST, quorvMainFrame::OnInterfaceFilter)
    EVT_MENU_RANGE(ID_PROTOCOL_FILTER_ALL, ID_PROTOCOL_FILTER_LAST, quorvMainFrame::OnProtocolFilter)
    EVT_MENU_RANGE(ID_MESSAGE_FILTER_ALL, ID_MESSAGE_FILTER_LAST, quorvMainFrame::OnMessageFilter)
    EVT_MENU_RANGE(ID_DEVICE_FILTER_ALL, ID_DEVICE_FILTER_LAST, quorvMainFrame::OnDeviceFilter)
    EVT_BUTTON(ID_DEVICE_FILTER_CHANGED, quorvMainFrame::OnDeviceFilter)
    EVT_MENU(ID_MENU_SAVE_FILTERED, quorvMainFrame::OnSaveFilteredCapture)
    EVT_MENU(ID_MENU_IMPORT_KEY_FILE, quorvMainFrame::OnImportKeyFile)
    EVT_MENU(ID_MENU_PREFERENCES, quorvMainFrame::OnMenuPreferences)
    EVT_MENU(ID_MENU_ABOUT, quorvMainFrame::OnAbout)
    // View commands and layouts (main_view_commands.cpp, main_layout.cpp).
    EVT_MENU(ID_MENU_MESSAGES_SHOW_HIDE, quorvMainFrame::OnMessagesShowHide)
    EVT_MENU(ID_MENU_MESSAGES_EMBED_DETACH, quorvMainFrame::OnMessagesEmbedDetach)
    EVT_MENU(ID_MENU_MESSAGES_PRESENTATION, quorvMainFrame::OnMessagesPresentationMode)
    EVT_MENU(ID_MENU_COLOURIZATION, quorvMainFrame::OnColourization)
    EVT_MENU(ID_MENU_AUTO_SCROLL, quorvMainFrame::OnAutoScrollToggle)
    EVT_MENU_RANGE(ID_MENU_MESSAGE_COLUMN_FIRST, ID_MENU_MESSAGE_COLUMN_LAST, quorvMainFrame::OnMessageColumn)
    EVT_MENU_RANGE(ID_MENU_UPDATE_RATE_FIRST, ID_MENU_UPDATE_RATE_LAST, quorvMainFrame::OnUpdateRate)
    EVT_MENU(ID_MENU_DETAILS_SHOW_HIDE, quorvMainFrame::OnDetailsShowHide)
    EVT_MENU(ID_MENU_DETAILS_EMBED_DETACH, quorvMainFrame::OnDetailsEmbedDetach)
    EVT_MENU(ID_MENU_DETAILS_PRESENTATION, quorvMainFrame::OnDetailsPresentationMode)
    EVT_MENU(ID_MENU_AUTO_DELETE, quorvMainFrame::OnAutoDeleteToggle)
    EVT_MENU_RANGE(ID_MENU_INACTIVITY_FIRST, ID_MENU_INACTIVITY_LAST, quorvMainFrame::OnInactivityDuration)
    EVT_MENU_RANGE(ID_MENU_DEVICE_COLUMN_FIRST, ID_MENU_DEVICE_COLUMN_LAST, quorvMainFrame::OnDeviceColumn)
    EVT_MENU(ID_MENU_DEVICES_EMBED_DETACH, quorvMainFrame::OnDevicesEmbedDetach)
    EVT_MENU(ID_MENU_DEVICES_SHOW_HIDE, quorvMainFrame::OnDevicesShowHide)
    EVT_MENU(ID_MENU_DEVICES_PRESENTATION, quorvMainFrame::OnDevicesPresentationMode)
    EVT_MENU(ID_MENU_EVENTS_PRESENTATION, quorvMainFrame::OnEventsPresentationMode)
    EVT_MENU(ID_MENU_EVENTS_EMBED_DETACH, quorvMainFrame::OnEventsEmbedDetach)
    EVT_MENU(ID_MENU_EVENTS_SHOW_HIDE, quorvMainFrame::OnEventsShowHide)
    EVT_MENU(ID_MENU_SAVE_EVENT_LOG, quorvMainFrame::OnSaveEventLog)
    EVT_SPLITTER_SASH_POS_CHANGING(ID_MAIN_SPLITTER, quorvMainFrame::OnSashChanging)
    EVT_SPLITTER_SASH_POS_CHANGING(ID_MESSAGES_SPLITTER, quorvMainFrame::OnSashChanging)
    EVT_SPLITTER_SASH_POS_CHANGING(ID_DEVICES_SPLITTER, quorvMainFrame::OnSashChanging)
    EVT_SPLITTER_SASH_POS_CHANGED(ID_MAIN_SPLITTER, quorvMainFrame::OnMainSashChanged)
    EVT_SPLITTER_SASH_POS_CHANGED(ID_MESSAGES_SPLITTER, quorvMainFrame::OnMessagesSashChanged)
    EVT_SPLITTER_SASH_POS_CHANGED(ID_DEVICES_SPLITTER, quorvMainFrame::OnDevicesSashChanged)
    EVT_SIZE(quorvMainFrame::OnSize)
wxEND_EVENT_TABLE()

bool quorvMainFrame::CanStart(int32_t captureStatus, const wxString& captureFile)
{
    return captureStatus == QUORV_RESULT_SUCCESS ||
           (captureStatus == QUORV_RESULT_NO_INTERFACE && !captureFile.empty());
}

quorvMainFrame::quorvMainFrame(wxWindow* parent, const wxString& captureFile, wxWindowID id,
                               const wxString& title, const wxPoint& pos, const wxSize& size, long style)
{
    Init();
    if (!CanStart(m_captureStatus, captureFile))
    {
        const wxString text =
            wxString::Format("Could not start Quorvane:\t\n%s", ResultToText(m_captureStatus));
        wxMessageBox(text, "Quorvane", wxOK | wxICON_ERROR);
        StopCapture();
        // At once: no destructor, so no settings file is rewritten over a start that never
        // happened, and no exit-time work (leak reports included) changes the exit code. The
        // display's credentials copied at start go all the same.
        quorvRemoveDisplayCredentialsCopy();
        fflush(nullptr);
        _exit(1);
    }

    Create(parent, id, title, pos, size, style);

    AddSettingsNotice();

    // Queued once the application has shown the frame and the toolkit has drawn it.
    if (!captureFile.empty())
    {
        m_fileToOpen = captureFile;
        Bind(wxEVT_SHOW,
             [this](wxShowEvent& event)
             {
                 event.Skip();
                 if (event.IsShown())
                     OpenAfterFirstFrame();
             });
        // Pausing means nothing for a capture file.
        m_controlMenu->Enable(ID_MENU_PAUSE_RESUME, false);
        m_pauseButton->Enable(false);
    }
    else
    {
        QueueEvent(new wxCommandEvent(wxEVT_BUTTON, ID_START_CAPTURE));
    }
}

void quorvMainFrame::AddSettingsNotice()
{
    // Where root's settings are kept when they are: not where the home given would have them.
    const std::string rootHomeNotice = quorvRootHomeNotice();
    if (m_eventLog && !rootHomeNotice.empty() && m_prefs->GetSettingsNotice().empty())
        m_eventLog->AddEvent(quorvFromLocal(rootHomeNotice), nullptr, QUORV_WHITE);
    // A user whose theme or scale vanished under sudo -E learns why in the window too.
    const std::string environmentNotice = quorvRootEnvironmentNotice();
    if (m_eventLog && !environmentNotice.empty())
        m_eventLog->AddEvent(quorvFromLocal(environmentNotice), nullptr, QUORV_WHITE);
    // Settings that are not kept would otherwise be lost at exit without a word.
    const wxString settingsNotice = m_prefs->GetSettingsNotice();
    if (!settingsNotice.empty() && m_eventLog)
        m_eventLog->AddEvent(settingsNotice, nullptr, QUORV_BAD_RED);
    // A log elsewhere than the usual folder would not be found without a word.
    const wxString tempNotice = quorvGetProgramTempNotice();
    if (!tempNotice.empty() && m_eventLog)
        m_eventLog->AddEvent(tempNotice, nullptr, QUORV_BAD_RED);
}

void quorvMainFrame::ClearEventLog()
{
    m_eventLog->Clear();
    AddSettingsNotice();
}

void quorvMainFrame::Init()
{
    ForgetShownCounts();

    // Never destroyed: model objects that hold it may outlive the frame. A later frame of the same
    // process (the window tests make several) takes the same lock.
    static wxMutex* const modelLock = new wxMutex(wxMUTEX_RECURSIVE);
    m_lock = modelLock;

    LogInit(QUORV_LOG_INFO, "log.txt");
    LogMessage(QUORV_LOG_INFO, "Quorvane started");
    if (!quorvRootHomeNotice().empty())
        LogMessage(QUORV_LOG_INFO, "%s", quorvRootHomeNotice().c_str());
    // A variable set for nothing is named, or a user would look for why it did nothing.
    if (!quorvRootEnvironmentNotice().empty())
        LogMessage(QUORV_LOG_INFO, "%s", quorvRootEnvironmentNotice().c_str());
    // The display opened without them, or only the window may use them.
    if (!quorvDisplayCredentialsNotice().empty())
        LogMessage(QUORV_LOG_INFO, "%s", quorvDisplayCredentialsNotice().c_str());
    // Before the settings: the filters file names capture interfaces by their index in the list.
    m_captureStatus = PcapInitialize(m_lock);
    m_capturing = false;
    CreatePreferences(m_lock);
    m_prefs = GetPreferences();
    m_prefs->AddRef();
}

bool quorvMainFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                            const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxFrame::Create(parent, id, title, pos, size, style, "frame");
    SetForegroundColour(QUORV_BLUE);
    SetBackgroundColour(*wxWHITE);
    SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));

    CreateControls();
    Centre(wxBOTH);

    for (const SashStart& start : SASH_STARTS)
        if (auto* splitter = dynamic_cast<wxSplitterWindow*>(FindWindow(start.splitterId)))
            splitter->SetSashPosition(start.position, true);

    SetIcon(wxIcon(GetBuiltinImage(QUORV_IMAGE_WINDOW_ICON)));
    SetMinSize(wxSize(1024, 730));
    ApplySavedGeometry();
    // Every pane gets its size from the frame's sizers before GTK first allocates the window:
    // until then the splitters and their panes have the toolkit's default 20 x 20 pixels, less
    // than the scroll bars inside need, and GTK complains at every start.
    Layout();
    // The toolkit shows a top-level window that is not realised yet by a detour that maps it at
    // the screen's corner after laying it out for a moment at one pixel (less than the menu bar's
    // least height), and the window manager then keeps the corner instead of the saved place.
    // Realised here, the window maps where it was asked to and at its size.
    gtk_widget_realize(GetHandle());
    return true;
}

wxRect quorvMainFrame::GetPlace() const
{
    // While the window is on screen the X server says where: the toolkit takes a frame's
    // position from configure events, and the window manager's reparenting can leave it one
    // frame's width off.
    GtkWidget* widget = GetHandle();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (window && gtk_widget_get_mapped(widget))
    {
        GdkRectangle outer;
        gdk_window_get_frame_extents(window, &outer);
        return wxRect(outer.x, outer.y, gdk_window_get_width(window), gdk_window_get_height(window));
    }
    // The toolkit counts the window manager's frame in the frame's size once it knows it.
    const wxSize frame(m_decorSize.left + m_decorSize.right, m_decorSize.top + m_decorSize.bottom);
    return wxRect(GetPosition(), GetSize() - frame);
}

void quorvMainFrame::ApplySavedGeometry()
{
    int32_t x, y, width, height;
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        x = layout->m_frameX;
        y = layout->m_frameY;
        width = layout->m_frameWidth;
        height = layout->m_frameHeight;
    }
    // A rectangle whose corner lies on no display (a monitor since removed) is not restored.
    if (x != -1 && y != -1 && width != -1 && height != -1 &&
        wxDisplay::GetFromPoint(wxPoint(x, y)) != wxNOT_FOUND)
    {
        const wxSize frame = GetSize() - GetPlace().GetSize();
        SetSize(x, y, width + frame.x, height + frame.y, wxSIZE_AUTO);
    }
    else
        Maximize(true);
}

void quorvMainFrame::StoreGeometry()
{
    const bool maximized = IsMaximized();
    const wxRect place = GetPlace();
    quorvPrefsLayout* layout = m_prefs->GetLayout();
    quorvLocker locker(layout->GetLock());
    layout->m_frameX = maximized ? 0 : place.x;
    layout->m_frameY = maximized ? 0 : place.y;
    layout->m_frameWidth = maximized ? -1 : place.width;
    layout->m_frameHeight = maximized ? -1 : place.height;
}

void quorvMainFrame::StopCapture()
{
    m_capturing = false;
    // The capture layer holds the store of every capture it started and not yet ended, live or
    // from a file; the capturing flag knows only of live capture.
    PcapLockMessageList();
    const bool started = PcapGetMessageList() != nullptr;
    PcapUnlockMessageList();
    if (started)
        PcapStopCapture();
}

void quorvMainFrame::ShowMessageDetails(quorvMsg* message)
{
    if (m_detailsPanel)
        m_detailsPanel->SetMessage(message, false);
}

void quorvMainFrame::StorePanelLayouts()
{
    // The hidden flags and detached rectangles must be read before the sub panels are taken out
    // of their splitters and destroyed.
    if (m_messageListPanel)
        m_messageListPanel->StoreLayout();
    if (m_detailsPanel)
        m_detailsPanel->StoreLayout();
    if (m_deviceListPanel)
        m_deviceListPanel->StoreLayout();
    if (m_eventLog)
        m_eventLog->StoreLayout();
}

void quorvMainFrame::DestroySubPanel(quorvSubPanel*& subPanel)
{
    if (!subPanel)
        return;
    quorvSubPanel* doomed = subPanel;
    subPanel = nullptr;
    doomed->m_content = nullptr;
    // A splitter keeps pointers to its panes: take the panel out before it goes.
    if (quorvSplitter* splitter = doomed->m_splitter)
    {
        if (doomed->GetParent() == splitter)
            splitter->RemovePane(doomed);
        if (splitter->Slot(doomed->m_side) == doomed)
            splitter->Slot(doomed->m_side) = nullptr;
    }
    doomed->Destroy();
}

void quorvMainFrame::OpenAfterFirstFrame()
{
    if (m_fileToOpen.empty() || m_openHandler)
        return;
    GtkWidget* widget = GetHandle();
    GdkFrameClock* clock = widget ? gtk_widget_get_frame_clock(widget) : nullptr;
    if (!clock)
    {
        QueueFileOpen();
        return;
    }
    m_openClock = g_object_ref(clock);
    m_openHandler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](quorvMainFrame* frame) { frame->QueueFileOpen(); }), this);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    m_openTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { QueueFileOpen(); });
    m_openTimer.StartOnce(2000);
}

void quorvMainFrame::QueueFileOpen()
{
    m_openTimer.Stop();
    if (m_openHandler)
    {
        g_signal_handler_disconnect(m_openClock, m_openHandler);
        g_object_unref(m_openClock);
        m_openClock = nullptr;
        m_openHandler = 0;
    }
    if (m_fileToOpen.empty())
        return;
    auto* open = new wxCommandEvent(wxEVT_BUTTON, ID_OPEN_CAPTURE_FILE);
    open->SetString(m_fileToOpen);
    m_fileToOpen.clear();
    QueueEvent(open);
}

quorvMainFrame::~quorvMainFrame()
{
    // No tick may run into a half-destroyed frame.
    m_mainTimer.Stop();
    StopWaitingForFrame();
    // Stops the wait for the first frame; nothing is queued to a frame that goes.
    m_fileToOpen.clear();
    QueueFileOpen();
    if (m_trayIcon)
    {
        m_trayIcon->RemoveIcon();
        delete m_trayIcon;
        m_trayIcon = nullptr;
    }
    StorePanelLayouts();
    // The filter bar's last pop-up menu (display filter commands).
    delete m_filterMenu;
    m_filterMenu = nullptr;
    quorvReleaseAndClear(m_selectedMessage);
    StopCapture();
    StoreGeometry();

    // The details view lets go of its message before the store frees the messages' memory. No
    // capture thread feeds the panels any more: the stop above ended every capture, and a thread
    // of an ended capture checks its generation before it touches a store or device list.
    ShowMessageDetails(nullptr);
    m_detailsPanel = nullptr;
    if (m_messageList)
        m_messageList->Clear();
    // The panels are windows: their sub panels destroy them. Their store and device list parts
    // keep the creator's reference to the end; the capture layer gave its own back at the stop.
    m_messageList = nullptr;
    m_messageListPanel = nullptr;
    DestroySubPanel(m_messagesSubPanel);
    DestroySubPanel(m_detailsSubPanel);
    if (m_deviceList)
        m_deviceList->Clear();
    m_deviceList = nullptr;
    m_deviceListPanel = nullptr;
    DestroySubPanel(m_devicesSubPanel);
    m_eventLog = nullptr;
    DestroySubPanel(m_eventsSubPanel);

    // Every settings part writes its file once its last reference goes.
    quorvReleaseAndClear(m_prefs);
    ReleasePreferences();
    PcapTerminate();
    LogMessage(QUORV_LOG_INFO, "Quorvane stopped");
    LogRelease();
}

void quorvMainFrame::OnClose(wxCloseEvent& event)
{
    // A close that comes while the message list is rebuilt comes from inside its progress dialog,
    // with the rebuild still on the stack: it stops at once, and the window closes as soon as it
    // has returned.
    if (m_messageListPanel && m_messageListPanel->m_updating)
    {
        m_messageListPanel->StopUpdate([this] { Close(true); });
        return;
    }
    StopCapture();
    event.Skip();
}

void quorvMainFrame::OnExit(wxCommandEvent& event)
{
    StopCapture();
    Destroy();
    event.Skip();
}

void quorvMainFrame::OnMessageSelected(quorvMsgEvent& event)
{
    // The event keeps its own reference and releases it when it is deleted.
    quorvMsg* message = event.GetMessage();
    if (message != m_selectedMessage)
    {
        if (message)
            message->AddRef();
        quorvReleaseAndClear(m_selectedMessage);
        m_selectedMessage = message;
        if (m_detailsPanel)
            m_detailsPanel->ShowMessage(message);
    }
    event.Skip();
}
