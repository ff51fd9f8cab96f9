// Sends every frame of a capture file out of one interface at a fixed rate, faster than tcpreplay
// reaches on a veth pair: the file is read into memory first and the frames go out through a
// packet socket, many to a system call (sendmmsg). A test tool for bench/live_compare.sh; run it
// only inside a network namespace of its own, never on this machine's interfaces.
//
//     send_frames FILE INTERFACE [PPS]
//
// PPS is frames per second; 0 or "top" (the default) sends as fast as the socket takes them. Ends
// with one line:
//     sent N of M frames in S s: R pps
// R is the rate actually reached, from the first frame to the last.
#include <pcap/pcap.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Frames a system call hands over at most: enough to make the call's own cost small, few enough
// that a paced sending stays close to its rate within a fraction of a millisecond.
constexpr size_t kCallFrames = 32;

struct Frames
{
    std::vector<unsigned char> bytes;
    std::vector<size_t> offsets;
    std::vector<size_t> lengths;
};

bool ReadFrames(const char* path, Frames& frames)
{
    char error[PCAP_ERRBUF_SIZE] = "";
    pcap_t* pcap = pcap_open_offline(path, error);
    if (!pcap)
    {
        std::fprintf(stderr, "%s: %s\n", path, error);
        return false;
    }
    struct pcap_pkthdr* header;
    const u_char* data;
    int status;
    while ((status = pcap_next_ex(pcap, &header, &data)) == 1)
    {
        frames.offsets.push_back(frames.bytes.size());
        frames.lengths.push_back(header->caplen);
        frames.bytes.insert(frames.bytes.end(), data, data + header->caplen);
    }
    if (status != PCAP_ERROR_BREAK)
        std::fprintf(stderr, "%s: %s\n", path, pcap_geterr(pcap));
    pcap_close(pcap);
    return status == PCAP_ERROR_BREAK;
}

int OpenSocket(const char* interface)
{
    // Protocol 0: the socket sends and receives nothing of what it sends.
    const int fd = socket(AF_PACKET, SOCK_RAW, 0);
    if (fd < 0)
    {
        std::perror("socket");
        return -1;
    }
    struct sockaddr_ll address = {};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = int(if_nametoindex(interface));
    if (address.sll_ifindex == 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        std::fprintf(stderr, "%s: %s\n", interface, std::strerror(errno));
        close(fd);
        return -1;
    }
    // Past the interface's queueing discipline: what counts here is what reaches the receiver.
    const int bypass = 1;
    setsockopt(fd, SOL_PACKET, PACKET_QDISC_BYPASS, &bypass, sizeof bypass);
    return fd;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s FILE INTERFACE [PPS|top]\n", argv[0]);
        return 2;
    }
    const std::string rateText = argc > 3 ? argv[3] : "top";
    const double rate = rateText == "top" ? 0.0 : std::strtod(rateText.c_str(), nullptr);
    Frames frames;
    if (!ReadFrames(argv[1], frames))
        return 1;
    const int fd = OpenSocket(argv[2]);
    if (fd < 0)
        return 1;
    // Sleeps to the microsecond, so that paced calls come on time.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

    const size_t total = frames.offsets.size();
    std::vector<struct iovec> vectors(kCallFrames);
    std::vector<struct mmsghdr> messages(kCallFrames);
    size_t sent = 0, failed = 0;
    const auto start = Clock::now();
    auto last = start;
    while (sent + failed < total)
    {
        size_t due = total;
        if (rate > 0)
        {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            due = std::min(total, size_t(elapsed * rate) + 1);
            if (due <= sent + failed)
            {
                const auto next = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(double(sent + failed + 1) / rate));
                std::this_thread::sleep_until(next);
                continue;
            }
        }
        const size_t first = sent + failed;
        const size_t count = std::min(kCallFrames, due - first);
        for (size_t i = 0; i < count; ++i)
        {
            vectors[i].iov_base = frames.bytes.data() + frames.offsets[first + i];
            vectors[i].iov_len = frames.lengths[first + i];
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int done = sendmmsg(fd, messages.data(), unsigned(count), 0);
        if (done > 0)
            sent += size_t(done);
        else if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR)
            continue; // the device's queue is full for a moment: the same frames again
        else
        {
            // A frame the interface refuses (too long, say) is counted and left out.
            if (failed == 0)
                std::fprintf(stderr, "send: %s\n", std::strerror(errno));
            ++failed;
        }
        last = Clock::now();
    }
    close(fd);
    const double seconds = std::chrono::duration<double>(last - start).count();
    std::printf("sent %zu of %zu frames in %.3f s: %.0f pps\n", sent, total, seconds,
                seconds > 0 ? double(sent) / seconds : 0.0);
    return failed ? 1 : 0;
}
