// Live capture for the window tests, never on this machine's interfaces: the test process moves
// into a network namespace of its own (root only) with veth pairs whose far ends sit in a second
// namespace, held by a child process. Frames are injected from there, so each one is seen once,
// on the near end that the program captures.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netpacket/packet.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvtest
{
using Frame = std::vector<uint8_t>;

// A record of a capture file, with the time it was recorded at in seconds.
struct RecordedFrame
{
    double time;
    Frame bytes;
};

// Every record of a capture file, as it was on the wire.
inline std::vector<RecordedFrame> ReadRecordedFrames(const std::string& path)
{
    std::vector<RecordedFrame> frames;
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* pcap = pcap_open_offline(path.c_str(), error);
    if (!pcap)
        return frames;
    struct pcap_pkthdr* header;
    const u_char* bytes;
    while (pcap_next_ex(pcap, &header, &bytes) == 1)
        frames.push_back({static_cast<double>(header->ts.tv_sec) + static_cast<double>(header->ts.tv_usec) / 1e6,
                          Frame(bytes, bytes + header->caplen)});
    pcap_close(pcap);
    return frames;
}

inline std::vector<Frame> ReadFrames(const std::string& path)
{
    std::vector<Frame> frames;
    for (RecordedFrame& frame : ReadRecordedFrames(path))
        frames.push_back(std::move(frame.bytes));
    return frames;
}

// A packet socket that sends out of port in the network namespace at nsPath, or -1. A socket
// stays in the namespace it was made in: a thread of its own enters the namespace to make it, so
// that the caller's threads stay where they are.
inline int PacketSocketIn(const std::string& nsPath, const std::string& port)
{
    int fd = -1;
    std::thread(
        [&]
        {
            const int nsFd = open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (nsFd < 0)
                return;
            if (setns(nsFd, CLONE_NEWNET) == 0)
            {
                sockaddr_ll address{};
                address.sll_family = AF_PACKET;
                address.sll_ifindex = static_cast<int>(if_nametoindex(port.c_str()));
                fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
                if (fd >= 0 && (address.sll_ifindex == 0 ||
                                bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0))
                {
                    close(fd);
                    fd = -1;
                }
            }
            close(nsFd);
        })
        .join();
    return fd;
}

// Waits for a child process, at most timeout; a child that takes longer is killed. Its exit code,
// -1 when it did not exit by itself.
inline int WaitChild(pid_t child, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) != child)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PrivateNetwork
{
public:
    // For each name a veth pair: the name here, up with the address 10.77.<k>.1/24 (libpcap lists
    // only interfaces with an address), and name + "p" in the far namespace, up. False when this
    // process cannot have a namespace of its own (not root) or a pair cannot be made.
    bool Setup(const std::vector<std::string>& names)
    {
        if (unshare(CLONE_NEWNET) != 0)
            return false;
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        m_holder = fork();
        if (m_holder < 0)
            return false;
        if (m_holder == 0)
        {
            // Only calls that are safe after a fork of a threaded process.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const char made = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
            if (write(ready[1], &made, 1) != 1)
                _exit(1);
            // Bounded: the test kills it long before.
            for (int i = 0; i < 600; ++i)
                usleep(500000);
            _exit(0);
        }
        close(ready[1]);
        char made = 0;
        const bool ok = read(ready[0], &made, 1) == 1 && made == 1;
        close(ready[0]);
        if (!ok)
            return false;
        for (size_t k = 0; k < names.size(); ++k)
        {
            const std::string& name = names[k];
            const std::string far = name + "p";
            const std::string holder = std::to_string(m_holder);
            if (Run("ip link add " + name + " type veth peer name " + far + " netns " + holder) != 0 ||
                Run("ip addr add 10.77." + std::to_string(k + 1) + ".1/24 dev " + name) != 0 ||
                Run("ip link set " + name + " up") != 0 ||
                Run("nsenter -t " + holder + " -n ip link set " + far + " up") != 0)
                return false;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (const std::string& name : names)
            while (!IsRunning(name))
            {
                if (std::chrono::steady_clock::now() > end)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        return true;
    }

    ~PrivateNetwork()
    {
        if (m_holder > 0)
        {
            kill(m_holder, SIGKILL);
            waitpid(m_holder, nullptr, 0);
        }
    }

    // Sends the frames out of the far end of the pair name, in the far namespace. True once every
    // frame went out.
    bool Inject(const std::string& name, const std::vector<Frame>& frames) const
    {
        const int fd = PacketSocketIn("/proc/" + std::to_string(m_holder) + "/ns/net", name + "p");
        if (fd < 0)
            return false;
        bool sent = true;
        for (const Frame& frame : frames)
        {
            if (send(fd, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size()))
            {
                sent = false;
                break;
            }
            // The receiving socket's queue is not flooded.
            usleep(200);
        }
        close(fd);
        return sent;
    }

    static int Run(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()); }

    // Asked through a socket: /sys/class/net shows the namespace sysfs was mounted in.
    static bool IsRunning(const std::string& name)
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        ifreq request;
        memset(&request, 0, sizeof(request));
        snprintf(request.ifr_name, sizeof(request.ifr_name), "%s", name.c_str());
        const bool running = ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING);
        close(fd);
        return running;
    }

private:
    pid_t m_holder = -1;
};
} // namespace quorvtest
