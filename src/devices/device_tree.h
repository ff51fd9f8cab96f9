// The device tree: the data-view model behind the device list panel's tree control, its rows and
// its 17 columns.
//
// The model keeps a tree of its own rows, one per shown device, each under the row of the
// device's master; above them stands the root row, which repeats the column titles (the control
// has no header) and carries the check box that marks every device for the device filter. The
// tree is rebuilt as a whole from the device list; between rebuilds it does not change, so the
// control may ask about rows at any time without the model lock. Device fields are read under
// the model lock.
#pragma once

#include "resources/image_ids.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dataview.h>
#include <wx/string.h>

class quorvDev;
class quorvDevList;
class wxMutex;

constexpr unsigned QUORV_DEVICE_COLUMNS = 17;
// The check-box column.
constexpr unsigned QUORV_DEVICE_FILTER_COLUMN = 2;

// One row of the tree. Not reference counted: a row belongs to its parent, the root row to the
// model.
class quorvDeviceTreeNode
{
public:
    // Takes one reference on the device (may be null: the root row).
    quorvDeviceTreeNode(quorvDeviceTreeNode* parent, quorvDev* device);
    // Deletes the rows below and releases the device.
    ~quorvDeviceTreeNode();
    quorvDeviceTreeNode(const quorvDeviceTreeNode&) = delete;
    quorvDeviceTreeNode& operator=(const quorvDeviceTreeNode&) = delete;

    // Direct children, or with recursive every row below.
    uint32_t GetChildCount(bool recursive) const;
    // Deletes every row below, deepest first; each clears its device's m_treeNode and releases
    // its reference on the device.
    void DeleteChildren();
    // Removes the first entry equal to child, keeping the others' order; nothing when none.
    void RemoveChild(quorvDeviceTreeNode* child);
    // The answer the control was given when the row was added; it may not change before the row
    // is deleted (GTK crashes on a child under an item it was told is no container).
    bool IsContainer() const { return m_container; }

    uint8_t m_expanded;
    uint8_t m_checked = 0;
    quorvDeviceTreeNode* m_parent;
    std::vector<quorvDeviceTreeNode*> m_children;
    quorvDev* m_device;
    // The device's display name when the row was made: the sort key of last resort, asked for
    // at every comparison, so made once per rebuild rather than per comparison.
    wxString m_sortName;
    // The row's cells as last read under the model lock. The control repaints and measures rows
    // cell by cell, and while a capture thread holds the lock each cell waited out its hold: a
    // repaint during a load took tens of milliseconds. While the lock is held elsewhere the
    // control is shown these; they are read anew at every title update and rebuild.
    struct Shown
    {
        wxString texts[QUORV_DEVICE_COLUMNS];
        const wxBitmap* state = nullptr;
        bool checked = false;
        bool warning = false;
    };
    std::unique_ptr<Shown> m_shown;

private:
    bool m_container;
};

// Whether a device row may hold rows, from the device as it is now: the root row and clock
// entries yes, Slave and Monitor types no, every other type yes.
bool IsDeviceContainer(const quorvDev* device);

// A Grandmaster or Ordinary Clock in state Master, with its illegal-master check on, whose network
// has chosen another device as best master. The tree and the details text both ask this.
bool IsIllegalMaster(const quorvDevList* devices, quorvDev* device);

// The selection notice a rebuild queues to the control: it names the device that was selected
// before the rebuild. It holds one reference on the device (a copy takes its own) and deleting
// the event releases it, so a handler releases nothing and an event nobody handles leaks nothing.
class quorvDeviceSelectionEvent : public wxDataViewEvent
{
public:
    quorvDeviceSelectionEvent(wxDataViewCtrl* dataView, quorvDev* device);
    quorvDeviceSelectionEvent(const quorvDeviceSelectionEvent& other);
    quorvDeviceSelectionEvent& operator=(const quorvDeviceSelectionEvent&) = delete;
    ~quorvDeviceSelectionEvent() override;
    wxEvent* Clone() const override;

    // No reference is added.
    quorvDev* GetDevice() const { return m_device; }

private:
    quorvDev* m_device;
};

class quorvDataViewModel : public wxDataViewModel
{
public:
    // Makes the 17 columns and appends them to the control; the caller associates the model.
    quorvDataViewModel(wxMutex* lock, quorvDevList* devices, wxDataViewCtrl* dataView);
    ~quorvDataViewModel() override;

