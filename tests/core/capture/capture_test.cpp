#include "core/capture/capture.h"
#include "core/model/devlist.h"
#include "core/base/log.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "core/fake_devices.h"
#include "core/live_net.h"
#include "core/pcap_read_util.h"
#include "core/synthetic_capture.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using quorvtest::ReadLines;
using quorvtest::ScopedTempDir;

namespace
{
using quorvtest::FileWord;
using quorvtest::SetFileWord;
const std::string kCaptures = std::string(QUORV_TEST_DATA) + "/captures/";

constexpr uint16_t kEtherPtp = 0x88f7;
constexpr uint16_t kEtherIpv4 = 0x0800;

// How long a wait for what must happen may last. It ends as soon as the condition holds, so the
// bound costs nothing on a quick machine; with every core busy, activating a live handle alone
// took almost 4 s.
constexpr std::chrono::milliseconds kWait = 30s;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// What the capture threads hand on. The handlers store a message per frame, as the packet handler
// does, so that tests can look at the store as well as at the frames.

struct Received
{
    uint16_t etherType;
    std::string interfaceName;
    int handler;
};

struct Recorder
{
    std::mutex mutex;
    std::vector<Received> frames;
    // Changed by the test while a capture thread reads it.
    std::atomic<int> delayMs{0};
    // The thread that handed the last frame on.
    std::atomic<pid_t> threadId{0};

    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return frames.size();
    }
    size_t Count(uint16_t etherType)
    {
        std::lock_guard<std::mutex> guard(mutex);
        size_t n = 0;
        for (const Received& f : frames)
            n += f.etherType == etherType;
        return n;
    }
    std::vector<Received> Frames()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return frames;
    }
};

Recorder* g_recorder = nullptr;

void Record(int handler, u_char* user, const struct pcap_pkthdr* header, const u_char* bytes)
{
    quorvPcapIntf* intf = reinterpret_cast<quorvPcapIntf*>(user);
    quorvLocker locker(intf->GetLock());
    uint16_t etherType = header->caplen >= 14 ? uint16_t(bytes[12] << 8 | bytes[13]) : 0;
    {
        std::lock_guard<std::mutex> guard(g_recorder->mutex);
        g_recorder->frames.push_back({etherType, std::string(intf->m_name.utf8_str().data()), handler});
    }
    if (quorvMsgList* store = PcapGetMessageList())
    {
        quorvMsg* msg =
            new quorvMsg(intf->GetLock(), store->m_count + 1, intf, nullptr, store->m_memoryManager, bytes,
                         header->caplen, {int64_t(header->ts.tv_sec), int64_t(header->ts.tv_usec)});
        store->Add(msg);
        msg->Release();
    }
    g_recorder->threadId = pid_t(syscall(SYS_gettid));
    if (const int delay = g_recorder->delayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

void RecordingHandler(u_char* user, const struct pcap_pkthdr* header, const u_char* bytes)
{
    Record(1, user, header, bytes);
}

void OtherHandler(u_char* user, const struct pcap_pkthdr* header, const u_char* bytes)
{
    Record(2, user, header, bytes);
}

std::vector<std::string> LogLines()
{
    return ReadLines(std::string(LogGetFilePath().utf8_str().data()));
}

// A log line of that level, from the first'th line on, that starts with text and holds detail.
bool LogHas(const std::string& level, const std::string& text, const std::string& detail = "",
            size_t first = 0)
{
    std::vector<std::string> lines = LogLines();
    for (size_t i = first; i < lines.size(); ++i)
        if (lines[i].find(", " + level + " - " + text) != std::string::npos &&
            lines[i].find(detail) != std::string::npos)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// libpcap with no live devices, so that file tests never see this machine's interfaces, and with
// a countable close and a filter compiler that can be made to fail.

int g_closed = 0;
bool g_failCompile = false;

int NoDevices(pcap_if_t** devices, char*)
{
    *devices = nullptr;
    return 0;
}

void CountingClose(pcap_t* pcap)
{
    ++g_closed;
    pcap_close(pcap);
}

int MaybeFailingCompile(pcap_t* pcap, struct bpf_program* program, const char* text, int optimize,
                        bpf_u_int32 netmask)
{
    if (g_failCompile)
        return -1;
    return pcap_compile(pcap, program, text, optimize, netmask);
}

const quorvPcapApi kFileOnlyApi = {
    NoDevices,           pcap_freealldevs, pcap_create,   pcap_set_promisc, pcap_set_timeout, pcap_activate,
    MaybeFailingCompile, pcap_setfilter,   pcap_freecode, pcap_geterr,      pcap_breakloop,   CountingClose,
};

class CaptureFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_recorder = &m_recorder;
        g_closed = 0;
        g_failCompile = false;
        LogInit(QUORV_LOG_DEBUG, "log.txt");
        PcapSetApi(&kFileOnlyApi);
        ASSERT_EQ(PcapInitialize(&m_lock), QUORV_RESULT_NO_INTERFACE);
        m_fileIntf = PcapGetInterface(uint32_t(PcapGetFileInterfaceIndex()));
        ASSERT_NE(m_fileIntf, nullptr);
        CreatePreferences(&m_lock, PcapGetFileInterfaceIndex());
        m_filters = GetPreferences()->GetFilters();
        m_store = new quorvMsgList(&m_lock);
        m_devices = new quorvDevList(&m_lock);
        PcapSetPacketHandler(RecordingHandler);
    }

    void TearDown() override
    {
        PcapStopCapture();
        EXPECT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 0; }, kWait))
            << "a capture thread did not end";
        PcapSetPacketHandler(nullptr);
        if (PcapIsPaused())
            PcapTogglePause();
        if (m_store)
            m_store->Release();
        if (m_devices)
            m_devices->Release();
        ReleasePreferences();
        PcapTerminate();
        PcapSetApi(nullptr);
        LogRelease();
        g_recorder = nullptr;
    }

    int32_t Open(const std::string& path) { return PcapOpenCaptureFile(wxString(path), m_store, m_devices); }

    size_t StoreSize()
    {
        quorvLocker locker(&m_lock);
        return m_store->GetSize();
    }

    wxString FileInterfaceName()
    {
        quorvLocker locker(&m_lock);
        return m_fileIntf->m_name;
    }

    // The EtherType of every stored message, oldest first.
    std::vector<uint16_t> StoredEtherTypes()
    {
        quorvLocker locker(&m_lock);
        std::vector<uint16_t> types;
        for (quorvMsg* msg : m_store->m_messages)
            types.push_back(msg->m_length >= 14 ? uint16_t(msg->m_data[12] << 8 | msg->m_data[13]) : 0);
        return types;
    }

    ScopedTempDir m_tmp;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    Recorder m_recorder;
    quorvPcapIntf* m_fileIntf = nullptr;
    quorvPrefsFilters* m_filters = nullptr;
    quorvMsgList* m_store = nullptr;
    quorvDevList* m_devices = nullptr;
};

