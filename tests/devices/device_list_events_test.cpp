// The device list panel as the program's device list: the notices it queues when devices are
// added, changed and removed (also from other threads), the commands of its tools and of the
// tree's pop-up menu, the device preferences it stores, and the network notices it passes on.
#include "devices/device_list_fixture.h"

#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_devices.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_layout.h"
#include "core/texts/formatters.h"
#include "devices/device_prefs_dialog.h"
#include "devices/master_monitor_frame.h"
#include "image_util.h"

#include <functional>
#include <thread>
#include <gtk/gtk.h>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/utils.h>

using namespace quorvtest;

namespace
{
// Whether the X server has `window` under the pointer, not a window that covers it there.
bool UnderPointer(const wxWindow* window)
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkWindow* own = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
    for (GdkWindow* at = gdk_device_get_window_at_position(gdk_seat_get_pointer(seat), nullptr, nullptr); at;
         at = gdk_window_get_parent(at))
        if (at == own)
            return true;
    return false;
}

// Whether GTK shows a tool tip window anywhere.
bool ToolTipShown()
{
    GList* windows = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* at = windows; at; at = at->next)
    {
        GtkWidget* window = GTK_WIDGET(at->data);
        shown = shown || (std::string(G_OBJECT_TYPE_NAME(window)) == "GtkTooltipWindow" &&
                          gtk_widget_get_mapped(window));
    }
    g_list_free(windows);
    return shown;
}

// Runs actions inside the nested loop of the next device preferences dialog, once it is shown.
class PrefsDialogActions : public wxModalDialogHook
{
public:
    explicit PrefsDialogActions(std::function<void(quorvDevicePreferencesDialog*)> actions)
        : m_actions(std::move(actions))
    {
        Register();
    }
    ~PrefsDialogActions() override { Unregister(); }
    int m_shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* prefs = dynamic_cast<quorvDevicePreferencesDialog*>(dialog);
        if (!prefs)
            return wxID_NONE;
        ++m_shown;
        prefs->CallAfter(
            [prefs, this]
            {
                EXPECT_TRUE(PumpUntil([prefs] { return prefs->IsShownOnScreen(); }))
                    << "the device preferences to show on screen";
                EXPECT_TRUE(PumpUntilSettled()) << "the shown dialog's first events to be handled";
                m_actions(prefs);
                if (prefs->IsModal())
                    prefs->EndModal(-1);
            });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(quorvDevicePreferencesDialog*)> m_actions;
};

class DeviceListEventsTest : public DeviceListPanelTest
{
protected:
    void SetUp() override
    {
        DeviceListPanelTest::SetUp();
        // The tests tick the timer themselves.
        m_panel->m_timer.Stop();
    }

    void TearDown() override
    {
        quorvDeviceListPanel::s_launchBrowser = m_launcher;
        DeviceListPanelTest::TearDown();
    }

    // Right-clicks the device's row; `inMenu` runs while the pop-up menu is open.
    void RightClickRow(const quorvDev* device, const std::function<void()>& inMenu)
    {
        PointAtRow(device);
        bool opened = false;
        bool ran = false;
        auto onOpen = [&opened](wxMenuEvent& event)
        {
            opened = true;
            event.Skip();
        };
        m_panel->Bind(wxEVT_MENU_OPEN, onOpen);
        // The menu's own loop runs the actions: the test's code waits for the right-click to return.
        wxTimer timer;
        const wxLongLong start = wxGetLocalTimeMillis();
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       if (ran || (!opened && wxGetLocalTimeMillis() - start < 2000))
                           return;
                       ran = true;
                       timer.Stop();
                       EXPECT_TRUE(PopupMenuShown()) << "the pop-up menu on screen, taking the keys";
                       // See InMenuPause.
                       InMenuPause(200);
                       inMenu();
                   });
        timer.Start(50);
        wxUIActionSimulator sim;
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(PumpUntil([&ran] { return ran; }, 4000));
        timer.Stop();
        EXPECT_TRUE(PumpUntil([] { return !PopupMenuShown() && Settled(); }))
            << "the pop-up menu closed and its command handled";
        m_panel->Unbind(wxEVT_MENU_OPEN, onOpen);
        EXPECT_TRUE(opened) << "no pop-up menu";
    }

    // Chooses the pop-up menu's entry by keys (the last one with End).
    // Runs inside the pop-up menu's own loop, like all that RightClickRow's `inMenu` does.
    static void ChooseLastEntry()
    {
        wxUIActionSimulator sim;
        sim.Char(WXK_END);
        InMenuPause(100);
        sim.Char(WXK_RETURN);
        InMenuPause(100);
    }
    static void ChooseEntry(int index)
    {
        wxUIActionSimulator sim;
        sim.Char(WXK_HOME);
        InMenuPause(50);
        for (int i = 0; i < index; ++i)
            sim.Char(WXK_DOWN);
        InMenuPause(50);
        sim.Char(WXK_RETURN);
        InMenuPause(100);
    }
    // The pop-up menu's loop runs `inMenu` from a timer, and the toolkit handles no event on a
    // pump nested in there (it refuses to yield inside its yield): neither the menu's highlight
    // nor queued notices can change, so nothing can be waited for. They are handled in order once
    // the menu's loop resumes; the pause only keeps a user's pace.
    static void InMenuPause(int ms) { PumpFor(ms); }

    void Tick()
    {
        wxTimerEvent tick(m_panel->m_timer);
        m_panel->OnUpdateTimer(tick);
    }

    // Hands the notices queued so far to their windows.
    void Deliver() { EXPECT_TRUE(PumpUntilSettled()) << "the queued notices to be handled"; }

    quorvBrowserLauncher m_launcher = quorvDeviceListPanel::s_launchBrowser;
};

