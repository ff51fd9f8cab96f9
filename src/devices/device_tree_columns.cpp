// The device tree's columns: their table, the cell values and attributes, and the widths.
#include "controls/palette.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/capture/pcap_intf.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_layout.h"
#include "core/texts/texts.h"
#include "devices/device_tree.h"
#include "resources/builtin_images.h"

namespace
{
// Supplies what the device list draws: one table describes the columns, and the model answers cell
// by cell from it and from the devices. The constructor turns the table into control columns; the
// root row reads its titles from the same table, and the width code its minimums. A device cell is
// computed live when the model lock can be had at once, otherwise it comes from the row's stored
// cells, which ReadShown fills through the same helpers, so both paths give the same kind of
// answer. Helpers take the lock again while a caller holds it, so the lock has to allow nested
// locking by one thread.
enum class quorvRenderer
{
    Text,
    Bitmap,
    Toggle,
};

struct quorvDeviceColumn
{
    // Also the text the root row shows in this column.
    const char* title;
    // The variant type the renderer accepts. It has to agree with GetColumnType and with what
    // GetValue puts in the variant, or the cell cannot be drawn.
    const char* type;
    quorvRenderer renderer;
    wxAlignment alignment;
    // Floor for the normal font, the next field for the small one; ResizeColumns adds a share of
    // the spare width on top.
    int minWidth;
    int smallMinWidth;
};

// By model column, which is also the display position.
const quorvDeviceColumn kColumns[QUORV_DEVICE_COLUMNS] = {
    {"Type", "string", quorvRenderer::Text, wxALIGN_LEFT, 140, 125},
    {"State", "wxBitmap", quorvRenderer::Bitmap, wxALIGN_CENTER, 25, 25},
    {"Filter", "bool", quorvRenderer::Toggle, wxALIGN_CENTER, 25, 25},
    {"Identity", "string", quorvRenderer::Text, wxALIGN_LEFT, 140, 115},
    {"Address", "string", quorvRenderer::Text, wxALIGN_LEFT, 120, 95},
    {"Interface", "string", quorvRenderer::Text, wxALIGN_LEFT, 90, 85},
    {"VLAN", "string", quorvRenderer::Text, wxALIGN_CENTER, 45, 35},
    {"Protocol", "string", quorvRenderer::Text, wxALIGN_LEFT, 75, 70},
    {"Profile", "string", quorvRenderer::Text, wxALIGN_LEFT, 105, 100},
    {"Dom.", "string", quorvRenderer::Text, wxALIGN_CENTER, 45, 35},
    {"ANN", "string", quorvRenderer::Text, wxALIGN_CENTER, 45, 35},
    {"SYN", "string", quorvRenderer::Text, wxALIGN_CENTER, 45, 35},
    {"FUP", "string", quorvRenderer::Text, wxALIGN_CENTER, 45, 35},
    {"REQ", "string", quorvRenderer::Text, wxALIGN_CENTER, 45, 35},
    {"RES", "string", quorvRenderer::Text, wxALIGN_CENTER, 45, 35},
    {"MNG", "string", quorvRenderer::Text, wxALIGN_LEFT, 45, 35},
    {"MON", "string", quorvRenderer::Text, wxALIGN_LEFT, 45, 35},
};

// The message types each counter column 10 to 16 sums; -1 ends a row.
const int32_t kCounterTypes[7][2] = {
    {QUORV_MSG_ANNOUNCE, -1},
    {QUORV_MSG_SYNC, -1},
    {QUORV_MSG_FOLLOW_UP, -1},
    {QUORV_MSG_DELAY_REQ, QUORV_MSG_PDELAY_REQ},
    {QUORV_MSG_DELAY_RESP, QUORV_MSG_PDELAY_RESP},
    {QUORV_MSG_MANAGEMENT, -1},
    {QUORV_MSG_MONITORING_REQ, QUORV_MSG_MONITORING_RESP},
};
// Turns a column into a row of kCounterTypes: column 13 (REQ) gives 13 - 10 = 3, the sum of delay
// requests and peer delay requests.
constexpr unsigned kFirstCounterColumn = 10;

// The caller hands the renderer to a wxDataViewColumn, which owns it from then on. Only the toggle
// is activatable, so a click in a text or lamp cell changes no value.
wxDataViewRenderer* MakeRenderer(const quorvDeviceColumn& column)
{
    switch (column.renderer)
    {
    case quorvRenderer::Bitmap:
        return new wxDataViewBitmapRenderer(column.type);
    case quorvRenderer::Toggle:
        return new wxDataViewToggleRenderer(column.type, wxDATAVIEW_CELL_ACTIVATABLE);
    case quorvRenderer::Text:
        break;
    }
    return new wxDataViewTextRenderer(column.type);
}

// An item's ID is the row pointer itself. An invalid item gives null, which GetValue and GetAttr
// treat like the root row.
quorvDeviceTreeNode* NodeOf(const wxDataViewItem& item)
{
    return static_cast<quorvDeviceTreeNode*>(item.GetID());
}
} // namespace

