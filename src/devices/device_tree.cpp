#include "devices/device_tree.h"

#include "core/base/ids.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/capture/pcap_intf.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "core/texts/texts.h"

#include <algorithm>
#include <wx/event.h>

namespace
{
quorvPrefsFilters* CurrentFilters()
{
    quorvPrefs* prefs = GetPreferences();
    return prefs ? prefs->GetFilters() : nullptr;
}

quorvDeviceTreeNode* NodeOf(const wxDataViewItem& item)
{
    return static_cast<quorvDeviceTreeNode*>(item.GetID());
}

quorvDeviceTreeNode* TreeNodeOf(const quorvDev* device)
{
    return static_cast<quorvDeviceTreeNode*>(device->m_treeNode);
}

// Known values first in ascending order, -1 (unknown) last.
int CompareKnownFirst(int32_t first, int32_t second)
{
    if (first == -1)
        return 1;
    if (second == -1)
        return -1;
    return first - second;
}
} // namespace

// ---- Rows -----------------------------------------------------------------------------------

bool IsDeviceContainer(const quorvDev* device)
{
    if (!device)
        return true;
    quorvLocker lock(device->GetLock());
    if (device->m_portIdentity.portNumber == QUORV_CLOCK_ENTRY_PORT)
        return true;
    return device->m_type != QUORV_TYPE_SLAVE && device->m_type != QUORV_TYPE_MONITOR;
}

quorvDeviceTreeNode::quorvDeviceTreeNode(quorvDeviceTreeNode* parent, quorvDev* device)
    : m_expanded(device ? 0 : 1), m_parent(parent), m_device(device), m_container(IsDeviceContainer(device))
{
    if (m_device)
    {
        m_device->AddRef();
        m_sortName = m_device->GetDisplayName();
    }
}

quorvDeviceTreeNode::~quorvDeviceTreeNode()
{
    DeleteChildren();
    if (!m_device)
        return;
    {
        quorvLocker lock(m_device->GetLock());
        if (m_device->m_treeNode == this)
            m_device->m_treeNode = nullptr;
    }
    m_device->Release();
}

uint32_t quorvDeviceTreeNode::GetChildCount(bool recursive) const
{
    uint32_t count = static_cast<uint32_t>(m_children.size());
    if (recursive)
        for (const quorvDeviceTreeNode* child : m_children)
            count += child->GetChildCount(true);
    return count;
}

void quorvDeviceTreeNode::DeleteChildren()
{
    // Each child's destructor deletes its own rows first, so the deepest rows go first.
    for (quorvDeviceTreeNode* child : m_children)
        delete child;
    m_children.clear();
}

void quorvDeviceTreeNode::RemoveChild(quorvDeviceTreeNode* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
}

// ---- Illegal master -------------------------------------------------------------------------

bool IsIllegalMaster(const quorvDevList* devices, quorvDev* device)
{
    if (!devices || !device)
        return false;
    quorvLocker lock(device->GetLock());
    if (device->m_type != QUORV_TYPE_GRANDMASTER && device->m_type != QUORV_TYPE_ORDINARY_CLOCK)
        return false;
    if (device->m_state != QUORV_STATE_MASTER || !device->IsIllegalMasterCheckOn())
        return false;
    const quorvNet* net = devices->FindNetOfDevice(device);
    if (!net)
        return false;
    const quorvDev* best = net->GetBestMaster();
    return best && best != device;
}

// ---- Selection event ------------------------------------------------------------------------

quorvDeviceSelectionEvent::quorvDeviceSelectionEvent(wxDataViewCtrl* dataView, quorvDev* device)
    : wxDataViewEvent(wxEVT_DATAVIEW_SELECTION_CHANGED, dataView, wxDataViewItem()), m_device(device)
{
    if (m_device)
        m_device->AddRef();
}

quorvDeviceSelectionEvent::quorvDeviceSelectionEvent(const quorvDeviceSelectionEvent& other)
    : wxDataViewEvent(other), m_device(other.m_device)
{
    if (m_device)
        m_device->AddRef();
}

quorvDeviceSelectionEvent::~quorvDeviceSelectionEvent()
{
    if (m_device)
        m_device->Release();
}

wxEvent* quorvDeviceSelectionEvent::Clone() const
{
    return new quorvDeviceSelectionEvent(*this);
}

// ---- Model: tree questions ------------------------------------------------------------------

