// The device tree over devices read from shared captures, cell by cell against tshark's
// dissection of the same files (reference/<file>.tsv).
#include "core/base/model.h"
#include "core/base/result.h"
#include "core/base/types.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "devices/capture_layer.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/store/msglist.h"
#include "core/texts/texts.h"
#include "devices/device_tree.h"
#include "gui_main.h"
#include "devices/tshark_table.h"
#include "test_util.h"

#include "controls/controls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

using namespace quorvtest;

namespace
{
// What tshark says one sending port sent.
struct SenderRecord
{
    std::string address;
    // The same dash that the tree shows for a sender without a VLAN, so the two can be compared as
    // text.
    std::string vlan = "-";
    std::string domain;
    // Stays as it is when no IP layer is found in a sender's frames.
    int32_t protocol = QUORV_PROTOCOL_IEEE8023;
    uint64_t byType[QUORV_DEV_MESSAGE_TYPES] = {};
};

std::string Lower(std::string text)
{
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Sending ports keyed by "clockidentity-port", the clock identity as tshark writes it.
std::map<std::string, SenderRecord> ReadSenders(const std::string& tsv)
{
    std::map<std::string, SenderRecord> senders;
    const TsharkTable table = ReadTsharkTable(tsv);
    const size_t type = table.Column("ptp.v2.messagetype"), clock = table.Column("ptp.v2.clockidentity"),
                 port = table.Column("ptp.v2.sourceportid"), domain = table.Column("ptp.v2.domainnumber"),
                 vlan = table.Column("vlan.id"), ip4 = table.Column("ip.src"), ip6 = table.Column("ipv6.src"),
                 eth = table.Column("eth.src"), protocols = table.Column("frame.protocols");
    for (const std::vector<std::string>& f : table.rows)
    {
        // Rows without a version 2 message type carry nothing to count.
        if (f[type].empty())
            continue;
        // The first row of a port creates its record; later rows raise the counters and overwrite
        // the address and domain, so the last message wins.
        SenderRecord& sender = senders[Lower(f[clock]) + "-" + f[port]];
        const std::string& stack = f[protocols];
        // The colons on both sides match whole layer names, so ":ip:" cannot match inside
        // ":ipv6:".
        if (stack.find(":ipv6:") != std::string::npos)
        {
            sender.protocol = QUORV_PROTOCOL_IPV6;
            sender.address = f[ip6];
        }
        else if (stack.find(":ip:") != std::string::npos)
        {
            sender.protocol = QUORV_PROTOCOL_IPV4;
            sender.address = f[ip4];
        }
        else
            sender.address = f[eth];
        // An empty field does not overwrite, so a sender seen once with a tag keeps its VLAN.
        if (!f[vlan].empty())
            sender.vlan = f[vlan];
        sender.domain = f[domain];
        // Base 0 accepts hexadecimal with its prefix as well as decimal: "0x0b" gives 11.
        const unsigned long messageType = std::stoul(f[type], nullptr, 0);
        if (messageType < QUORV_DEV_MESSAGE_TYPES)
            ++sender.byType[messageType];
    }
    return senders;
}

// Reads a capture file through the real capture code into a device list and looks at the tree
// model over it, without the device list panel. The parameter is the file name, which also picks
// the tshark table.
class DeviceTreeCaptureTest : public FrameTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        StartFileCaptureLayer(&m_lock);
        m_store = new quorvMsgList(&m_lock);
        m_devices = new quorvDevList(&m_lock);
        m_view = new quorvDataView(m_frame, wxID_ANY, wxDefaultPosition, wxSize(1144, 300), wxDV_NO_HEADER);
        m_model = new quorvDataViewModel(&m_lock, m_devices, m_view);
        m_view->AssociateModel(m_model);
        // The view took its own reference in AssociateModel, so dropping the creator's leaves the
        // view as owner and m_model as a borrowed pointer.
        m_model->DecRef();
    }
    void TearDown() override
    {
        // The order matters: the capture stops before its lists are emptied, and the frame with
        // its view and model goes before the device list that the model reads.
        PcapStopCapture();
        FrameTest::TearDown();
        PumpFor(20);
        {
            quorvLocker locker(&m_lock);
            m_devices->Clear();
            m_store->Clear();
        }
        m_devices->Release();
        m_store->Release();
        StopFileCaptureLayer();
    }

    // Asks the model directly, so a cell need not be visible. The device must have a node, which
    // the test checks before its first call.
    wxString Text(quorvDev* device, unsigned column)
    {
        wxVariant value;
        m_model->GetValue(value, wxDataViewItem(m_model->FindNode(device)), column);
        return value.GetString();
    }