// Counts from the reference dissection of each capture; the others are ICMPv6, ARP and IGMP.
TEST_F(CaptureFile, EveryPtpFrameOfTheFileReachesTheStore)
{
    struct Case
    {
        std::string file;
        size_t ptpFrames;
    } cases[] = {
        {"a_l2_e2e.pcapng", 58},     // pcapng, IEEE 802.3
        {"a_l2_e2e.pcap", 58},       // the same frames as pcap
        {"b_udp4_e2e.pcap", 41},     // UDP over IPv4
        {"c_udp6_e2e.pcap", 39},     // UDP over IPv6, nanosecond pcap
        {"h_vlan_tagged.pcap", 75},  // every frame VLAN-tagged
        {"j4_bc_pcapng.pcapng", 113} // pcapng with two interfaces
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        m_recorder.frames.clear();
        {
            quorvLocker locker(&m_lock);
            m_store->Clear();
        }
        ASSERT_EQ(Open(kCaptures + c.file), QUORV_RESULT_SUCCESS);
        EXPECT_EQ(PcapGetMessageList(), m_store);
        EXPECT_EQ(PcapGetCurrentDevList(), m_devices);
        ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
        EXPECT_EQ(StoreSize(), c.ptpFrames);
        EXPECT_EQ(m_recorder.Count(), c.ptpFrames);
        EXPECT_EQ(FileInterfaceName(), wxString(c.file));
        PcapStopCapture();
        EXPECT_FALSE(PcapIsCaptureFileRead());
        EXPECT_EQ(PcapGetMessageList(), nullptr);
    }
}

// The file's last frames leave a block trim under way (memory-usage mode, one block kept, its
// messages removed one per reservation): it ends before the file counts as read, and the store
// then holds what a trim in one go leaves.
TEST_F(CaptureFile, BlockTrimUnderWayEndsBeforeTheFileCountsAsRead)
{
    const std::string path = m_tmp.File("synthetic.pcap");
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(quorvsynth::WriteSyntheticCapture(file, 50000), 50000u);
    ASSERT_EQ(fclose(file), 0);
    std::vector<uint64_t> stored[2];
    const uint32_t chunks[2] = {0, 1};
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(chunks[run]);
        {
            quorvLocker locker(&m_lock);
            m_store->Clear();
            quorvMemoryManager* manager = m_store->m_memoryManager;
            manager->SetMode(QUORV_MEMORY_MODE_USAGE);
            manager->SetMaxBlocks(2);
            manager->m_trimChunk = chunks[run];
        }
        ASSERT_EQ(Open(path), QUORV_RESULT_SUCCESS);
        ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, 60s)) << "the file was not read within 60 s";
        {
            quorvLocker locker(&m_lock);
            const std::vector<quorvMemoryBlock*>& blocks = m_store->m_memoryManager->m_blocks;
            EXPECT_EQ(blocks.size(), 1u);
            for (const quorvMsg* msg : m_store->m_messages)
            {
                ASSERT_NE(std::find(blocks.begin(), blocks.end(), msg->m_block), blocks.end())
                    << "message " << msg->m_number << " of a trimmed block is still stored";
                stored[run].push_back(msg->m_number);
            }
        }
        PcapStopCapture();
    }
    EXPECT_FALSE(stored[0].empty());
    EXPECT_LT(stored[0].size(), 50000u);
    EXPECT_EQ(stored[1], stored[0]);
}

TEST_F(CaptureFile, PathWithoutFolderNamesTheInterfaceWhole)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(kCaptures.c_str()), 0);
    int32_t result = Open("b_udp4_e2e.pcap");
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(result, QUORV_RESULT_SUCCESS);
    EXPECT_EQ(FileInterfaceName(), "b_udp4_e2e.pcap");
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    EXPECT_EQ(StoreSize(), 41u);
}

bool IsPtpFrame(const std::string& bytes, size_t data)
{
    return data + 14 <= bytes.size() && uint8_t(bytes[data + 12]) == 0x88 &&
           uint8_t(bytes[data + 13]) == 0xf7;
}

// Where the records of a capture file start, and for each whether it holds a PTP frame. Classic
// pcap in this machine's byte order (record header offsets), or pcapng (enhanced packet blocks).
struct Records
{
    std::vector<size_t> offsets;
    std::vector<bool> ptp;
    size_t PtpBefore(size_t record) const
    {
        return size_t(std::count(ptp.begin(), ptp.begin() + long(record), true));
    }
};

Records PcapRecords(const std::string& bytes)
{
    Records records;
    for (size_t at = 24; at + 16 <= bytes.size(); at += 16 + FileWord(bytes, at + 8))
    {
        records.offsets.push_back(at);
        records.ptp.push_back(IsPtpFrame(bytes, at + 16));
    }
    return records;
}

Records PcapngPackets(const std::string& bytes)
{
    Records records;
    for (size_t at = 0; at + 8 <= bytes.size() && FileWord(bytes, at + 4) > 0; at += FileWord(bytes, at + 4))
        if (FileWord(bytes, at) == 6)
        {
            records.offsets.push_back(at);
            records.ptp.push_back(IsPtpFrame(bytes, at + 28));
        }
    return records;
}

// A classic pcap file of the same PTP frame, count times over; parts for tests that damage it.
struct RepeatedFrame
{
    std::string header; // the file header
    std::string record; // the record of the first PTP frame of a_l2_e2e.pcap
    std::string File(size_t count) const
    {
        std::string bytes = header;
        for (size_t i = 0; i < count; ++i)
            bytes += record;
        return bytes;
    }
};

RepeatedFrame RepeatedPtpFrame()
{
    const std::string pcap = quorvtest::ReadFile(kCaptures + "a_l2_e2e.pcap");
    const Records records = PcapRecords(pcap);
    const auto first = std::find(records.ptp.begin(), records.ptp.end(), true);
    if (first == records.ptp.end())
        return {};
    const size_t at = records.offsets[size_t(first - records.ptp.begin())];
    return {pcap.substr(0, 24), pcap.substr(at, 16 + FileWord(pcap, at + 8))};
}

// Frames of a file that takes 20 s to read at the recorder's delay of 2 ms a frame: tests that act
// while a file is being read still do so however late their own thread gets to run.
constexpr size_t kLongFileFrames = 10000;
constexpr int kLongFileDelayMs = 2;