// ---- Device notices -------------------------------------------------------------------------

TEST_F(DeviceListEventsTest, AddedDevicesFromAnotherThreadReachTheMainFrameOnce)
{
    quorvDev* first = m_maker.Port(1, 1, QUORV_TYPE_BOUNDARY_CLOCK);
    std::thread([&] { m_panel->AddDevice(first); }).join();
    Deliver();
    std::vector<SeenNotice> added = Notices(ID_DEVICE_ADDED);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].device, first);
    EXPECT_EQ(added[0].value, QUORV_TYPE_BOUNDARY_CLOCK);
    EXPECT_NE(m_panel->m_model->FindNode(first), nullptr) << "the tree shows it";

    // Listing it again is no news.
    m_panel->AddDevice(first);
    Deliver();
    EXPECT_EQ(Notices(ID_DEVICE_ADDED).size(), 1u);

    // The clock's second port lists the clock entry first.
    quorvDev* second = m_maker.Port(1, 2, QUORV_TYPE_BOUNDARY_CLOCK);
    std::thread([&] { m_panel->AddDevice(second); }).join();
    Deliver();
    added = Notices(ID_DEVICE_ADDED);
    ASSERT_EQ(added.size(), 3u);
    ASSERT_NE(added[1].device, nullptr);
    EXPECT_TRUE(added[1].device->IsClockEntry());
    EXPECT_EQ(added[1].value, QUORV_TYPE_BOUNDARY_CLOCK);
    EXPECT_EQ(added[2].device, second);
    // Only additions and removals climb to the main frame.
    EXPECT_EQ(m_commands.size(), 3u);

    // A burst: one notice each, and the tree is rebuilt once, not 500 times.
    std::vector<quorvDev*> burst;
    for (int i = 0; i < 500; ++i)
        burst.push_back(
            m_maker.Port(static_cast<uint8_t>(10 + i % 200), static_cast<uint16_t>(100 + i / 200)));
    const uint32_t rebuilds = m_panel->m_rebuildCount;
    std::thread(
        [&]
        {
            for (quorvDev* device : burst)
                m_panel->AddDevice(device);
        })
        .join();
    m_notices.clear();
    Deliver();
    size_t ports = 0;
    for (const SeenNotice& seen : Notices(ID_DEVICE_ADDED))
        ports += seen.device->IsClockEntry() ? 0 : 1;
    EXPECT_EQ(ports, 500u);
    EXPECT_LE(m_panel->m_rebuildCount - rebuilds, 2u);
    EXPECT_EQ(m_panel->m_model->GetRoot()->GetChildCount(true),
              static_cast<uint32_t>(m_panel->m_devices.size()));

    // Every reference the notices and the tree took is given back.
    m_panel->Clear();
    Deliver();
    for (quorvDev* device : burst)
        EXPECT_EQ(device->GetRefCount(), 1);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST_F(DeviceListEventsTest, ChangesQueueStateAndTypeNoticesAndMasterChangesRebuildOnly)
{
    quorvDev* master = Listed(m_maker.Master(1));
    quorvDev* port = Listed(m_maker.Port(2, 1, QUORV_TYPE_SLAVE));
    Deliver();
    m_notices.clear();

    struct Case
    {
        const char* name;
        std::function<void()> change;
        int id;    // 0: nothing for the main frame
        int value; // the previous state or type
        bool rebuilt;
    };
    const Case cases[] = {
        {"state", [&] { port->SetState(QUORV_STATE_SLAVE); }, ID_DEVICE_STATE_CHANGED, QUORV_STATE_UNKNOWN,
         false},
        {"type", [&] { port->m_type = QUORV_TYPE_ORDINARY_CLOCK; }, ID_DEVICE_TYPE_CHANGED, QUORV_TYPE_SLAVE,
         false},
        {"master",
         [&]
         {
             for (int i = 0; i < 3; ++i)
                 port->SetMaster(master);
         },
         0, 0, true},
        {"nothing", [] {}, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_notices.clear();
        const uint32_t rebuilds = m_panel->m_rebuildCount;
        std::thread(
            [&]
            {
                quorvLocker locker(&m_lock);
                quorvDev* before = port->GetMaster();
                const int32_t state = port->m_state;
                const int32_t type = port->m_type;
                c.change();
                m_panel->DeviceChanged(port, before, state, type);
            })
            .join();
        Deliver();
        if (c.id)
        {
            ASSERT_EQ(m_notices.size(), 1u);
            EXPECT_EQ(m_notices[0].id, c.id);
            EXPECT_EQ(m_notices[0].value, c.value);
            EXPECT_EQ(m_notices[0].device, port);
        }
        else
            EXPECT_TRUE(m_notices.empty());
        EXPECT_EQ(m_panel->m_rebuildCount - rebuilds, c.rebuilt ? 1u : 0u);
    }
    EXPECT_EQ(m_panel->m_model->FindNode(port)->m_parent->m_device, master);
}

TEST_F(DeviceListEventsTest, DeleteToolRemovesTheSelectedDeviceAndKeepsItForTheMainFrame)
{
    auto* device = new quorvDev(&m_lock, Identity(5, 1), nullptr, true);
    device->m_type = QUORV_TYPE_ORDINARY_CLOCK;
    Listed(device);
    device->Release(); // the list and the tree hold it now
    Listed(m_maker.Master(6));
    m_panel->UpdateList();
    Deliver();

    // Nothing selected: nothing happens.
    ClickOn(m_panel->m_deleteButton);
    Deliver();
    EXPECT_TRUE(Notices(ID_DEVICE_REMOVED).empty());

    ClickRow(device);
    EXPECT_EQ(Text(m_panel->m_portIdentityValue), PortIdentityToText(Identity(5, 1)));
    ClickOn(m_panel->m_deleteButton);
    EXPECT_EQ(m_panel->m_selectedDevice, nullptr);
    EXPECT_EQ(Text(m_panel->m_portIdentityValue), "-");
    EXPECT_FALSE(m_panel->m_tree->GetSelection().IsOk());
    Deliver();
    const std::vector<SeenNotice> removed = Notices(ID_DEVICE_REMOVED);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].value, 1);
    EXPECT_FALSE(removed[0].listed);
    EXPECT_GE(removed[0].references, 1) << "the notice keeps the device";
    EXPECT_EQ(m_panel->m_model->FindNode(device), nullptr);
    EXPECT_EQ(m_panel->m_devices.size(), 1u);
}