    // Recursive, because the lists are given this same lock and are also called while the test
    // holds it.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList* m_store = nullptr;
    quorvDevList* m_devices = nullptr;
    quorvDataView* m_view = nullptr;
    quorvDataViewModel* m_model = nullptr;
};

TEST_P(DeviceTreeCaptureTest, CellsMatchTshark)
{
    const std::string file = GetParam();
    const std::map<std::string, SenderRecord> senders =
        ReadSenders(std::string(QUORV_CAPTURES) + "/reference/" + file + ".tsv");
    // Without senders the loop would check nothing and the final comparison of 0 with 0 would
    // pass.
    ASSERT_FALSE(senders.empty()) << file;
    const std::string path = std::string(QUORV_TEST_DATA) + "/captures/" + file;
    ASSERT_EQ(PcapOpenCaptureFile(wxString::FromUTF8(path.c_str()), m_store, m_devices),
              QUORV_RESULT_SUCCESS);
    // The file is read while events are pumped, so the tree may be rebuilt only once reading is
    // reported complete.
    ASSERT_TRUE(PumpUntil([] { return PcapIsCaptureFileRead(); }, 20000));
    PcapStopCapture();
    m_model->Rebuild(false);
    PumpFor(50);

    size_t checked = 0;
    std::vector<quorvDev*> devices;
    {
        // The pointers are copied under the lock, and the loop then works on the copy without
        // holding it.
        quorvLocker locker(&m_lock);
        devices = m_devices->m_devices;
    }
    for (quorvDev* device : devices)
    {
        if (device->IsClockEntry())
            continue;
        const PtpPortIdentity identity = *device->GetPortIdentity();
        // Room for "0x", sixteen hexadecimal digits and the terminating zero: 2 + 16 + 1 = 19.
        char clock[19];
        snprintf(clock, sizeof(clock), "0x%02x%02x%02x%02x%02x%02x%02x%02x", identity.clockIdentity[0],
                 identity.clockIdentity[1], identity.clockIdentity[2], identity.clockIdentity[3],
                 identity.clockIdentity[4], identity.clockIdentity[5], identity.clockIdentity[6],
                 identity.clockIdentity[7]);
        // Must be built exactly as the key in ReadSenders, or the device would be skipped as
        // unknown.
        const std::string key = std::string(clock) + "-" + std::to_string(identity.portNumber);
        auto sender = senders.find(key);
        if (sender == senders.end())
            continue; // named by others' messages only
        ++checked;
        const SenderRecord& expected = sender->second;
        ASSERT_NE(m_model->FindNode(device), nullptr) << key;
        EXPECT_EQ(Lower(Text(device, 3).ToStdString()), clock) << key;
        // The program writes MAC addresses in capitals, tshark in small letters.
        EXPECT_EQ(Lower(Text(device, 4).ToStdString()), Lower(expected.address)) << key;
        EXPECT_EQ(Text(device, 6), expected.vlan) << key;
        EXPECT_EQ(Text(device, 7), ProtocolToText(expected.protocol)) << key;
        EXPECT_EQ(Text(device, 9), expected.domain) << key;
        const uint64_t* n = expected.byType;
        // The order follows columns 10 to 15. Peer delay messages share a column with the ordinary
        // ones, so 4 delay requests and 3 peer delay requests must show as 7 in column 13.
        const uint64_t sums[] = {n[QUORV_MSG_ANNOUNCE],
                                 n[QUORV_MSG_SYNC],
                                 n[QUORV_MSG_FOLLOW_UP],
                                 n[QUORV_MSG_DELAY_REQ] + n[QUORV_MSG_PDELAY_REQ],
                                 n[QUORV_MSG_DELAY_RESP] + n[QUORV_MSG_PDELAY_RESP],
                                 n[QUORV_MSG_MANAGEMENT]};
        for (unsigned column = 10; column <= 15; ++column)
            EXPECT_EQ(Text(device, column), wxString::Format("%llu", (unsigned long long)sums[column - 10]))
                << key << " column " << column;
    }
    // Devices without a sender were skipped silently, so this count is what reveals a port that
    // tshark saw and the program did not list.
    EXPECT_EQ(checked, senders.size()) << file;
}

// Each name needs both a capture in the test data and a table of the same name with ".tsv" added
// in the reference directory.
INSTANTIATE_TEST_SUITE_P(SharedCaptures, DeviceTreeCaptureTest,
                         ::testing::Values("f_multidomain_udp4.pcap", "h_vlan_tagged.pcap"));
} // namespace