// A file that breaks off part-way, or whose records do not fit its header, keeps the frames read
// before the fault, and its outcome says what libpcap said and whether the read ended before the
// file did. PcapIsCaptureFileRead stays false, and the read error is logged once.
TEST_F(CaptureFile, DamagedFileKeepsItsFramesAndReportsLibpcapsText)
{
    const std::string pcap = quorvtest::ReadFile(kCaptures + "a_l2_e2e.pcap");
    ASSERT_EQ(FileWord(pcap, 0), 0xA1B2C3D4u);
    const Records records = PcapRecords(pcap);
    ASSERT_EQ(records.offsets.size(), 68u);
    const size_t middle = records.offsets.size() / 2;
    const size_t middleAt = records.offsets[middle];
    const std::string pcapng = quorvtest::ReadFile(kCaptures + "a_l2_e2e.pcapng");
    const Records packets = PcapngPackets(pcapng);
    ASSERT_EQ(packets.offsets.size(), 68u);

    std::string overlong = pcap;
    SetFileWord(overlong, middleAt + 8, 262145);
    std::string smallSnapshot = pcap;
    SetFileWord(smallSnapshot, 16, 10);
    std::string unknownInterface = pcapng;
    SetFileWord(unknownInterface, packets.offsets[middle] + 8, 7);

    // Captures of PTP frames (over IEEE 802.3, peer delay) merged with the frames of other captures
    // that are no PTP (IGMP, ICMPv6, ARP), cut in the middle of a frame: tools/make_mixed_cut.sh.
    // The counts are tshark's: all frames it reads before the cut, and those of them that are PTP.
    const std::string mixedPcap =
        quorvtest::ReadFile(std::string(QUORV_TEST_DATA) + "/cut/mixed_p2p_cut.pcap");
    const std::string mixedPcapng =
        quorvtest::ReadFile(std::string(QUORV_TEST_DATA) + "/cut/mixed_p2p_cut.pcapng");

    struct Case
    {
        std::string name;
        std::string bytes;
        size_t frames;    // PTP frames before the fault
        size_t read;      // all frames before the fault
        std::string text; // a part of the outcome's text
        bool readError;   // logged as a read error
    } cases[] = {
        {"cut in the last frame", pcap.substr(0, pcap.size() - 10), 57, 67,
         "truncated dump file; tried to read", true},
        {"cut in a record header", pcap.substr(0, middleAt + 8), records.PtpBefore(middle), middle,
         "truncated dump file; tried to read 16 header bytes, only got 8", true},
        {"cut in a frame", pcap.substr(0, middleAt + 16 + 5), records.PtpBefore(middle), middle, "only got 5",
         true},
        {"record length over 262144", overlong, records.PtpBefore(middle), middle,
         "invalid packet capture length 262145", true},
        {"pcapng packet of an unknown interface", unknownInterface, packets.PtpBefore(middle), middle,
         "a packet arrived on interface 7, but there's no Interface Description Block for that interface",
         true},
        {"mixed pcap cut in a PTP frame", mixedPcap, 70, 169,
         "truncated dump file; tried to read 78 captured bytes, only got 30", true},
        {"mixed pcapng cut in an ARP frame", mixedPcapng, 43, 132,
         "truncated pcapng dump file; tried to read 68 bytes, only got 32", true},
        // libpcap cuts every frame to the header's 10 bytes, and the filter then admits none.
        {"snapshot length below the frames", smallSnapshot, 0, 68,
         "68 frames longer than the file's snapshot length of 10 bytes were cut to it", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            quorvLocker locker(&m_lock);
            m_store->Clear();
        }
        const std::string path = m_tmp.File("damaged.pcap");
        quorvtest::WriteFile(path, c.bytes);
        const size_t logged = LogLines().size();
        ASSERT_EQ(Open(path), QUORV_RESULT_SUCCESS);
        ASSERT_TRUE(WaitFor([] { return PcapGetCaptureFileOutcome().ended; }, kWait));

        const quorvCaptureFileOutcome outcome = PcapGetCaptureFileOutcome();
        EXPECT_EQ(outcome.status, QUORV_RESULT_PCAP_ERROR);
        EXPECT_EQ(size_t(outcome.frames), c.frames);
        EXPECT_EQ(size_t(outcome.read), c.read);
        EXPECT_NE(outcome.text.Find(wxString(c.text)), wxNOT_FOUND) << outcome.text;
        // Frames cut to the snapshot length are read to the file's end.
        EXPECT_EQ(outcome.endedEarly, c.readError);
        EXPECT_FALSE(PcapIsCaptureFileRead());
        EXPECT_EQ(StoreSize(), c.frames);
        size_t readErrors = 0;
        const std::vector<std::string> lines = LogLines();
        for (size_t i = logged; i < lines.size(); ++i)
            readErrors +=
                lines[i].find("ERROR - Capture read error on damaged.pcap: ") != std::string::npos &&
                lines[i].find(c.text) != std::string::npos;
        EXPECT_EQ(readErrors, c.readError ? 1u : 0u);
        PcapStopCapture();
        EXPECT_FALSE(PcapGetCaptureFileOutcome().ended);
    }

    // The whole file, for comparison.
    ASSERT_EQ(Open(kCaptures + "a_l2_e2e.pcap"), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    const quorvCaptureFileOutcome outcome = PcapGetCaptureFileOutcome();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, QUORV_RESULT_SUCCESS);
    EXPECT_FALSE(outcome.endedEarly);
    EXPECT_EQ(outcome.frames, 58u);
    EXPECT_EQ(outcome.read, 68u);
    EXPECT_TRUE(outcome.text.empty());
}

