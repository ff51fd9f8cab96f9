// The save-filtered dialog driven with real clicks: its rows, its results after OK, its refusals,
// and the filtered save of shared real captures against what tshark selects from them.
#include "dialogs/save_filtered_dialog.h"

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "core/base/model.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/capture/save.h"
#include "core/fake_devices.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/pcap_read_util.h"
#include "core/settings/prefs.h"
#include "core/store/msglist.h"
#include "dialog_driver.h"
#include "image_util.h"
#include "test_util.h"
#include "tshark_select.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>
#include <wx/checklst.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

using quorvtest::ChooseEntry;
using quorvtest::ClickCheckEntry;
using quorvtest::ClickToEnd;
using quorvtest::ClickWindow;
using quorvtest::DestroyDialog;
using quorvtest::ExpectSameRecords;
using quorvtest::MovePointer;
using quorvtest::PumpUntilSettled;
using quorvtest::PumpUntil;
using quorvtest::RunModal;
using quorvtest::TsharkSelect;

namespace
{
using Row = quorvSaveFilteredDialog::Row;

// An error box, answered with OK, its text kept.
class ExpectError : public wxExpectModalBase<wxMessageDialog, ExpectError>
{
public:
    // The vector belongs to the calling test and has to outlive the expectation. Several
    // expectations can share it, so the texts of successive boxes gather in the order they
    // appeared.
    explicit ExpectError(std::vector<wxString>* seen) : m_seen(seen) {}

protected:
    // wx calls this in place of showing the box, and the value returned becomes the result of
    // ShowModal. The method is const, which is why the text is collected through a pointer and not
    // in a member.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        // Caption and message are joined into one string, so a single comparison covers both, as
        // in "Error: Please select at least one device!".
        m_seen->push_back(dialog->GetCaption() + ": " + dialog->GetMessage());
        return wxID_OK;
    }

private:
    std::vector<wxString>* m_seen;
};

