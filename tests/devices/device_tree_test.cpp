// The device tree in a real data-view control: rows, order, filters, expansion and selection
// across rebuilds, cell values, check boxes and column widths.
#include "devices/device_tree.h"

#include "controls/controls.h"
#include "core/base/ids.h"
#include "core/base/types.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "devices/fresh_prefs.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_layout.h"
#include "gui_main.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using namespace quorvtest;

namespace
{
// The column table's minimum widths, normal and small font.
const int kWidths[QUORV_DEVICE_COLUMNS] = {140, 25, 25, 140, 120, 90, 45, 75, 105,
                                           45,  45, 45, 45,  45,  45, 45, 45};
const int kSmallWidths[QUORV_DEVICE_COLUMNS] = {125, 25, 25, 115, 95, 85, 35, 70, 100,
                                                35,  35, 35, 35,  35, 35, 35, 35};

// Fixture that puts the model and its control inside a real frame, nested as deep as in the
// program, and stands in for the panel's event handlers. A test makes devices with m_maker, lists
// them, links them with Follow, then calls Rebuild. Nothing a test changes in the list, the links
// or the filters reaches the rows before that rebuild, while cell values are read through GetValue
// at the moment they are asked for.
class DeviceTreeTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Interfaces 0 and 1 are live, 2 is the capture file's.
        CreateFreshPreferences(&m_lock, 2);
        // The fixture keeps the reference the list is created with and gives it back in TearDown,
        // after the rows are gone.
        m_list = new quorvDevList(&m_lock);
        // The control's fourth ancestor is the frame, as the main frame is for the device list
        // panel's control (sub panel, device list panel, inner panel).
        auto* sub = new wxPanel(m_frame);
        auto* panel = new wxPanel(sub);
        auto* inner = new wxPanel(panel);
        // There is no header because the column titles are the cells of the root row, which is an
        // ordinary row to the control. That is why the tests can click the root row's check box.
        m_view = new quorvDataView(inner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_NO_HEADER);
        m_model = new quorvDataViewModel(&m_lock, m_list, m_view);
        m_view->AssociateModel(m_model);
        // AssociateModel takes a reference of its own, so dropping the creator's leaves the
        // control as owner. m_model stays valid as long as the control lives and must not be used
        // after the frame is destroyed.
        m_model->DecRef();
        for (wxWindow* window : {static_cast<wxWindow*>(inner), static_cast<wxWindow*>(panel),
                                 static_cast<wxWindow*>(sub), static_cast<wxWindow*>(m_frame)})
        {
            // Each window in the chain needs a sizer, otherwise the control would keep its default
            // size instead of filling the frame, and clicks at computed positions would miss their
            // cells.
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            window->SetSizer(sizer);
        }
        inner->GetSizer()->Add(m_view, 1, wxEXPAND);
        panel->GetSizer()->Add(inner, 1, wxEXPAND);
        sub->GetSizer()->Add(panel, 1, wxEXPAND);
        m_frame->GetSizer()->Add(sub, 1, wxEXPAND);
        // What the device list panel does with the control's events.
        m_view->Bind(wxEVT_DATAVIEW_ITEM_EXPANDED, [](wxDataViewEvent& event) { SetExpanded(event, 1); });
        m_view->Bind(wxEVT_DATAVIEW_ITEM_COLLAPSED, [](wxDataViewEvent& event) { SetExpanded(event, 0); });
        // A rebuild reselects by an event that carries the device. SelectCarriedDevice answers
        // true when it has put the selection back, so m_restored counts restorations and not
        // ordinary clicks.
        m_view->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                     [this](wxDataViewEvent& event)
                     {
                         if (m_model->SelectCarriedDevice(event))
                             ++m_restored;
                     });
        // The model sends its filter notice up to the control's fourth ancestor, so the counter is
        // bound on the frame. With one panel fewer in SetUp the notice would not arrive here.
        m_frame->Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { ++m_filterChanged; }, ID_DEVICE_FILTER_CHANGED);
        // The normal minimum widths add up to 1125 pixels, so 1200 leaves room for the whole table
        // without horizontal scrolling. ClickCell relies on this: it adds up widths from the left
        // edge with no scroll offset.
        m_frame->SetSize(1200, 500);
        m_frame->Layout();
        ASSERT_TRUE(PumpUntilSettled()) << "the frame's layout to be handled";
    }
    // The order matters. The frame goes first and its deferred destruction is pumped through,
    // which ends the control, the model and the rows that hold device references. Then the list
    // and the interfaces are released, and the preferences go last.
    void TearDown() override
    {
        FrameTest::TearDown();
        EXPECT_TRUE(PumpUntilSettled()) << "the frame's destruction to be handled";
        m_list->Release();
        for (quorvPcapIntf* intf : m_interfaces)
            intf->Release();
        ReleasePreferences();
    }

    // Records the new state in the row the event names. The item may be null, as the control's
    // invisible top is, hence the check. Skip lets other handlers see the event too.
    static void SetExpanded(wxDataViewEvent& event, uint8_t expanded)
    {
        if (auto* node = static_cast<quorvDeviceTreeNode*>(event.GetItem().GetID()))
            node->m_expanded = expanded;
        event.Skip();
    }

    // A live interface with that index and name.
    quorvPcapIntf* Interface(int32_t index, const char* name)
    {
        // The creation reference belongs to the fixture and is released in TearDown. A device that
        // gets the interface through SetInterface holds another one.
        auto* intf = new quorvPcapIntf(&m_lock, index);
        intf->m_name = name;
        m_interfaces.push_back(intf);
        return intf;
    }
    // Gives the device its own reference to the interface. The old pointer is overwritten without
    // a release, so this is for a device that has no interface yet.
    static void SetInterface(quorvDev* device, quorvPcapIntf* intf)
    {
        intf->AddRef();
        device->m_interface = intf;
    }
    // Makes master the device's master, with the device owning a reference to it. The link shows
    // in the tree after the next rebuild.
    static void Follow(quorvDev* device, quorvDev* master)
    {
        if (device->m_master)
            device->m_master->Release();
        // Set directly, bypassing the confirmations and the checks that traffic goes through:
        // the tree must cope with any link.
        master->AddRef();
        device->m_master = master;
        device->m_masterConfirmations = 3;
    }
    // The test network, with the best master an evaluation would have chosen.
    void NetWithBestMaster(quorvDev* best)
    {
        auto* net =
            new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr);
        // The net's pointer counts as a reference, so one is taken before it is stored. The net's
        // own creation reference is released once the list has it, which leaves the list as its
        // holder.
        best->AddRef();
        net->m_bestMaster = best;
        m_list->AddNet(net);
        net->Release();
    }
    // Adds the device and returns it, so that making, listing and linking fit in one expression.
    // Adding clears the back pointers of the rows already there: after this call Row gives null
    // until the next rebuild, while Item still finds the old row.
    quorvDev* Listed(quorvDev* device)
    {
        m_list->AddDevice(device);
        return device;
    }
    // Rebuilds and then lets the queued events run, among them the one that restores the
    // selection. Tests that need something to happen between those two steps call m_model->Rebuild
    // directly.
    void Rebuild(bool small = false)
    {
        m_model->Rebuild(small);
        EXPECT_TRUE(PumpUntilSettled()) << "the rebuilt tree's events to be handled";
    }

    // Reads the device's back pointer, so it is usable from a rebuild until the next device is
    // added. It is null for a device that was filtered out.
    static quorvDeviceTreeNode* Row(const quorvDev* device)
    {
        return static_cast<quorvDeviceTreeNode*>(device->m_treeNode);
    }
    // By walking the rows: the device list clears the rows' back pointers whenever it gains a
    // device.
    wxDataViewItem Item(const quorvDev* device) { return wxDataViewItem(m_model->FindNode(device)); }
    // For text columns. Column 1 holds a bitmap and column 2 a bool, so the tests read those two
    // through GetValue themselves.
    wxString Text(const wxDataViewItem& item, unsigned column)
    {
        wxVariant value;
        m_model->GetValue(value, item, column);
        return value.GetString();
    }
    wxString Text(const quorvDev* device, unsigned column) { return Text(Item(device), column); }

    // Rows as the control's own GTK tree model holds them.
    int GtkChildren(const char* path)
    {
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(m_view->GtkGetTreeView()));
        if (!path)
            return gtk_tree_model_iter_n_children(model, nullptr);
        GtkTreeIter iter;
        if (!gtk_tree_model_get_iter_from_string(model, &iter, path))
            return -1;
        return gtk_tree_model_iter_n_children(model, &iter);
    }
    // The items of the control's rows below the row at path (null: top level), in shown order.
    std::vector<void*> GtkChildItems(const char* path)
    {
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(m_view->GtkGetTreeView()));
        GtkTreeIter parent;
        GtkTreeIter* parentIter = nullptr;
        if (path && gtk_tree_model_get_iter_from_string(model, &parent, path))
            parentIter = &parent;
        std::vector<void*> items;
        GtkTreeIter child;
        // Asked past the end, the toolkit's GTK model asserts instead of answering false.
        const int count = gtk_tree_model_iter_n_children(model, parentIter);
        for (int n = 0; n < count && gtk_tree_model_iter_nth_child(model, &child, parentIter, n); ++n)
            items.push_back(child.user_data);
        return items;
    }
    // Every row below the root row, by walking the model's tree.
    static int CountRows(const quorvDeviceTreeNode* node)
    {
        return static_cast<int>(node->GetChildCount(true));
    }

    // A real click in the middle of a cell.
    void ClickCell(const wxDataViewItem& item, unsigned column)
    {
        m_view->EnsureVisible(item);
        // Scrolling takes effect through events, so the row's rectangle is read after they have
        // run. Read earlier, it could still be the position before the scroll.
        ASSERT_TRUE(PumpUntilSettled()) << "the row scrolled into view";
        const wxRect row = m_view->GetItemRect(item);
        int x = 0;
        for (unsigned number = 0; number < column; ++number)
            if (!m_model->GetColumn(number)->IsHidden())
                x += m_model->GetColumn(number)->GetWidth();
        x += m_model->GetColumn(column)->GetWidth() / 2;
        wxWindow* area = m_view->GetMainWindow();
        const wxPoint at = area->ClientToScreen(wxPoint(x, row.y + row.height / 2));
        ASSERT_TRUE(MovePointer(at));
        // Past the double-click time, so that two clicks on one spot are two single clicks.
        PumpFor(450); // only time passing ends this wait: nothing can be observed
        // Read before the click, because the wait below ends when the count has moved past this
        // value. Read afterwards, it might already include the click and the wait would run out.
        const int releases = InputReleaseCount();
        wxUIActionSimulator sim;
        sim.MouseClick();
        ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the click on the cell to be handled";
    }

    // Recursive, so a thread that holds it can take it again. A test that wants the model to find
    // the lock taken therefore needs a second thread. Declared before m_maker, it is destroyed
    // after it, and the devices keep a pointer to it.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    DeviceMaker m_maker{&m_lock};
    quorvDevList* m_list = nullptr;
    std::vector<quorvPcapIntf*> m_interfaces;
    quorvDataView* m_view = nullptr;
    quorvDataViewModel* m_model = nullptr;
    int m_filterChanged = 0;
    int m_restored = 0;
};