TEST_F(DeviceListEventsTest, ContextMenuHasFourEntriesAndDeletesByKeys)
{
    std::unique_ptr<wxMenu> menu(quorvDeviceListPanel::CreateContextMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 4u);
    const int ids[] = {ID_MENU_OPEN_MASTER_MONITOR, ID_MENU_EDIT_DEVICE_PREFERENCES,
                       ID_MENU_APPLY_DEVICE_FILTER, ID_MENU_DELETE_DEVICE};
    const char* labels[] = {"Open Master Monitor", "Edit Preferences", "Apply Device Filter",
                            "Delete Device"};
    for (size_t i = 0; i < 4; ++i)
    {
        const wxMenuItem* item = menu->FindItemByPosition(i);
        EXPECT_EQ(item->GetId(), ids[i]);
        EXPECT_EQ(item->GetItemLabelText(), labels[i]);
        EXPECT_EQ(item->GetHelp(), "");
        EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
    }
    EXPECT_EQ(menu->GetTitle(), "");

    quorvDev* master = Listed(m_maker.Master(1));
    quorvDev* port = Listed(m_maker.Port(2, 1, QUORV_TYPE_SLAVE));
    m_panel->UpdateList();
    Deliver();
    RightClickRow(port,
                  [&]
                  {
                      EXPECT_EQ(m_panel->m_selectedDevice, port);
                      EXPECT_EQ(Text(m_panel->m_portIdentityValue), PortIdentityToText(Identity(2, 1)));
                      wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
                      ShootScreen(m_frame->GetScreenRect(),
                                  wxString(QUORV_SHOT_DIR) + "/device_context_menu.png");
                      ChooseLastEntry();
                  });
    Deliver();
    EXPECT_EQ(m_panel->m_selectedDevice, nullptr);
    EXPECT_EQ(Text(m_panel->m_portIdentityValue), "-");
    const std::vector<SeenNotice> removed = Notices(ID_DEVICE_REMOVED);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].device, port);
    EXPECT_EQ(removed[0].value, 1);
    EXPECT_EQ(m_panel->m_devices.size(), 1u);
    EXPECT_EQ(m_panel->m_devices[0], master);
}