// Frames the file holds cut short (captured length below their length) that give no message are
// told, as frames cut to the header's snapshot length are, also when the cut leaves too little for
// the capture filter to tell what they were; whole frames, cut ones that still hold their whole PTP
// message and cut ones the filter refuses by what they hold are not. The file is read to its end
// either way.
TEST_F(CaptureFile, FramesCutShortInTheFileAreTold)
{
    PcapSetPacketHandler(nullptr); // the program's own: a message only for what dissects
    const std::string l2 = quorvtest::ReadFile(kCaptures + "a_l2_e2e.pcap");
    const std::string udp4 = quorvtest::ReadFile(kCaptures + "b_udp4_e2e.pcap");
    // Delay_Resp (68 bytes) and Announce (78) cut to 58: 16 frames; Sync, Follow_Up and Delay_Req
    // are 58 bytes and stay whole.
    std::string l2SmallSnapshot = quorvtest::CutRecords(l2, 58);
    // Now the 10 Announce frames and 6 frames that are no PTP are longer than the header's snapshot
    // length as well: those are told as cut to it, whatever they are.
    SetFileWord(l2SmallSnapshot, 16, 70);
    std::string oneCut = quorvtest::CutRecords(l2, 58);
    oneCut = l2.substr(0, 24) + oneCut.substr(PcapRecords(oneCut).offsets[7], 16 + 58) + l2.substr(24);

    struct Case
    {
        std::string name;
        std::string path; // the file, or empty for `bytes`
        std::string bytes;
        size_t stored;
        std::string text; // the outcome's whole text
    } cases[] = {
        // The 41 PTP frames are 86 bytes and more: none is left whole. The others are no PTP.
        {"every frame cut to 60 bytes", "", quorvtest::CutRecords(udp4, 60), 0,
         "41 frames cut short when captured gave no message"},
        {"some frames cut beyond their message", "", quorvtest::CutRecords(l2, 58), 42,
         "16 frames cut short when captured gave no message"},
        {"one frame cut", "", oneCut, 58, "1 frame cut short when captured gave no message"},
        {"cut frames and a snapshot length below some", "", l2SmallSnapshot, 42,
         "16 frames longer than the file's snapshot length of 70 bytes were cut to it; "
         "6 frames cut short when captured gave no message"},
        // editcap -s 60 of frames 8 to 14: two Announce frames cut, four 58-byte frames whole, and
        // a frame that is no PTP cut too. The pcapng interface has no snapshot length.
        {"editcap -s 60 output", std::string(QUORV_TEST_DATA) + "/cut/a_l2_e2e_8-14_s60.pcapng", "", 4,
         "2 frames cut short when captured gave no message"},
        // editcap -s 20 of a capture over UDP/IPv6: each frame ends before its IPv6 next header,
        // where the capture filter stops, so none is admitted; each is told all the same.
        {"editcap -s 20 output, cut before the filter decides",
         std::string(QUORV_TEST_DATA) + "/cut/c_udp6_e2e_s20.pcapng", "", 0,
         "52 frames cut short when captured gave no message"},
        {"whole frames", kCaptures + "a_l2_e2e.pcap", "", 58, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = c.path;
        if (path.empty())
        {
            path = m_tmp.File("cut.pcap");
            quorvtest::WriteFile(path, c.bytes);
        }
        ASSERT_EQ(Open(path), QUORV_RESULT_SUCCESS);
        ASSERT_TRUE(WaitFor([] { return PcapGetCaptureFileOutcome().ended; }, kWait));
        const quorvCaptureFileOutcome outcome = PcapGetCaptureFileOutcome();
        EXPECT_EQ(StoreSize(), c.stored);
        EXPECT_EQ(outcome.text, wxString(c.text));
        EXPECT_EQ(outcome.status, c.text.empty() ? QUORV_RESULT_SUCCESS : QUORV_RESULT_PCAP_ERROR);
        EXPECT_FALSE(outcome.endedEarly);
        PcapStopCapture();
        {
            quorvLocker locker(&m_lock);
            m_store->Clear();
            m_devices->Clear();
        }
    }
}

// Files whose last read comes out empty: the storage made ready for a batch that stores nothing
// is given back (LeakSanitizer fails the test otherwise), and the outcome is still told.
TEST_F(CaptureFile, EmptyLastBatchesLeaveNothingBehind)
{
    const RepeatedFrame frame = RepeatedPtpFrame();
    ASSERT_FALSE(frame.record.empty());
    const std::string& header = frame.header;
    // Exactly one batch of records, so that the read after it finds only the file's end.
    const std::string fullBatch = frame.File(256);
    std::string overlong = header + frame.record;
    SetFileWord(overlong, 24 + 8, 1000000);

    struct Case
    {
        std::string name;
        std::string bytes;
        uint64_t frames;
        std::string text; // a part of the outcome's text; empty for a file read whole
    } cases[] = {
        {"exactly one full batch", fullBatch, 256, ""},
        {"file header only", header, 0, ""},
        {"first record claims 1,000,000 bytes", overlong, 0, "1000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = m_tmp.File("batch.pcap");
        quorvtest::WriteFile(path, c.bytes);
        ASSERT_EQ(Open(path), QUORV_RESULT_SUCCESS);
        ASSERT_TRUE(WaitFor([] { return PcapGetCaptureFileOutcome().ended; }, kWait))
            << "the file's read did not end within 5 s";
        const quorvCaptureFileOutcome outcome = PcapGetCaptureFileOutcome();
        EXPECT_EQ(outcome.frames, c.frames);
        EXPECT_EQ(outcome.status, c.text.empty() ? QUORV_RESULT_SUCCESS : QUORV_RESULT_PCAP_ERROR);
        EXPECT_NE(outcome.text.Find(wxString(c.text)), wxNOT_FOUND) << outcome.text;
        EXPECT_EQ(StoreSize(), size_t(c.frames));
        PcapStopCapture();
        quorvLocker locker(&m_lock);
        m_store->Clear();
    }
}

TEST_F(CaptureFile, FileFramesAreReadWhilePaused)
{
    PcapTogglePause();
    ASSERT_TRUE(PcapIsPaused());
    ASSERT_EQ(Open(kCaptures + "a_l2_e2e.pcapng"), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    EXPECT_EQ(StoreSize(), 58u);
    PcapTogglePause();
    EXPECT_FALSE(PcapIsPaused());
}

// A file that cannot be used changes nothing: neither with no capture nor while a file capture
// runs, whose thread and references stay as they were.
TEST_F(CaptureFile, RefusedFileChangesNothing)
{
    std::string notCapture = m_tmp.File("notes.pcap");
    quorvtest::WriteFile(notCapture, "this is not a capture file\n");

    struct Case
    {
        std::string name;
        std::string path;
        bool failCompile;
        std::string reason; // part of the logged text
    } cases[] = {
        {"missing", m_tmp.File("missing.pcapng"), false, "No such file"},
        {"not a capture", notCapture, false, ""},
        {"Linux cooked capture", kCaptures + "j3_e2e_tc_any.pcap", false,
         "link type LINUX_SLL2 (Linux cooked v2) is not supported: only Ethernet captures can be read"},
        {"filter refused", kCaptures + "a_l2_e2e.pcap", true, ""},
    };

    for (bool running : {false, true})
    {
        if (running)
        {
            ASSERT_EQ(Open(kCaptures + "b_udp4_e2e.pcap"), QUORV_RESULT_SUCCESS);
            ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
        }
        const wxString name = FileInterfaceName();
        const int32_t storeRefs = m_store->GetRefCount();
        const int32_t deviceRefs = m_devices->GetRefCount();
        const int32_t filterRefs = m_filters->GetRefCount();
        const size_t stored = StoreSize();
        const int32_t threads = PcapCountCaptureThreads();

        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name + (running ? ", file capture running" : ", no capture"));
            const int closedBefore = g_closed;
            const size_t logged = LogLines().size();
            g_failCompile = c.failCompile;
            EXPECT_EQ(Open(c.path), QUORV_RESULT_PCAP_ERROR);
            g_failCompile = false;

            EXPECT_TRUE(LogHas("ERROR", "Capture could not be opened: ", c.reason, logged));
            EXPECT_TRUE(ResultToText(QUORV_RESULT_PCAP_ERROR).StartsWith("PCAP error - "));
            // A file that libpcap opened is closed again at once.
            if (c.name == "Linux cooked capture" || c.name == "filter refused")
                EXPECT_EQ(g_closed, closedBefore + 1);
            else
                EXPECT_EQ(g_closed, closedBefore);

            EXPECT_EQ(PcapGetMessageList(), running ? m_store : nullptr);
            EXPECT_EQ(PcapGetCurrentDevList(), running ? m_devices : nullptr);
            EXPECT_EQ(m_store->GetRefCount(), storeRefs);
            EXPECT_EQ(m_devices->GetRefCount(), deviceRefs);
            EXPECT_EQ(m_filters->GetRefCount(), filterRefs);
            EXPECT_EQ(FileInterfaceName(), name);
            EXPECT_EQ(PcapCountCaptureThreads(), threads);
            EXPECT_EQ(PcapIsCaptureFileRead(), running);
            EXPECT_EQ(StoreSize(), stored);
        }
    }
}

// The main window's way: stop the capture, clear the store, open the next file.
TEST_F(CaptureFile, StopAndOpenWhileReadingLeavesOnlyTheSecondFile)
{
    const std::string longFile = m_tmp.File("long.pcap");
    quorvtest::WriteFile(longFile, RepeatedPtpFrame().File(kLongFileFrames));
    m_recorder.delayMs = kLongFileDelayMs;
    ASSERT_EQ(Open(longFile), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(WaitFor([this] { return m_recorder.Count() >= 3; }, kWait));
    ASSERT_FALSE(PcapIsCaptureFileRead());

    // The stop does not wait for the rest of the file (20 s at the least).
    auto start = std::chrono::steady_clock::now();
    PcapStopCapture();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    m_recorder.delayMs = 0;
    {
        quorvLocker locker(&m_lock);
        m_store->Clear();
    }
    ASSERT_EQ(Open(kCaptures + "b_udp4_e2e.pcap"), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    EXPECT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 1; }, kWait));

    std::vector<uint16_t> stored = StoredEtherTypes();
    EXPECT_EQ(stored.size(), 41u);
    for (uint16_t type : stored)
        EXPECT_EQ(type, kEtherIpv4);
    EXPECT_EQ(FileInterfaceName(), "b_udp4_e2e.pcap");
}

