// The capture thread stores a large capture file through the real path (PcapOpenCaptureFile, the
// file's capture thread, the packet handler, the store, the device model) while another thread
// does what the views and the timers do with the model at the same time: it walks the store,
// asks for the newest messages of each type, reads the devices, evaluates the networks, ages
// devices out and, in age mode, runs the memory timer's tick. Run under the thread sanitizer this
// shows the model lock really covers both sides; in any build it checks that the store's index of
// newest messages agrees with the store while messages come and leave.
#include "core/base/model.h"
#include "core/base/result.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "core/settings/prefs.h"
#include "core/store/capture_time.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/synthetic_capture.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using quorvtest::ScopedTempDir;

namespace
{
// The thread sanitizer makes every access some ten times slower; it gets a smaller file so that
// the test stays within a couple of minutes there, with the same traffic and the same limits
// relative to it.
#if defined(__SANITIZE_THREAD__)
constexpr uint64_t kFrames = 100000;
#else
constexpr uint64_t kFrames = 300000;
#endif
constexpr auto kDeadline = 120s;

struct StressCase
{
    const char* name;
    int32_t mode;
};

void PrintTo(const StressCase& c, std::ostream* out)
{
    *out << c.name;
}

// What the model thread saw, for the checks at the end.
struct Seen
{
    uint64_t rounds = 0;
    uint64_t maxStored = 0;
    uint64_t devicesAged = 0;
    uint64_t expiredRemoved = 0;
    std::string firstFault;

    void Fault(const std::string& what)
    {
        if (firstFault.empty())
            firstFault = what;
    }
};

class CaptureStress : public ::testing::TestWithParam<StressCase>
{
protected:
    void SetUp() override
    {
        const std::string path = m_tmp.File("synthetic.pcap");
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(quorvsynth::WriteSyntheticCapture(file, kFrames), kFrames);
        ASSERT_EQ(fclose(file), 0);
        m_path = path;

        ASSERT_EQ(PcapInitialize(&m_lock), QUORV_RESULT_SUCCESS);
        CreatePreferences(&m_lock, PcapGetFileInterfaceIndex());
        // Limits that the file overruns many times, so that messages leave all the time.
        quorvMemoryLimits limits;
        limits.mode = GetParam().mode;
        limits.maxMessages = uint32_t(kFrames / 15);
        limits.maxAgeSeconds = 20; // the file spans several minutes of capture time
        limits.maxBlocks = 2;
        m_store = new quorvMsgList(&m_lock, limits);
        m_devices = new quorvDevList(&m_lock);
    }

    void TearDown() override
    {
        PcapStopCapture();
        if (m_store)
        {
            quorvLocker locker(&m_lock);
            m_devices->Clear();
            m_store->Clear();
        }
        if (m_devices)
            m_devices->Release();
        if (m_store)
            m_store->Release();
        ReleasePreferences();
        PcapTerminate();
    }

    // One round of the model thread, all under the model lock as the views and timers hold it.
    void Round(Seen& seen, bool ageDevices)
    {
        quorvLocker locker(&m_lock);
        const quorvMsgQueue& messages = m_store->m_messages;
        seen.maxStored = std::max<uint64_t>(seen.maxStored, messages.size());

        // The walk of a view: numbers rise from the oldest message to the newest, and the newest
        // message of each type, for any device and per sending device, is what FindLatest gives.
        std::array<quorvMsg*, 16> newest = {};
        std::map<const quorvDev*, std::array<quorvMsg*, 16>> newestByDevice;
        uint64_t previous = 0;
        for (quorvMsg* message : messages)
        {
            if (message->m_number <= previous)
                seen.Fault("message numbers do not rise through the store");
            previous = message->m_number;
            const int32_t type = message->GetMessageType();
            if (type < 0 || type >= 16)
                continue;
            newest[size_t(type)] = message;
            if (message->m_dev)
                newestByDevice[message->m_dev][size_t(type)] = message;
        }
        for (int32_t type = 0; type < 16; ++type)
            if (m_store->FindLatest(type, nullptr) != newest[size_t(type)])
                seen.Fault("FindLatest for any device is not the newest stored message of type " +
                           std::to_string(type));

        // The device timer: every device's accessors and newest messages, then every network.
        for (quorvDev* device : m_devices->m_devices)
        {
            const auto own = newestByDevice.find(device);
            for (int32_t type = 0; type < 16; ++type)
            {
                quorvMsg* expected = own == newestByDevice.end() ? nullptr : own->second[size_t(type)];
                if (m_store->FindLatest(type, device) != expected)
                    seen.Fault("FindLatest for a device is not its newest stored message of type " +
                               std::to_string(type));
            }
            device->DetectProfile(m_store);
            if (device->GetDisplayName().empty())
                seen.Fault("a device without a name");
            (void)device->GetState();
            (void)device->GetType();
            (void)device->GetVersion();
            (void)device->GetMaster();
            (void)device->GetSyncInterval();
            (void)device->GetTimeToLeapSecond();
            (void)device->IsIllegalMasterCheckOn();
            for (int32_t i = 0; i < QUORV_DEV_MESSAGE_TYPES; ++i)
                (void)device->GetMessageCount(i);
        }
        for (quorvNet* net : m_devices->m_networks)
        {
            net->Evaluate();
            (void)net->GetBestMaster();
            (void)net->GetLabel();
        }
        if (messages.empty())
            return;
        const int64_t newestMs = CaptureTimeToMilliseconds(messages.back()->m_captureTime);

        // Device ageing: a device silent for a second of capture time leaves the list; the next
        // frame that names it lists it again.
        if (ageDevices)
        {
            std::vector<quorvDev*> silent;
            for (quorvDev* device : m_devices->m_devices)
                if (device->GetLastSeen() < newestMs - 1000)
                    silent.push_back(device);
            for (quorvDev* device : silent)
            {
                device->AddRef();
                m_devices->RemoveDevice(device);
                device->Release();
                ++seen.devicesAged;
            }
        }

        // The memory timer's tick, with the capture's own time as now.
        const size_t before = messages.size();
        m_store->m_memoryManager->RemoveExpired(newestMs);
        seen.expiredRemoved += before - messages.size();
    }