// With no devices there is still one top-level row, the titles. It must be the sole answer for the
// null item and have no parent itself, or the control would build the tree at the wrong level.
TEST_F(DeviceTreeTest, EmptyListShowsOnlyTheBoldTitleRow)
{
    Rebuild();
    EXPECT_EQ(GtkChildren(nullptr), 1);
    EXPECT_EQ(GtkChildren("0"), 0);
    const wxDataViewItem root(m_model->GetRoot());
    wxDataViewItemArray top;
    EXPECT_EQ(m_model->GetChildren(wxDataViewItem(), top), 1u);
    EXPECT_EQ(top[0], root);
    EXPECT_FALSE(m_model->GetParent(root).IsOk());

    const char* titles[] = {"Type", "",         "",        "Identity", "Address", "Interface",
                            "VLAN", "Protocol", "Profile", "Dom.",     "ANN",     "SYN",
                            "FUP",  "REQ",      "RES",     "MNG",      "MON"};
    // Starts at 3 because columns 1 and 2 do not hold strings; column 0 is checked by itself
    // below.
    for (unsigned column = 3; column < QUORV_DEVICE_COLUMNS; ++column)
    {
        EXPECT_EQ(Text(root, column), titles[column]) << column;
    }
    EXPECT_EQ(Text(root, 0), "Type");
    wxVariant state;
    m_model->GetValue(state, root, 1);
    wxBitmap bitmap;
    bitmap << state;
    // The title row has no state, so its State cell must give an invalid bitmap, which the control
    // draws as nothing.
    EXPECT_FALSE(bitmap.IsOk());
    wxDataViewItemAttr attr;
    EXPECT_TRUE(m_model->GetAttr(root, 0, attr));
    EXPECT_TRUE(attr.GetBold());
    EXPECT_EQ(m_model->GetColumnCount(), 17u);
    EXPECT_EQ(m_model->GetColumnType(1), "wxBitmap");
    EXPECT_EQ(m_model->GetColumnType(2), "bool");
    EXPECT_EQ(m_model->GetColumnType(0), "string");
    EXPECT_EQ(m_model->GetColumnType(16), "string");
    // Two rebuilds in a row keep exactly one top-level row.
    Rebuild();
    EXPECT_EQ(GtkChildren(nullptr), 1);
}