// Gives each test two fake network devices, a device list and a message store sharing one lock,
// and at most one dialog at a time. A test fills the lists, builds the dialog with Open, drives it
// inside RunModal and then reads the dialog's filter members, which Save can pass on to the
// capture writer.
class SaveFilteredDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake devices are put in place before PcapInitialize, so the interface rows of the
        // dialog are the same on every machine: "vethA" at 0 and "vethB" at 1.
        quorvtest::UseFakeDevices(
            {{"vethA", 0, {{AF_INET, "10.1.0.1"}}}, {"vethB", 0, {{AF_INET, "10.2.0.1"}}}});
        ASSERT_EQ(PcapInitialize(&m_lock), 1);
        CreatePreferences(&m_lock, PcapGetFileInterfaceIndex());
        m_devices = new quorvDevList(&m_lock);
        m_store = new quorvMsgList(&m_lock);
    }

    // Takes things down from user to used: first the dialog built on the device list, then the
    // capture threads, then the store and devices, and last the preferences and the capture layer.
    // The lock is a member of the fixture and outlasts them all.
    void TearDown() override
    {
        // A test may leave its last dialog for this place or close it itself. Close sets the
        // pointer to null, so the dialog is not destroyed twice.
        if (m_dialog)
            Close();
        PcapStopCapture();
        // Capture threads work on the store and the device list, so their number has to reach zero
        // before either is cleared and released.
        EXPECT_TRUE(PumpUntil([] { return PcapCountCaptureThreads() == 0; })) << "the capture threads to end";
        m_store->Clear();
        quorvReleaseAndClear(m_store);
        m_devices->Clear();
        quorvReleaseAndClear(m_devices);
        ReleasePreferences();
        PcapTerminate();
        PcapSetApi(nullptr);
    }

    // A port (or, with port number 0xFFFE, a clock entry) listed in the device list.
    quorvDev* AddDevice(uint8_t clock, uint16_t port)
    {
        // The new device starts with a reference held by this method. Once the list has taken the
        // device that reference is released, so the returned pointer is borrowed and is good only
        // until the list lets the device go.
        auto* device = new quorvDev(&m_lock, quorvtest::Identity(clock, port), nullptr, true);
        m_devices->AddDevice(device);
        device->Release();
        return device;
    }

    // The device rows are taken from the list during construction, so devices must be added, or a
    // capture loaded, before this call. The member m_dialog is overwritten, so an earlier dialog
    // needs a Close first.
    quorvSaveFilteredDialog* Open(bool smallFont = false)
    {
        m_dialog = new quorvSaveFilteredDialog(nullptr, m_devices, smallFont);
        return m_dialog;
    }

    void Close()
    {
        DestroyDialog(m_dialog);
        m_dialog = nullptr;
    }

    // "Selected" on a row, then the entries checked by real clicks.
    void Select(int row, const std::vector<int>& entries)
    {
        // The list of a row is hidden until its choice says "Selected", and real clicks need a
        // visible target, so the choice comes first. With no entries given, the row stays on
        // "Selected" with nothing checked, which EmptySelectionIsRefused uses.
        ChooseEntry(m_sim, m_dialog->m_choices[row], "Selected");
        ASSERT_TRUE(m_dialog->m_lists[row]->IsShown());
        for (int entry : entries)
            ClickCheckEntry(m_sim, m_dialog->m_lists[row], entry);
    }

    // Reads a shared capture into the store and the device list.
    void Load(const char* name)
    {
        const wxString path = wxString(QUORV_CAPTURES) + "/" + name;
        ASSERT_EQ(PcapOpenCaptureFile(path, m_store, m_devices), 1) << name;
        // Reading runs on other threads while this one keeps handling events. The capture is
        // stopped only after the whole file has been read, since stopping earlier could leave the
        // store with part of the frames.
        ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000));
        PcapStopCapture();
        // With no capture thread left, the store and the devices no longer change while the test
        // counts, saves or compares them.
        ASSERT_TRUE(PumpUntil([] { return PcapCountCaptureThreads() == 0; }));
    }

    // Reads the size under the model lock, which is freed again on return, so the caller gets a
    // number and not a held lock.
    int64_t StoredCount()
    {
        quorvLocker locker(&m_lock);
        return static_cast<int64_t>(m_store->m_messages.size());
    }

    // Uses the filter members as the dialog left them after OK, so it has to run after RunModal
    // and before Close. A null filter means the criterion does not limit the save; the count
    // covers the whole store.
    int32_t Save(const wxString& path)
    {
        return PcapSaveCapture(m_store, path, StoredCount(), m_dialog->m_interfaceFilter,
                               m_dialog->m_protocolFilter, m_dialog->m_domainFilter,
                               m_dialog->m_messageTypeFilter, m_dialog->m_deviceFilter);
    }

    // Shared by the preferences, both lists and the devices, which all keep working with its
    // address. Being recursive, it lets a thread that already holds it enter code that locks it
    // again.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvDevList* m_devices = nullptr;
    quorvMsgList* m_store = nullptr;
    // Null whenever no dialog exists; TearDown relies on this to decide whether one is left to
    // destroy.
    quorvSaveFilteredDialog* m_dialog = nullptr;
    wxUIActionSimulator m_sim;
};

// Nothing unique is added to the name, so the cases of FilteredSavesMatchTshark share one path and
// each has to read its file back before the next one saves.
std::string TempPath(const char* name)
{
    return (wxFileName::GetTempDir() + "/" + name).ToStdString();
}

} // namespace