TEST_F(DeviceListEventsTest, ApplyDeviceFilterFromTheMenuSelectsOnlyThatDevice)
{
    quorvPrefsFilters* filters = GetPreferences()->GetFilters();
    filters->AddDevice(Identity(9, 1));
    quorvDev* port = Listed(m_maker.Port(2, 3, QUORV_TYPE_SLAVE));
    m_panel->UpdateList();
    Deliver();
    RightClickRow(port, [] { ChooseEntry(2); });
    Deliver();
    EXPECT_EQ(Notices(ID_DEVICE_FILTER_CHANGED).size(), 1u);
    EXPECT_TRUE(filters->m_deviceFilterOn);
    ASSERT_EQ(filters->m_devices.size(), 1u);
    EXPECT_TRUE(filters->IsDeviceSelected(Identity(2, 3)));
    EXPECT_FALSE(filters->IsDeviceSelected(Identity(9, 1)));
}

// The control expands the ancestors of the row it last made visible at its next idle time: a
// rebuild before then must not leave it holding a deleted row.
TEST_F(DeviceListEventsTest, RebuildRightAfterARowWasMadeVisible)
{
    quorvDev* master = Listed(m_maker.Master(1));
    quorvDev* port = Listed(m_maker.Port(2, 1, QUORV_TYPE_SLAVE));
    for (int i = 0; i < 3; ++i)
        port->SetMaster(master);
    m_panel->UpdateList();
    Deliver();
    for (int round = 0; round < 2; ++round)
    {
        m_panel->m_tree->EnsureVisible(wxDataViewItem(m_panel->m_model->FindNode(port)));
        if (round == 0)
            m_panel->UpdateList();
        else
            m_panel->Clear();
        Deliver();
    }
}

// ---- Network notices ------------------------------------------------------------------------

TEST_F(DeviceListEventsTest, NetworkNoticesGoOnUnlessPausedAndKeepTheirReferencesBalanced)
{
    quorvDev* master = Listed(m_maker.Master(1));
    auto* net = new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr);
    m_panel->AddNet(net);
    const int32_t netReferences = net->GetRefCount();
    const int32_t masterReferences = master->GetRefCount();
    for (bool paused : {false, true})
    {
        SCOPED_TRACE(paused);
        if (paused)
            PcapTogglePause();
        m_networkNotices.clear();
        m_panel->GetEventHandler()->QueueEvent(new quorvNetEvent(net));
        Deliver();
        if (paused)
            PcapTogglePause();
        EXPECT_EQ(m_networkNotices.size(), paused ? 0u : 1u);
        EXPECT_EQ(net->GetRefCount(), netReferences);
        EXPECT_EQ(master->GetRefCount(), masterReferences);
    }
    net->Release();
}

// ---- Tools ------------------------------------------------------------------------------------

TEST_F(DeviceListEventsTest, InactivityButtonsStepAlongTheLadderOnly)
{
    quorvPrefsLayout* layout = GetPreferences()->GetLayout();
    struct Case
    {
        int32_t from;
        bool increase;
        int32_t to;
        const char* label;
    };
    const Case cases[] = {
        {15, false, 15, "15 s  "},  {15, true, 30, "30 s  "},    {60, false, 30, "30 s  "},
        {600, true, 900, "900 s "}, {900, true, 900, "900 s "},  {45, true, 45, "45 s  "},
        {45, false, 45, "45 s  "},  {180, false, 120, "120 s "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.from << (c.increase ? " up" : " down"));
        layout->m_inactivityDuration = c.from;
        ClickOn(c.increase ? m_panel->m_increaseButton : m_panel->m_decreaseButton);
        EXPECT_EQ(layout->m_inactivityDuration, c.to);
        EXPECT_EQ(Text(m_panel->m_inactivityLabel), c.label);
    }
}