    unsigned int GetColumnCount() const override;
    wxString GetColumnType(unsigned int column) const override;
    void GetValue(wxVariant& variant, const wxDataViewItem& item, unsigned int column) const override;
    bool SetValue(const wxVariant& variant, const wxDataViewItem& item, unsigned int column) override;
    bool GetAttr(const wxDataViewItem& item, unsigned int column, wxDataViewItemAttr& attr) const override;
    bool IsEnabled(const wxDataViewItem& item, unsigned int column) const override;
    wxDataViewItem GetParent(const wxDataViewItem& item) const override;
    bool IsContainer(const wxDataViewItem& item) const override;
    bool HasContainerColumns(const wxDataViewItem& item) const override;
    unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override;
    int Compare(const wxDataViewItem& item1, const wxDataViewItem& item2, unsigned int column,
                bool ascending) const override;
    bool HasDefaultCompare() const override;

    void Rebuild(bool smallFont);
    // Without a rebuild: rows below the root row go, the root row stays.
    void Clear();
    // The device's row, made (after its master's) when needed; null when it is filtered out.
    quorvDeviceTreeNode* AddNode(quorvDev* device);
    bool IsFilteredOut(quorvDev* device);
    void SetFilterText(const wxString& text);
    void ResizeColumns(int width, bool smallFont);
    // Reports rows below node (null: the root row) as changed.
    void RefreshNodes(quorvDeviceTreeNode* node);
    void SetCheck(quorvDeviceTreeNode* node, bool value);
    void SetCheckRecursive(quorvDeviceTreeNode* node, bool value);
    // Pre-order over every row below the root row, collapsed ones included: the devices of the
    // expanded rows. Plain pointers, no references.
    void CollectExpanded(std::vector<quorvDev*>& devices);

    // For the control's selection handler: selects the row of the device a rebuild's selection
    // event names, when that device is still listed and shown. False when nothing was selected.
    bool SelectCarriedDevice(const wxDataViewEvent& event);
    // The row that shows the device, found by walking the tree; null when none.
    quorvDeviceTreeNode* FindNode(const quorvDev* device) const;

    quorvDeviceTreeNode* GetRoot() const { return m_root; }
    wxDataViewColumn* GetColumn(unsigned column) const { return m_columns[column]; }
    const wxString& GetFilterText() const { return m_filterText; }

private:
    // Columns 2 to 16 shown or hidden from the current settings.
    void ApplyColumnVisibility();
    void ClearRows();
    // Before the rows are deleted: the control finishes the work it deferred to its idle time.
    void SettleControl();
    wxString GetDeviceText(quorvDeviceTreeNode* node, unsigned column) const;
    const wxBitmap& GetStateBitmap(quorvDev* device) const;
    // Column 1: no lamp for a clock entry.
    const wxBitmap& GetStateCell(quorvDev* device) const;
    // Column 2: whether the device is in the device filter list.
    bool IsDeviceChecked(const quorvDev* device) const;
    // Red and bold: a master announcing a leap second.
    bool HasLeapWarning(const quorvDev* device) const;
    // Reads every cell of the row under the model lock into its m_shown.
    void ReadShown(quorvDeviceTreeNode* node) const;
    // The row's cells while another thread holds the model lock; read first when there are none.
    const quorvDeviceTreeNode::Shown& ShownCells(quorvDeviceTreeNode* node) const;
    // Every row below node that can be seen (each row above it expanded), depth first; with rows,
    // each is also added there.
    void ReadShownRows(quorvDeviceTreeNode* node, wxDataViewItemArray* rows);
    void QueueFilterChanged();

    wxMutex* m_lock;
    wxDataViewColumn* m_columns[QUORV_DEVICE_COLUMNS] = {};
    quorvDevList* m_devices;
    wxDataViewCtrl* m_dataView;
    quorvDeviceTreeNode* m_root;
    wxString m_filterText;
    // The state lamps by their picture number, made once: the control asks for every visible
    // state cell at each repaint.
    wxBitmap m_stateBitmaps[QUORV_IMAGE_STATE_COUNT];
    wxBitmap m_noBitmap;
    // Devices whose row is being placed: a master chain that comes back to one of them ends there.
    std::unordered_set<quorvDev*> m_placing;
    // While a rebuild makes the rows, they are not announced one by one and the control does not
    // sort: it reads the finished tree once (Cleared) and sorts it once (Resort).
    bool m_building = false;
};
