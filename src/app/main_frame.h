// The main window: its life from start-up (model lock, diagnostic log, capture layer, settings)
// to shut-down, its menu bar and the splitters that host the four panels.
//
// Start-up happens in the creating constructor. When the capture layer cannot be used (and no
// capture file was named for the case that merely no interface was found) it shows an error box
// and ends the process with exit code 1; otherwise the frame is built and queues itself its first
// command: open the named capture file, or start live capture.
#pragma once

#include "controls/tick_timer.h"
#include "controls/windows.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/thread.h>
#include <wx/timer.h>

class quorvBitmap;
class quorvBitmapButton;
class quorvDev;
class quorvDevList;
class quorvDeviceListPanel;
class quorvMessageDetailsPanel;
class quorvMessageListPanel;
class quorvNet;
class quorvNetEvent;
class quorvDevEvent;
struct quorvEventLine;
class quorvGauge;
struct quorvGaugeInput;
class quorvLabel;
class quorvPanel;
class wxStaticBitmap;
class wxFileDialog;
class wxTaskBarIcon;
class quorvEventLogPanel;
class quorvMsg;
class quorvMsgEvent;
class quorvMsgList;
class quorvPrefs;
class quorvSplitter;
class quorvSubPanel;

// ---- Display filter and dialog commands (main_dialog_commands.cpp) ----
// The filter bar's groups, in bar order.
enum
{
    QUORV_FILTER_INTERFACES = 0,
    QUORV_FILTER_PROTOCOLS = 1,
    QUORV_FILTER_DOMAINS = 2,
    QUORV_FILTER_MESSAGE_TYPES = 3,
    QUORV_FILTER_DEVICES = 4,
};
// What a filter change does to the message list: rebuild it, leave it, or ask first.
enum class quorvReloadAction
{
    Reload,
    Keep,
    Ask
};
// received: the store's running message counter; quietCountdown: the frame's filter countdown.
quorvReloadAction ReloadDecision(uint64_t received, int32_t quietCountdown);
// ---- end of display filter and dialog commands ----

class quorvMainFrame : public quorvFrame
{
public:
    quorvMainFrame(wxWindow* parent, const wxString& captureFile, wxWindowID id, const wxString& title,
                   const wxPoint& pos, const wxSize& size, long style);
    ~quorvMainFrame() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    // The main timer's tick (also called directly, counting as one more tick).
    void OnTimer(wxTimerEvent& event);
    // The tick changed what the window shows: the toolkit gets its idle pass after it. A tick
    // that changes nothing leaves the idle program asleep.
    void ShownChanged() { m_mainTimer.AskForIdle(); }
    void UpdateMessageCounters();
    void UpdateDeviceCounters();
    void UpdateTrayTooltip();
    void UpdateMemoryGauge();

    void OnClose(wxCloseEvent& event);
    void OnExit(wxCommandEvent& event);
    // The message list's notice: the selected message, or none.
    void OnMessageSelected(quorvMsgEvent& event);

    // Capture and file commands.
    void OnStartCapture(wxCommandEvent& event);
    void OnReset(wxMouseEvent& event);
    void OnMenuReset(wxCommandEvent& event);
    void OnPauseResume(wxMouseEvent& event);
    void OnMenuPauseResume(wxCommandEvent& event);
    void OnOpenCapture(wxCommandEvent& event);
    void OnSaveCapture(wxCommandEvent& event);
    // The pause/resume button's images for what the next click does, in the current font size.
    void SetPauseResumeImages(bool resumeNext);
    // A capture file whose reading broke off gets one event-log line with what was read.
    void ReportCaptureFileOutcome();
    void ReportInterfaceFailures();
    void ReportAutoDumpFailure();
    wxString ChooseCaptureFile(wxFileDialog& dialog);

    // Device and network notices: each becomes event-log lines and maybe a notification.
    void OnDeviceAdded(wxCommandEvent& event);
    void OnDeviceRemoved(wxCommandEvent& event);
    void OnDeviceStateChanged(wxCommandEvent& event);
    void OnDeviceTypeChanged(wxCommandEvent& event);
    void OnNetworkEvent(quorvNetEvent& event);
    // The line of a device notice, stamped with the time the notice carries.
    void AddDeviceLine(const quorvDevEvent& notice, const quorvEventLine& line);
    // Whether the notification choice (a quorvNotifChoice from the settings) asks for one now.
    bool WantsNotification(int32_t notifEvent) const;
    void NotifyDevice(quorvDev* device, const wxString& text);
    void NotifyNetwork(quorvNet* network, const wxString& text);
    void ShowNotification(const wxString& message);