// A second open without a stop in between ends the first file's thread before the second file is
// read, and the first capture's references are given back.
TEST_F(CaptureFile, SecondOpenEndsTheFirstThreadFirst)
{
    const int32_t storeRefs = m_store->GetRefCount();
    const int32_t filterRefs = m_filters->GetRefCount();
    const std::string longFile = m_tmp.File("long.pcap");
    quorvtest::WriteFile(longFile, RepeatedPtpFrame().File(kLongFileFrames));
    m_recorder.delayMs = kLongFileDelayMs;
    ASSERT_EQ(Open(longFile), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(WaitFor([this] { return m_recorder.Count() >= 3; }, kWait));

    // The open does not wait for the rest of the first file (20 s at the least).
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Open(kCaptures + "b_udp4_e2e.pcap"), QUORV_RESULT_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The replaced file's handle is closed, not left behind.
    EXPECT_EQ(g_closed, 1);
    // The second file's thread may already be reading: only the first file has PTP frames.
    const size_t firstFileFrames = m_recorder.Count(kEtherPtp);
    m_recorder.delayMs = 0;
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    EXPECT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 1; }, kWait));

    std::vector<Received> frames = m_recorder.Frames();
    ASSERT_EQ(frames.size(), firstFileFrames + 41) << "frames of the first file after the second open";
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].etherType, i < firstFileFrames ? kEtherPtp : kEtherIpv4) << "frame " << i;
    EXPECT_LT(firstFileFrames, kLongFileFrames);
    EXPECT_EQ(m_store->GetRefCount(), storeRefs + 1);
    EXPECT_EQ(m_filters->GetRefCount(), filterRefs + 1);
}

// Threads that come up only after their capture was replaced must leave the new file alone. The
// test holds the model lock, so neither thread can begin before both opens are done; each thread
// keeps the handler installed when it was started, which shows who read what.
TEST_F(CaptureFile, LateThreadLeavesTheReplacingFileAlone)
{
    {
        quorvLocker locker(&m_lock);
        ASSERT_EQ(Open(kCaptures + "a_l2_e2e.pcap"), QUORV_RESULT_SUCCESS);
        PcapSetPacketHandler(OtherHandler);
        ASSERT_EQ(Open(kCaptures + "b_udp4_e2e.pcap"), QUORV_RESULT_SUCCESS);
        EXPECT_EQ(PcapCountCaptureThreads(), 2);
    }
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    EXPECT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 1; }, kWait));
    std::vector<Received> frames = m_recorder.Frames();
    EXPECT_EQ(frames.size(), 41u);
    for (const Received& f : frames)
    {
        EXPECT_EQ(f.handler, 2);
        EXPECT_EQ(f.etherType, kEtherIpv4);
    }
}

// Seconds the thread has run on a CPU.
double CpuSeconds(const std::string& threadId)
{
    std::vector<std::string> stat = ReadLines("/proc/self/task/" + threadId + "/schedstat");
    return stat.empty() ? -1.0 : std::stod(stat[0].substr(0, stat[0].find(' '))) / 1e9;
}

TEST_F(CaptureFile, ReadFileCostsNoCpu)
{
    ASSERT_EQ(Open(kCaptures + "a_l2_e2e.pcapng"), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    // The file's thread by the id it handed frames on with: the process may run threads of its
    // own besides (a sanitizer's, for one).
    const std::string captureThread = std::to_string(m_recorder.threadId.load());

    double start = CpuSeconds(captureThread);
    ASSERT_GE(start, 0.0);
    std::this_thread::sleep_for(2s);
    double used = CpuSeconds(captureThread) - start;
    // A thread that polls instead of resting uses the whole 2 s; a resting one wakes only now and
    // then, which a loaded machine under a sanitizer makes cost a few tens of milliseconds.
    EXPECT_LT(used, 0.25 * 2.0) << "CPU seconds the resting file thread used in 2 s";
    EXPECT_EQ(PcapCountCaptureThreads(), 1);

    // Resting, it still ends at once when stopped.
    auto stopStart = std::chrono::steady_clock::now();
    PcapStopCapture();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 500ms);
    EXPECT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 0; }, kWait));
}

