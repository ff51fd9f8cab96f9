// Keeps the dissector fuzzer's seed corpus (fuzz/corpus) in step with the frames the tests use:
// a test names each frame it dissects, and the file of that name must hold its bytes. Run the
// tests with QUORV_WRITE_FUZZ_CORPUS=1 to write the missing files.
#pragma once

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvtest
{
inline std::string FuzzCorpusDir()
{
    return std::string(QUORV_TEST_DATA) + "/../../fuzz/corpus";
}

// A name from the frame's bytes, for frames that have no name of their own.
inline std::string FixtureName(const std::vector<uint8_t>& frame)
{
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (uint8_t byte : frame)
        hash = (hash ^ byte) * 1099511628211ull;
    char name[32];
    snprintf(name, sizeof name, "fixture-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

inline void ExpectInFuzzCorpus(const std::string& name, const std::vector<uint8_t>& frame)
{
    const std::string path = FuzzCorpusDir() + "/" + name;
    const std::string bytes(frame.begin(), frame.end());
    if (ReadFile(path) == bytes)
        return;
    if (getenv("QUORV_WRITE_FUZZ_CORPUS"))
        WriteFile(path, bytes);
    else
        ADD_FAILURE() << "the fuzzer's seed corpus lacks " << path
                      << "; run the tests with QUORV_WRITE_FUZZ_CORPUS=1 to add it";
}
} // namespace quorvtest
