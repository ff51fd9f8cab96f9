// Saving a full store: every message, and a filtered save that tests every message against
// all five lists. The save holds the model lock throughout, so its time is time capture waits.
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/capture/save.h"
#include "core/base/types.h"

#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Fills a store with made-up messages, saves it to a temporary pcap file five times without
// filters and five times with them, and prints the shortest time of each. The store is filled once
// and both cases read it, so their times are for the same messages. The folder, the lock and the
// store must exist before the first save, and the file, folder and store go after the last.
constexpr int MESSAGES = 500000;
constexpr int SOURCES = 200;
constexpr uint32_t FRAME_LENGTH = 90; // a PTP Sync over UDP/IPv4 with its Ethernet header
constexpr int ROUNDS = 5;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long long FileSize(const std::string& path)
{
    struct stat st;
    // A file that cannot be examined gives -1, which the result line then prints as its size.
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace

int main()
{
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    const char* base = getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/quorv_save_bench.XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(&folder[0]))
        return 2;
    const std::string path = folder + "/bench.pcap";

    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMemoryLimits limits;
    limits.mode = QUORV_MEMORY_MODE_COUNT;
    // As many as are added below, so filling the store does not go past the limit.
    limits.maxMessages = MESSAGES;
    quorvMsgList* store = new quorvMsgList(&lock, limits);

    const int32_t pattern[] = {QUORV_MSG_SYNC, QUORV_MSG_FOLLOW_UP, QUORV_MSG_DELAY_REQ, QUORV_MSG_DELAY_RESP,
                               QUORV_MSG_ANNOUNCE};
    std::vector<uint8_t> frame(FRAME_LENGTH);
    for (uint32_t i = 0; i < FRAME_LENGTH; ++i)
        frame[i] = uint8_t(i);
    for (int n = 0; n < MESSAGES; ++n)
    {
        quorvMsg* message =
            new quorvMsg(&lock, store->m_count + 1, nullptr, nullptr, store->m_memoryManager, frame.data(),
                         FRAME_LENGTH, {1700000000 + n / 1000, (n % 1000) * 1000});
        message->m_messageType = pattern[n % 5];
        message->m_protocol = QUORV_PROTOCOL_IPV4;
        // 200 is a multiple of 5, so each source sends one type only: source 6 has 6 % 5 = 1,
        // Follow_Up.
        const int source = n % SOURCES;
        message->m_sourcePortIdentity = {
            {0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, uint8_t(source >> 8), uint8_t(source)}, 1};
        store->Add(message);
        message->Release();
    }

    // Every list given: Sync and Follow_Up of 10 clocks on domain 255 (no PTP header) over IPv4;
    // the messages here have no interface, so the interface list holds null.
    const std::vector<quorvPcapIntf*> interfaces{nullptr};
    const std::vector<int32_t> protocols{QUORV_PROTOCOL_IPV4};
    const std::vector<int16_t> domains{0, 255};
    const std::vector<int32_t> types{QUORV_MSG_SYNC, QUORV_MSG_FOLLOW_UP};
    std::vector<PtpPortIdentity> clocks(10);
    std::vector<PtpPortIdentity*> ports;
    for (int c = 0; c < 10; ++c)
    {
        // The last bytes are 0, 3, 6 up to 27; of these sources only 0, 6, 15 and 21 send Sync or
        // Follow_Up, 2500 messages each.
        clocks[c] = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, uint8_t(c * 3)}, 0xFFFF};
        // The pointers stay valid because clocks got its ten elements at once and does not grow.
        ports.push_back(&clocks[c]);
    }

    struct Run
    {
        const char* name;
        bool filtered;
    };
    const Run runs[] = {{"all messages", false}, {"five lists", true}};
    for (const Run& run : runs)
    {
        // Far above a real round, so the first one replaces it; the shortest round is the one
        // least disturbed by other work.
        double best = 1e9;
        int32_t result = 0;
        for (int round = 0; round < ROUNDS; ++round)
        {
            const auto start = std::chrono::steady_clock::now();
            result = run.filtered ? PcapSaveCapture(store, wxString(path), store->m_count, &interfaces,
                                                    &protocols, &domains, &types, &ports)
                                  : PcapSaveCapture(store, wxString(path), store->m_count);
            const double seconds = Seconds(start);
            if (seconds < best)
                best = seconds;
        }
        printf("save %d stored messages, %s: best of %d %.3f s, result %d, file %lld bytes\n", MESSAGES,
               run.name, ROUNDS, best, static_cast<int>(result), FileSize(path));
    }

    // rmdir removes only an empty folder, so the file goes first.
    unlink(path.c_str());
    rmdir(folder.c_str());
    store->Release();
    return 0;
}