// Reads the built dialog without running it modally: the texts, identifiers and sizes of the rows
// in the normal layout, then the measures that differ with the small font.
TEST_F(SaveFilteredDialogTest, RowsAsOffered)
{
    AddDevice(1, 1);
    AddDevice(1, 2); // makes the clock entry of clock 1
    AddDevice(2, 1);
    quorvSaveFilteredDialog* dialog = Open();
    EXPECT_EQ(dialog->GetId(), ID_SAVE_FILTERED_DIALOG);
    EXPECT_EQ(dialog->GetTitle(), "Filter Capture");
    EXPECT_EQ(dialog->m_headerTitle->GetLabel(), "Filter Capture");
    EXPECT_FALSE(dialog->HasFlag(wxRESIZE_BORDER));
    // Creation by class name goes through the wx run-time class information and needs a default
    // constructor. The caller owns the object; for an unknown name the result is null, which the
    // cast passes on to the check.
    wxObject* byName = wxCreateDynamicObject("quorvSaveFilteredDialog");
    EXPECT_NE(dynamic_cast<quorvSaveFilteredDialog*>(byName), nullptr);
    delete byName;

    const char* captions[] = {"Interface(s):", "Protocol(s):", "Domain(s):", "Message(s):", "Device(s):"};
    // Captions and sizes are indexed by row, so their order has to follow the Row enumeration.
    const wxSize sizes[] = {{250, 90}, {250, 90}, {250, 120}, {250, 150}, {250, 120}};
    for (int row = 0; row < quorvSaveFilteredDialog::ROW_COUNT; ++row)
    {
        EXPECT_EQ(dialog->m_captions[row]->GetLabel(), captions[row]);
        // Each row takes two consecutive identifiers, the choice first and then its list: row 0
        // has 20001 and 20002, row 4 has 20009 and 20010.
        EXPECT_EQ(dialog->m_choices[row]->GetId(), 20001 + 2 * row);
        EXPECT_EQ(dialog->m_lists[row]->GetId(), 20002 + 2 * row);
        EXPECT_EQ(dialog->m_choices[row]->GetString(0), "All");
        EXPECT_EQ(dialog->m_choices[row]->GetString(1), "Selected");
        EXPECT_EQ(dialog->m_choices[row]->GetSelection(), 0);
        EXPECT_FALSE(dialog->m_lists[row]->IsShown());
        EXPECT_TRUE(dialog->m_lists[row]->HasFlag(wxLB_SINGLE));
        EXPECT_EQ(dialog->m_lists[row]->GetMinSize(), sizes[row]);
        EXPECT_EQ(dialog->m_captions[row]->GetMinSize().x, 150);
        EXPECT_EQ(dialog->m_choices[row]->GetMinSize(), wxSize(250, 25));
    }
    // No "Capture File" row: the live interfaces only.
    wxCheckListBox* interfaces = dialog->m_lists[Row::ROW_INTERFACES];
    ASSERT_EQ(interfaces->GetCount(), 2u);
    EXPECT_EQ(interfaces->GetString(0), "vethA");
    EXPECT_EQ(interfaces->GetString(1), "vethB");
    const wxArrayString protocols = dialog->m_lists[Row::ROW_PROTOCOLS]->GetStrings();
    // The temporary vector lives until the end of the whole statement, long enough for the array
    // to copy its three strings.
    EXPECT_EQ(protocols, wxArrayString(3, std::vector<wxString>{"IPv4", "IPv6", "IEEE 802.3"}.data()));
    wxCheckListBox* domains = dialog->m_lists[Row::ROW_DOMAINS];
    // One row for each value of an eight-bit domain number, with the row number equal to the
    // domain. Other tests depend on this when they check entry 24 to get domain 24.
    ASSERT_EQ(domains->GetCount(), 256u);
    EXPECT_EQ(domains->GetString(7), "7");
    EXPECT_EQ(domains->GetString(255), "255");
    // This display order is not the numeric order of the message types. The other tests address
    // types by row, so moving an entry here changes what their row numbers mean.
    const std::vector<wxString> types = {
        "Announce",    "Sync",        "Follow Up",       "Delay Req.",
        "Delay Resp.", "PDelay Req.", "PDelay Resp.",    "PDelay Resp. Follow Up",
        "Signalling",  "Management",  "Monitoring Req.", "Monitoring Resp."};
    EXPECT_EQ(dialog->m_lists[Row::ROW_MESSAGE_TYPES]->GetStrings(),
              wxArrayString(types.size(), types.data()));
    // Three ports were added, but the list also holds the clock entry of clock 1, so the rows are
    // compared with the list's own size.
    EXPECT_EQ(dialog->m_lists[Row::ROW_DEVICES]->GetCount(), m_devices->m_devices.size());
    Close();

    dialog = Open(true);
    EXPECT_EQ(dialog->m_lists[Row::ROW_MESSAGE_TYPES]->GetMinSize(), wxSize(150, 120));
    EXPECT_EQ(dialog->m_captions[0]->GetMinSize().x, 100);
    EXPECT_EQ(dialog->m_choices[0]->GetMinSize(), wxSize(150, 20));
    EXPECT_EQ(dialog->m_headerTitle->GetFont().GetPointSize(), 8);
    EXPECT_EQ(dialog->GetFont().GetPointSize(), 7);
    EXPECT_TRUE(quorvtest::SameImage(dialog->m_applyButton->m_normalBitmap, 18));
    EXPECT_TRUE(quorvtest::SameImage(dialog->m_discardButton->m_normalBitmap, 31));
}

