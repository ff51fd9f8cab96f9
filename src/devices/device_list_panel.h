// The device list panel: the device tree with its filter field, the details of the selected
// device below it, and the device tools in the header of its sub panel.
//
// The panel is also the program's one device list: the capture threads fill it through the
// quorvDevList part. It is a window first: the toolkit destroys it with its parent, and nothing
// releases it through the reference count its device list part carries.
#pragma once

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/tick_timer.h"
#include "controls/windows.h"
#include "core/model/devlist.h"
#include "core/model/net.h"

#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dataview.h>
#include <wx/statbmp.h>

class quorvDataViewModel;
class quorvMasterMonitorFrame;
class quorvPrefs;
class quorvSubPanel;
class wxMenu;
class wxSizer;

enum
{
    ID_DEVICE_LIST_PANEL = 15000,
    ID_DEVICE_FILTER_TEXT = 15001,
    ID_DEVICE_TREE = 15002,
    ID_OPEN_MASTER_MONITOR_BUTTON = 15101,
    ID_EDIT_DEVICE_PREFERENCES_BUTTON = 15102,
    ID_DELETE_DEVICE_BUTTON = 15103,
    ID_AUTO_DELETE_BUTTON = 15104,
    ID_DECREASE_INACTIVITY_BUTTON = 15105,
    ID_INCREASE_INACTIVITY_BUTTON = 15106,
    ID_MENU_OPEN_MASTER_MONITOR = 15200,
    ID_MENU_EDIT_DEVICE_PREFERENCES = 15201,
    ID_MENU_APPLY_DEVICE_FILTER = 15202,
    ID_MENU_DELETE_DEVICE = 15203,
    ID_DEVICE_LIST_TIMER = 15999,
};

// The notice of a leap second ms milliseconds away: "LEAP SECOND (+1) SCHEDULED: hh:mm:ss".
wxString LeapSecondNotice(int64_t ms, bool leap59);
// Less than 11 whole seconds to go: the notice's blinking after the leap is armed.
bool IsLeapSecondImminent(int64_t ms);

// The inactivity duration as the header shows it: "%u s" padded with blanks to six characters.
wxString InactivityDurationText(int32_t seconds);

// The inactivity durations a user can choose, in seconds, shortest first: the header buttons step
// through them and the "Inactivity Duration" menu lists them.
extern const int32_t QUORV_INACTIVITY_DURATIONS[9];

// The next longer or shorter of those durations; a duration that is not one of them (an edited
// settings file) stays as it is.
int32_t NextInactivityDuration(int32_t seconds, bool increase);

// Opens a management address in the system's browser; tests put a recorder in its place.
using quorvBrowserLauncher = bool (*)(const wxString& url, int flags);

class quorvDeviceListPanel : public quorvPanel, public quorvDevList
{
public:
    // For dynamic creation: no window and a device list without a lock.
    quorvDeviceListPanel();
    // parent: the device list sub panel.
    quorvDeviceListPanel(wxMutex* lock, wxWindow* parent);
    ~quorvDeviceListPanel() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    void CreateControls();

    bool Show(bool show = true) override;
    void SetSmallFont(bool small) override;

    // The device list overrides. AddDevice and DeviceChanged run in the capture threads as well:
    // they change the list and queue their notices to the panel only, never touching a window.
    // The panel rebuilds its tree from its own notices and lets the notices of the added and
    // removed devices, and of state and type changes, climb on to the main frame.
    void AddDevice(quorvDev* device) override;
    void Clear() override;
    virtual void DeleteDevice(quorvDev* device, bool byUser);
    void DeviceChanged(quorvDev* device, quorvDev* previousMaster, int32_t previousState,
                       int32_t previousType) override;

    void UpdateList();
    // Every 200 ms from the main frame's timer: redraws the device tree's rows, the title's
    // device count and the selected device's details from the model. Whether it changed what the
    // panel shows: a device list that stands still is neither laid out nor drawn again.
    bool RedrawTree();
    void ShowDeviceDetails();
    // Called by the main frame's destructor before any window is destroyed: writes the hidden
    // flag and, while detached, the detached frame's rectangle into the layout settings.
    void StoreLayout();

    void OnDestroy(wxWindowDestroyEvent& event);
    void OnFilterText(wxCommandEvent& event);
    void OnTreeSize(wxSizeEvent& event);
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnItemCollapsed(wxDataViewEvent& event);
    void OnItemExpanded(wxDataViewEvent& event);
    void OnContextMenu(wxDataViewEvent& event);
    void OnManagementLinkClick(wxMouseEvent& event);
    void OpenMasterMonitor(wxMouseEvent& event);
    // Called by a master monitor as it closes: takes it out of m_masterMonitors (the window is not
    // destroyed here). A monitor that is not listed changes nothing.
    void RemoveMasterMonitor(quorvMasterMonitorFrame* monitor);
    void OnEditPreferences(wxMouseEvent& event);
    void OnDeleteSelectedDevice(wxMouseEvent& event);
    void OnDecreaseInactivity(wxMouseEvent& event);
    void OnIncreaseInactivity(wxMouseEvent& event);
    void OnDeviceEvent(wxCommandEvent& event);
    void OnNetworkEvent(quorvNetEvent& event);
    void OnMenuOpenMasterMonitor(wxCommandEvent& event);
    void OnMenuEditPreferences(wxCommandEvent& event);
    void OnMenuApplyDeviceFilter(wxCommandEvent& event);
    void OnMenuDeleteDevice(wxCommandEvent& event);
    void OnUpdateTimer(wxTimerEvent& event);