TEST_F(CaptureFile, StopRestoresEveryReferenceCount)
{
    const int32_t storeRefs = m_store->GetRefCount();
    const int32_t deviceRefs = m_devices->GetRefCount();
    const int32_t filterRefs = m_filters->GetRefCount();
    const int32_t intfRefs = m_fileIntf->GetRefCount();
    auto expectBaseline = [&]
    {
        EXPECT_EQ(m_store->GetRefCount(), storeRefs);
        EXPECT_EQ(m_devices->GetRefCount(), deviceRefs);
        EXPECT_EQ(m_filters->GetRefCount(), filterRefs);
        // Every stored message holds its interface too.
        EXPECT_EQ(m_fileIntf->GetRefCount(), intfRefs + int32_t(StoreSize()));
        EXPECT_EQ(PcapGetMessageList(), nullptr);
        EXPECT_EQ(PcapGetCurrentDevList(), nullptr);
    };

    // Stop with nothing running changes nothing.
    PcapStopCapture();
    expectBaseline();
    EXPECT_EQ(g_closed, 0);

    // A live capture that selects no interface starts no thread but holds the references.
    PcapStartLiveCapture(m_store, m_devices);
    EXPECT_EQ(PcapCountCaptureThreads(), 0);
    EXPECT_EQ(m_store->GetRefCount(), storeRefs + 1);
    EXPECT_EQ(m_devices->GetRefCount(), deviceRefs + 1);
    EXPECT_EQ(m_filters->GetRefCount(), filterRefs + 1);
    EXPECT_EQ(PcapGetMessageList(), m_store);
    PcapStopCapture();
    expectBaseline();

    // A start over a capture that was not stopped gives the first capture's references back.
    PcapStartLiveCapture(m_store, m_devices);
    PcapStartLiveCapture(m_store, m_devices);
    EXPECT_EQ(m_store->GetRefCount(), storeRefs + 1);
    PcapStopCapture();
    expectBaseline();

    // A file capture: its thread holds the interface until it ends.
    ASSERT_EQ(Open(kCaptures + "a_l2_e2e.pcap"), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    EXPECT_EQ(m_fileIntf->GetRefCount(), intfRefs + 1 + int32_t(StoreSize()));
    PcapStopCapture();
    EXPECT_EQ(g_closed, 1);
    ASSERT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 0; }, kWait));
    expectBaseline();
    PcapStopCapture();
    expectBaseline();
    EXPECT_EQ(g_closed, 1);
}

// The device timer ages devices only while a live capture runs: a capture file is a finished
// recording.
TEST_F(CaptureFile, LiveCaptureIsToldFromAFileCapture)
{
    EXPECT_FALSE(PcapIsLiveCapture());
    PcapStartLiveCapture(m_store, m_devices);
    EXPECT_TRUE(PcapIsLiveCapture());
    PcapTogglePause();
    EXPECT_TRUE(PcapIsLiveCapture()) << "paused is still live";
    PcapTogglePause();
    // Opening a file ends the live capture.
    ASSERT_EQ(Open(kCaptures + "a_l2_e2e.pcap"), QUORV_RESULT_SUCCESS);
    EXPECT_FALSE(PcapIsLiveCapture());
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    EXPECT_FALSE(PcapIsLiveCapture());
    PcapStopCapture();
    PcapStartLiveCapture(m_store, m_devices);
    PcapStopCapture();
    EXPECT_FALSE(PcapIsLiveCapture());
}

TEST_F(CaptureFile, MessageListLockFollowsTheCapture)
{
    // Without a capture there is nothing to lock.
    PcapLockMessageList();
    EXPECT_EQ(PcapGetMessageList(), nullptr);
    PcapUnlockMessageList();

    ASSERT_EQ(Open(kCaptures + "a_l2_e2e.pcap"), QUORV_RESULT_SUCCESS);
    ASSERT_TRUE(WaitFor(PcapIsCaptureFileRead, kWait));
    auto lockedElsewhere = [this]
    {
        bool busy = false;
        std::thread other(
            [&]
            {
                busy = m_lock.TryLock() == wxMUTEX_BUSY;
                if (!busy)
                    m_lock.Unlock();
            });
        other.join();
        return busy;
    };
    PcapLockMessageList();
    PcapLockMessageList();
    EXPECT_EQ(PcapGetMessageList(), m_store);
    EXPECT_TRUE(lockedElsewhere());
    PcapUnlockMessageList();
    EXPECT_TRUE(lockedElsewhere());
    PcapUnlockMessageList();
    EXPECT_FALSE(lockedElsewhere());
}

// ---------------------------------------------------------------------------------------------
// Live capture on made-up devices that are never opened: each thread's activation fails.

class CaptureThreads : public ::testing::Test
{
protected:
    void SetUp() override { LogInit(QUORV_LOG_DEBUG, "log.txt"); }
    void TearDown() override
    {
        PcapStopCapture();
        m_store->Release();
        m_devices->Release();
        ReleasePreferences();
        PcapTerminate();
        PcapSetApi(nullptr);
        LogRelease();
    }

    // The interface list from the libpcap table in force, and the filters' selection from it.
    void Initialize(const std::vector<int32_t>& selected)
    {
        ASSERT_EQ(PcapInitialize(&m_lock), QUORV_RESULT_SUCCESS);
        CreatePreferences(&m_lock);
        quorvLocker locker(&m_lock);
        GetPreferences()->GetFilters()->m_interfaces = selected;
    }

    ScopedTempDir m_tmp;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList* m_store = new quorvMsgList(&m_lock);
    quorvDevList* m_devices = new quorvDevList(&m_lock);
};

// The filters may name an interface more than once; it still gets one thread.
TEST_F(CaptureThreads, EachSelectedInterfaceGetsOneThread)
{
    quorvtest::UseFakeDevices(
        {{"qf0", 0, {{AF_INET6, "2001:db8::1"}}}, {"qf1", 0, {{AF_INET6, "2001:db8::2"}}}});
    Initialize({0, 1, 0, 0, 1});
    {
        // Held so that no thread can end before it is counted.
        quorvLocker locker(&m_lock);
        PcapStartLiveCapture(m_store, m_devices);
        EXPECT_EQ(PcapCountCaptureThreads(), 2);
    }
    EXPECT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 0; }, kWait));
    size_t failedStarts = 0;
    for (const std::string& line : LogLines())
        failedStarts += line.find("ERROR - Live capture could not be started") != std::string::npos;
    EXPECT_EQ(failedStarts, 2u);
}

// A start that libpcap refuses reaches the window as the interface's name and libpcap's words:
// the status's text, with the handle's where it adds the cause.
int g_activationStatus = 0;
const char* g_handleText = "";

int ActivateWithStatus(pcap_t*)
{
    return g_activationStatus;
}

char* HandleText(pcap_t*)
{
    return const_cast<char*>(g_handleText);
}