// A criterion left on "All" is reported as a null pointer and not as an empty list. The second
// dialog shows that the discard button ends the modal loop with wxID_CANCEL.
TEST_F(SaveFilteredDialogTest, AllEverywhereGivesNoLists)
{
    quorvSaveFilteredDialog* dialog = Open();
    EXPECT_EQ(RunModal(dialog, [&] { ClickToEnd(m_sim, dialog, dialog->m_applyButton); }), wxID_OK);
    EXPECT_EQ(dialog->m_interfaceFilter, nullptr);
    EXPECT_EQ(dialog->m_protocolFilter, nullptr);
    EXPECT_EQ(dialog->m_domainFilter, nullptr);
    EXPECT_EQ(dialog->m_messageTypeFilter, nullptr);
    EXPECT_EQ(dialog->m_deviceFilter, nullptr);
    Close();
    dialog = Open();
    EXPECT_EQ(RunModal(dialog, [&] { ClickToEnd(m_sim, dialog, dialog->m_discardButton); }), wxID_CANCEL);
}

// What the checked rows give: values read back from the entry texts, domain row numbers, the
// interfaces themselves.
TEST_F(SaveFilteredDialogTest, CheckedRowsGiveTheirValues)
{
    quorvSaveFilteredDialog* dialog = Open();
    // The callback runs while the dialog is modal, and its last click ends the loop, which lets
    // RunModal return the dialog's result.
    const int result = RunModal(dialog,
                                [&]
                                {
                                    Select(Row::ROW_INTERFACES, {1});
                                    Select(Row::ROW_PROTOCOLS, {2});
                                    Select(Row::ROW_DOMAINS, {0, 255});
                                    // The entries are clicked as 7 and then 0, yet the filter is
                                    // expected as 11, 10: the result follows the rows from top to
                                    // bottom, not the order of the clicks.
                                    Select(Row::ROW_MESSAGE_TYPES, {7, 0});
                                    ClickToEnd(m_sim, dialog, dialog->m_applyButton);
                                });
    ASSERT_EQ(result, wxID_OK);
    ASSERT_NE(dialog->m_interfaceFilter, nullptr);
    // The filter holds the interface objects themselves, so the comparison is by pointer. Entry 1
    // is the second live interface.
    EXPECT_EQ(*dialog->m_interfaceFilter, std::vector<quorvPcapIntf*>{PcapGetInterface(1)});
    ASSERT_NE(dialog->m_protocolFilter, nullptr);
    // Entry 2 reads "IEEE 802.3" and gives 3, so the value is neither the row number nor a count
    // of checks.
    EXPECT_EQ(*dialog->m_protocolFilter, std::vector<int32_t>{3});
    ASSERT_NE(dialog->m_domainFilter, nullptr);
    EXPECT_EQ(*dialog->m_domainFilter, (std::vector<int16_t>{0, 255}));
    ASSERT_NE(dialog->m_messageTypeFilter, nullptr);
    // Row order: "Announce" (11) first, "PDelay Resp. Follow Up" (10) at row 7.
    EXPECT_EQ(*dialog->m_messageTypeFilter, (std::vector<int32_t>{11, 10}));
    EXPECT_EQ(dialog->m_deviceFilter, nullptr);
}