// Each pair differs in one sort key while the keys before it are equal, so the sign shows that
// key's effect. Some pairs are repeated the other way round, because an order that is not
// antisymmetric would make the control's sort unpredictable.
TEST_F(DeviceTreeTest, CompareOrdersRowsByDomainClockPortTypeVlanAndName)
{
    quorvDev* clockPort = m_maker.Port(PtpPortIdentity{{1, 2, 3, 4, 5, 6, 7, 8}, 1});
    quorvDev* clock = m_maker.Clock(clockPort);
    // The types are chosen against the port numbers: by type the grandmaster, port 2, would come
    // first. As both belong to one clock the number decides and port 1 leads.
    quorvDev* port1 = m_maker.Port(PtpPortIdentity{{1, 2, 3, 4, 5, 6, 7, 8}, 1}, QUORV_TYPE_SLAVE);
    quorvDev* port2 = m_maker.Port(PtpPortIdentity{{1, 2, 3, 4, 5, 6, 7, 8}, 2}, QUORV_TYPE_GRANDMASTER);
    port1->AttachToClock(clock);
    port2->AttachToClock(clock);
    // These helpers change one field and leave the rest at what the maker gives, so the field
    // under test decides. Each id is used once, so that no two devices share an identity.
    auto withDomain = [&](int16_t domain, uint8_t id)
    {
        quorvDev* device = m_maker.Port(id);
        device->m_domain = domain;
        return device;
    };
    auto withType = [&](int32_t type, uint8_t id) { return m_maker.Port(id, 1, type); };
    auto withVlan = [&](int16_t vlan, uint8_t id)
    {
        quorvDev* device = m_maker.Port(id);
        device->m_vlanId = vlan;
        return device;
    };
    auto named = [&](const char* name, uint8_t id)
    {
        quorvDev* device = m_maker.Port(id);
        device->m_vendorName = "Acme";
        device->m_deviceName = name;
        return device;
    };
    struct Case
    {
        const char* what;
        quorvDev* first;
        quorvDev* second;
        int sign;
    } cases[] = {
        {"domain 0 before -1", withDomain(0, 10), withDomain(-1, 11), -1},
        {"domain -1 after 0", withDomain(-1, 12), withDomain(0, 13), 1},
        {"domain 1 after 0", withDomain(1, 14), withDomain(0, 15), 1},
        {"ports of a clock by number, whatever their types", port2, port1, 1},
        {"ports of a clock by number (reverse)", port1, port2, -1},
        {"type -1 last", withType(-1, 20), withType(QUORV_TYPE_SLAVE, 21), 1},
        {"GM before OC", withType(QUORV_TYPE_GRANDMASTER, 22), withType(QUORV_TYPE_ORDINARY_CLOCK, 23), -1},
        {"untagged before VLAN 5", withVlan(-1, 30), withVlan(5, 31), -1},
        {"Acme before Acme_1 (prefix first)", named("A", 40), named("A_1", 41), -1},
        {"root row first", nullptr, withType(QUORV_TYPE_GRANDMASTER, 50), -1},
        {"root row first (reverse)", withType(QUORV_TYPE_GRANDMASTER, 51), nullptr, 1},
    };
    // The rows are made on the stack for each comparison and are not shown in the control. A null
    // device makes a row compare as the root row.
    for (const Case& c : cases)
    {
        quorvDeviceTreeNode first(m_model->GetRoot(), c.first);
        quorvDeviceTreeNode second(m_model->GetRoot(), c.second);
        const int result = m_model->Compare(wxDataViewItem(&first), wxDataViewItem(&second), 0, true);
        // Compare promises a sign and not a size, so the result is reduced to -1, 0 or 1 before it
        // is checked.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.what;
    }
    quorvDeviceTreeNode any(m_model->GetRoot(), port1);
    // A null item has no row to read, so the comparison must answer 0 and not follow the pointer.
    EXPECT_EQ(m_model->Compare(wxDataViewItem(), wxDataViewItem(&any), 0, true), 0);

    // The control shows the rows in that order whatever the list's order.
    quorvDev* unknownDomain = Listed(withDomain(-1, 60));
    quorvDev* untyped = Listed(withType(-1, 61));
    quorvDev* tagged = Listed(withVlan(5, 62));
    quorvDev* oc = Listed(withType(QUORV_TYPE_ORDINARY_CLOCK, 63));
    quorvDev* gm = Listed(withType(QUORV_TYPE_GRANDMASTER, 64));
    Rebuild();
    const std::vector<void*> expected = {Item(gm).GetID(), Item(oc).GetID(), Item(tagged).GetID(),
                                         Item(untyped).GetID(), Item(unknownDomain).GetID()};
    EXPECT_EQ(GtkChildItems("0"), expected);
}

TEST_F(DeviceTreeTest, FilterTextAndCaptureFiltersDecideWhichDevicesHaveRows)
{
    quorvPcapIntf* eth0 = Interface(0, "eth0");
    quorvPcapIntf* eth1 = Interface(1, "eth1");
    quorvDev* gm1 = Listed(m_maker.Master(1));
    quorvDev* gm2 = Listed(m_maker.Master(2));
    quorvDev* oc = Listed(m_maker.Port(3));
    quorvDev* hidden = Listed(m_maker.Master(4)); // a grandmaster on a deselected interface
    quorvDev* follower = Listed(m_maker.Port(5, 1, QUORV_TYPE_SLAVE));
    for (quorvDev* device : {gm1, gm2, oc, follower})
        SetInterface(device, eth0);
    SetInterface(hidden, eth1);
    // The follower's master is the device that the interface filter will hide, which sets up the
    // case of a visible device whose parent has no row.
    Follow(follower, hidden);
    Follow(oc, gm1);

    // The same text in both cases must match the same devices, as the search ignores case.
    for (const char* text : {"gm", "GM"})
    {
        m_model->SetFilterText(text);
        Rebuild();
        EXPECT_NE(gm1->m_treeNode, nullptr) << text;
        EXPECT_NE(gm2->m_treeNode, nullptr) << text;
        EXPECT_EQ(oc->m_treeNode, nullptr) << text;
    }
    m_model->SetFilterText("zzz");
    Rebuild();
    EXPECT_EQ(m_model->GetRoot()->m_children.size(), 0u);
    EXPECT_EQ(GtkChildren("0"), 0);

    m_model->SetFilterText("");
    // Deselects interface 1. The text "GM" matches the hidden grandmaster as well, so its missing
    // row shows that a device must pass the text and the capture filters together.
    GetPreferences()->GetFilters()->m_interfaces = {0};
    m_model->SetFilterText("GM");
    Rebuild();
    EXPECT_EQ(hidden->m_treeNode, nullptr);
    m_model->SetFilterText("");
    Rebuild();
    EXPECT_EQ(hidden->m_treeNode, nullptr);
    ASSERT_NE(follower->m_treeNode, nullptr);
    // A device whose master has no row is placed under the root row and not dropped along with it.
    // The ordinary clock, whose master is shown, still hangs below that master.
    EXPECT_EQ(Row(follower)->m_parent, m_model->GetRoot());
    ASSERT_NE(oc->m_treeNode, nullptr);
    EXPECT_EQ(Row(oc)->m_parent, Row(gm1));
    EXPECT_EQ(GtkChildren("0"), 3); // gm1 (with oc), gm2, follower

    // Protocol and domain filters hide rows as well.
    GetPreferences()->GetFilters()->m_domains = {1};
    Rebuild();
    EXPECT_EQ(m_model->GetRoot()->m_children.size(), 0u);
}