quorvDataViewModel::~quorvDataViewModel()
{
    ClearRows();
    delete m_root;
}

wxDataViewItem quorvDataViewModel::GetParent(const wxDataViewItem& item) const
{
    const quorvDeviceTreeNode* node = NodeOf(item);
    return wxDataViewItem(node ? node->m_parent : nullptr);
}

bool quorvDataViewModel::IsContainer(const wxDataViewItem& item) const
{
    const quorvDeviceTreeNode* node = NodeOf(item);
    return !node || node->IsContainer();
}

unsigned int quorvDataViewModel::GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const
{
    const quorvDeviceTreeNode* node = NodeOf(item);
    if (!node)
    {
        children.Add(wxDataViewItem(m_root));
        return 1;
    }
    for (quorvDeviceTreeNode* child : node->m_children)
        children.Add(wxDataViewItem(child));
    return static_cast<unsigned int>(node->m_children.size());
}

bool quorvDataViewModel::HasContainerColumns(const wxDataViewItem&) const
{
    return true;
}

bool quorvDataViewModel::IsEnabled(const wxDataViewItem&, unsigned int) const
{
    return true;
}

bool quorvDataViewModel::HasDefaultCompare() const
{
    return !m_building;
}

int quorvDataViewModel::Compare(const wxDataViewItem& item1, const wxDataViewItem& item2, unsigned int,
                                bool) const
{
    const quorvDeviceTreeNode* node1 = NodeOf(item1);
    const quorvDeviceTreeNode* node2 = NodeOf(item2);
    if (!node1 || !node2)
        return 0;
    quorvDev* first = node1->m_device;
    quorvDev* second = node2->m_device;
    if (!first || !second)
        return (first && !second) ? 1 : -1;

    quorvLocker lock(m_lock);
    if (first->m_domain != second->m_domain)
        return CompareKnownFirst(first->m_domain, second->m_domain);
    if (first->GetMaster() == second->GetMaster() && first->m_clock)
        return static_cast<int>(first->m_portIdentity.portNumber) -
               static_cast<int>(second->m_portIdentity.portNumber);
    if (first->m_type != second->m_type)
        return CompareKnownFirst(first->m_type, second->m_type);
    if (first->m_vlanId != second->m_vlanId)
        return first->m_vlanId - second->m_vlanId;
    return node1->m_sortName.compare(node2->m_sortName);
}

quorvDeviceTreeNode* quorvDataViewModel::FindNode(const quorvDev* device) const
{
    if (!device)
        return nullptr;
    std::vector<quorvDeviceTreeNode*> pending(1, m_root);
    while (!pending.empty())
    {
        quorvDeviceTreeNode* node = pending.back();
        pending.pop_back();
        if (node->m_device == device)
            return node;
        pending.insert(pending.end(), node->m_children.begin(), node->m_children.end());
    }
    return nullptr;
}

// ---- Model: building ------------------------------------------------------------------------

void quorvDataViewModel::ClearRows()
{
    quorvLocker lock(m_lock);
    m_root->DeleteChildren();
}

void quorvDataViewModel::SettleControl()
{
    // The GTK control keeps the row of its last EnsureVisible and expands its ancestors at its
    // next idle time; were the rows deleted before that, it would ask for the parent of a row
    // that is gone. Letting it finish now, while the row exists, clears what it kept.
    m_dataView->OnInternalIdle();
}

void quorvDataViewModel::Clear()
{
    quorvLocker lock(m_lock);
    SettleControl();
    m_root->DeleteChildren();
    // GTK's control reads the null item's children (the root row) anew on Cleared; announcing
    // the root row once more would list it twice and put the view out of step with its model.
    Cleared();
}

bool quorvDataViewModel::IsFilteredOut(quorvDev* device)
{
    quorvLocker lock(m_lock);
    bool hidden = false;
    if (!m_filterText.empty())
    {
        hidden = true;
        const wxString texts[] = {
            DeviceTypeToShortText(device->m_type, device->m_version, device->m_typeHandSet),
            DeviceTypeToText(device->m_type, device->m_version, device->m_typeHandSet),
            device->GetDisplayName(),
            device->m_vendorName,
            device->m_deviceName,
            device->m_address,
        };
        for (const wxString& text : texts)
            if (text.Upper().find(m_filterText) != wxString::npos)
            {
                hidden = false;
                break;
            }
    }
    const quorvPrefsFilters* filters = CurrentFilters();
    if (filters)
    {
        // All three are asked whatever the text gave.
        const bool interfaceSelected =
            filters->IsInterfaceSelected(device->m_interface ? device->m_interface->m_index : -1);
        const bool protocolSelected = filters->IsProtocolSelected(device->m_protocol);
        const bool domainSelected = filters->IsDomainSelected(device->m_domain);
        if (!interfaceSelected || !protocolSelected || !domainSelected)
            hidden = true;
    }
    return hidden;
}