quorvDataViewModel::quorvDataViewModel(wxMutex* lock, quorvDevList* devices, wxDataViewCtrl* dataView)
    : m_lock(lock), m_devices(devices), m_dataView(dataView),
      m_root(new quorvDeviceTreeNode(nullptr, nullptr))
{
    // Picture numbers of the state lamps start at 0 without gaps, so the QUORV_IMAGE_STATE
    // constants index this array directly.
    for (int32_t image = 0; image < QUORV_IMAGE_STATE_COUNT; ++image)
        m_stateBitmaps[image] = wxBitmap(GetBuiltinImage(image));

    for (unsigned number = 0; number < QUORV_DEVICE_COLUMNS; ++number)
    {
        const quorvDeviceColumn& table = kColumns[number];
        // The column number passed here is what the control later hands to GetValue. 80 is only a
        // starting width until ResizeColumns runs.
        auto* column = new wxDataViewColumn(table.title, MakeRenderer(table), number, 80, wxALIGN_CENTER,
                                            wxDATAVIEW_COL_RESIZABLE);
        column->SetAlignment(table.alignment);
        // The control owns the column from here; m_columns keeps a plain pointer that is valid
        // only as long as the control has the column.
        m_dataView->AppendColumn(column);
        m_columns[number] = column;
    }
    // Has to follow the loop, since it dereferences the entries of m_columns.
    ApplyColumnVisibility();
}

// Type and State are never hidden here. Without preferences the columns from 3 on are all shown
// and the check-box column is hidden.
void quorvDataViewModel::ApplyColumnVisibility()
{
    quorvLocker lock(m_lock);
    quorvPrefs* prefs = GetPreferences();
    const quorvPrefsLayout* layout = prefs ? prefs->GetLayout() : nullptr;
    const quorvPrefsFilters* filters = prefs ? prefs->GetFilters() : nullptr;
    for (unsigned number = 3; number < QUORV_DEVICE_COLUMNS; ++number)
        m_columns[number]->SetHidden(layout && !layout->m_deviceColumns[number]);
    // The check boxes follow the device filter's on/off switch, not the layout's column choice.
    m_columns[QUORV_DEVICE_FILTER_COLUMN]->SetHidden(!filters || !filters->m_deviceFilterOn);
}

unsigned int quorvDataViewModel::GetColumnCount() const
{
    return QUORV_DEVICE_COLUMNS;
}

wxString quorvDataViewModel::GetColumnType(unsigned int column) const
{
    if (column == 1)
        return "wxBitmap";
    if (column == QUORV_DEVICE_FILTER_COLUMN)
        return "bool";
    return "string";
}

// Returns a reference into m_stateBitmaps, never a temporary, because ReadShown keeps the address.
const wxBitmap& quorvDataViewModel::GetStateBitmap(quorvDev* device) const
{
    quorvLocker lock(m_lock);
    const bool monitor = device->m_type == QUORV_TYPE_MONITOR;
    switch (device->m_state)
    {
    case QUORV_STATE_MASTER:
        // Tested before the normal master lamp, so an illegal master gets the disabled lamp even
        // when it is a monitor.
        if (IsIllegalMaster(m_devices, device))
            return m_stateBitmaps[QUORV_IMAGE_STATE_DISABLED];
        return m_stateBitmaps[monitor ? QUORV_IMAGE_STATE_MONITOR_ACTIVE : QUORV_IMAGE_STATE_ACTIVE];
    case QUORV_STATE_MASTER_INFERRED:
    case QUORV_STATE_SLAVE:
    case QUORV_STATE_ACTIVE:
        return m_stateBitmaps[monitor ? QUORV_IMAGE_STATE_MONITOR_ACTIVE : QUORV_IMAGE_STATE_ACTIVE];
    case QUORV_STATE_PASSIVE:
        return m_stateBitmaps[QUORV_IMAGE_STATE_PASSIVE];
    case QUORV_STATE_TEMPORARILY_DISABLED:
        return m_stateBitmaps[QUORV_IMAGE_STATE_TEMPORARILY_DISABLED];
    case QUORV_STATE_PERMANENTLY_DISABLED:
        return m_stateBitmaps[QUORV_IMAGE_STATE_DISABLED];
    default:
        return m_stateBitmaps[QUORV_IMAGE_STATE_UNKNOWN];
    }
}