TEST_F(DeviceTreeTest, OddMasterLinksBuildWithoutAssertCrashOrHang)
{
    // A Slave-typed master with followers, a hand-set Monitor with followers, and a cycle.
    quorvDev* slaveMaster = Listed(m_maker.Port(1, 1, QUORV_TYPE_SLAVE));
    quorvDev* monitor = Listed(m_maker.Port(2, 1, QUORV_TYPE_ORDINARY_CLOCK));
    // Set through SetType and not through the maker, to get the state a user's choice of type
    // leaves behind.
    monitor->SetType(QUORV_TYPE_MONITOR);
    quorvDev* a = Listed(m_maker.Port(3));
    quorvDev* b = Listed(m_maker.Port(4));
    quorvDev* self = Listed(m_maker.Port(9));
    std::vector<quorvDev*> followers;
    for (uint8_t id = 5; id < 9; ++id)
        followers.push_back(Listed(m_maker.Port(id)));
    Follow(followers[0], slaveMaster);
    Follow(followers[1], slaveMaster);
    Follow(followers[2], monitor);
    Follow(followers[3], monitor);
    // A cycle of two and a device that is its own master. Following master links upwards without a
    // stop would not end for either.
    Follow(a, b);
    Follow(b, a);
    Follow(self, self);
    m_model->GetRoot()->m_expanded = 1;
    Rebuild();

    // Nine devices are listed and nine rows must exist. A cycle that was skipped would give fewer,
    // and a device placed both at the root and under its master would give more.
    EXPECT_EQ(CountRows(m_model->GetRoot()), static_cast<int>(m_list->m_devices.size()));
    // Neither a slave nor a monitor may be a container, even with followers linked to it. Their
    // followers must then go under the root row, since rows below a non-container would not be
    // shown.
    EXPECT_FALSE(m_model->IsContainer(Item(slaveMaster)));
    EXPECT_FALSE(m_model->IsContainer(Item(monitor)));
    for (quorvDev* follower : followers)
        EXPECT_EQ(Row(follower)->m_parent, m_model->GetRoot());
    // One of the pair hangs under the other.
    EXPECT_TRUE(Row(a)->m_parent == Row(b) || Row(b)->m_parent == Row(a));

    // A row keeps the container answer it was made with until the next rebuild.
    quorvDev* gm = Listed(m_maker.Master(20));
    Rebuild();
    const wxDataViewItem gmItem = Item(gm);
    // The type changes after the row was made. If the answer changed with it, the control would
    // find a row it had built as a container suddenly denying its children, so the row keeps its
    // answer until the rebuild.
    gm->m_type = QUORV_TYPE_SLAVE;
    EXPECT_TRUE(m_model->IsContainer(gmItem));
    Rebuild();
    EXPECT_FALSE(m_model->IsContainer(Item(gm)));
}

// The device list clears every row pointer when a device is added; the rows stay till the
// rebuild, and the selection must find its row regardless.
TEST_F(DeviceTreeTest, ExpansionAndSelectionSurviveRebuild)
{
    quorvDev* gm1 = Listed(m_maker.Master(1));
    quorvDev* gm2 = Listed(m_maker.Master(2));
    // The boundary clock sits below gm1 and has three slaves of its own, so the expansion has to
    // be restored on two levels, the parent before the child.
    quorvDev* bc = Listed(m_maker.Port(3, 1, QUORV_TYPE_BOUNDARY_CLOCK));
    Follow(bc, gm1);
    for (uint8_t id = 10; id < 13; ++id)
        Follow(Listed(m_maker.Port(id, 1, QUORV_TYPE_SLAVE)), bc);
    Follow(Listed(m_maker.Port(20, 1, QUORV_TYPE_SLAVE)), gm2);
    Rebuild();
    ASSERT_TRUE(m_view->IsExpanded(wxDataViewItem(m_model->GetRoot())));

    // Select gm1 by a click and expand it with the keyboard, then bc the same way.
    for (quorvDev* device : {gm1, bc})
    {
        ClickCell(Item(device), 3);
        // Also proves that the click landed on the intended row, which the expander click below
        // depends on.
        EXPECT_EQ(m_view->GetSelection(), Item(device));
        // A click on the row's expander, left of its first cell.
        const wxRect cell = m_view->GetItemRect(Item(device), m_model->GetColumn(0));
        ASSERT_TRUE(MovePointer(
            m_view->GetMainWindow()->ClientToScreen(wxPoint(cell.x - 8, cell.y + cell.height / 2))));
        wxUIActionSimulator sim;
        sim.MouseClick();
        ASSERT_TRUE(PumpUntil([&] { return m_view->IsExpanded(Item(device)); }));
    }
    ClickCell(Item(gm2), 3);
    ASSERT_EQ(m_view->GetSelection(), Item(gm2));

    // Items are looked up again on each call because a rebuild makes new nodes, and an item kept
    // from before would point to a freed one. gm2 has a child and was left collapsed, so restoring
    // must not simply expand everything.
    auto checkAsBefore = [&](const char* when)
    {
        EXPECT_TRUE(PumpUntil([&] { return m_view->GetSelection().IsOk(); })) << when;
        EXPECT_EQ(m_view->GetSelection(), Item(gm2)) << when;
        EXPECT_TRUE(m_view->IsExpanded(Item(gm1))) << when;
        EXPECT_TRUE(m_view->IsExpanded(Item(bc))) << when;
        EXPECT_FALSE(m_view->IsExpanded(Item(gm2))) << when;
    };
    const int restored = m_restored;
    Rebuild();
    checkAsBefore("plain rebuild");
    // Exactly one more: the rebuild queues a single restoring event, and handling it must not lead
    // to another.
    EXPECT_EQ(m_restored, restored + 1);

    // A capture thread adds a device between the rebuild and the handling of its event.
    m_model->Rebuild(false);
    std::thread adder([&] { Listed(m_maker.Port(40)); });
    adder.join();
    // Confirms the condition under test: the back pointer is gone although the row still exists.
    // Selecting through m_treeNode would fail here, while walking the rows finds it.
    EXPECT_EQ(gm2->m_treeNode, nullptr);
    EXPECT_TRUE(PumpUntilSettled()) << "the added device's event to be handled";
    checkAsBefore("device added in between");

    // With the root row collapsed nothing is expanded again.
    m_view->Collapse(wxDataViewItem(m_model->GetRoot()));
    // The wait looks at the node's flag and not at the control, because the flag is what the next
    // rebuild reads.
    EXPECT_TRUE(PumpUntil([this] { return Settled() && m_model->GetRoot()->m_expanded == 0; }))
        << "the root row collapsed";
    ASSERT_EQ(m_model->GetRoot()->m_expanded, 0);
    Rebuild();
    EXPECT_FALSE(m_view->IsExpanded(wxDataViewItem(m_model->GetRoot())));
    EXPECT_FALSE(m_view->IsExpanded(Item(gm1)));
    EXPECT_FALSE(m_view->IsExpanded(Item(bc)));
}