    ScopedTempDir m_tmp;
    std::string m_path;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList* m_store = nullptr;
    quorvDevList* m_devices = nullptr;
};

TEST_P(CaptureStress, ModelStaysWholeWhileTheCaptureThreadStores)
{
    ASSERT_EQ(PcapOpenCaptureFile(wxString(m_path), m_store, m_devices), QUORV_RESULT_SUCCESS);

    std::atomic<bool> stop{false};
    Seen seen;
    std::thread model(
        [&]
        {
            while (!stop)
            {
                Round(seen, seen.rounds % 10 == 9);
                ++seen.rounds;
                std::this_thread::sleep_for(3ms);
            }
        });

    const auto start = std::chrono::steady_clock::now();
    bool read = false;
    while (!(read = PcapIsCaptureFileRead()) && std::chrono::steady_clock::now() - start < kDeadline)
        std::this_thread::sleep_for(10ms);
    if (!read)
    {
        // A deadlock leaves threads that cannot be joined: end the process with what is known.
        quorvLocker locker(&m_lock);
        fprintf(stderr, "capture not read within %lld s: %llu of %llu frames handled, %llu model rounds\n",
                (long long)std::chrono::duration_cast<std::chrono::seconds>(kDeadline).count(),
                (unsigned long long)m_store->m_count, (unsigned long long)kFrames,
                (unsigned long long)seen.rounds);
        std::abort();
    }
    stop = true;
    model.join();
    // One more round once everything is stored, with nothing moving.
    Round(seen, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%s: %llu frames in %.1f s, %llu model rounds, at most %llu stored, %llu devices aged, "
           "%llu expired\n",
           GetParam().name, (unsigned long long)kFrames, seconds, (unsigned long long)seen.rounds,
           (unsigned long long)seen.maxStored, (unsigned long long)seen.devicesAged,
           (unsigned long long)seen.expiredRemoved);

    EXPECT_EQ(seen.firstFault, "");
    EXPECT_GT(seen.rounds, 10u) << "the model thread hardly ran";
    quorvLocker locker(&m_lock);
    EXPECT_EQ(uint64_t(m_store->m_count), kFrames) << "every frame is a message";
    ASSERT_FALSE(m_store->m_messages.empty());
    EXPECT_EQ(uint64_t(m_store->m_messages.back()->m_number), kFrames);
    EXPECT_FALSE(m_devices->m_devices.empty());
    EXPECT_FALSE(m_devices->m_networks.empty());
    switch (GetParam().mode)
    {
    case QUORV_MEMORY_MODE_COUNT:
        EXPECT_LE(m_store->GetSize(), kFrames / 15);
        break;
    case QUORV_MEMORY_MODE_AGE:
        EXPECT_GT(seen.expiredRemoved, 0u);
        EXPECT_LE(CaptureTimeToMilliseconds(m_store->m_messages.back()->m_captureTime) -
                      CaptureTimeToMilliseconds(m_store->m_messages.front()->m_captureTime),
                  20000);
        break;
    default:
        EXPECT_LE(m_store->m_memoryManager->m_blocks.size(), 2u);
        EXPECT_LT(m_store->GetSize(), kFrames);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CaptureStress,
                         ::testing::Values(StressCase{"count", QUORV_MEMORY_MODE_COUNT},
                                           StressCase{"age", QUORV_MEMORY_MODE_AGE},
                                           StressCase{"usage", QUORV_MEMORY_MODE_USAGE}),
                         [](const ::testing::TestParamInfo<StressCase>& info) { return info.param.name; });
} // namespace
