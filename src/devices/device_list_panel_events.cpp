// The device list panel as the program's device list: the overrides that queue the notices, the
// handling of the panel's own notices and of the network notices, the tree's selection, rows and
// pop-up menu, and the commands of the header tools.
#include "devices/device_list_panel.h"

#include "core/base/ids.h"
#include "core/capture/capture.h"
#include "core/model/dev.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_devices.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_layout.h"
#include "devices/device_event.h"
#include "devices/device_prefs_dialog.h"
#include "devices/device_tree.h"
#include "devices/master_monitor_frame.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/utils.h>

// ---- Device list overrides and notices ------------------------------------------------------

void quorvDeviceListPanel::QueueDeviceEvent(int id, quorvDev* device, int32_t value)
{
    QueueEvent(new quorvDevEvent(id, device, value));
}

wxWindow* quorvDeviceListPanel::GetNoticeTarget() const
{
    wxWindow* parent = GetParent();
    if (parent && parent->GetParent())
        return parent->GetParent();
    return parent;
}

bool quorvDeviceListPanel::IsListed(const quorvDev* device) const
{
    quorvLocker locker(GetLock());
    return std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end();
}

void quorvDeviceListPanel::AddDevice(quorvDev* device)
{
    quorvLocker locker(GetLock());
    // The base leaves a listed device as it is: only a device it lists now is news.
    if (!device || IsListed(device))
        return;
    quorvDevList::AddDevice(device);
    if (IsListed(device))
        QueueDeviceEvent(ID_DEVICE_ADDED, device, device->m_type);
}

void quorvDeviceListPanel::Clear()
{
    quorvLocker locker(GetLock());
    m_selectedDevice = nullptr;
    m_noticeCountdown = 0;
    if (m_model)
    {
        ShowDeviceDetails();
        m_model->Clear();
    }
    quorvDevList::Clear();
    for (quorvMasterMonitorFrame* monitor : m_masterMonitors)
        monitor->UpdateDisplay();
}

void quorvDeviceListPanel::DeleteDevice(quorvDev* device, bool byUser)
{
    quorvLocker locker(GetLock());
    if (!device || !IsListed(device))
        return;
    // The notice holds the device until the main frame has reported it.
    QueueDeviceEvent(ID_DEVICE_REMOVED, device, byUser ? 1 : 0);
    RemoveDevice(device);
    // The selection holds no reference: a selected port that left with its clock entry must not
    // be shown any longer.
    if (m_selectedDevice && !IsListed(m_selectedDevice))
        ClearSelection();
}

void quorvDeviceListPanel::DeviceChanged(quorvDev* device, quorvDev* previousMaster, int32_t previousState,
                                         int32_t previousType)
{
    quorvDevList::DeviceChanged(device, previousMaster, previousState, previousType);
    if (!device)
        return;
    quorvDev* master;
    int32_t state;
    int32_t type;
    {
        quorvLocker locker(device->GetLock());
        master = device->GetMaster();
        state = device->m_state;
        type = device->m_type;
    }
    if (master != previousMaster)
        QueueDeviceEvent(ID_DEVICE_MASTER_CHANGED, device, 0);
    if (state != previousState)
        QueueDeviceEvent(ID_DEVICE_STATE_CHANGED, device, previousState);
    if (type != previousType)
        QueueDeviceEvent(ID_DEVICE_TYPE_CHANGED, device, previousType);
}

void quorvDeviceListPanel::OnDeviceEvent(wxCommandEvent& event)
{
    MarkTreeStale();
    // A master change concerns the tree only; additions and removals go on to the main frame,
    // which reports them and whose deletion of the event releases the device.
    if (event.GetId() != ID_DEVICE_MASTER_CHANGED)
        event.Skip();
}

void quorvDeviceListPanel::MarkTreeStale()
{
    if (m_treeStale)
        return;
    m_treeStale = true;
    // Behind the notices already queued: a file that adds thousands of devices at once costs one
    // rebuild, not one per device.
    CallAfter(&quorvDeviceListPanel::RebuildStaleTree);
}

void quorvDeviceListPanel::RebuildStaleTree()
{
    if (m_treeStale)
        UpdateList();
}

void quorvDeviceListPanel::OnNetworkEvent(quorvNetEvent& event)
{
    // Deleting the event releases what it holds; a notice of a paused capture ends here.
    if (PcapIsPaused())
        return;
    if (wxWindow* target = GetNoticeTarget())
        target->GetEventHandler()->QueueEvent(event.Clone());
}

// ---- Selection, rows and the context menu ------------------------------------------------

void quorvDeviceListPanel::ClearSelection()
{
    m_selectedDevice = nullptr;
    m_noticeCountdown = 0;
    if (!m_tree)
        return;
    m_tree->UnselectAll();
    ShowDeviceDetails();
}

