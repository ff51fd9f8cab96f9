// What the message list benchmarks check and measure alike: whether the rows are exactly the
// stored messages that pass the filters, whether the list has caught up with the store, and the
// process's CPU time.
#pragma once

#include "core/store/msg.h"
#include "messages/message_list_panel.h"

#include <cstddef>

#include <sys/resource.h>
#include <time.h>

// The rows against the stored messages that pass the filters, message by message, in order.
inline bool RowsEqualStored(quorvMessageListPanel* panel, wxMutex* lock, size_t& passing)
{
    quorvLocker locker(lock);
    const auto& rows = panel->m_rowStore.m_rows;
    passing = 0;
    bool equal = true;
    for (quorvMsg* message : panel->m_messages)
    {
        if (!panel->PassesFilters(message))
            continue;
        if (passing >= rows.size() || rows[passing].m_message != message)
            equal = false;
        ++passing;
    }
    return equal && passing == rows.size();
}

// Whether the list has examined every stored message.
inline bool CaughtUp(quorvMessageListPanel* panel, wxMutex* lock)
{
    quorvLocker locker(lock);
    return !panel->m_updating && !panel->m_sliceTimer.IsRunning() &&
           (panel->m_messages.empty() || panel->m_nextMessageNumber > panel->m_messages.back()->m_number);
}

inline double CpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The calling thread's CPU time: what the benches' own checks cost the GUI thread.
inline double ThreadCpuSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