// The row needs a device, and columns 1 and 2 must not be asked for: they would fall through to
// the counters, where column - 10 wraps around and indexes far outside the table.
wxString quorvDataViewModel::GetDeviceText(quorvDeviceTreeNode* node, unsigned column) const
{
    quorvLocker lock(m_lock);
    quorvDev* device = node->m_device;
    // A clock entry leaves interface, VLAN, protocol and domain blank, but still shows its profile
    // and counters.
    const bool clockEntry = device->m_portIdentity.portNumber == QUORV_CLOCK_ENTRY_PORT;
    switch (column)
    {
    case 0:
    {
        wxString text =
            device->m_clock
                ? wxString::Format("Port %u", static_cast<unsigned>(device->m_portIdentity.portNumber))
                : DeviceTypeToShortText(device->m_type, device->m_version, device->m_typeHandSet);
        if (IsIllegalMaster(m_devices, device))
            text += " [!]";
        // Counts direct children only. An illegal port 1 with three rows directly below it reads
        // "Port 1 [!] (3)".
        if (!node->m_children.empty())
            text += wxString::Format(" (%u)", static_cast<unsigned>(node->GetChildCount(false)));
        return text;
    }
    case 3:
        // With either name missing, a port of a clock shows the last five identity octets and its
        // port number: 00 1B 19 FF FE 00 01 02 with port 1 gives "...FFFE000102:00001".
        if (device->m_clock && (device->m_vendorName.empty() || device->m_deviceName.empty()))
        {
            const uint8_t* id = device->m_portIdentity.clockIdentity;
            return wxString::Format("...%02X%02X%02X%02X%02X:%05u", static_cast<unsigned>(id[3]),
                                    static_cast<unsigned>(id[4]), static_cast<unsigned>(id[5]),
                                    static_cast<unsigned>(id[6]), static_cast<unsigned>(id[7]),
                                    static_cast<unsigned>(device->m_portIdentity.portNumber));
        }
        return device->GetDisplayName();
    case 4:
        return device->m_address;
    case 5:
        if (clockEntry)
            return wxString();
        // Asked before m_interface, so a device seen on several interfaces never shows just one of
        // them.
        if (device->m_multipleInterfaces)
            return "multiple";
        if (!device->m_interface)
            return "unknown";
        return device->m_interface->m_name;
    case 6:
        if (clockEntry)
            return wxString();
        // Has to come before the cast, which would turn -1 into 4294967295. The domain below is
        // handled the same way.
        if (device->m_vlanId == -1)
            return "-";
        return wxString::Format("%u", static_cast<unsigned>(device->m_vlanId));
    case 7:
        return clockEntry ? wxString() : ProtocolToText(device->m_protocol);
    case 8:
        return ProfileToText(static_cast<uint32_t>(device->m_profile));
    case 9:
        if (clockEntry)
            return wxString();
        if (device->m_domain == -1)
            return "Any";
        return wxString::Format("%u", static_cast<unsigned>(device->m_domain));
    default:
        break;
    }
    uint64_t sum = 0;
    // The test on type skips the -1 filler, which would otherwise read in front of the counter
    // array.
    for (int32_t type : kCounterTypes[column - kFirstCounterColumn])
        if (type >= 0)
            sum += device->m_messageCount[type];
    // The counters are 64 bits wide; "%u" of a sum past 32 bits would assert.
    return wxString::Format("%llu", static_cast<unsigned long long>(sum));
}

// Both results are members of the model, so the reference stays valid as long as the model does.
const wxBitmap& quorvDataViewModel::GetStateCell(quorvDev* device) const
{
    quorvLocker lock(m_lock);
    if (device->m_portIdentity.portNumber == QUORV_CLOCK_ENTRY_PORT)
        return m_noBitmap;
    return GetStateBitmap(device);
}

bool quorvDataViewModel::IsDeviceChecked(const quorvDev* device) const
{
    quorvLocker lock(m_lock);
    const quorvPrefsFilters* filters = GetPreferences() ? GetPreferences()->GetFilters() : nullptr;
    // Without filter settings every device counts as checked. The lookup goes by port identity,
    // not by the device object.
    return !filters || filters->IsDeviceSelected(device->m_portIdentity);
}

bool quorvDataViewModel::HasLeapWarning(const quorvDev* device) const
{
    quorvLocker lock(m_lock);
    const bool master =
        device->m_state == QUORV_STATE_MASTER || device->m_state == QUORV_STATE_MASTER_INFERRED;
    // Octet 1 of the Announce flags: 0x01 leap61, 0x02 leap59.
    return master && (device->m_flagField[1] & 0x03);
}