TEST_F(DeviceTreeTest, GoneSelectedDeviceIsNeitherSelectedNorRead)
{
    // Devices that only the list and their rows hold, so that losing them frees them.
    auto onlyListed = [&](uint8_t id)
    {
        auto* device = new quorvDev(&m_lock, Identity(id, 1), nullptr, true);
        device->m_type = QUORV_TYPE_GRANDMASTER;
        device->m_domain = 0;
        m_list->AddDevice(device);
        // The list took its own reference, so giving up the creator's makes the list the owner.
        // The returned pointer is valid while the list or a row still holds the device.
        device->Release();
        return device;
    };
    quorvDev* filtered = onlyListed(1);
    quorvDev* removed = onlyListed(2);
    quorvDev* follower = Listed(m_maker.Port(3, 1, QUORV_TYPE_SLAVE));
    Follow(follower, removed);
    Rebuild();

    // Filtered out: no row, no selection.
    ClickCell(Item(filtered), 3);
    ASSERT_EQ(m_view->GetSelection(), Item(filtered));
    filtered->m_vendorName = "Hidden";
    // Both texts are set before one rebuild, so the last one decides. It does not occur in the
    // device's name, and the selected device loses its row.
    m_model->SetFilterText("Hidden");
    m_model->SetFilterText("zzz");
    Rebuild();
    EXPECT_TRUE(PumpUntilSettled()) << "the filtered tree's events to be handled";
    EXPECT_FALSE(m_view->GetSelection().IsOk());
    m_model->SetFilterText("");
    Rebuild();

    // Removed between the rebuild and the event: the event still holds it, it is not selected.
    EXPECT_EQ(m_model->GetRoot()->m_expanded, 1);
    EXPECT_TRUE(m_view->IsExpanded(wxDataViewItem(m_model->GetRoot())));
    ClickCell(Item(removed), 3);
    ASSERT_EQ(m_view->GetSelection(), Item(removed));
    const int restored = m_restored;
    // The rebuild queues an event carrying the selected device, and the removal comes before that
    // event is handled. The handler must notice that the device has left the list, so m_restored
    // stays as it was.
    m_model->Rebuild(false);
    m_list->RemoveDevice(removed);
    EXPECT_TRUE(PumpUntilSettled()) << "the selection event to be handled";
    EXPECT_EQ(m_restored, restored);
    EXPECT_FALSE(m_view->GetSelection().IsOk());
    Rebuild();

    // Removed after being expanded: the rebuild must not read it once its row is gone.
    quorvDev* expanded = onlyListed(4);
    Follow(Listed(m_maker.Port(5)), expanded);
    Rebuild();
    // With nothing selected the rebuild has no device to carry, so the case is about the
    // remembered expansion alone.
    m_view->UnselectAll();
    m_view->Expand(Item(expanded));
    EXPECT_TRUE(PumpUntil([&] { return Settled() && Row(expanded)->m_expanded == 1; })) << "the row expanded";
    ASSERT_EQ(Row(expanded)->m_expanded, 1);
    m_list->RemoveDevice(expanded);
    Rebuild();
    EXPECT_TRUE(PumpUntilSettled()) << "the rebuilt tree's events to be handled";
    EXPECT_FALSE(m_view->GetSelection().IsOk());

    // Removed while selected, before the rebuild: its row held the last reference.
    quorvDev* selected = onlyListed(6);
    Rebuild();
    ClickCell(Item(selected), 3);
    ASSERT_EQ(m_view->GetSelection(), Item(selected));
    // No rebuild has run since the click, so the row and the selection still exist when the list
    // lets go. The rebuild then destroys that row and must not use the device for the new
    // selection afterwards.
    m_list->RemoveDevice(selected);
    Rebuild();
    EXPECT_TRUE(PumpUntilSettled()) << "the rebuilt tree's events to be handled";
    EXPECT_FALSE(m_view->GetSelection().IsOk());
}

// A queued event may be destroyed without being handled, for instance when its window goes first.
// The reference is therefore tied to the event's lifetime and not to the handler, and each copy
// has to own one: a clone without its own would release the device once too often.
TEST_F(DeviceTreeTest, UnhandledSelectionEventReleasesItsDevice)
{
    quorvDev* device = Listed(m_maker.Master(1));
    const int32_t before = device->GetRefCount();
    {
        // The counts go from n to n + 1 with the event and n + 2 with its clone. Both are
        // destroyed at the end of the block, which must bring the count back to n.
        quorvDeviceSelectionEvent event(m_view, device);
        EXPECT_EQ(device->GetRefCount(), before + 1);
        std::unique_ptr<wxEvent> copy(event.Clone());
        EXPECT_EQ(device->GetRefCount(), before + 2);
    }
    EXPECT_EQ(device->GetRefCount(), before);
}