const quorvPcapApi kRefusingApi = {
    quorvtest::HandOutFakeDevices,
    quorvtest::FreeDevices,
    pcap_create,
    pcap_set_promisc,
    pcap_set_timeout,
    ActivateWithStatus,
    pcap_compile,
    pcap_setfilter,
    pcap_freecode,
    HandleText,
    pcap_breakloop,
    pcap_close,
};

TEST_F(CaptureThreads, RefusedStartsNameTheInterfaceWithLibpcapsText)
{
    struct Case
    {
        int status;
        const char* handleText;
        const char* text;
    };
    const Case cases[] = {
        {PCAP_ERROR_PERM_DENIED, "socket: Operation not permitted",
         "You don't have permission to perform this capture on that device (socket: Operation not "
         "permitted)"},
        {PCAP_ERROR_IFACE_NOT_UP, "That device is not up", "That device is not up"},
        {PCAP_ERROR_NO_SUCH_DEVICE, "", "No such device exists"},
        {PCAP_ERROR, "bind: Network is down", "bind: Network is down"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        PcapTakeInterfaceFailures();
        quorvtest::PendingFakeDevices() = quorvtest::MakeDevices(
            {{"qf0", 0, {{AF_INET6, "2001:db8::1"}}}, {"qf1", 0, {{AF_INET6, "2001:db8::2"}}}});
        PcapSetApi(&kRefusingApi);
        g_activationStatus = c.status;
        g_handleText = c.handleText;
        Initialize({1});
        PcapStartLiveCapture(m_store, m_devices);
        ASSERT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 0; }, kWait));
        const std::vector<quorvInterfaceFailure> failures = PcapTakeInterfaceFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].name, "qf1");
        EXPECT_EQ(failures[0].text, c.text);
        EXPECT_FALSE(failures[0].whileReading);
        EXPECT_TRUE(PcapTakeInterfaceFailures().empty()) << "taken once";
        PcapStopCapture();
        ReleasePreferences();
        PcapTerminate();
    }
    // Failures nobody collects stay bounded.
    quorvtest::PendingFakeDevices() = quorvtest::MakeDevices({{"qf0", 0, {{AF_INET6, "2001:db8::1"}}}});
    PcapSetApi(&kRefusingApi);
    Initialize({0});
    for (size_t i = 0; i < QUORV_INTERFACE_FAILURES_KEPT + 5; ++i)
    {
        PcapStartLiveCapture(m_store, m_devices);
        ASSERT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 0; }, kWait));
        PcapStopCapture();
    }
    EXPECT_EQ(PcapTakeInterfaceFailures().size(), QUORV_INTERFACE_FAILURES_KEPT);
}

// Activation that takes its time, as opening a real device does. The made-up device is then
// refused by libpcap, so the thread ends.
std::atomic<bool> g_activating{false};
std::atomic<bool> g_activationMayEnd{false};

int SlowActivate(pcap_t* pcap)
{
    g_activating = true;
    for (int i = 0; i < 5000 && !g_activationMayEnd; ++i)
        std::this_thread::sleep_for(1ms);
    return pcap_activate(pcap);
}

int HandOutOneDevice(pcap_if_t** devices, char*)
{
    *devices = quorvtest::MakeDevices({{"qf0", 0, {{AF_INET6, "2001:db8::1"}}}});
    return 0;
}

const quorvPcapApi kSlowActivationApi = {
    HandOutOneDevice, quorvtest::FreeDevices, pcap_create,   pcap_set_promisc, pcap_set_timeout, SlowActivate,
    pcap_compile,     pcap_setfilter,         pcap_freecode, pcap_geterr,      pcap_breakloop,   pcap_close,
};

// The window takes the model lock for everything it shows: a start must not hold it while a
// device is opened.
TEST_F(CaptureThreads, ActivationLeavesTheModelLockFree)
{
    g_activating = false;
    g_activationMayEnd = false;
    PcapSetApi(&kSlowActivationApi);
    Initialize({0});

    PcapStartLiveCapture(m_store, m_devices);
    EXPECT_TRUE(WaitFor([] { return g_activating.load(); }, kWait));
    const bool free = m_lock.TryLock() == wxMUTEX_NO_ERROR;
    if (free)
        m_lock.Unlock();
    EXPECT_TRUE(free) << "the model lock is held while the device is activated";
    g_activationMayEnd = true;
    EXPECT_TRUE(WaitFor([] { return PcapCountCaptureThreads() == 0; }, kWait));
    EXPECT_TRUE(LogHas("ERROR", "Live capture could not be started"));
}

// ---------------------------------------------------------------------------------------------
// Live capture, only ever inside a private network namespace: a child process leaves this
// machine's interfaces for a namespace of its own with a veth pair (and a tun device, whose raw IP
// frames are refused), captures on one end and injects frames on the other.

// Exit codes of the child.
constexpr int kChildPassed = 0;
constexpr int kChildFailed = 1;
constexpr int kChildNoNamespace = 77;

int g_childFailures = 0;

#define CHILD_CHECK(condition)                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
        {                                                                                                    \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                    \
            ++g_childFailures;                                                                               \
        }                                                                                                    \
    } while (0)

int RunCommand(const std::string& command)
{
    return quorvtest::PrivateNetwork::Run(command);
}

bool LinkIsUp(const std::string& name)
{
    return quorvtest::PrivateNetwork::IsRunning(name);
}

quorvPcapIntf* InterfaceNamed(const std::string& name)
{
    for (uint32_t i = 0; PcapGetInterface(i); ++i)
        if (PcapGetInterface(i)->m_name == wxString(name))
            return PcapGetInterface(i);
    return nullptr;
}