// The duration the panel starts with comes from "layout.tvx"; one of 0 or less there means the
// default.
struct StoredDuration
{
    const char* line;
    const char* label;
};
class DeviceListStoredDurationTest : public DeviceListPanelTest,
                                     public ::testing::WithParamInterface<StoredDuration>
{
protected:
    void PrepareSettings() override
    {
        const wxString path = GetPreferences()->GetLayout()->m_file.m_path;
        ReleasePreferences();
        {
            wxFile file(path, wxFile::write);
            // The deletion settings are the file's 25th line.
            file.Write(wxString('\n', 24) + GetParam().line + "\n");
        }
        CreatePreferences(&m_lock, FileInterfaceIndex());
    }
};

TEST_P(DeviceListStoredDurationTest, LabelShowsTheDurationRead)
{
    EXPECT_EQ(Text(m_panel->m_inactivityLabel), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(LayoutFile, DeviceListStoredDurationTest,
                         ::testing::Values(StoredDuration{"1, 0", "60 s  "},
                                           StoredDuration{"1, -5", "60 s  "},
                                           StoredDuration{"1, 45", "45 s  "}));

TEST_F(DeviceListEventsTest, ManagementLinkOpensTheAddressThroughTheLauncher)
{
    static std::vector<std::pair<wxString, int>> opened;
    opened.clear();
    quorvDeviceListPanel::s_launchBrowser = [](const wxString& url, int flags)
    {
        opened.emplace_back(url, flags);
        return true;
    };
    quorvDev* managed = Listed(m_maker.Master(1));
    managed->m_managementAddress = "http://10.0.0.2";
    quorvDev* plain = Listed(m_maker.Port(2));
    m_panel->UpdateList();
    Deliver();

    ClickRow(plain);
    ClickOn(m_panel->m_managementValue);
    ClickOn(m_panel->m_gmQualityValue);
    EXPECT_TRUE(opened.empty());

    ClickRow(managed);
    ClickOn(m_panel->m_managementValue);
    ClickOn(m_panel->m_gmQualityValue);
    ASSERT_EQ(opened.size(), 2u);
    for (const auto& open : opened)
    {
        EXPECT_EQ(open.first, "http://10.0.0.2");
        EXPECT_EQ(open.second, wxBROWSER_NEW_WINDOW);
    }
}

TEST_F(DeviceListEventsTest, RowCollapsedAndExpandedReopensItsOpenChildren)
{
    quorvDev* gm = Listed(m_maker.Master(1));
    quorvDev* bc = Listed(m_maker.Port(2, 1, QUORV_TYPE_BOUNDARY_CLOCK));
    quorvDev* slave = Listed(m_maker.Port(3, 1, QUORV_TYPE_SLAVE));
    for (int i = 0; i < 3; ++i)
    {
        bc->SetMaster(gm);
        slave->SetMaster(bc);
    }
    m_panel->UpdateList();
    Deliver();
    quorvDataView* tree = m_panel->m_tree;
    auto item = [this](const quorvDev* device) { return wxDataViewItem(m_panel->m_model->FindNode(device)); };
    tree->Expand(item(gm));
    tree->Expand(item(bc));
    ASSERT_TRUE(PumpUntil([&] { return Settled() && tree->IsExpanded(item(bc)); })) << "the rows expanded";

    // The keys of the tree: collapse and expand the grandmaster's row.
    ClickRow(gm);
    wxUIActionSimulator sim;
    int releases = InputReleaseCount();
    sim.Char('-');
    ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the '-' key to be handled";
    EXPECT_FALSE(tree->IsExpanded(item(gm)));
    EXPECT_EQ(m_panel->m_model->FindNode(gm)->m_expanded, 0);
    EXPECT_EQ(m_panel->m_model->FindNode(bc)->m_expanded, 1);
    releases = InputReleaseCount();
    sim.Char('+', wxMOD_SHIFT);
    ASSERT_TRUE(PumpUntilInputHandled(releases, 2)) << "Shift+'+' to be handled";
    EXPECT_TRUE(tree->IsExpanded(item(gm)));
    EXPECT_TRUE(tree->IsExpanded(item(bc))) << "the open child row opens again";
    EXPECT_TRUE(item(slave).IsOk());
}

// ---- Device preferences ---------------------------------------------------------------------

// The pencil's tool tip, shown while the pointer rests on it, is gone once the dialog it opens is
// up: it would stay drawn over the dialog.
TEST_F(DeviceListEventsTest, PencilToolTipIsGoneWhenTheDialogOpens)
{
    quorvDev* device = Listed(m_maker.Port(7, 1, QUORV_TYPE_SLAVE));
    m_panel->UpdateList();
    Deliver();
    ClickRow(device);
    // From elsewhere first, so that the pointer enters the pencil and rests there.
    ASSERT_TRUE(MovePointer(m_frame->GetScreenRect().GetBottomRight() - wxPoint(20, 20)));
    ASSERT_TRUE(PumpUntil([] { return !ToolTipShown(); })) << "no tool tip before";
    quorvBitmapButton* pencil = m_panel->m_editPrefsButton;
    ASSERT_TRUE(MovePointer(pencil->GetScreenRect().GetPosition() + pencil->GetSize() / 2));
    ASSERT_TRUE(PumpUntil(ToolTipShown, 10000)) << "the pencil's tool tip to show";
    bool shownInDialog = true;
    {
        PrefsDialogActions look(
            [&](quorvDevicePreferencesDialog* dialog)
            {
                EXPECT_TRUE(PumpUntilSettled()) << "the dialog to be drawn";
                // GTK shows a tool tip half a second after the pointer came to rest; it came back
                // within that after the press. Nothing tells that it will not come: a bounded wait.
                shownInDialog = PumpUntil(ToolTipShown, 2000);
                wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
                ShootScreen(m_frame->GetScreenRect().Union(dialog->GetScreenRect()),
                            wxString(QUORV_SHOT_DIR) + "/device_prefs_opened_by_pencil.png");
                ClickOn(dialog->m_discardButton, false);
            });
        wxUIActionSimulator sim;
        ClickHere(sim, pencil, true);
        EXPECT_EQ(look.m_shown, 1);
    }
    EXPECT_FALSE(shownInDialog) << "the tool tip stayed over the dialog";
    // Once the pointer has left, the pencil has its tool tip again.
    ASSERT_TRUE(MovePointer(m_frame->GetScreenRect().GetBottomRight() - wxPoint(20, 20)));
    ASSERT_TRUE(PumpUntil([pencil] { return !pencil->m_toolTipHeld && !ToolTipShown(); }))
        << "the pointer seen gone";
    ASSERT_TRUE(MovePointer(pencil->GetScreenRect().GetPosition() + pencil->GetSize() / 2));
    EXPECT_TRUE(PumpUntil(ToolTipShown, 10000)) << "the pencil's tool tip to show again";
}

TEST_F(DeviceListEventsTest, EditedPreferencesAreStoredAndTheTypeChangeReported)
{
    quorvDev* device = Listed(m_maker.Port(7, 1, QUORV_TYPE_SLAVE));
    device->m_vendorName = "Acme";
    m_panel->UpdateList();
    Deliver();

    // Nothing selected: no dialog.
    {
        PrefsDialogActions none([](quorvDevicePreferencesDialog*) {});
        ClickOn(m_panel->m_editPrefsButton);
        EXPECT_EQ(none.m_shown, 0);
    }

    ClickRow(device);
    {
        PrefsDialogActions edit(
            [&](quorvDevicePreferencesDialog* dialog)
            {
                EXPECT_EQ(dialog->GetParent(), m_frame);
                dialog->m_deviceTypeChoice->SetSelection(2); // "Ordinary Clock"
                dialog->m_deviceNameText->ChangeValue("Bench clock");
                wxFileName::Mkdir(QUORV_SHOT_DIR, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
                ShootScreen(m_frame->GetScreenRect(),
                            wxString(QUORV_SHOT_DIR) + "/device_prefs_from_list.png");
                ClickOn(dialog->m_applyButton, false);
            });
        ClickOn(m_panel->m_editPrefsButton);
        EXPECT_EQ(edit.m_shown, 1);
    }
    Deliver();
    EXPECT_EQ(device->m_type, QUORV_TYPE_ORDINARY_CLOCK);
    quorvPrefsDev* entry = FindDevicePrefs(Identity(7, 1));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_deviceType, QUORV_TYPE_ORDINARY_CLOCK);
    EXPECT_EQ(entry->m_deviceName, "Bench clock");
    EXPECT_EQ(entry->m_vendorName, "Acme");
    EXPECT_TRUE(entry->m_illegalMasterCheck);
    const std::vector<SeenNotice> typed = Notices(ID_DEVICE_TYPE_CHANGED);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].value, QUORV_TYPE_SLAVE);
    EXPECT_TRUE(Notices(ID_DEVICE_STATE_CHANGED).empty());

    // "Auto-Detect" stores -1 in the existing entry; discarding changes nothing.
    {
        PrefsDialogActions edit(
            [&](quorvDevicePreferencesDialog* dialog)
            {
                dialog->m_deviceTypeChoice->SetSelection(0);
                ClickOn(dialog->m_applyButton, false);
            });
        ClickOn(m_panel->m_editPrefsButton);
    }
    EXPECT_EQ(entry, FindDevicePrefs(Identity(7, 1)));
    EXPECT_EQ(entry->m_deviceType, -1);
    {
        PrefsDialogActions discard(
            [&](quorvDevicePreferencesDialog* dialog)
            {
                dialog->m_deviceNameText->ChangeValue("Other");
                ClickOn(dialog->m_discardButton, false);
            });
        ClickOn(m_panel->m_editPrefsButton);
    }
    EXPECT_EQ(entry->m_deviceName, "Bench clock");
    EXPECT_EQ(GetPreferences()->GetDevList()->m_devices.size(), 1u);
}