void quorvDataViewModel::SetFilterText(const wxString& text)
{
    m_filterText = text.Upper();
}

quorvDeviceTreeNode* quorvDataViewModel::AddNode(quorvDev* device)
{
    quorvLocker lock(m_lock);
    if (device->m_treeNode)
        return TreeNodeOf(device);

    quorvDeviceTreeNode* parent = m_root;
    quorvDev* master = device->GetMaster();
    // Master links come from traffic and can form a cycle: a master whose own placement is under
    // way higher up this chain is not waited for, and the device goes under the root row.
    if (master && master != device && m_placing.find(master) == m_placing.end())
    {
        m_placing.insert(device);
        quorvDeviceTreeNode* masterNode = master->m_treeNode ? TreeNodeOf(master) : AddNode(master);
        m_placing.erase(device);
        if (masterNode)
            parent = masterNode;
    }
    // The control was told at the master row's making whether it holds rows; a Slave or Monitor
    // named as master holds none, so its followers go under the root row.
    if (!parent->IsContainer())
        parent = m_root;

    if (IsFilteredOut(device))
        return nullptr;

    auto* node = new quorvDeviceTreeNode(parent, device);
    device->m_treeNode = node;
    parent->m_children.push_back(node);
    if (!m_building)
        ItemAdded(wxDataViewItem(parent), wxDataViewItem(node));
    return node;
}

void quorvDataViewModel::Rebuild(bool smallFont)
{
    quorvLocker lock(m_lock);

    // The gathered and the selected devices may lose their last reference with
    // the old rows (a device removed from the list since the last rebuild): hold them until the end.
    std::vector<quorvDev*> expanded;
    const bool gather = m_root->m_expanded != 0;
    if (gather)
        CollectExpanded(expanded);
    for (quorvDev* device : expanded)
        device->AddRef();

    quorvDev* selected = nullptr;
    const wxDataViewItem selection = m_dataView->GetSelection();
    if (selection.IsOk())
        selected = NodeOf(selection)->m_device;
    if (selected)
        selected->AddRef();

    // The control is told once, after the whole tree is made: announcing each row makes GTK sort
    // the parent's children at every one, which with thousands of rows costs seconds. Nothing
    // between the deletion of the old rows and Cleared lets the control ask about them.
    m_building = true;
    SettleControl();
    m_root->DeleteChildren();
    for (quorvDev* device : m_devices->m_devices)
        AddNode(device);
    Cleared();
    ApplyColumnVisibility();
    ResizeColumns(m_dataView->GetSize().GetWidth(), smallFont);
    if (gather)
    {
        m_dataView->Expand(wxDataViewItem(m_root));
        for (quorvDev* device : expanded)
            if (device->m_treeNode)
                m_dataView->Expand(wxDataViewItem(device->m_treeNode));
    }
    for (quorvDev* device : expanded)
        device->Release();
    ReadShownRows(nullptr, nullptr);
    // Once for the whole rebuild, with every expanded branch built.
    m_building = false;
    Resort();

    if (selected)
    {
        m_dataView->GetEventHandler()->QueueEvent(new quorvDeviceSelectionEvent(m_dataView, selected));
        selected->Release();
    }
}

void quorvDataViewModel::CollectExpanded(std::vector<quorvDev*>& devices)
{
    quorvLocker lock(m_lock);
    std::vector<quorvDeviceTreeNode*> pending(m_root->m_children.rbegin(), m_root->m_children.rend());
    while (!pending.empty())
    {
        quorvDeviceTreeNode* node = pending.back();
        pending.pop_back();
        if (node->m_expanded && node->m_device)
            devices.push_back(node->m_device);
        pending.insert(pending.end(), node->m_children.rbegin(), node->m_children.rend());
    }
}