TEST_F(DeviceTreeTest, CellsShowDeviceValues)
{
    // The identity column shows the last five identity bytes in hex and the port number padded to
    // five digits, so this port reads "...123456789A:00003".
    const PtpPortIdentity portId = {{0x00, 0x1B, 0x19, 0x12, 0x34, 0x56, 0x78, 0x9A}, 3};
    quorvDev* port3 = m_maker.Port(portId, QUORV_TYPE_BOUNDARY_CLOCK);
    quorvDev* port4 = m_maker.Port(PtpPortIdentity{{0x00, 0x1B, 0x19, 0x12, 0x34, 0x56, 0x78, 0x9A}, 4});
    quorvDev* clock = m_maker.Clock(port3);
    port3->AttachToClock(clock);
    port4->AttachToClock(clock);
    Listed(clock);
    Listed(port3);
    Listed(port4);
    quorvDev* s1 = Listed(m_maker.Port(1, 1, QUORV_TYPE_SLAVE));
    quorvDev* s2 = Listed(m_maker.Port(2, 1, QUORV_TYPE_SLAVE));
    // Two followers give the "(2)" after the name of port 3. Port 4 has none and shows its name
    // without a count.
    Follow(s1, port3);
    Follow(s2, port3);
    port3->m_address = "192.168.1.3";
    port3->m_domain = 24;
    port3->m_vlanId = 7;
    SetInterface(port3, Interface(0, "eth0"));
    s1->m_multipleInterfaces = true;
    // Each type gets its own power of two, so a column's sum tells exactly which types went into
    // it. Types 1 and 2 give 2 + 4 = 6 in column 13, and no other selection of types gives 6.
    for (int32_t type = 0; type < QUORV_DEV_MESSAGE_TYPES; ++type)
        clock->m_messageCount[type] = 1ull << type;
    Rebuild();

    EXPECT_EQ(Text(port3, 0), "Port 3 (2)");
    EXPECT_EQ(Text(port3, 3), "...123456789A:00003");
    EXPECT_EQ(Text(port3, 4), "192.168.1.3");
    EXPECT_EQ(Text(port3, 5), "eth0");
    EXPECT_EQ(Text(port3, 6), "7");
    EXPECT_EQ(Text(port3, 9), "24");
    EXPECT_EQ(Text(port4, 0), "Port 4");
    // The flag for several interfaces is enough for "multiple" without any interface set. With
    // neither, the cell says "unknown".
    EXPECT_EQ(Text(s1, 5), "multiple");
    EXPECT_EQ(Text(s2, 5), "unknown");
    EXPECT_EQ(Text(s2, 6), "-");
    // Changed after the rebuild and shown at once: while the lock is free a cell reads the device
    // and not the copy kept in its row.
    port4->m_domain = -1;
    EXPECT_EQ(Text(port4, 9), "Any");

    // A clock entry: empty State, Interface, VLAN, Protocol and Dom., but profile and counters.
    wxVariant state;
    m_model->GetValue(state, Item(clock), 1);
    wxBitmap bitmap;
    bitmap << state;
    EXPECT_FALSE(bitmap.IsOk());
    for (unsigned column : {5u, 6u, 7u, 9u})
        EXPECT_EQ(Text(clock, column), "") << column;
    EXPECT_FALSE(Text(clock, 8).empty());
    // Counters by message type bit: 10 and 12 count nowhere.
    const struct
    {
        unsigned column;
        unsigned long long sum;
    } counters[] = {{10, 1ull << 11},
                    {11, 1ull << 0},
                    {12, 1ull << 8},
                    {13, (1ull << 1) + (1ull << 2)},
                    {14, (1ull << 9) + (1ull << 3)},
                    {15, 1ull << 13},
                    {16, (1ull << 6) + (1ull << 7)}};
    for (const auto& c : counters)
        EXPECT_EQ(Text(clock, c.column), wxString::Format("%llu", c.sum)) << c.column;
    // Counters wider than 32 bits show in full.
    clock->m_messageCount[QUORV_MSG_SYNC] = 5000000000ull;
    EXPECT_EQ(Text(clock, 11), "5000000000");

    // State icons: image 1 for a slave, 2 for no state.
    wxVariant slaveState;
    s1->m_state = QUORV_STATE_SLAVE;
    m_model->GetValue(slaveState, Item(s1), 1);
    wxBitmap slaveBitmap;
    slaveBitmap << slaveState;
    EXPECT_TRUE(slaveBitmap.IsOk());
}