// The dialog's and the menu's nested loops let the timer delete the device they were opened for.
TEST_F(DeviceListEventsTest, DeviceDeletedWhileItsDialogOrMenuIsOpen)
{
    quorvDev* device = Listed(m_maker.Port(7, 1, QUORV_TYPE_SLAVE));
    Listed(m_maker.Master(8));
    m_panel->UpdateList();
    Deliver();
    ClickRow(device);
    {
        PrefsDialogActions edit(
            [&](quorvDevicePreferencesDialog* dialog)
            {
                wxMouseEvent blank;
                m_panel->OnDeleteSelectedDevice(blank);
                Deliver();
                dialog->m_deviceTypeChoice->SetSelection(2);
                ClickOn(dialog->m_applyButton, false);
            });
        ClickOn(m_panel->m_editPrefsButton);
        EXPECT_EQ(edit.m_shown, 1);
    }
    Deliver();
    EXPECT_EQ(FindDevicePrefs(Identity(7, 1)), nullptr) << "a device that left stores nothing";
    EXPECT_TRUE(Notices(ID_DEVICE_TYPE_CHANGED).empty());
    EXPECT_EQ(Notices(ID_DEVICE_REMOVED).size(), 1u);

    // Each entry of the menu, chosen after the device has gone.
    for (int entry : {1, 2, 3})
    {
        SCOPED_TRACE(entry);
        quorvDev* doomed = Listed(m_maker.Port(static_cast<uint8_t>(20 + entry), 1, QUORV_TYPE_SLAVE));
        m_panel->UpdateList();
        Deliver();
        m_notices.clear();
        RightClickRow(doomed,
                      [&]
                      {
                          // As the timer's deletion does: the selection goes first.
                          m_panel->m_selectedDevice = nullptr;
                          m_panel->DeleteDevice(doomed, false);
                          InMenuPause(100);
                          ChooseEntry(entry);
                      });
        Deliver();
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0].id, ID_DEVICE_REMOVED);
        EXPECT_EQ(m_notices[0].value, 0);
    }
}
// ---- Master monitors ------------------------------------------------------------------------

