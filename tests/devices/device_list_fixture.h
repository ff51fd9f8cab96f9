// The device list panel in the main window's arrangement of sub panels, on a plain frame that
// stands in for the main frame and records the notices that climb up to it.
#pragma once

#include "controls/extension_frame.h"
#include "controls/subpanel.h"
#include "core/base/ids.h"
#include "core/base/result.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "devices/device_event.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "core/store/msglist.h"
#include "devices/device_list_panel.h"
#include "devices/device_tree.h"
#include "devices/fresh_prefs.h"
#include "dialogs/dialog_driver.h"
#include "gui_main.h"
#include "main_window.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include <wx/app.h>
#include <wx/uiaction.h>

namespace quorvtest
{
// One notice as the main frame saw it.
struct SeenNotice
{
    int id;
    int value;
    quorvDev* device;   // no reference: compare only, or use while the test holds one
    int32_t references; // the device's count while the notice was handled
    bool listed;        // whether the device was still in the list then
};

class DeviceListPanelTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        CreateFreshPreferences(&m_lock, FileInterfaceIndex());
        PrepareSettings();
        wxTheApp->SetTopWindow(m_frame);
        m_frame->SetSize(40, 40, 1600, 900);
        m_windows = BuildMainWindow(m_frame, &m_lock,
                                    [this](quorvSubPanel* sub, int which) -> wxWindow*
                                    {
                                        if (which != QUORV_PANEL_DEVICES)
                                            return new quorvPanel(sub, wxID_ANY);
                                        m_panel = new quorvDeviceListPanel(&m_lock, sub);
                                        return m_panel;
                                    });
        m_sub = m_windows.sub[QUORV_PANEL_DEVICES];
        // What reaches the main frame.
        m_frame->Bind(wxEVT_BUTTON,
                      [this](wxCommandEvent& event)
                      {
                          m_commands.push_back(event.GetId());
                          SeenNotice seen = {event.GetId(), event.GetInt(), nullptr, 0, false};
                          if (auto* notice = dynamic_cast<quorvDevEvent*>(&event))
                              if ((seen.device = notice->GetDevice()))
                              {
                                  seen.references = seen.device->GetRefCount();
                                  quorvLocker locker(&m_lock);
                                  const std::vector<quorvDev*>& listed = m_panel->m_devices;
                                  seen.listed =
                                      std::find(listed.begin(), listed.end(), seen.device) != listed.end();
                              }
                          m_notices.push_back(seen);
                      });
        m_frame->Bind(quorvEVT_NETWORK,
                      [this](quorvNetEvent& event) { m_networkNotices.push_back(event.GetNet()); });
        // The inner splitter gives the device list most of its height, as a user would.
        m_windows.inner[1]->SetSashPosition(760);
        ASSERT_TRUE(PumpUntil(
            [this] { return m_panel->IsShownOnScreen() && m_frame->GetSize() == wxSize(1600, 900); }));
        ASSERT_TRUE(PumpUntilSettled()) << "the new window's layout to be handled";
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        EXPECT_TRUE(PumpUntil(
            []
            {
                for (wxWindow* window : wxTopLevelWindows)
                    if (dynamic_cast<quorvExtensionFrame*>(window))
                        return false;
                return true;
            }));
        ReleasePreferences();
    }

    // Interfaces 0 and 1 are live, 2 is the capture file's.
    virtual int32_t FileInterfaceIndex() { return 2; }
    // Runs on the fresh settings before the panel is made.
    virtual void PrepareSettings() {}

    quorvDev* Listed(quorvDev* device)
    {
        m_panel->AddDevice(device);
        return device;
    }

    void NetWithBestMaster(quorvDev* best)
    {
        auto* net =
            new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, nullptr);
        best->AddRef();
        net->m_bestMaster = best;
        m_panel->AddNet(net);
        net->Release();
    }

    // A real click on the device's row, which selects it.
    // Puts the pointer on the device's row, scrolled into view.
    void PointAtRow(const quorvDev* device)
    {
        quorvDataView* tree = m_panel->m_tree;
        // The notices of the devices listed so far rebuild the tree first: rows are found after.
        ASSERT_TRUE(PumpUntil([this, device] { return m_panel->m_model->FindNode(device) != nullptr; }, 10000))
            << "the device's row in the tree";
        tree->EnsureVisible(wxDataViewItem(m_panel->m_model->FindNode(device)));
        wxPoint inRow;
        ASSERT_TRUE(PumpUntil(
            [this, tree, device, &inRow]
            {
                const wxDataViewItem item(m_panel->m_model->FindNode(device));
                if (!Settled() || !item.IsOk())
                    return false;
                const wxRect row = tree->GetItemRect(item);
                inRow = wxPoint(row.x + 60, row.y + row.height / 2);
                return row.height > 0 && wxRect(tree->GetMainWindow()->GetClientSize()).Contains(inRow);
            },
            10000))
            << "the device's row scrolled into view";
        ASSERT_TRUE(MovePointer(tree->GetMainWindow()->ClientToScreen(inRow)));
        PastDoubleClickTime();
    }

    void ClickRow(const quorvDev* device)
    {
        PointAtRow(device);
        const int releases = InputReleaseCount();
        wxUIActionSimulator sim;
        sim.MouseClick();
        ASSERT_TRUE(PumpUntil([this, device] { return m_panel->m_selectedDevice == device; }, 5000))
            << "the clicked row's device selected";
        ASSERT_TRUE(PumpUntilInputHandled(releases)) << "the click on the row to be handled";
    }

    // `settle`: wait after the release for all it queued to be handled too; not for a click that
    // ends the modal loop it runs in, whose leftovers are handled only once that loop has returned.
    void ClickOn(wxWindow* window, bool settle = true)
    {
        ASSERT_TRUE(MovePointer(window->GetScreenRect().GetPosition() + window->GetSize() / 2));
        PastDoubleClickTime();
        wxUIActionSimulator sim;
        ClickHere(sim, window, settle);
    }

    // A click sooner than the double-click time after the last would pair with it. Only time
    // passing ends this wait: there is nothing to observe.
    static void PastDoubleClickTime() { PumpFor(450); }

    static wxString Text(const quorvLabel* label) { return label->GetLabel(); }

    wxMutex m_lock{wxMUTEX_RECURSIVE};
    // Declared before nothing that outlives it: the frame (and the panel with its references) is
    // destroyed in TearDown, before the maker drops its own.
    DeviceMaker m_maker{&m_lock};
    MainWindowArrangement m_windows;
    quorvSubPanel* m_sub = nullptr;
    quorvDeviceListPanel* m_panel = nullptr;
    std::vector<int> m_commands;
    std::vector<SeenNotice> m_notices;
    std::vector<quorvNet*> m_networkNotices; // no references

    // The notices of one id that reached the main frame.
    std::vector<SeenNotice> Notices(int id) const
    {
        std::vector<SeenNotice> found;
        for (const SeenNotice& seen : m_notices)
            if (seen.id == id)
                found.push_back(seen);
        return found;
    }
};

// The panel as the program's device list with the capture layer up: libpcap lists no interface of
// this machine, only the capture file's, so a live start captures nothing.
class DeviceListPanelPcapTest : public DeviceListPanelTest
{
protected:
    void SetUp() override
    {
        StartCaptureLayer();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_store = new quorvMsgList(&m_lock);
        DeviceListPanelTest::SetUp();
    }
    void TearDown() override
    {
        // Nothing to undo when the capture layer never started.
        if (!m_store)
            return;
        PcapStopCapture();
        DeviceListPanelTest::TearDown();
        {
            quorvLocker locker(&m_lock);
            m_store->Clear();
        }
        m_store->Release();
        PcapTerminate();
        PcapSetApi(nullptr);
    }
    virtual void StartCaptureLayer()
    {
        UseFakeDevices({});
        const int32_t result = PcapInitialize(&m_lock);
        ASSERT_TRUE(result == QUORV_RESULT_SUCCESS || result == QUORV_RESULT_NO_INTERFACE) << result;
    }
    int32_t FileInterfaceIndex() override { return PcapGetFileInterfaceIndex(); }

    quorvMsgList* m_store = nullptr;
};
} // namespace quorvtest