// Sends count frames of the EtherType out of the interface through a raw socket.
bool Inject(const std::string& ifname, uint16_t etherType, int count)
{
    int fd = socket(AF_PACKET, SOCK_RAW, 0);
    if (fd < 0)
        return false;
    sockaddr_ll address;
    memset(&address, 0, sizeof(address));
    address.sll_family = AF_PACKET;
    address.sll_ifindex = int(if_nametoindex(ifname.c_str()));
    address.sll_halen = 6;
    const uint8_t destination[6] = {0x01, 0x1b, 0x19, 0x00, 0x00, 0x00};
    memcpy(address.sll_addr, destination, 6);

    uint8_t frame[60] = {0x01, 0x1b, 0x19, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x77, 0x00, 0x01};
    frame[12] = uint8_t(etherType >> 8);
    frame[13] = uint8_t(etherType);
    frame[14] = 0x0b; // an Announce header's first bytes; the content does not matter here
    frame[15] = 0x02;
    bool sent = true;
    for (int i = 0; i < count && sent; ++i)
    {
        frame[44] = uint8_t(i);
        sent = sendto(fd, frame, sizeof(frame), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ==
               ssize_t(sizeof(frame));
    }
    close(fd);
    return sent;
}

int LiveCaptureInNamespace()
{
    if (unshare(CLONE_NEWNET) != 0)
        return kChildNoNamespace;
    if (RunCommand(
            "ip link add qcap0 type veth peer name qcap1 && ip link set qcap0 up && ip link set qcap1 up"
            " && ip addr add 10.231.0.1/24 dev qcap0 && ip addr add 10.231.0.2/24 dev qcap1") != 0)
        return kChildNoNamespace;
    // Without tun support the raw IP case is left out.
    bool tun = RunCommand("ip tuntap add dev qtun0 mode tun && ip addr add 10.232.0.1/24 dev qtun0"
                          " && ip link set qtun0 up") == 0;
    if (!WaitFor([] { return LinkIsUp("qcap0") && LinkIsUp("qcap1"); }, kWait))
        return kChildNoNamespace;

    Recorder recorder;
    g_recorder = &recorder;
    wxMutex lock(wxMUTEX_RECURSIVE);
    LogInit(QUORV_LOG_DEBUG, "log.txt");
    CHILD_CHECK(PcapInitialize(&lock) == QUORV_RESULT_SUCCESS);
    quorvPcapIntf* capture = InterfaceNamed("qcap1");
    quorvPcapIntf* rawIp = InterfaceNamed("qtun0");
    CHILD_CHECK(capture && InterfaceNamed("qcap0"));
    CHILD_CHECK(!tun || rawIp);
    if (!capture || (tun && !rawIp))
        return kChildFailed;

    CreatePreferences(&lock, PcapGetFileInterfaceIndex());
    quorvPrefsFilters* filters = GetPreferences()->GetFilters();
    {
        quorvLocker locker(&lock);
        filters->m_interfaces = {capture->m_index};
        if (rawIp)
            filters->m_interfaces.push_back(rawIp->m_index);
    }
    quorvMsgList* store = new quorvMsgList(&lock);
    quorvDevList* devices = new quorvDevList(&lock);
    const int32_t storeRefs = store->GetRefCount();
    const int32_t intfRefs = capture->GetRefCount();
    PcapSetPacketHandler(RecordingHandler);

    PcapStartLiveCapture(store, devices);
    CHILD_CHECK(WaitFor([capture] { return capture->m_handle->IsRunning(); }, kWait));
    // Only PTP passes the capture filter.
    CHILD_CHECK(Inject("qcap0", kEtherPtp, 20));
    CHILD_CHECK(Inject("qcap0", 0x88b5, 5));
    CHILD_CHECK(WaitFor([&] { return recorder.Count(kEtherPtp) >= 20; }, kWait));
    std::this_thread::sleep_for(200ms);
    CHILD_CHECK(recorder.Count() == 20);
    {
        quorvLocker locker(&lock);
        CHILD_CHECK(store->GetSize() == 20);
    }
    for (const Received& f : recorder.Frames())
        CHILD_CHECK(f.interfaceName == "qcap1");

    // Paused, live frames are dropped; after resuming the next ones arrive. The capture resumes
    // only once it has read and dropped the paused frames: resumed earlier, it would hand on those
    // still in the kernel's queue.
    const uint64_t pausedBefore = PcapCountPausedFrames();
    PcapTogglePause();
    CHILD_CHECK(Inject("qcap0", kEtherPtp, 10));
    CHILD_CHECK(WaitFor([&] { return PcapCountPausedFrames() - pausedBefore >= 10; }, kWait));
    CHILD_CHECK(PcapCountPausedFrames() - pausedBefore == 10);
    CHILD_CHECK(recorder.Count() == 20);
    PcapTogglePause();
    CHILD_CHECK(Inject("qcap0", kEtherPtp, 5));
    CHILD_CHECK(WaitFor([&] { return recorder.Count() == 25; }, kWait));

    if (rawIp)
    {
        CHILD_CHECK(
            WaitFor([] { return LogHas("ERROR", "Live capture on qtun0 refused: link type RAW"); }, kWait));
        CHILD_CHECK(!rawIp->m_handle->IsRunning());
    }

    auto start = std::chrono::steady_clock::now();
    PcapStopCapture();
    CHILD_CHECK(std::chrono::steady_clock::now() - start < 1s);
    CHILD_CHECK(WaitFor([] { return PcapCountCaptureThreads() == 0; }, kWait));
    CHILD_CHECK(store->GetRefCount() == storeRefs);
    {
        quorvLocker locker(&lock);
        CHILD_CHECK(capture->GetRefCount() == intfRefs + int32_t(store->GetSize()));
    }
    CHILD_CHECK(capture->m_multicastSocket < 0);
    CHILD_CHECK(LogHas("INFO", "Live capture on qcap1 started"));
    CHILD_CHECK(LogHas("INFO", "Live capture on qcap1 stopped"));

    // After a stop the handles are prepared again: a second live capture works as the first.
    PcapStartLiveCapture(store, devices);
    CHILD_CHECK(WaitFor([capture] { return capture->m_handle->IsRunning(); }, kWait));
    CHILD_CHECK(Inject("qcap0", kEtherPtp, 3));
    CHILD_CHECK(WaitFor([&] { return recorder.Count() == 28; }, kWait));
    PcapStopCapture();

    // Paused, a capture file is still read in full.
    PcapTogglePause();
    CHILD_CHECK(PcapOpenCaptureFile(wxString(kCaptures + "a_l2_e2e.pcapng"), store, devices) ==
                QUORV_RESULT_SUCCESS);
    CHILD_CHECK(WaitFor(PcapIsCaptureFileRead, kWait));
    CHILD_CHECK(recorder.Count() == 28 + 58);
    PcapStopCapture();
    CHILD_CHECK(WaitFor([] { return PcapCountCaptureThreads() == 0; }, kWait));

    store->Release();
    devices->Release();
    ReleasePreferences();
    PcapTerminate();
    if (g_childFailures)
        for (const std::string& line : LogLines())
            fprintf(stderr, "log: %s\n", line.c_str());
    LogRelease();
    return g_childFailures == 0 ? kChildPassed : kChildFailed;
}

TEST(CaptureLive, FramesOnAVethPairInAPrivateNamespace)
{
    ScopedTempDir tmp;
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(LiveCaptureInNamespace());

    int status = 0;
    bool ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 60s);
    if (!ended)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the live capture child did not finish within 60 s";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the live capture child ended abnormally";
    if (WEXITSTATUS(status) == kChildNoNamespace)
        GTEST_SKIP() << "no private network namespace with a veth pair could be set up (needs root and "
                        "unshare(CLONE_NEWNET)); live capture is not tested";
    EXPECT_EQ(WEXITSTATUS(status), kChildPassed) << "see the failed checks of the child above";
}
} // namespace
