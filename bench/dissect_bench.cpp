// Dissection speed on one core for frames already in memory: a synthetic capture of two million
// frames made by repeating every PTP frame of the test captures, dissected the way the packet
// handler does it (message constructed in the store's memory, dissected, released).
//   dissect_bench [FRAMES]
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/base/result.h"

#include <pcap/pcap.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace
{
// Frame i occupies bytes from offsets[i] up to offsets[i + 1], so n frames need n + 1 offsets:
// lengths 60 and 90 give 0, 60, 150. Offsets have 32 bits, which limits all the bytes together to
// under 4 GiB.
struct Capture
{
    std::vector<uint8_t> bytes;    // every frame, back to back
    std::vector<uint32_t> offsets; // start of each frame, plus the end
};

// Starts from the source path as the compiler was given it: bench/dissect_bench.cpp leads to
// bench/../tests/data/captures, and a relative path like that depends on the working directory.
std::string CaptureDir()
{
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/../tests/data/captures";
}

// The Ethernet frames of every capture that pass the program's capture filter.
std::vector<std::vector<uint8_t>> ReadFrames()
{
    std::vector<std::vector<uint8_t>> frames;
    const std::string dir = CaptureDir();
    DIR* listing = opendir(dir.c_str());
    // A missing folder yields an empty list, which main turns into an error exit.
    if (!listing)
        return frames;
    while (const dirent* entry = readdir(listing))
    {
        const std::string name = entry->d_name;
        // Matches anywhere in the name, so .pcapng files are taken as well.
        if (name.find(".pcap") == std::string::npos)
            continue;
        char errors[PCAP_ERRBUF_SIZE];
        pcap_t* capture = pcap_open_offline((dir + "/" + name).c_str(), errors);
        if (!capture)
            continue;
        bpf_program filter;
        // The link type is checked first because the filter is written for Ethernet. The vlan
        // alternative stands last: in a filter expression, vlan shifts the offsets of whatever
        // follows it.
        if (pcap_datalink(capture) == DLT_EN10MB &&
            pcap_compile(
                capture, &filter,
                "ether proto 0x88f7 or ether proto 0x892f or udp portrange 319-320 or (vlan && (ether "
                "proto 0x88f7 or ether proto 0x892f or udp portrange 319-320))",
                1, PCAP_NETMASK_UNKNOWN) == 0)
        {
            pcap_pkthdr* header;
            const u_char* data;
            // Both the end of the file and a read error end the loop, and frames read before an
            // error are kept. Each frame is copied because libpcap reuses its buffer on the next
            // read, and caplen is the number of bytes really present.
            while (pcap_next_ex(capture, &header, &data) == 1)
                if (pcap_offline_filter(&filter, header, data))
                    frames.emplace_back(data, data + header->caplen);
            pcap_freecode(&filter);
        }
        pcap_close(capture);
    }
    closedir(listing);
    return frames;
}

// Steps through the frames with a prime stride to mix their order, the same way on every run: with
// 10 frames the picks are 0, 9, 8, 7 and so on. From i = 542363 the unsigned product wraps, which
// changes the pick but keeps the index in range. The list must not be empty, as its size is the
// divisor.
Capture Synthesize(const std::vector<std::vector<uint8_t>>& frames, uint32_t count)
{
    Capture capture;
    for (uint32_t i = 0; i < count; ++i)
    {
        const std::vector<uint8_t>& frame = frames[(i * 7919u) % frames.size()];
        capture.offsets.push_back(uint32_t(capture.bytes.size()));
        capture.bytes.insert(capture.bytes.end(), frame.begin(), frame.end());
    }
    capture.offsets.push_back(uint32_t(capture.bytes.size()));
    return capture;
}

// Uses the steady clock, so that adjusting the system time cannot distort a measurement.
double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    const uint32_t count = argc > 1 ? uint32_t(strtoul(argv[1], nullptr, 10)) : 2000000;
    const std::vector<std::vector<uint8_t>> frames = ReadFrames();
    // Protects the remainder in Synthesize from an empty list. An argument that is not a number
    // becomes 0 and stops here too.
    if (frames.empty() || count == 0)
    {
        fprintf(stderr, "no frames under %s\n", CaptureDir().c_str());
        return 1;
    }
    const Capture capture = Synthesize(frames, count);

    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMemoryLimits limits;
    limits.mode = QUORV_MEMORY_MODE_COUNT;
    // No message is added to this store; it only supplies the memory manager the messages are
    // constructed with.
    quorvMsgList store(&lock, limits);

    // Construct, dissect and release: what the packet handler does per frame, less the store.
    size_t dissected = 0;
    auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = capture.offsets[i];
        quorvMsg* message =
            new quorvMsg(&lock, int32_t(i + 1), nullptr, nullptr, store.m_memoryManager,
                         capture.bytes.data() + offset, capture.offsets[i + 1] - offset, {1700000000, i});
        // Adds 1 for a success and 0 otherwise, so a frame that fails to dissect still counts in
        // the time but not in this total.
        dissected += message->Dissect() == QUORV_RESULT_SUCCESS;
        message->Release();
    }
    const double whole = Seconds(start);

    // Dissect alone, over messages constructed beforehand in batches.
    const uint32_t batch = 100000;
    std::vector<quorvMsg*> messages;
    messages.reserve(batch);
    double dissectOnly = 0;
    // Batches limit how many messages exist at once: 250000 frames run as 100000, 100000 and
    // 50000.
    for (uint32_t first = 0; first < count; first += batch)
    {
        const uint32_t end = std::min(count, first + batch);
        for (uint32_t i = first; i < end; ++i)
            messages.push_back(new quorvMsg(&lock, int32_t(i + 1), nullptr, nullptr, store.m_memoryManager,
                                            capture.bytes.data() + capture.offsets[i],
                                            capture.offsets[i + 1] - capture.offsets[i], {1700000000, i}));
        // The clock starts after the whole batch is constructed and is read before any release, so
        // neither cost enters the sum.
        start = std::chrono::steady_clock::now();
        for (quorvMsg* message : messages)
            message->Dissect();
        dissectOnly += Seconds(start);
        for (quorvMsg* message : messages)
            message->Release();
        // Keeps the reserved capacity, so later batches do not reallocate the vector.
        messages.clear();
    }

    printf("%u frames (%zu distinct real PTP frames repeated, %zu dissected as PTP), %.1f MB\n", count,
           frames.size(), dissected, capture.bytes.size() / 1e6);
    printf("construct + dissect + release: %.2f s, %.2f million frames/s\n", whole, count / whole / 1e6);
    printf("dissect only:                  %.2f s, %.2f million frames/s\n", dissectOnly,
           count / dissectOnly / 1e6);
    return 0;
}