// "Selected" with nothing checked names the first such criterion only and keeps the dialog open
// with every check; a criterion back on "All" gives no list but keeps its checks.
TEST_F(SaveFilteredDialogTest, EmptySelectionIsRefused)
{
    // Gives the device list one entry, so that row 0 exists to be checked later.
    AddDevice(3, 1);
    quorvSaveFilteredDialog* dialog = Open();
    std::vector<wxString> boxes;
    const int result =
        RunModal(dialog,
                 [&]
                 {
                     Select(Row::ROW_DOMAINS, {4});
                     Select(Row::ROW_MESSAGE_TYPES, {});
                     Select(Row::ROW_DEVICES, {});
                     // Message types and devices are both empty at this point, but only the
                     // message types, the earlier row, may be named.
                     wxTEST_DIALOG(ClickWindow(m_sim, dialog->m_applyButton), ExpectError(&boxes));
                     EXPECT_TRUE(dialog->IsModal());
                     EXPECT_TRUE(dialog->m_lists[Row::ROW_DOMAINS]->IsChecked(4));
                     ClickCheckEntry(m_sim, dialog->m_lists[Row::ROW_MESSAGE_TYPES], 1);
                     // The message types now have a check, so the refusal moves on to the devices.
                     wxTEST_DIALOG(ClickWindow(m_sim, dialog->m_applyButton), ExpectError(&boxes));
                     EXPECT_TRUE(dialog->IsModal());
                     ClickCheckEntry(m_sim, dialog->m_lists[Row::ROW_DEVICES], 0);
                     // Domains back to "All": the check stays, unused.
                     ChooseEntry(m_sim, dialog->m_choices[Row::ROW_DOMAINS], "All");
                     EXPECT_FALSE(dialog->m_lists[Row::ROW_DOMAINS]->IsShown());
                     ChooseEntry(m_sim, dialog->m_choices[Row::ROW_DOMAINS], "Selected");
                     EXPECT_TRUE(dialog->m_lists[Row::ROW_DOMAINS]->IsChecked(4));
                     // Ends on "All" with entry 4 still checked, so the null domain filter below
                     // shows that the choice decides and not the checks.
                     ChooseEntry(m_sim, dialog->m_choices[Row::ROW_DOMAINS], "All");
                     ClickToEnd(m_sim, dialog, dialog->m_applyButton);
                 });
    EXPECT_EQ(result, wxID_OK);
    // Comparing the whole vector also proves that each refused click raised exactly one box and
    // that the accepted click raised none.
    EXPECT_EQ(boxes, (std::vector<wxString>{"Error: Please select at least one message type!",
                                            "Error: Please select at least one device!"}));
    EXPECT_EQ(dialog->m_domainFilter, nullptr);
    ASSERT_NE(dialog->m_messageTypeFilter, nullptr);
    // Entry 1 is "Sync", whose value is 0. A list holding 0 is a real selection, different from
    // the null pointer of "All".
    EXPECT_EQ(*dialog->m_messageTypeFilter, std::vector<int32_t>{0});
    ASSERT_NE(dialog->m_deviceFilter, nullptr);
    EXPECT_EQ(dialog->m_deviceFilter->size(), 1u);
}

// Showing a list makes the dialog taller, centred vertically on the screen; hiding it shrinks it.
TEST_F(SaveFilteredDialogTest, ShowingAListRefitsTheDialog)
{
    quorvSaveFilteredDialog* dialog = Open();
    RunModal(dialog,
             [&]
             {
                 // Measured inside the callback, when the dialog is on screen and its rectangle is
                 // the real one.
                 const wxRect before = dialog->GetScreenRect();
                 ChooseEntry(m_sim, dialog->m_choices[Row::ROW_MESSAGE_TYPES], "Selected");
                 // The window system may apply a new size later than the call that asked for it,
                 // so the test waits for it. The least growth, 150, is the minimum height of the
                 // message type list.
                 EXPECT_TRUE(PumpUntil([&] { return dialog->GetScreenRect().height >= before.height + 150; }, 5000))
                     << "the dialog to grow for the list";
                 EXPECT_TRUE(PumpUntilSettled()) << "the grown dialog to be laid out";
                 const wxRect shown = dialog->GetScreenRect();
                 EXPECT_GE(shown.height, before.height + 150);
                 // Compares the vertical middles: a dialog at y 300 with height 400 has its middle
                 // at 500, and grown to 550 it should start near 225. The margin of 30 pixels
                 // leaves room for placement by the window system.
                 EXPECT_NEAR(shown.y + shown.height / 2, before.y + before.height / 2, 30);
                 ChooseEntry(m_sim, dialog->m_choices[Row::ROW_MESSAGE_TYPES], "All");
                 EXPECT_TRUE(PumpUntil([&] { return dialog->GetSize().y == before.height; }, 5000))
                     << "the dialog to shrink back";
                 EXPECT_TRUE(PumpUntilSettled()) << "the shrunk dialog to be laid out";
                 EXPECT_EQ(dialog->GetSize().y, before.height);
                 ClickToEnd(m_sim, dialog, dialog->m_discardButton);
             });
}