void quorvDeviceListPanel::OnSelectionChanged(wxDataViewEvent& event)
{
    quorvDev* device = nullptr;
    if (m_model && m_model->SelectCarriedDevice(event))
        device = static_cast<const quorvDeviceSelectionEvent&>(event).GetDevice();
    else if (m_tree && m_tree->GetSelection().IsOk())
        if (auto* node = static_cast<quorvDeviceTreeNode*>(m_tree->GetSelection().GetID()))
            device = node->m_device;
    m_selectedDevice = device;
    ShowDeviceDetails();
    event.Skip();
}

void quorvDeviceListPanel::OnItemCollapsed(wxDataViewEvent& event)
{
    if (auto* node = static_cast<quorvDeviceTreeNode*>(event.GetItem().GetID()))
        node->m_expanded = 0;
    event.Skip();
}

void quorvDeviceListPanel::OnItemExpanded(wxDataViewEvent& event)
{
    if (auto* node = static_cast<quorvDeviceTreeNode*>(event.GetItem().GetID()))
    {
        node->m_expanded = 1;
        // The copy: expanding a child reports it here at once, and the rows do not change.
        const std::vector<quorvDeviceTreeNode*> children = node->m_children;
        for (quorvDeviceTreeNode* child : children)
            if (child->m_expanded)
                m_tree->Expand(wxDataViewItem(child));
    }
    event.Skip();
}

wxMenu* quorvDeviceListPanel::CreateContextMenu()
{
    auto* menu = new wxMenu;
    menu->Append(ID_MENU_OPEN_MASTER_MONITOR, wxGetTranslation("Open Master Monitor"), wxEmptyString,
                 wxITEM_NORMAL);
    menu->Append(ID_MENU_EDIT_DEVICE_PREFERENCES, wxGetTranslation("Edit Preferences"), wxEmptyString,
                 wxITEM_NORMAL);
    menu->Append(ID_MENU_APPLY_DEVICE_FILTER, wxGetTranslation("Apply Device Filter"), wxEmptyString,
                 wxITEM_NORMAL);
    menu->Append(ID_MENU_DELETE_DEVICE, wxGetTranslation("Delete Device"), wxEmptyString, wxITEM_NORMAL);
    return menu;
}

void quorvDeviceListPanel::OnContextMenu(wxDataViewEvent& event)
{
    auto* node = static_cast<quorvDeviceTreeNode*>(event.GetItem().GetID());
    if (!node || !node->m_device)
        return;
    m_selectedDevice = node->m_device;
    m_tree->Select(event.GetItem());
    ShowDeviceDetails();
    std::unique_ptr<wxMenu> menu(CreateContextMenu());
    // A nested loop: the timer may delete the device meanwhile, which clears the selection that
    // the menu's commands act on.
    PopupMenu(menu.get());
}

void quorvDeviceListPanel::OnMenuOpenMasterMonitor(wxCommandEvent& event)
{
    wxMouseEvent blank;
    OpenMasterMonitor(blank);
    event.Skip();
}

void quorvDeviceListPanel::OnMenuEditPreferences(wxCommandEvent& event)
{
    wxMouseEvent blank;
    OnEditPreferences(blank);
    event.Skip();
}

void quorvDeviceListPanel::OnMenuDeleteDevice(wxCommandEvent& event)
{
    wxMouseEvent blank;
    OnDeleteSelectedDevice(blank);
    event.Skip();
}

void quorvDeviceListPanel::OnMenuApplyDeviceFilter(wxCommandEvent& event)
{
    event.Skip();
    // The menu's nested loop may have seen the device deleted.
    if (!m_selectedDevice || !m_prefs)
        return;
    auto* notice = new wxCommandEvent(wxEVT_BUTTON, ID_DEVICE_FILTER_CHANGED);
    quorvPrefsFilters* filters = m_prefs->GetFilters();
    {
        quorvLocker locker(filters->GetLock());
        PtpPortIdentity identity;
        {
            quorvLocker deviceLocker(m_selectedDevice->GetLock());
            identity = m_selectedDevice->m_portIdentity;
        }
        filters->m_deviceFilterOn = 1;
        filters->m_devices.clear();
        filters->AddDevice(identity);
    }
    if (wxWindow* target = GetNoticeTarget())
        target->GetEventHandler()->QueueEvent(notice);
    else
        delete notice;
}

// ---- Tool commands ---------------------------------------------------------------------------

void quorvDeviceListPanel::OnManagementLinkClick(wxMouseEvent& event)
{
    const wxString address = m_managementValue->GetLabel();
    if (address != "-")
        s_launchBrowser(address, wxBROWSER_NEW_WINDOW);
    event.Skip();
}