// A monitor opened by the panel, moved aside so that it covers neither the tree nor the tools.
quorvMasterMonitorFrame* LastMonitor(quorvDeviceListPanel* panel)
{
    if (panel->m_masterMonitors.empty())
        return nullptr;
    quorvMasterMonitorFrame* monitor = panel->m_masterMonitors.back();
    EXPECT_TRUE(PumpUntil([monitor] { return monitor->IsShownOnScreen(); })) << "the master monitor to show";
    monitor->Move(1700, 960);
    EXPECT_TRUE(PumpUntilSettled()) << "the master monitor's move to be handled";
    return monitor;
}

TEST_F(DeviceListEventsTest, MasterMonitorsOpenFromTheToolAndTheMenu)
{
    quorvDev* master = Listed(m_maker.Master(1));
    master->m_protocol = QUORV_PROTOCOL_IPV6;
    master->m_domain = 7;
    m_panel->UpdateList();
    Deliver();

    // Nothing selected: the default network.
    ClickOn(m_panel->m_openMonitorButton);
    ASSERT_EQ(m_panel->m_masterMonitors.size(), 1u);
    quorvMasterMonitorFrame* monitor = LastMonitor(m_panel);
    EXPECT_EQ(monitor->GetParent(), m_panel);
    EXPECT_TRUE(monitor->IsShownOnScreen());
    EXPECT_EQ(monitor->GetTitle(), "IPv4, PTPv2, Domain 0");
    EXPECT_FALSE(monitor->m_smallFont);

    // The selected device's network, from the tool and from the pop-up menu's first entry.
    ClickRow(master);
    ClickOn(m_panel->m_openMonitorButton);
    ASSERT_EQ(m_panel->m_masterMonitors.size(), 2u);
    EXPECT_EQ(LastMonitor(m_panel)->GetTitle(), "IPv6, PTPv2, Domain 7");
    RightClickRow(master, [] { ChooseEntry(0); });
    ASSERT_EQ(m_panel->m_masterMonitors.size(), 3u);
    EXPECT_EQ(LastMonitor(m_panel)->GetTitle(), "IPv6, PTPv2, Domain 7");

    // The compact look follows the panel's.
    m_panel->SetSmallFont(true);
    wxMouseEvent blank;
    m_panel->OpenMasterMonitor(blank);
    ASSERT_EQ(m_panel->m_masterMonitors.size(), 4u);
    EXPECT_TRUE(LastMonitor(m_panel)->m_smallFont);

    // A monitor that is not listed changes nothing.
    m_panel->RemoveMasterMonitor(nullptr);
    EXPECT_EQ(m_panel->m_masterMonitors.size(), 4u);
}