void quorvDataViewModel::ReadShownRows(quorvDeviceTreeNode* node, wxDataViewItemArray* rows)
{
    quorvLocker lock(m_lock);
    std::vector<quorvDeviceTreeNode*> pending(1, node ? node : m_root);
    while (!pending.empty())
    {
        quorvDeviceTreeNode* current = pending.back();
        pending.pop_back();
        if (!current->m_expanded)
            continue;
        for (quorvDeviceTreeNode* child : current->m_children)
        {
            ReadShown(child);
            if (rows)
                rows->Add(wxDataViewItem(child));
            pending.push_back(child);
        }
    }
}

void quorvDataViewModel::RefreshNodes(quorvDeviceTreeNode* node)
{
    // Every row below the node that can be seen (each row above it expanded) is reported once,
    // leaves included, so that rates and counters of every shown row are current after each title
    // update; the node itself is not reported. Rows below a collapsed row are left out: the
    // control asks for their values when they are shown, and reporting thousands of hidden rows
    // took most of a tick. The rows' cells are read here, in this one hold of the lock, for the
    // repaints that come while a capture thread holds it.
    quorvLocker lock(m_lock);
    wxDataViewItemArray items;
    ReadShownRows(node, &items);
    if (!items.empty())
        ItemsChanged(items);
}

bool quorvDataViewModel::SelectCarriedDevice(const wxDataViewEvent& event)
{
    const auto* carrier = dynamic_cast<const quorvDeviceSelectionEvent*>(&event);
    if (!carrier || !carrier->GetDevice())
        return false;
    quorvLocker lock(m_lock);
    quorvDev* device = carrier->GetDevice();
    // The event's reference keeps the device alive; whether it is still listed and shown is
    // asked anew, since a capture thread or the device timer may have removed it meanwhile.
    const std::vector<quorvDev*>& listed = m_devices->m_devices;
    if (std::find(listed.begin(), listed.end(), device) == listed.end())
        return false;
    quorvDeviceTreeNode* node = FindNode(device);
    if (!node)
        return false;
    const wxDataViewItem item(node);
    m_dataView->Select(item);
    m_dataView->EnsureVisible(item);
    return true;
}

// ---- Model: check boxes ---------------------------------------------------------------------

void quorvDataViewModel::QueueFilterChanged()
{
    // The control sits on the device list panel's inner panel; the notice goes to the panel's
    // grandparent, the control's fourth ancestor, from where it climbs to the main frame.
    wxWindow* target = m_dataView;
    for (int step = 0; step < 4 && target->GetParent(); ++step)
        target = target->GetParent();
    auto* event = new wxCommandEvent(wxEVT_BUTTON, ID_DEVICE_FILTER_CHANGED);
    event->SetEventObject(target);
    target->GetEventHandler()->QueueEvent(event);
}

bool quorvDataViewModel::SetValue(const wxVariant& variant, const wxDataViewItem& item, unsigned int column)
{
    if (!item.IsOk() || column != QUORV_DEVICE_FILTER_COLUMN)
        return false;
    QueueFilterChanged();
    const bool value = variant.GetBool();
    quorvLocker lock(m_lock);
    quorvDeviceTreeNode* node = NodeOf(item);
    const quorvPrefsFilters* filters = CurrentFilters();
    const bool filterOn = filters && filters->m_deviceFilterOn;
    if (filterOn && node->m_device)
        SetCheck(node, value);
    else
    {
        m_root->m_checked = value;
        SetCheckRecursive(m_root, value);
    }
    return true;
}

void quorvDataViewModel::SetCheck(quorvDeviceTreeNode* node, bool value)
{
    quorvLocker lock(m_lock);
    quorvPrefsFilters* filters = CurrentFilters();
    if (filters && node->m_device)
    {
        const PtpPortIdentity identity = node->m_device->m_portIdentity;
        const bool selected = filters->IsDeviceSelected(identity);
        if (value && !selected)
            filters->AddDevice(identity);
        else if (!value && selected)
            filters->RemoveDevice(identity);
    }
    node->m_checked = value;
    if (node->m_shown)
        node->m_shown->checked = value;
    ValueChanged(wxDataViewItem(node), QUORV_DEVICE_FILTER_COLUMN);
}

void quorvDataViewModel::SetCheckRecursive(quorvDeviceTreeNode* node, bool value)
{
    for (quorvDeviceTreeNode* child : node->m_children)
        SetCheckRecursive(child, value);
    if (node != m_root)
        SetCheck(node, value);
}