quorvBrowserLauncher quorvDeviceListPanel::s_launchBrowser = [](const wxString& url, int flags)
{ return wxLaunchDefaultBrowser(url, flags); };

void quorvDeviceListPanel::OpenMasterMonitor(wxMouseEvent&)
{
    // Without a selected device the monitor watches IPv4, PTPv2, domain 0, untagged.
    quorvMasterMonitorFrame* monitor =
        m_selectedDevice ? new quorvMasterMonitorFrame(this, m_selectedDevice, m_smallFont)
                         : new quorvMasterMonitorFrame(this, 2, QUORV_PROTOCOL_IPV4, 0, 0, -1, m_smallFont);
    monitor->Show();
    m_masterMonitors.push_back(monitor);
}

void quorvDeviceListPanel::RemoveMasterMonitor(quorvMasterMonitorFrame* monitor)
{
    quorvLocker locker(GetLock());
    auto at = std::find(m_masterMonitors.begin(), m_masterMonitors.end(), monitor);
    if (at != m_masterMonitors.end())
        m_masterMonitors.erase(at);
}

void quorvDeviceListPanel::OnEditPreferences(wxMouseEvent&)
{
    quorvDev* device = m_selectedDevice;
    if (!device)
        return;
    // The dialog's nested loop lets the timer delete the device: this reference keeps it for
    // the code below, which touches the settings only while the device is still listed.
    device->AddRef();
    int32_t previousType;
    {
        quorvLocker locker(device->GetLock());
        previousType = device->m_type;
    }
    auto* dialog = new quorvDevicePreferencesDialog(wxTheApp->GetTopWindow(), device, m_smallFont);
    if (dialog->ShowModal() == wxID_OK && IsListed(device))
    {
        quorvPrefsDevList* settings = m_prefs ? m_prefs->GetDevList() : nullptr;
        quorvLocker locker(GetLock());
        const bool illegalCheck = device->IsIllegalMasterCheckOn();
        const int32_t type = device->m_typeHandSet ? device->m_type : -1;
        if (settings)
        {
            quorvPrefsDev* entry = FindDevicePrefs(device->m_portIdentity);
            if (!entry)
            {
                entry =
                    new quorvPrefsDev(GetLock(), device->m_portIdentity, device->m_vendorName,
                                      device->m_deviceName, device->m_managementAddress, device->m_imageFile,
                                      device->m_backgroundColour, device->m_textColour, type, illegalCheck);
                settings->AddDevice(entry);
                entry->Release();
            }
            quorvLocker entryLocker(entry->GetLock());
            entry->m_vendorName = device->m_vendorName;
            entry->m_deviceName = device->m_deviceName;
            entry->m_managementAddress = device->m_managementAddress;
            entry->m_imageFile = device->m_imageFile;
            entry->m_backgroundColour = device->m_backgroundColour;
            entry->m_textColour = device->m_textColour;
            entry->m_deviceType = type;
            entry->m_illegalMasterCheck = illegalCheck;
        }
        DeviceChanged(device, device->GetMaster(), device->m_state, previousType);
    }
    dialog->Destroy();
    device->Release();
}

void quorvDeviceListPanel::OnDeleteSelectedDevice(wxMouseEvent&)
{
    quorvDev* device = m_selectedDevice;
    if (!device)
        return;
    ClearSelection();
    DeleteDevice(device, true);
}

const int32_t QUORV_INACTIVITY_DURATIONS[9] = {15, 30, 60, 90, 120, 180, 300, 600, 900};

int32_t NextInactivityDuration(int32_t seconds, bool increase)
{
    const int32_t* ladder = std::begin(QUORV_INACTIVITY_DURATIONS);
    const int32_t* end = std::end(QUORV_INACTIVITY_DURATIONS);
    const int32_t* at = std::find(ladder, end, seconds);
    if (at == end)
        return seconds;
    if (increase)
        return at + 1 < end ? at[1] : seconds;
    return at > ladder ? at[-1] : seconds;
}

void quorvDeviceListPanel::StepInactivity(bool increase)
{
    int32_t seconds = 60;
    if (m_prefs)
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        quorvLocker locker(layout->GetLock());
        seconds = NextInactivityDuration(layout->m_inactivityDuration, increase);
        layout->m_inactivityDuration = seconds;
    }
    m_inactivityLabel->BeginUpdate();
    m_inactivityLabel->SetText(InactivityDurationText(seconds));
    m_inactivityLabel->EndUpdate();
}

void quorvDeviceListPanel::OnDecreaseInactivity(wxMouseEvent& event)
{
    StepInactivity(false);
    event.Skip();
}

void quorvDeviceListPanel::OnIncreaseInactivity(wxMouseEvent& event)
{
    StepInactivity(true);
    event.Skip();
}
