// What the live benchmarks share: their options, whether capture runs, and when a sending is over
// (frames came and then none for a while, or the deadline passed).
#pragma once

#include "core/capture/pcap_intf.h"
#include "core/store/msglist.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

struct quorvLiveOptions
{
    long idleMs = 2000;
    long deadlineS = 120;
    long holdMs = 0;
    bool stacks = false;
};

// Options a benchmark takes beside --idle MS and --deadline S.
enum quorvLiveExtra
{
    QUORV_LIVE_HOLD = 1,   // --hold MS
    QUORV_LIVE_STACKS = 2, // --stacks
};

// False (and the usage on stderr) for anything that is not an option of the benchmark.
inline bool ParseLiveOptions(int argc, char** argv, int extra, quorvLiveOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if ((extra & QUORV_LIVE_STACKS) && option == "--stacks")
        {
            options.stacks = true;
            continue;
        }
        const long value = i + 1 < argc ? std::strtol(argv[i + 1], nullptr, 10) : -1;
        ++i;
        if (option == "--idle" && value >= 0)
            options.idleMs = value;
        else if (option == "--deadline" && value >= 0)
            options.deadlineS = value;
        else if ((extra & QUORV_LIVE_HOLD) && option == "--hold" && value >= 0)
            options.holdMs = value;
        else
        {
            std::fprintf(stderr, "usage: %s [--idle MS] [--deadline S]%s%s\n", argv[0],
                         extra & QUORV_LIVE_HOLD ? " [--hold MS]" : "", extra & QUORV_LIVE_STACKS ? " [--stacks]" : "");
            return false;
        }
    }
    return true;
}

// Capture threads activate their handles after the start; frames sent before that are not the
// capture path's to lose.
inline bool AnyHandleActive()
{
    for (int32_t i = 0; i < PcapGetFileInterfaceIndex(); ++i)
        if (PcapGetInterface(uint32_t(i))->m_handle->IsActive())
            return true;
    return false;
}

inline uint64_t StoredCount(wxMutex* lock, quorvMsgList* store)
{
    quorvLocker locker(lock);
    return store->m_count;
}

class quorvLiveWatch
{
public:
    using Clock = std::chrono::steady_clock;
    explicit quorvLiveWatch(const quorvLiveOptions& options)
        : m_idle(options.idleMs), m_deadline(Clock::now() + std::chrono::seconds(options.deadlineS))
    {
    }
    // Notes the count stored so far; true once frames came and then none for the idle time, or
    // once the deadline passed.
    bool Over(uint64_t stored)
    {
        const auto now = Clock::now();
        if (stored != m_last)
        {
            m_last = stored;
            m_lastChange = now;
        }
        return now >= m_deadline || (m_last > 0 && now - m_lastChange >= m_idle);
    }
    Clock::time_point Deadline() const { return m_deadline; }

private:
    std::chrono::milliseconds m_idle;
    Clock::time_point m_deadline;
    uint64_t m_last = 0;
    Clock::time_point m_lastChange = Clock::now();
};
