// How fast a capture thread reads a capture file of one million PTP frames: libpcap alone (one
// frame per pcap_loop call, and pcap_next_ex), then the whole capture thread with a handler that
// takes the model lock per frame as the packet handler does.
//
//   capture_bench [source.pcap]   (default: a PTP capture from the test data)
#include "core/capture/capture.h"
#include "core/base/log.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "file_read_bench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/init.h>

namespace
{
constexpr long kFrames = 1000000;
// Written by whichever thread runs the handler: main's own in the plain libpcap reads, the capture
// thread's in the last three runs, where both increment and read happen under the model lock.
long g_handled = 0;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Count(u_char*, const struct pcap_pkthdr*, const u_char*)
{
    ++g_handled;
}

// The user argument must be the quorvPcapIntf that owns the frame, because the lock is taken from
// it. Passing null, as the plain pcap_loop read does with Count, would not work here.
void CountLocked(u_char* user, const struct pcap_pkthdr*, const u_char*)
{
    quorvLocker locker(reinterpret_cast<quorvPcapIntf*>(user)->GetLock());
    ++g_handled;
}

// The frames of the source that pass the capture filter, repeated up to kFrames.
bool WriteBigCapture(const char* source, const std::string& target)
{
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* in = pcap_open_offline(source, error);
    if (!in)
    {
        fprintf(stderr, "%s\n", error);
        return false;
    }
    struct bpf_program program;
    pcap_compile(in, &program, QUORV_CAPTURE_FILTER, 1, PCAP_NETMASK_UNKNOWN);
    pcap_setfilter(in, &program);
    // pcap_setfilter keeps its own copy of the program, so it can be freed before the first frame
    // is read.
    pcap_freecode(&program);
    std::vector<std::pair<pcap_pkthdr, std::vector<u_char>>> frames;
    struct pcap_pkthdr* header;
    const u_char* bytes;
    // Ends on the end of the file and on a read error alike, as both give something other than 1.
    // The bytes are copied since libpcap may reuse its buffer on the next call.
    while (pcap_next_ex(in, &header, &bytes) == 1)
        frames.push_back({*header, std::vector<u_char>(bytes, bytes + header->caplen)});
    // The dump takes its link type and snapshot length from the source handle, which therefore
    // stays open until here, and for pcap_geterr below.
    pcap_dumper_t* out = frames.empty() ? nullptr : pcap_dump_open(in, target.c_str());
    if (!out)
    {
        fprintf(stderr, "%s\n", frames.empty() ? "no PTP frame in the source" : pcap_geterr(in));
        pcap_close(in);
        return false;
    }
    for (long i = 0; i < kFrames; ++i)
    {
        // Wraps around the source: with 8 frames, i = 8 writes frame 0 again. The list can't be
        // empty here, so the modulo is defined. Timestamps repeat along with the frames.
        auto& frame = frames[size_t(i) % frames.size()];
        pcap_dump(reinterpret_cast<u_char*>(out), &frame.first, frame.second.data());
    }
    pcap_dump_close(out);
    pcap_close(in);
    return true;
}

void ReadWithLibpcap(const std::string& path, bool nextEx)
{
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* pcap = pcap_open_offline(path.c_str(), error);
    struct bpf_program program;
    pcap_compile(pcap, &program, QUORV_CAPTURE_FILTER, 1, PCAP_NETMASK_UNKNOWN);
    pcap_setfilter(pcap, &program);
    pcap_freecode(&program);
    g_handled = 0;
    // Started after the open and the filter setup, so the figure covers reading, filtering and the
    // callback only.
    auto start = std::chrono::steady_clock::now();
    if (nextEx)
    {
        struct pcap_pkthdr* header;
        const u_char* bytes;
        while (pcap_next_ex(pcap, &header, &bytes) == 1)
            Count(nullptr, header, bytes);
    }
    else
    {
        // pcap_loop gives 0 both after a frame and at the end of the file.
        long before;
        // Stops at the first call that handles nothing, so a file of 3 matching frames takes 4
        // calls.
        do
        {
            before = g_handled;
            pcap_loop(pcap, 1, Count, nullptr);
        } while (g_handled != before);
    }
    double seconds = Seconds(start);
    printf("%-34s %8ld frames %7.3f s %6.2f Mframes/s\n",
           nextEx ? "libpcap, pcap_next_ex" : "libpcap, pcap_loop per frame", g_handled, seconds,
           double(g_handled) / seconds / 1e6);
    pcap_close(pcap);
}

// Zero with a null list is how pcap_findalldevs reports success without any device.
int NoDevices(pcap_if_t** devices, char*)
{
    *devices = nullptr;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    std::string here = __FILE__;
    std::string fallback = here.substr(0, here.rfind('/')) + "/../tests/data/captures/a_l2_e2e.pcap";
    const char* source = argc > 1 ? argv[1] : fallback.c_str();
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/capture_bench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    std::string path = std::string(folder) + "/big.pcap";
    if (!WriteBigCapture(source, path))
    {
        unlink(path.c_str());
        rmdir(folder);
        return 1;
    }

    ReadWithLibpcap(path, false);
    ReadWithLibpcap(path, true);

    // The capture layer without this machine's interfaces.
    quorvPcapApi api = PcapApi();
    api.findalldevs = NoDevices;
    PcapSetApi(&api);
    // Set before LogInit so that the log lands under the bench's folder, from where it is removed
    // at the end.
    setenv("TMPDIR", folder, 1);
    LogInit(QUORV_LOG_INFO, "log.txt");
    wxMutex lock(wxMUTEX_RECURSIVE);
    PcapInitialize(&lock);
    PcapSetPacketHandler(CountLocked);
    bool failed = false;
    for (int run = 0; run < 3 && !failed; ++run)
    {
        g_handled = 0;
        auto start = std::chrono::steady_clock::now();
        // Unlike the plain reads, this timing includes opening the file, and its end is noticed by
        // polling with a 200 microsecond interval.
        if (PcapOpenCaptureFile(wxString(path), nullptr, nullptr) != 1)
        {
            failed = true;
            break;
        }
        const bool ended = BenchWaitForFileRead(std::chrono::microseconds(200));
        double seconds = Seconds(start);
        long handled;
        {
            quorvLocker locker(&lock);
            handled = g_handled;
        }
        failed = !BenchReportFileRead(ended);
        PcapStopCapture();
        if (!failed)
            printf("%-34s %8ld frames %7.3f s %6.2f Mframes/s\n", "capture thread, locked handler", handled,
                   seconds, double(handled) / seconds / 1e6);
    }
    // The mutex and the function table are locals of main, so the capture threads have to be gone
    // before either is given up.
    while (PcapCountCaptureThreads() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PcapTerminate();
    PcapSetApi(nullptr);
    LogRelease();
    // rmdir removes only empty directories, hence files first, then the inner folder, then the
    // outer one.
    unlink(path.c_str());
    std::string log = std::string(folder) + "/quorvane/log.txt";
    unlink(log.c_str());
    rmdir((std::string(folder) + "/quorvane").c_str());
    rmdir(folder);
    return failed ? 1 : 0;
}