// A capture thread holds the model lock for milliseconds at a time; a repaint that waited for it
// cell by cell stalled the window. While another thread holds the lock the rows read at the last
// rebuild or title update are shown, and the device as it is once the lock is free.
TEST_F(DeviceTreeTest, RowsHeldElsewhereShowTheirLastReading)
{
    quorvDev* gm = Listed(m_maker.Master(1));
    // These two values are the ones the rebuild stores in the row. The other thread then changes
    // both, so old and new readings can be told apart.
    gm->m_domain = 4;
    gm->m_flagField[1] = 0x01;
    Rebuild();

    std::atomic<int> phase{0};
    std::thread holder(
        [&]
        {
            quorvLocker lock(&m_lock);
            gm->m_domain = 9;
            gm->m_flagField[1] = 0;
            // Set after both writes and inside the lock, so once the test sees 1 the lock is held
            // and the device already differs from what its row remembers.
            phase = 1;
            // Bounded: a read that waited for the lock would otherwise wait for ever.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (phase == 1 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (phase == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(phase, 1) << "the other thread to take the lock";

    const wxString heldDomain = Text(gm, 9);
    wxDataViewItemAttr heldAttr;
    const bool heldWarning = m_model->GetAttr(Item(gm), 0, heldAttr);
    const bool readWhileHeld = phase == 1;
    phase = 2;
    holder.join();
    EXPECT_TRUE(readWhileHeld) << "the cells were read without waiting for the lock";
    // The row's copy from the rebuild. A read that had waited for the lock would have found the 9
    // written before phase became 1.
    EXPECT_EQ(heldDomain, "4");
    EXPECT_TRUE(heldWarning);

    // With the lock free again the same row gives the new values without a rebuild, and the
    // warning has gone with the flag.
    EXPECT_EQ(Text(gm, 9), "9");
    wxDataViewItemAttr attr;
    EXPECT_FALSE(m_model->GetAttr(Item(gm), 0, attr));
}

TEST_F(DeviceTreeTest, LeapAndIllegalMastersAreMarked)
{
    quorvDev* best = Listed(m_maker.Master(1));
    // Both grandmasters belong to the test network but its best master is the first one, which
    // makes the second illegal. Being a grandmaster is not enough to be marked.
    quorvDev* rival = Listed(m_maker.Master(2));
    quorvDev* leap = Listed(m_maker.Master(3));
    leap->m_domain = 5; // a network of its own
    leap->m_flagField[1] = 0x02;
    NetWithBestMaster(best);
    quorvDev* chosen = best;
    quorvDev* loser = rival;
    Rebuild();

    EXPECT_TRUE(IsIllegalMaster(m_list, loser));
    EXPECT_FALSE(IsIllegalMaster(m_list, chosen));
    EXPECT_TRUE(Text(loser, 0).EndsWith(" [!]"));
    EXPECT_FALSE(Text(chosen, 0).Contains("[!]"));
    // The check can be switched off for a single device, which then counts as legal although it
    // still is not the best master.
    loser->m_illegalMasterCheck = false;
    EXPECT_FALSE(IsIllegalMaster(m_list, loser));
    loser->m_illegalMasterCheck = true;

    wxDataViewItemAttr attr;
    EXPECT_TRUE(m_model->GetAttr(Item(leap), 0, attr));
    EXPECT_EQ(attr.GetColour(), wxColour(255, 17, 17));
    EXPECT_TRUE(attr.GetBold());
    // The mark depends on the state as well as on the flag: a passive device with the same flag
    // byte is drawn plainly.
    leap->m_state = QUORV_STATE_PASSIVE;
    wxDataViewItemAttr plain;
    EXPECT_FALSE(m_model->GetAttr(Item(leap), 0, plain));
    EXPECT_FALSE(m_model->GetAttr(Item(best), 0, plain));
}

// One click on the title row's box has to change three devices but report once, since each report
// would make the receiver apply the filter again.
TEST_F(DeviceTreeTest, RootCheckBoxClickMarksEveryDevice)
{
    quorvPrefsFilters* filters = GetPreferences()->GetFilters();
    // The check box column is hidden while the device filter is off, and ClickCell needs a shown
    // column. It has to be set before the rebuild, which is what shows or hides columns.
    filters->m_deviceFilterOn = 1;
    quorvDev* gm = Listed(m_maker.Master(1));
    Follow(Listed(m_maker.Port(2)), gm);
    Listed(m_maker.Port(3));
    Rebuild();
    ASSERT_FALSE(m_model->GetColumn(2)->IsHidden());
    m_view->ExpandChildren(wxDataViewItem(m_model->GetRoot()));
    ASSERT_TRUE(PumpUntilSettled()) << "the expanded rows' events to be handled";

    ClickCell(wxDataViewItem(m_model->GetRoot()), 2);
    ASSERT_TRUE(PumpUntil([&] { return m_filterChanged == 1; }));
    // The wait above ends at the first notice. Pumping on until nothing is queued gives a surplus
    // notice the chance to arrive before the count is checked.
    ASSERT_TRUE(PumpUntilSettled()) << "all the click queued to be handled";
    EXPECT_EQ(m_filterChanged, 1);
    EXPECT_EQ(filters->m_devices.size(), 3u);
    for (quorvDev* device : m_list->m_devices)
    {
        EXPECT_TRUE(Row(device)->m_checked);
        wxVariant value;
        m_model->GetValue(value, Item(device), 2);
        EXPECT_TRUE(value.GetBool());
    }

    // The box is now set, so the second click clears it and empties the device filter, again with
    // a single notice.
    ClickCell(wxDataViewItem(m_model->GetRoot()), 2);
    ASSERT_TRUE(PumpUntil([&] { return m_filterChanged == 2; }));
    EXPECT_EQ(filters->m_devices.size(), 0u);
    for (quorvDev* device : m_list->m_devices)
        EXPECT_FALSE(Row(device)->m_checked);

    // Other columns are read-only and queue nothing; so is the null item.
    EXPECT_FALSE(m_model->SetValue(wxVariant(true), Item(gm), 3));
    EXPECT_FALSE(m_model->SetValue(wxVariant(true), wxDataViewItem(), 2));
    EXPECT_TRUE(PumpUntilSettled()) << "any queued filter notice to be handled";
    EXPECT_EQ(m_filterChanged, 2);
    // A device row's box changes that device alone and still reports.
    EXPECT_TRUE(m_model->SetValue(wxVariant(true), Item(gm), 2));
    EXPECT_TRUE(PumpUntilSettled()) << "the queued filter notice to be handled";
    EXPECT_EQ(m_filterChanged, 3);
    // The grandmaster has a follower below it, and one entry shows that its box does not spread to
    // the rows underneath.
    EXPECT_EQ(filters->m_devices.size(), 1u);
}

// The shown columns share what is left over equally, in whole pixels, after 2 pixels are kept
// back. The normal widths add up to 1125: at 1144 there are 17 pixels for 17 columns, one each,
// while at 1143 there are 16 and no column grows.
TEST_F(DeviceTreeTest, ResizeColumnsSharesLeftoverWidth)
{
    quorvPrefsFilters* filters = GetPreferences()->GetFilters();
    struct Case
    {
        const char* what;
        int width;
        bool filterOn;
        bool small;
        int extra;
    } cases[] = {
        {"all shown, one pixel each left", 1144, true, false, 1},
        {"one pixel short of a share", 1143, true, false, 0},
        {"filter column hidden", 1118, false, false, 1},
        {"small font", 974, true, true, 1},
        {"narrower than the table", 300, true, false, 0},
    };
    for (const Case& c : cases)
    {
        filters->m_deviceFilterOn = c.filterOn;
        // The rebuild comes first because it decides which columns are hidden, and the share
        // depends on how many are shown.
        Rebuild(c.small);
        m_model->ResizeColumns(c.width, c.small);
        for (unsigned column = 0; column < QUORV_DEVICE_COLUMNS; ++column)
        {
            if (m_model->GetColumn(column)->IsHidden())
                continue;
            const int expected = (c.small ? kSmallWidths[column] : kWidths[column]) + c.extra;
            EXPECT_EQ(m_model->GetColumn(column)->GetMinWidth(), expected) << c.what << " " << column;
        }
        EXPECT_EQ(m_model->GetColumn(2)->IsHidden(), !c.filterOn) << c.what;
    }
    // Layout settings hide columns 3 to 16.
    GetPreferences()->GetLayout()->m_deviceColumns[4] = false;
    Rebuild();
    EXPECT_TRUE(m_model->GetColumn(4)->IsHidden());
}

TEST_F(DeviceTreeTest, RefreshNodesAndCollectExpandedWalkEveryRow)
{
    quorvDev* gm = Listed(m_maker.Master(1));
    quorvDev* bc = Listed(m_maker.Port(2, 1, QUORV_TYPE_BOUNDARY_CLOCK));
    quorvDev* leaf = Listed(m_maker.Port(3, 1, QUORV_TYPE_SLAVE));
    Follow(bc, gm);
    Follow(leaf, bc);
    Rebuild();
    Row(bc)->m_expanded = 1;
    Row(gm)->m_expanded = 0;
    std::vector<quorvDev*> expanded;
    m_model->CollectExpanded(expanded);
    // An expanded row below a collapsed one is still collected, so its state is not lost while its
    // parent is closed.
    EXPECT_EQ(expanded, std::vector<quorvDev*>{bc});
    Row(gm)->m_expanded = 1;
    expanded.clear();
    m_model->CollectExpanded(expanded);
    // Parents come before their children, the order in which they have to be expanded again.
    EXPECT_EQ(expanded, (std::vector<quorvDev*>{gm, bc}));

    // Every row that can be seen reported once: rows below a collapsed row are left out.
    struct Recorder : wxDataViewModelNotifier
    {
        std::vector<void*> changed;
        bool ItemAdded(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
        bool ItemDeleted(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
        bool ItemChanged(const wxDataViewItem& item) override
        {
            changed.push_back(item.GetID());
            return true;
        }
        bool ValueChanged(const wxDataViewItem&, unsigned int) override { return true; }
        bool Cleared() override { return true; }
        void Resort() override {}
    };
    auto* recorder = new Recorder;
    m_model->AddNotifier(recorder);
    m_model->RefreshNodes(nullptr);
    // Starting from null covers the three devices but not the title row. Starting from a row
    // reports what lies below it and not the row itself, which gives 2 for the grandmaster.
    EXPECT_EQ(recorder->changed.size(), 3u);
    recorder->changed.clear();
    m_model->RefreshNodes(Row(gm));
    EXPECT_EQ(recorder->changed.size(), 2u);
    const struct
    {
        const char* what;
        uint8_t gmExpanded, bcExpanded;
        quorvDev* from;
        std::vector<quorvDev*> reported;
    } cases[] = {
        {"boundary clock collapsed", 1, 0, nullptr, {gm, bc}},
        {"grandmaster collapsed", 0, 1, nullptr, {gm}},
        {"from the collapsed grandmaster", 0, 1, gm, {}},
        {"from the expanded boundary clock", 0, 1, bc, {leaf}},
    };
    for (const auto& c : cases)
    {
        Row(gm)->m_expanded = c.gmExpanded;
        Row(bc)->m_expanded = c.bcExpanded;
        recorder->changed.clear();
        m_model->RefreshNodes(c.from ? Row(c.from) : nullptr);
        std::vector<void*> expected;
        for (quorvDev* device : c.reported)
            expected.push_back(Row(device));
        // Sorted on both sides because the order of the reports is not part of what is checked,
        // just which rows are reported and that none comes twice.
        std::sort(recorder->changed.begin(), recorder->changed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(recorder->changed, expected) << c.what;
    }
    Row(gm)->m_expanded = 1;
    Row(bc)->m_expanded = 1;
    // The model owns its notifiers and deletes the recorder here, so it must not be used or
    // deleted afterwards.
    m_model->RemoveNotifier(recorder);

    // Node operations.
    EXPECT_EQ(Row(gm)->GetChildCount(false), 1u);
    EXPECT_EQ(Row(gm)->GetChildCount(true), 2u);
    const int32_t before = leaf->GetRefCount();
    quorvDeviceTreeNode* bcRow = Row(bc);
    // Deleting a row clears its device's back pointer and gives up the one reference the row held,
    // hence the count of one less. The device itself lives on in the list.
    bcRow->DeleteChildren();
    EXPECT_EQ(leaf->m_treeNode, nullptr);
    EXPECT_EQ(leaf->GetRefCount(), before - 1);
    // RemoveChild unlinks the row without deleting it, so bcRow stays valid and is deleted by hand
    // below. The second call finds nothing to remove and must leave the tree as it is.
    Row(gm)->RemoveChild(bcRow);
    Row(gm)->RemoveChild(bcRow);
    EXPECT_EQ(Row(gm)->GetChildCount(false), 0u);
    delete bcRow;
    EXPECT_EQ(bc->m_treeNode, nullptr);
    // The tree was cut by hand with no rebuild after it, so the model is cleared before the
    // control is taken down.
    m_model->Clear();
}

// Makes one picture per font size from a network with the marks and states that the other tests
// check singly. The pictures are not compared with anything; the test fails if one cannot be
// taken.
TEST_F(DeviceTreeTest, Screenshots)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxString folder = wxString(QUORV_SHOT_DIR);
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);

    quorvDev* best = Listed(m_maker.Master(1));
    quorvDev* illegal = Listed(m_maker.Master(2));
    quorvDev* leap = Listed(m_maker.Master(3));
    leap->m_domain = 4;
    leap->m_flagField[1] = 0x02;
    quorvDev* port1 = m_maker.Port(PtpPortIdentity{{0x00, 0x1B, 0x19, 0x12, 0x34, 0x56, 0x78, 0x9A}, 1},
                                   QUORV_TYPE_BOUNDARY_CLOCK);
    quorvDev* port2 = m_maker.Port(PtpPortIdentity{{0x00, 0x1B, 0x19, 0x12, 0x34, 0x56, 0x78, 0x9A}, 2},
                                   QUORV_TYPE_BOUNDARY_CLOCK);
    quorvDev* clock = m_maker.Clock(port1);
    port1->AttachToClock(clock);
    port2->AttachToClock(clock);
    port1->m_state = QUORV_STATE_SLAVE;
    port2->m_state = QUORV_STATE_MASTER;
    // The master links run from the slave over port 2 and the clock to the best master, so the
    // expanded picture shows several levels of nesting.
    Follow(clock, best);
    Listed(clock);
    Listed(port1);
    Listed(port2);
    Follow(port1, clock);
    Follow(port2, clock);
    quorvDev* slave = Listed(m_maker.Port(4, 1, QUORV_TYPE_SLAVE));
    slave->m_state = QUORV_STATE_SLAVE;
    Follow(slave, port2);
    quorvDev* monitor = Listed(m_maker.Port(5, 1, QUORV_TYPE_MONITOR));
    monitor->m_state = QUORV_STATE_ACTIVE;
    best->m_messageCount[QUORV_MSG_ANNOUNCE] = 12;
    best->m_messageCount[QUORV_MSG_SYNC] = 96;
    NetWithBestMaster(best);
    m_frame->SetSize(1200, 400);
    for (bool small : {false, true})
    {
        // The model is called directly because the rows are expanded before the events are pumped,
        // so one wait covers both.
        m_model->Rebuild(small);
        m_view->ExpandChildren(wxDataViewItem(m_model->GetRoot()));
        ASSERT_TRUE(PumpUntilSettled()) << "the expanded tree's events to be handled";
        m_view->Refresh();
        // Update paints at once what Refresh has marked, and the wait after it lets the toolkit
        // bring it to the screen. The picture is taken from the screen, so an unfinished repaint
        // would be captured as it is.
        m_view->Update();
        ASSERT_TRUE(PumpUntilSettled()) << "the tree's repaint to be handled";
        const wxRect r = m_view->GetScreenRect();
        const wxString path = folder + (small ? "/device_tree_small.png" : "/device_tree.png");
        const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s", r.width,
                                                  r.height, r.x, r.y, path);
        // Runs synchronously, so the second rebuild cannot change the window while it is being
        // captured. wxEXEC_NODISABLE keeps the program's windows enabled meanwhile; otherwise the
        // tree would be captured in its disabled look.
        EXPECT_EQ(wxExecute(command, wxEXEC_SYNC | wxEXEC_NODISABLE), 0) << command;
    }
    EXPECT_TRUE(Text(illegal, 0).EndsWith("[!]"));
}
} // namespace