TEST_F(DeviceListEventsTest, ClosedMonitorsLeaveThePanelWhileItsTimerRuns)
{
    WindowManager manager;
    ASSERT_TRUE(manager.Running());
    wxMouseEvent blank;
    m_panel->OpenMasterMonitor(blank);
    quorvMasterMonitorFrame* byButton = LastMonitor(m_panel);
    m_panel->OpenMasterMonitor(blank);
    quorvMasterMonitorFrame* byManager = LastMonitor(m_panel);
    byManager->Move(100, 100);
    byButton->Move(900, 100);
    // Ticks ten times faster than the program's while the monitors close: each refreshes every
    // listed monitor.
    int ticks = 0;
    auto countTick = [&ticks](wxTimerEvent& event)
    {
        ++ticks;
        event.Skip();
    };
    m_panel->Bind(wxEVT_TIMER, countTick, ID_DEVICE_LIST_TIMER);
    m_panel->m_timer.Start(100);
    ASSERT_TRUE(PumpUntil([&ticks] { return ticks >= 2 && Settled(); })) << "two ticks of the panel's timer";

    byButton->Raise();
    ASSERT_TRUE(MovePointer(byButton->m_closeButton->GetScreenRect().GetPosition() +
                            byButton->m_closeButton->GetSize() / 2));
    ASSERT_TRUE(PumpUntil([byButton] { return UnderPointer(byButton->m_closeButton) && Settled(); }))
        << "the raised monitor's close button under the pointer";
    wxUIActionSimulator sim;
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([this] { return m_panel->m_masterMonitors.size() == 1; }));
    EXPECT_EQ(m_panel->m_masterMonitors[0], byManager);

    // The window manager's close of the active monitor. Its Alt+F4 binding was lost now and then
    // on a busy machine with the monitor active: the close is asked of the window manager itself.
    byManager->Raise();
    ASSERT_TRUE(
        PumpUntil([&manager, byManager] { return byManager->IsActive() && manager.Activated(byManager); }));
    ASSERT_TRUE(manager.RequestClose(byManager));
    ASSERT_TRUE(PumpUntil([this] { return m_panel->m_masterMonitors.empty(); }))
        << "still active for the window manager: " << manager.Activated(byManager);
    ASSERT_TRUE(PumpUntil(
        [&ticks, after = ticks + 2]
        {
            return ticks >= after && Settled() &&
                   std::none_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                                [](wxWindow* window)
                                { return dynamic_cast<quorvMasterMonitorFrame*>(window) != nullptr; });
        }))
        << "the closed monitors destroyed and two more ticks of the timer";
    m_panel->m_timer.Stop();
    m_panel->Unbind(wxEVT_TIMER, countTick, ID_DEVICE_LIST_TIMER);
    EXPECT_TRUE(std::none_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                             [](wxWindow* window)
                             { return dynamic_cast<quorvMasterMonitorFrame*>(window) != nullptr; }));
}
} // namespace