    // The tree's pop-up menu: "Open Master Monitor", "Edit Preferences", "Apply Device Filter",
    // "Delete Device".
    static wxMenu* CreateContextMenu();

    // Replaced by tests; wxLaunchDefaultBrowser otherwise.
    static quorvBrowserLauncher s_launchBrowser;

    quorvLabel* m_filterLabel;
    quorvTextCtrl* m_filterText;
    wxStaticBitmap* m_resetFilterBitmap;
    quorvDataView* m_tree;
    quorvLabel* m_detailsTitle;
    quorvLabel* m_noticeLabel;
    quorvLabel* m_portIdentityCaption;
    quorvLabel* m_portIdentityValue;
    quorvLabel* m_portStateCaption;
    quorvLabel* m_portStateValue;
    quorvBitmap* m_stateBitmap;
    quorvLabel* m_addressCaption;
    quorvLabel* m_addressValue;
    quorvLabel* m_delayMechCaption;
    quorvLabel* m_delayMechValue;
    quorvLabel* m_vendorCaption;
    quorvLabel* m_vendorValue;
    quorvLabel* m_announceRateCaption;
    quorvLabel* m_announceRateValue;
    quorvLabel* m_deviceNameCaption;
    quorvLabel* m_deviceNameValue;
    quorvLabel* m_syncRateCaption;
    quorvLabel* m_syncRateValue;
    quorvLabel* m_managementCaption;
    quorvLabel* m_managementValue;
    quorvLabel* m_requestRateCaption;
    quorvLabel* m_requestRateValue;
    quorvLabel* m_gmQualityCaption;
    quorvLabel* m_gmQualityValue;
    quorvBitmap* m_deviceBitmap;
    quorvDataViewModel* m_model;
    quorvPrefs* m_prefs;
    quorvDev* m_selectedDevice;
    quorvBitmapButton* m_openMonitorButton;
    quorvBitmapButton* m_editPrefsButton;
    quorvBitmapButton* m_deleteButton;
    quorvBitmapToggleButton* m_autoDeleteButton;
    quorvBitmapButton* m_decreaseButton;
    quorvLabel* m_inactivityLabel;
    quorvBitmapButton* m_increaseButton;
    // The open master monitor windows; not owned (they are child windows of the panel).
    std::vector<quorvMasterMonitorFrame*> m_masterMonitors;
    // Its tick asks for the toolkit's idle pass only when it changed something on screen.
    quorvTickTimer m_timer;
    int32_t m_noticeCountdown;
    // What the tree, the title and the details showed at the last RedrawTree that redrew them; an
    // RedrawTree that finds the same redraws nothing (see ShownSignature).
    uint64_t m_shownSignature = 0;
    bool m_shownSignatureKnown = false;
    uint64_t ShownSignature();
    // Tree rebuilds made so far: a burst of notices costs one rebuild, not one each.
    uint32_t m_rebuildCount = 0;

private:
    void Init();
    // The steps of CreateControls: the details below the tree (captions and values, the state
    // and device pictures), and the tools the panel puts in its sub panel's header.
    void CreateDetails(wxWindow* inner, wxSizer* innerSizer);
    void CreateHeaderTools(quorvSubPanel* sub);
    // Queues a device notice to the panel itself, from any thread.
    void QueueDeviceEvent(int id, quorvDev* device, int32_t value);
    // Where the panel's notices for the main frame go: the sub panel's parent, from where they
    // climb to the main frame.
    wxWindow* GetNoticeTarget() const;
    // The tree is rebuilt once the notices queued so far have been handled.
    void MarkTreeStale();
    void RebuildStaleTree();
    // No device selected: the selection, the tree's highlight and the details are emptied.
    void ClearSelection();
    bool IsListed(const quorvDev* device) const;
    // Whether another listed device has the device as its master.
    bool IsFollowed(const quorvDev* device) const;
    // Whether the grandmaster d is served by a master port that follows it.
    bool IsServing(const quorvDev* d) const;
    // Whether the device moved on to its next state.
    bool AgeDevice(quorvDev* d, uint64_t now);
    void StepInactivity(bool increase);
    quorvSubPanel* GetSubPanel() const;
    void SetToolImages(bool small);
    // Null: the empty picture.
    void SetDeviceBitmap(quorvDev* device);
    void SetStateImage(int image);

    // The last device picture and what it was made from (no device: the empty picture): the
    // details are refreshed five times a second, and decoding an image file each time would stall
    // the GUI, while setting even the same picture again makes GTK measure and draw it anew.
    struct BitmapCache
    {
        const quorvDev* device = nullptr;
        wxString imageFile;
        wxString vendorName;
        bool small = false;
        wxBitmap bitmap;
    };
    BitmapCache m_bitmapCache;
    int m_stateImage = -1;
    bool m_treeStale = false;

    wxDECLARE_DYNAMIC_CLASS(quorvDeviceListPanel);
    wxDECLARE_EVENT_TABLE();
};