void quorvDataViewModel::ReadShown(quorvDeviceTreeNode* node) const
{
    quorvLocker lock(m_lock);
    // The root row has no device and gets no stored cells, so ShownCells must not be called for
    // it.
    if (!node->m_device)
        return;
    // Made at the first read and then overwritten in place, so the address of the stored cells
    // does not change until the row goes.
    if (!node->m_shown)
        node->m_shown = std::make_unique<quorvDeviceTreeNode::Shown>();
    quorvDeviceTreeNode::Shown& shown = *node->m_shown;
    // Columns 1 and 2 have no text; their values go into state and checked below.
    for (unsigned column = 0; column < QUORV_DEVICE_COLUMNS; ++column)
        if (column != 1 && column != QUORV_DEVICE_FILTER_COLUMN)
            shown.texts[column] = GetDeviceText(node, column);
    shown.state = &GetStateCell(node->m_device);
    shown.checked = IsDeviceChecked(node->m_device);
    shown.warning = HasLeapWarning(node->m_device);
}

const quorvDeviceTreeNode::Shown& quorvDataViewModel::ShownCells(quorvDeviceTreeNode* node) const
{
    // A row that was never read has nothing to show, so this one call waits for the lock; later
    // calls return at once with the stored cells.
    if (!node->m_shown)
        ReadShown(node);
    return *node->m_shown;
}

void quorvDataViewModel::GetValue(wxVariant& variant, const wxDataViewItem& item, unsigned int column) const
{
    quorvDeviceTreeNode* node = NodeOf(item);
    // The root row needs no device data and so no lock. Its check box shows its own mark, not a
    // summary of the rows below.
    if (!node || !node->m_device)
    {
        if (column == 1)
            variant << m_noBitmap;
        else if (column == QUORV_DEVICE_FILTER_COLUMN)
            variant = static_cast<bool>(m_root->m_checked);
        else if (column < QUORV_DEVICE_COLUMNS)
            variant = wxString(kColumns[column].title);
        return;
    }
    if (column >= QUORV_DEVICE_COLUMNS)
        return;
    // The device as it is now when the lock is free; otherwise the row as last read.
    quorvLocker lock(m_lock, std::try_to_lock);
    // The pointer doubles as the path switch for the rest of the method: null means the lock is
    // held and the device may be read, non-null means only stored cells may be used.
    const quorvDeviceTreeNode::Shown* shown = lock.Missed() ? &ShownCells(node) : nullptr;
    if (column == 1)
        variant << (shown ? *shown->state : GetStateCell(node->m_device));
    else if (column == QUORV_DEVICE_FILTER_COLUMN)
    {
        // Drawing the cell also brings the row's own mark in line with the filter list, so
        // m_checked is as recent as the last time this cell was asked for.
        node->m_checked = shown ? shown->checked : IsDeviceChecked(node->m_device);
        variant = static_cast<bool>(node->m_checked);
    }
    else
        variant = shown ? shown->texts[column] : GetDeviceText(node, column);
}

// The column is ignored, so the whole row gets one look. False tells the control to draw with its
// default attributes.
bool quorvDataViewModel::GetAttr(const wxDataViewItem& item, unsigned int, wxDataViewItemAttr& attr) const
{
    quorvDeviceTreeNode* node = NodeOf(item);
    if (!node || !node->m_device)
    {
        attr.SetBold(true);
        return true;
    }
    quorvLocker lock(m_lock, std::try_to_lock);
    if (!(lock.Missed() ? ShownCells(node).warning : HasLeapWarning(node->m_device)))
        return false;
    attr.SetColour(QUORV_WARNING_RED);
    attr.SetBold(true);
    return true;
}

// Two passes, because the share per column depends on how many are visible and on the sum of their
// minimums. With Type, State, Identity and Address visible in the normal font and width 507, the
// minimums take 425 of 505; the other 80 give 20 each, so the widths become 160, 45, 160 and 140.
void quorvDataViewModel::ResizeColumns(int width, bool smallFont)
{
    int remaining = width - 2;
    int shown = 0;
    for (unsigned number = 0; number < QUORV_DEVICE_COLUMNS; ++number)
    {
        wxDataViewColumn* column = m_columns[number];
        if (column->IsHidden())
            continue;
        const int minWidth = smallFont ? kColumns[number].smallMinWidth : kColumns[number].minWidth;
        ++shown;
        // Resets the minimum that an earlier call raised, so shares do not pile up from one resize
        // to the next.
        column->SetMinWidth(minWidth);
        remaining -= minWidth;
        column->SetWidth(minWidth);
    }
    // With less than one pixel to spare per column, the columns keep their minimums; this also
    // keeps the division below away from zero.
    if (shown == 0 || remaining < shown)
        return;
    for (unsigned number = 0; number < QUORV_DEVICE_COLUMNS; ++number)
    {
        wxDataViewColumn* column = m_columns[number];
        if (column->IsHidden())
            continue;
        // The cast drops the fraction, so the columns never exceed the space: 10 spare pixels over
        // 3 columns add 3 to each and leave 1 unused.
        const int minWidth = static_cast<int>(static_cast<double>(remaining) / shown +
                                              static_cast<double>(column->GetMinWidth()));
        column->SetMinWidth(minWidth);
        column->SetWidth(minWidth);
    }
}
