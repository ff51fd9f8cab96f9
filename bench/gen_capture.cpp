// Writes a large synthetic PTP capture (classic pcap, Ethernet) for the load benchmark.
//
//     gen_capture FILE [FRAMES] [SEED] [CLOCKS]
//
// FRAMES defaults to 1000000, SEED to 1; the same seed gives the same file. CLOCKS makes the plant
// about that large (default: about 50 clocks). The traffic is
// described in tests/core/synthetic_capture.h, which the stress test shares.
#include "../tests/core/synthetic_capture.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: %s FILE [FRAMES] [SEED] [CLOCKS]\n", argv[0]);
        return 2;
    }
    const uint64_t frames = argc > 2 ? strtoull(argv[2], nullptr, 10) : 1000000;
    const uint64_t seed = argc > 3 ? strtoull(argv[3], nullptr, 10) : 1;
    const uint32_t clocks = argc > 4 ? uint32_t(strtoul(argv[4], nullptr, 10)) : 0;
    FILE* file = fopen(argv[1], "wb");
    if (!file)
    {
        perror(argv[1]);
        return 1;
    }
    const uint64_t written = quorvsynth::WriteSyntheticCapture(file, frames, seed, clocks);
    if (fclose(file) != 0)
    {
        perror(argv[1]);
        return 1;
    }
    printf("%llu frames written to %s\n", (unsigned long long)written, argv[1]);
    return 0;
}
