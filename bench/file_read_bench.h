// Waiting for the capture path to read a file, shared by the benchmarks that load one. A file
// that breaks off part-way is never "read" in the sense of PcapIsCaptureFileRead, so the
// benchmarks wait for the end of the read, whatever it was, within a deadline, and say how it went
// before they stop the capture (which forgets the outcome).
#pragma once

#include "core/base/result.h"
#include "core/capture/capture.h"

#include <chrono>
#include <cstdio>
#include <thread>

// How long a benchmark waits for a file's read to end before it gives up.
constexpr std::chrono::seconds kBenchFileReadDeadline{600};

// The open file's thread has stopped reading: at the file's end or at its first unreadable record.
inline bool BenchFileReadEnded()
{
    return PcapGetCaptureFileOutcome().ended;
}

// Sleeps in steps of poll until the read has ended or the deadline has passed; whether it ended.
inline bool BenchWaitForFileRead(std::chrono::microseconds poll,
                                 std::chrono::seconds deadline = kBenchFileReadDeadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!BenchFileReadEnded())
    {
        if (std::chrono::steady_clock::now() >= end)
            return BenchFileReadEnded();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// True when the file was read whole. Otherwise says on stderr how far the read came and why:
// the measurements of such a run are not those of the file.
inline bool BenchReportFileRead(bool ended, std::chrono::seconds deadline = kBenchFileReadDeadline)
{
    if (!ended)
    {
        std::fprintf(stderr, "the file was not read within %lld s\n",
                     static_cast<long long>(deadline.count()));
        return false;
    }
    const quorvCaptureFileOutcome outcome = PcapGetCaptureFileOutcome();
    if (ResultSucceeded(outcome.status))
        return true;
    std::fprintf(stderr, "the file was not read whole: %llu frames %s: %s\n",
                 static_cast<unsigned long long>(outcome.frames),
                 outcome.endedEarly ? "handed on, then the read ended early" : "handed on, but",
                 static_cast<const char*>(outcome.text.utf8_str()));
    return false;
}
