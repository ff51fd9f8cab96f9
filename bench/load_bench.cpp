// Loads a capture file the way the program does (PcapOpenCaptureFile, the file's capture thread,
// the packet handler, the message store and the device model) and reports how fast and how big.
//
//     load_bench FILE [--count N | --blocks N]
//
// The store keeps its messages as the memory settings of a new installation say (memory-usage
// mode, 16 blocks of 4 MiB), so old messages leave as new ones come; with --count N
// it keeps up to N messages (message-count mode), so that a store holding the whole file shows
// the memory each stored message costs; --blocks N sets the block limit of memory-usage mode.
#include "core/capture/capture.h"
#include "core/model/devlist.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/model/net.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/base/result.h"
#include "file_read_bench.h"
#include "model_run.h"
#include "run_folder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/init.h>

namespace
{
long PeakRssKiB()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Processor time the process used so far (all threads), in seconds. While the file is read the
// main thread sleeps, so its growth is the capture thread's work; unlike the wall-clock time it
// does not count the time other processes had the processor. The system's share is apart: most
// of it is the kernel clearing the store's fresh memory, which on a virtual machine can cost
// several times more from one run to the next.
struct CpuTime
{
    double user;
    double system;
};

CpuTime CpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return {Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}

long CurrentRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: %s FILE [--count N | --blocks N]\n", argv[0]);
        return 2;
    }
    const quorvRunFolder folder("quorv_load_bench");
    if (!folder.IsOk())
        return 1;

    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;

    quorvModelRun run(argc, argv, false);
    wxMutex& lock = run.lock;
    quorvMsgList* store = run.store;
    quorvDevList* devices = run.devices;

    const long baseRss = CurrentRssKiB();
    const CpuTime startCpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = PcapOpenCaptureFile(wxString::FromUTF8(argv[1]), store, devices);
    if (result != QUORV_RESULT_SUCCESS)
    {
        fprintf(stderr, "open failed: %s\n", (const char*)ResultToText(result).utf8_str());
        return 1;
    }
    // The file's thread reports when it has stopped reading; polling it costs the measurement at
    // most a fraction of a millisecond.
    const bool ended = BenchWaitForFileRead(std::chrono::milliseconds(5));
    const auto end = std::chrono::steady_clock::now();
    const CpuTime endCpu = CpuSeconds();
    const double user = endCpu.user - startCpu.user;
    const double system = endCpu.system - startCpu.system;
    const double cpu = user + system;
    const bool whole = BenchReportFileRead(ended);
    PcapStopCapture();
    if (!whole)
    {
        return 1;
    }

    const double seconds = std::chrono::duration<double>(end - start).count();
    uint64_t frames;
    size_t stored, frameBytes = 0, devicesListed, networks;
    {
        wxMutexLocker locker(lock);
        frames = store->m_count;
        stored = store->GetSize();
        // From the blocks' bytes in use, which are the stored frames' slices (twice a frame's
        // length; an empty frame's slice counts as a frame of 1 byte): walking the messages would
        // read each of them from memory again, a cost of the measurement and not of the load,
        // which the comparison's process times would count. No block trim is under way once the
        // file is read.
        for (const quorvMemoryBlock* block : store->m_memoryManager->m_blocks)
            frameBytes += block->m_inUse / 2;
        devicesListed = devices->m_devices.size();
        networks = devices->m_networks.size();
    }
    const long peakRss = PeakRssKiB();
    const double perMessage = stored ? double(peakRss - baseRss) * 1024.0 / double(stored) : 0;
    printf("frames handled     %llu\n", (unsigned long long)frames);
    printf("time               %.3f s\n", seconds);
    printf("frames per second  %.0f\n", double(frames) / seconds);
    printf("processor time     %.3f s (%.0f frames per processor second)\n", cpu, double(frames) / cpu);
    printf("user, system time  %.3f s, %.3f s\n", user, system);
    printf("devices, networks  %zu, %zu\n", devicesListed, networks);
    printf("stored messages    %zu (mean frame %.1f bytes)\n", stored,
           stored ? double(frameBytes) / stored : 0.0);
    printf("peak RSS           %ld KiB (%ld KiB before loading)\n", peakRss, baseRss);
    printf("memory per message %.0f bytes (quorvMsg object %zu bytes)\n", perMessage, sizeof(quorvMsg));

    return 0;
}