    // ---- Display filter and dialog commands (main_dialog_commands.cpp) ----
    void ShowFilterMenu(wxMouseEvent& event);
    void OnDomainFilter(wxMouseEvent& event);
    void OnInterfaceFilter(wxCommandEvent& event);
    void OnProtocolFilter(wxCommandEvent& event);
    void OnMessageFilter(wxCommandEvent& event);
    void OnDeviceFilter(wxCommandEvent& event);
    void OnSaveFilteredCapture(wxCommandEvent& event);
    void OnImportKeyFile(wxCommandEvent& event);
    void OnPreferences(wxMouseEvent& event);
    void OnMenuPreferences(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    // The pop-up menu of a filter group (QUORV_FILTER_...; none for the domains), as
    // ShowFilterMenu pops it up. The caller owns it.
    wxMenu* BuildFilterMenu(int filter) const;
    // The filter bar's pop-up menu, owned by the frame until the next one replaces it.
    wxMenu* m_filterMenu = nullptr;
    // Rebuilds of the message list after filter changes.
    uint64_t m_messageListReloads = 0;
    // ---- end of display filter and dialog commands ----

    // ---- View commands and layouts (main_view_commands.cpp, main_layout.cpp) ----
    void OnMessagesShowHide(wxCommandEvent& event);
    void OnMessagesEmbedDetach(wxCommandEvent& event);
    void OnMessagesPresentationMode(wxCommandEvent& event);
    void OnColourization(wxCommandEvent& event);
    void OnAutoScrollToggle(wxCommandEvent& event);
    void OnMessageColumn(wxCommandEvent& event);
    void OnDetailsShowHide(wxCommandEvent& event);
    void OnDetailsEmbedDetach(wxCommandEvent& event);
    void OnDetailsPresentationMode(wxCommandEvent& event);
    void OnAutoDeleteToggle(wxCommandEvent& event);
    void OnDeviceColumn(wxCommandEvent& event);
    void OnDevicesEmbedDetach(wxCommandEvent& event);
    void OnDevicesShowHide(wxCommandEvent& event);
    void OnDevicesPresentationMode(wxCommandEvent& event);
    void OnEventsPresentationMode(wxCommandEvent& event);
    void OnEventsEmbedDetach(wxCommandEvent& event);
    void OnEventsShowHide(wxCommandEvent& event);
    void OnSaveEventLog(wxCommandEvent& event);
    // Every item of the "Update Rate" and "Inactivity Duration" submenus.
    void OnUpdateRate(wxCommandEvent& event);
    void OnInactivityDuration(wxCommandEvent& event);
    // Each splitter's size puts its sash at the stored ratio; a dragged sash stores it.
    void OnMainSplitterSize(wxSizeEvent& event);
    void OnMessagesSplitterSize(wxSizeEvent& event);
    void OnDevicesSplitterSize(wxSizeEvent& event);
    void OnSashChanging(wxSplitterEvent& event);
    void OnMainSashChanged(wxSplitterEvent& event);
    void OnMessagesSashChanged(wxSplitterEvent& event);
    void OnDevicesSashChanged(wxSplitterEvent& event);
    // The layout bitmaps: main ratio 0.999, 0.5, 0.5 and 0.001.
    void OnSplitFirstMaximized(wxMouseEvent& event);
    void OnSplitEven(wxMouseEvent& event);
    void OnSplitEvenSecond(wxMouseEvent& event);
    void OnSplitSecondMaximized(wxMouseEvent& event);
    // The wide or narrow look by the event's width.
    void OnSize(wxSizeEvent& event);
    // ---- end of view commands and layouts ----

    // Whether start-up goes on: the capture layer works, or merely no interface was found while
    // a capture file was named.
    static bool CanStart(int32_t captureStatus, const wxString& captureFile);

    // The controls.
    wxMenu* m_fileMenu = nullptr;
    wxMenu* m_controlMenu = nullptr;
    wxMenu* m_viewMenu = nullptr;
    wxMenu* m_helpMenu = nullptr;
    wxBoxSizer* m_frameSizer = nullptr;
    wxBoxSizer* m_middleRow = nullptr;

    // Top bar: banner, version (or leap-second) label, memory display, filter bar, control buttons.
    quorvPanel* m_topBar = nullptr;
    wxBoxSizer* m_upperRow = nullptr;
    quorvBitmap* m_bannerBitmap = nullptr;
    quorvLabel* m_versionLabel = nullptr;
    quorvBitmap* m_memoryChipBitmap = nullptr;
    wxBoxSizer* m_memoryColumn = nullptr;
    quorvLabel* m_memoryLabel = nullptr;
    quorvGauge* m_memoryGauge = nullptr;
    quorvBitmap* m_memoryStatusBitmap = nullptr;
    wxBoxSizer* m_filterBar = nullptr;
    quorvLabel* m_filtersCaption = nullptr;
    // By filter: interface, protocol, domain, message type, device.
    wxBoxSizer* m_filterGroups[5]{};
    quorvLabel* m_filterCaptions[5]{};
    quorvLabel* m_filterLabels[5]{};
    quorvBitmapButton* m_filterButtons[5]{};
    quorvLabel* m_controlCaption = nullptr;
    quorvBitmapButton* m_pauseButton = nullptr;
    quorvBitmapButton* m_resetButton = nullptr;
    quorvBitmapButton* m_preferencesButton = nullptr;

    // Counter columns. Index 0 is the total (no caption); then the kinds in column order: ANN, SYN,
    // FUP, REQ, RES, SIG, MNG, OTH for messages; GM, OC, BC, TC, SLA, MON, OTH for devices.
    quorvPanel* m_messageCounterPanel = nullptr;
    quorvBitmap* m_messagesBitmap = nullptr;
    wxBoxSizer* m_messageCounterSizers[9]{};
    quorvLabel* m_messageCaptions[9]{};
    quorvLabel* m_messageCounters[9]{};
    wxStaticBitmap* m_maximizeRightBitmap = nullptr;
    wxStaticBitmap* m_leftSplitEvenBitmap = nullptr;
    quorvPanel* m_deviceCounterPanel = nullptr;
    quorvBitmap* m_devicesBitmap = nullptr;
    wxBoxSizer* m_deviceCounterSizers[8]{};
    quorvLabel* m_deviceCaptions[8]{};
    quorvLabel* m_deviceCounters[8]{};
    quorvLabel* m_blankLabels[4]{};
    wxStaticBitmap* m_rightSplitEvenBitmap = nullptr;
    wxStaticBitmap* m_maximizeLeftBitmap = nullptr;

    // Only when the desktop offers a tray.
    wxTaskBarIcon* m_trayIcon = nullptr;
    quorvTickTimer m_mainTimer;
    // 1 to 50 during a tick, set back to 0 after tick 50.
    int32_t m_tickCounter = 0;
    // Ticks since the timer started, never set back: the update rate counts on it.
    uint64_t m_tickNumber = 0;
    bool m_leapBlink = false;
    // What the status area shows, so that a tick that finds the same values neither lays out nor
    // repaints anything: the traffic light's built-in image (-1 before the first), the tray's tool
    // tip.
    int32_t m_trafficLightImage = -1;
    wxString m_trayTooltip;
    // What the memory display was last made from (the clock reduced to what it shows), whether
    // it was made yet, and the percentage it showed.
    using GaugeKey = std::array<int64_t, 9>;
    static GaugeKey KeyOf(const quorvGaugeInput& input);
    GaugeKey m_shownGaugeKey{};
    bool m_gaugeShown = false;
    uint32_t m_shownGaugePercent = 0;
    // The values the counter labels show; QUORV_COUNTER_UNKNOWN until a tick has shown one, and
    // after the labels were blanked.
    uint64_t m_shownMessageCounts[9];
    uint64_t m_shownDeviceCounts[8];
    void ForgetShownCounts();
    quorvSplitter* m_mainSplitter = nullptr;
    quorvSplitter* m_messagesSplitter = nullptr;
    quorvSplitter* m_devicesSplitter = nullptr;
    quorvSubPanel* m_messagesSubPanel = nullptr;
    quorvSubPanel* m_detailsSubPanel = nullptr;
    quorvSubPanel* m_devicesSubPanel = nullptr;
    quorvSubPanel* m_eventsSubPanel = nullptr;
    quorvEventLogPanel* m_eventLog = nullptr;
    quorvMessageListPanel* m_messageListPanel = nullptr;
    quorvMessageDetailsPanel* m_detailsPanel = nullptr;
    quorvDeviceListPanel* m_deviceListPanel = nullptr;

    // The program's message store and device list: the message list and device list panels, as
    // the capture layer sees them. They are windows, which the toolkit destroys with their sub
    // panels; their reference counts only ever go back to the creator's one, never to 0.
    quorvMsgList* m_messageList = nullptr;
    quorvDevList* m_deviceList = nullptr;

    // Result of PcapInitialize.
    int32_t m_captureStatus;
    // The model lock; never destroyed: objects that hold it may outlive the frame.
    wxMutex* m_lock;
    // One reference, given back in the destructor.
    quorvPrefs* m_prefs;
    // The message shown in the details view, one reference; null when none.
    quorvMsg* m_selectedMessage = nullptr;
    // Live capture runs; reading a capture file does not set it.
    bool m_capturing;
    bool m_smallFont = false;
    int32_t m_filterQuietCountdown = 0;
    // The outcome of the capture file opened last has been reported (or needs no report).
    bool m_fileOutcomeReported = true;
    // Raises a desktop notification with the message; empty: the toolkit's notification. Tests
    // put a recorder here.
    std::function<void(const wxString& message)> m_notifier;
    // Runs a capture-file dialog: the chosen path, empty for Cancel; empty function: shown
    // modally. Tests answer here (the toolkit's chooser yields no path set while it is hidden).
    std::function<wxString(wxFileDialog& dialog)> m_chooseFile;

    // Where the frame stands and how large it is without the window manager's frame around it:
    // the rectangle the layout settings keep, as a user places a window (the frame's top-left
    // corner, the window's own size).
    wxRect GetPlace() const;

private:
    void Init();
    // Ends the capture that was started, live or from a file, if any: exactly one
    // PcapStopCapture for every start, so that no capture thread outlives the panels and the
    // filter settings get their reference back (and so their file written).
    void StopCapture();
    // Empties the event log as a start does; the line that settings are not kept, or where root's
    // are kept instead of another user's home, comes back, since it holds for the whole run.
    void ClearEventLog();
    // Adds that line.
    void AddSettingsNotice();
    // Shows the message in the details view (none empties it).
    void ShowMessageDetails(quorvMsg* message);
    // Lets every content panel write its sub panel's hidden flag and detached rectangle into the
    // layout settings, while every window still stands.
    void StorePanelLayouts();
    void StoreGeometry();
    void ApplySavedGeometry();
    void DestroySubPanel(quorvSubPanel*& subPanel);
    wxMenuBar* CreateMenuBar();
    void CreateSplitters();
    void CreateContentPanels();
    void ConnectCaptureButtons();
    void CreateTopBar();
    void CreateCounterColumns();
    void SetControlImages();
    void SetFilterLabels();
    // ---- Display filter and dialog commands (main_dialog_commands.cpp) ----
    void ConnectDialogCommands();
    void UpdateFilterLabel(int filter);
    // The device tree, then the reload decision for the message list.
    void RefreshFilteredViews();
    void RefreshDeviceTree();
    void ReloadMessageList();
    void LogFilterEvent(const wxString& text);
    void ResetDevicesOfDeselectedInterfaces();
    void ApplyListFilterChoice(wxCommandEvent& event, int filter);
    void RunPreferences(bool importKeys);
    void ApplyMemoryLimits();
    // ---- end of display filter and dialog commands ----
    // ---- View commands and layouts (main_view_commands.cpp, main_layout.cpp) ----
    void ConnectViewCommands();
    // Embeds the sub panel when its frame is shown, detaches it otherwise.
    void ToggleEmbedded(quorvSubPanel* subPanel);
    // The layout field of the splitter's ratio; read and written under the layout's lock.
    double* SashRatioOf(quorvSplitter* splitter) const;
    // Nothing while the splitter is unsplit.
    void RestoreSash(quorvSplitter* splitter);
    void StoreSash(quorvSplitter* splitter);
    void SetMainSashRatio(double ratio);
    // narrow: the look for widths up to QUORV_COMPACT_MAX_WIDTH; sets the small-font flag.
    void ApplyLayout(bool narrow);
    // Measures every label again once the toolkit has drawn a frame in the new look.
    void RefitAfterNextFrame();
    void OnFrameDrawn();
    void StopWaitingForFrame();
    // What the last size event applied: a size event that finds the same needs no new look.
    bool m_lookApplied = false;
    wxSize m_appliedSize;
    bool m_appliedNarrow = false;
    // The frame clock whose next drawn frames refit the labels, and its handler (0: none).
    void* m_refitClock = nullptr;
    unsigned long m_refitHandler = 0;
    // 0: the next drawn frame refits; -1: the refit is queued; from 1: frames drawn since the refit.
    int m_refitFrames = 0;
    // The capture file named at start, read once the shown window has been drawn: its first size
    // and paint take a while, and the list's first updates would wait for them with the window
    // half drawn. Empty once the open command is queued.
    wxString m_fileToOpen;
    void* m_openClock = nullptr;
    unsigned long m_openHandler = 0;
    // A window that is shown but not drawn (minimised) reads the file after this one-shot timer.
    wxTimer m_openTimer;
    void OpenAfterFirstFrame();
    void QueueFileOpen();
    // ---- end of view commands and layouts ----

    wxDECLARE_CLASS(quorvMainFrame);
    wxDECLARE_EVENT_TABLE();
};