// The device rows are copies of the port identities taken when the dialog was built: devices
// deleted while the dialog is open (by another thread here, holding the model lock as the capture
// threads do) neither leave dangling results nor shift a row onto another device. A clock entry's
// row selects every port of its clock.
TEST_F(SaveFilteredDialogTest, DeviceRowsOutliveTheirDevices)
{
    AddDevice(1, 1);
    AddDevice(1, 2);
    AddDevice(2, 7);
    // Identities are copied by value, because the devices they come from are deleted before the
    // comparison.
    std::vector<PtpPortIdentity> listed;
    for (quorvDev* device : m_devices->m_devices)
        listed.push_back(device->m_portIdentity);
    // Three ports and the clock entry that the second port of clock 1 brings with it.
    ASSERT_EQ(listed.size(), 4u);
    size_t clockRow = 0;
    // The position of the clock entry is searched for, so the test does not depend on where the
    // list puts it.
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i].portNumber == 0xFFFE)
            clockRow = i;
    const size_t lastRow = listed.size() - 1;

    quorvSaveFilteredDialog* dialog = Open();
    const int result =
        RunModal(dialog,
                 [&]
                 {
                     Select(Row::ROW_DEVICES, {static_cast<int>(clockRow), static_cast<int>(lastRow)});
                     std::thread deleter(
                         [this]
                         {
                             quorvLocker locker(&m_lock);
                             m_devices->Clear();
                         });
                     // Joining before the click makes sure the devices are gone when OK collects
                     // the results. This thread must not hold the model lock here, or the deleter
                     // would wait for it forever.
                     deleter.join();
                     ClickToEnd(m_sim, dialog, dialog->m_applyButton);
                 });
    ASSERT_EQ(result, wxID_OK);
    ASSERT_NE(dialog->m_deviceFilter, nullptr);
    ASSERT_EQ(dialog->m_deviceFilter->size(), 2u);
    std::vector<PtpPortIdentity> expected = {listed[clockRow], listed[lastRow]};
    // The row shows the clock entry's own port number 0xFFFE, but the result carries 0xFFFF, the
    // PTP number for all ports of a clock.
    expected[0].portNumber = 0xFFFF;
    if (clockRow > lastRow)
        std::swap(expected[0], expected[1]);
    for (size_t i = 0; i < 2; ++i)
    {
        const PtpPortIdentity* got = (*dialog->m_deviceFilter)[i];
        // Compares the eight identity bytes and the port number separately, so a failure tells
        // which of the two differs.
        EXPECT_EQ(0, memcmp(got->clockIdentity, expected[i].clockIdentity, 8)) << i;
        EXPECT_EQ(got->portNumber, expected[i].portNumber) << i;
    }
}

// With every criterion on "All" the filtered save writes the same file as a whole save.
TEST_F(SaveFilteredDialogTest, AllSavesLikeSaveAs)
{
    Load("b_udp4_e2e.pcap");
    quorvSaveFilteredDialog* dialog = Open();
    ASSERT_EQ(RunModal(dialog, [&] { ClickToEnd(m_sim, dialog, dialog->m_applyButton); }), wxID_OK);
    const std::string filtered = TempPath("all_filtered.pcap");
    const std::string whole = TempPath("all_whole.pcap");
    ASSERT_EQ(Save(filtered), 1);
    // Called without any filter arguments, this is the whole save that the one with five null
    // filters has to equal byte for byte.
    ASSERT_EQ(PcapSaveCapture(m_store, whole, StoredCount()), 1);
    EXPECT_EQ(quorvtest::ReadFile(filtered), quorvtest::ReadFile(whole));
    // A pcap file header is 24 bytes long, so a larger file holds at least one record and the
    // equality above is not that of two empty captures.
    EXPECT_GT(quorvtest::ReadFile(whole).size(), 24u);
}

