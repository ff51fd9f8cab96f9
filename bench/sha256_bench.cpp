// Time of one HMAC-SHA256 over typical PTP message sizes, as the dissector computes it per
// authenticated frame.
#include "core/wire/sha256.h"

#include <chrono>
#include <cstdio>
#include <vector>

// Hashes messages of five sizes 200000 times each under one fixed key and prints the mean time per
// call and the throughput.
int main()
{
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = uint8_t(i * 7 + 1);
    for (size_t length : {44, 64, 108, 300, 1500})
    {
        std::vector<uint8_t> message(length, 0xA5);
        uint8_t digest[SHA256_DIGEST_BYTES] = {};
        const int rounds = 200000;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
        {
            // Each input takes a byte of the digest before it, so the calls form a chain and
            // cannot overlap.
            message[0] = digest[0];
            // Both lengths are in bits: 256 for the 32-byte key, 352 for 44 bytes.
            HmacSha256Digest(digest, key, 256, message.data(), uint32_t(8 * length));
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        printf("HMAC-SHA256 %4zu bytes: %7.1f ns/op, %6.1f MB/s\n", length, seconds * 1e9 / rounds,
               double(length) * rounds / seconds / 1e6);
    }
    return 0;
}