// Against tshark: each criterion picked in the dialog keeps exactly the frames the matching
// display filter selects from the original, time stamps and bytes alike.
TEST_F(SaveFilteredDialogTest, FilteredSavesMatchTshark)
{
    // One capture with one criterion: the entry to check in the given row, and the tshark
    // expression that has to select the same frames.
    struct Case
    {
        const char* capture;
        int row;
        int entry;          // -1: the boundary clock's clock entry
        const char* filter; // for tshark; empty: made from the clock entry
    };
    // The entry is a row number and the expression uses the protocol's value. Message type entry 0
    // is "Announce" with value 11, hence 0x0b, while for domains both are 24.
    const Case cases[] = {
        {"f_multidomain_udp4.pcap", Row::ROW_DOMAINS, 24, "ptp.v2.domainnumber == 24"},
        {"h_vlan_tagged.pcap", Row::ROW_PROTOCOLS, 0, "ptp && ip && !ipv6"},
        {"e1_changeover_udp4.pcap", Row::ROW_MESSAGE_TYPES, 0, "ptp.v2.messagetype == 0x0b"},
        {"j4_bc_pcapng.pcapng", Row::ROW_DEVICES, -1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capture);
        Load(c.capture);
        int entry = c.entry;
        std::string filter = c.filter;
        if (entry < 0)
        {
            // The lock covers only the search and is freed at the end of this block, before the
            // dialog is built and run.
            quorvLocker locker(&m_lock);
            for (size_t i = 0; i < m_devices->m_devices.size(); ++i)
                if (m_devices->m_devices[i]->m_portIdentity.portNumber == 0xFFFE)
                {
                    // Entry and expression are set together, so they describe the same clock even
                    // if the capture gives more than one clock entry; the last one found is then
                    // used.
                    entry = static_cast<int>(i);
                    const uint8_t* id = m_devices->m_devices[i]->m_portIdentity.clockIdentity;
                    // Writes the eight identity bytes as one hexadecimal number with two digits
                    // each, so the bytes 0 to 7 become 0x0001020304050607.
                    filter = wxString::Format("ptp.v2.clockidentity == 0x%02x%02x%02x%02x%02x%02x%02x%02x",
                                              id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7])
                                 .ToStdString();
                }
            ASSERT_GE(entry, 0) << "no clock entry";
        }
        quorvSaveFilteredDialog* dialog = Open();
        ASSERT_EQ(RunModal(dialog,
                           [&]
                           {
                               Select(c.row, {entry});
                               ClickToEnd(m_sim, dialog, dialog->m_applyButton);
                           }),
                  wxID_OK);
        const std::string ours = TempPath("ours.pcap");
        ASSERT_EQ(Save(ours), 1);
        // Our side went through the store and the dialog's filter, while tshark reads the original
        // capture directly, so the two selections are independent of each other.
        ExpectSameRecords(quorvtest::ReadCapture(ours),
                          TsharkSelect(std::string(QUORV_CAPTURES) + "/" + c.capture, filter));
        // Closing comes after the save, which still needed the dialog's filters. Store and devices
        // are emptied so that the next capture does not mix with the frames and rows of this one.
        Close();
        m_store->Clear();
        m_devices->Clear();
    }
}

// Produces pictures of both layouts with two lists open; the checks cover only that the steps work
// and that an image results.
TEST_F(SaveFilteredDialogTest, Screenshots)
{
    AddDevice(1, 1);
    AddDevice(2, 1);
    const wxString folder = wxString(QUORV_SHOT_DIR);
    // The full flag also creates missing parent folders and accepts a folder that already exists.
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (const bool small : {false, true})
    {
        quorvSaveFilteredDialog* dialog = Open(small);
        RunModal(dialog,
                 [&]
                 {
                     Select(Row::ROW_DOMAINS, {3});
                     // Entry 1 is the second of two ports on different clocks, which is why two
                     // devices were added above.
                     Select(Row::ROW_DEVICES, {1});
                     // Moves the pointer 40 pixels beyond the bottom right corner, so that no
                     // control is drawn in its hover state in the picture.
                     ASSERT_TRUE(MovePointer(dialog->GetScreenRect().GetBottomRight() + wxPoint(40, 40)));
                     ASSERT_TRUE(PumpUntilSettled()) << "the pointer's leaving to be handled";
                     const wxString path =
                         folder + wxString::Format("/save_filtered_%s.png", small ? "small" : "normal");
                     // Taken from the screen while the dialog is still modal, so it has to come
                     // before the click that ends the loop.
                     EXPECT_TRUE(quorvtest::ShootScreen(dialog->GetScreenRect(), path).IsOk());
                     ClickToEnd(m_sim, dialog, dialog->m_discardButton);
                 });
        Close();
    }
}
