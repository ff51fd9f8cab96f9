/*
 * Hashes bit strings with SHA-256 and builds HMAC-SHA256 from two such hashes. A context carries
 * the running hash and the bits counted so far: Begin sets both, Block feeds one whole block
 * through Compress, End adds the rest with padding and length, and Store writes the digest
 * big-endian. End must come once and last, because the hash then already contains the padding. The
 * HMAC functions follow the same order on an inner context, and Finish hashes the inner digest
 * into the outer one.
 */
#include "core/wire/sha256.h"

#include <cstring>

namespace
{

const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

const uint32_t kInitialHash[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n must lie between 1 and 31, since a shift by 32 bits is undefined for n = 0.
inline uint32_t Rotr(uint32_t x, unsigned n)
{
    return (x >> n) | (x << (32 - n));
}

inline uint32_t LoadBe32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a promoted int, a byte of 0x80 or more would not
    // fit when shifted by 24.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// One round with the working variables renamed instead of shifted: only d and h change.
inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                  uint32_t& h, uint32_t kw)
{
    uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kw;
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    d += t1;
    h = t1 + t2;
}

void Compress(uint32_t* hash, const uint8_t* block)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBe32(block + 4 * i);
    // Each further word depends only on earlier ones, so the schedule fills in ascending order:
    // w[16] takes w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i)
    {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    // Each call passes the names moved on by one, so the h just written is the next round's a.
    // After eight calls every name is back in its place, hence the step of 8.
    for (int i = 0; i < 64; i += 8)
    {
        Round(a, b, c, d, e, f, g, h, kRoundConstants[i] + w[i]);
        Round(h, a, b, c, d, e, f, g, kRoundConstants[i + 1] + w[i + 1]);
        Round(g, h, a, b, c, d, e, f, kRoundConstants[i + 2] + w[i + 2]);
        Round(f, g, h, a, b, c, d, e, kRoundConstants[i + 3] + w[i + 3]);
        Round(e, f, g, h, a, b, c, d, kRoundConstants[i + 4] + w[i + 4]);
        Round(d, e, f, g, h, a, b, c, kRoundConstants[i + 5] + w[i + 5]);
        Round(c, d, e, f, g, h, a, b, kRoundConstants[i + 6] + w[i + 6]);
        Round(b, c, d, e, f, g, h, a, kRoundConstants[i + 7] + w[i + 7]);
    }
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
}

// Copies the leading bitCount bits of data (at most 512) into a zeroed 64-byte block.
void LoadBits(uint8_t* block, const uint8_t* data, uint32_t bitCount)
{
    memset(block, 0, SHA256_BLOCK_BYTES);
    // Rounds up to whole bytes: 12 bits copy 2 bytes, and the mask 0xF0 then clears the low half
    // of the second. With no bits, data is not touched and may be null.
    size_t bytes = (bitCount + 7) / 8;
    if (bytes == 0)
        return;
    memcpy(block, data, bytes);
    if (unsigned partial = bitCount % 8)
        block[bytes - 1] &= uint8_t(0xFF << (8 - partial));
}

} // namespace

void Sha256Begin(Sha256Context* context)
{
    memcpy(context->m_hash, kInitialHash, sizeof kInitialHash);
    context->m_bitCount = 0;
}

void Sha256Block(Sha256Context* context, const uint8_t* block)
{
    Compress(context->m_hash, block);
    context->m_bitCount += 512;
}

void Sha256End(Sha256Context* context, const uint8_t* data, uint32_t bitCount)
{
    for (uint32_t whole = bitCount / 512; whole > 0; --whole, data += SHA256_BLOCK_BYTES)
        Sha256Block(context, data);

    uint32_t rest = bitCount % 512;
    // Taken after the loop, so that it includes the whole blocks just compressed and those fed in
    // before this call.
    uint64_t total = context->m_bitCount + rest;
    uint8_t tail[2 * SHA256_BLOCK_BYTES];
    LoadBits(tail, data, rest);
    memset(tail + SHA256_BLOCK_BYTES, 0, SHA256_BLOCK_BYTES);
    // The end marker is the one bit right after the message.
    tail[rest / 8] |= uint8_t(0x80 >> (rest % 8));
    // The marker's byte and the 8 length bytes must fit behind the message. A rest of 447 bits
    // uses 56 bytes and fits in one block; 448 bits use 57 and need a second.
    size_t used = rest / 8 + 1;
    size_t blocks = used + 8 > SHA256_BLOCK_BYTES ? 2 : 1;
    uint8_t* length = tail + blocks * SHA256_BLOCK_BYTES - 8;
    StoreBe32(length, uint32_t(total >> 32));
    StoreBe32(length + 4, uint32_t(total));

    Compress(context->m_hash, tail);
    if (blocks == 2)
        Compress(context->m_hash, tail + SHA256_BLOCK_BYTES);
    context->m_bitCount = total;
}

void Sha256Store(uint8_t* digest, const Sha256Context* context)
{
    for (int i = 0; i < 8; ++i)
        StoreBe32(digest + 4 * i, context->m_hash[i]);
}

void Sha256Digest(uint8_t* digest, const uint8_t* data, uint32_t bitCount)
{
    Sha256Context context;
    Sha256Begin(&context);
    Sha256End(&context, data, bitCount);
    Sha256Store(digest, &context);
}

void HmacSha256Begin(HmacSha256Context* context, const uint8_t* key, uint16_t keyBitCount)
{
    uint8_t block[SHA256_BLOCK_BYTES];
    if (keyBitCount > 512)
    {
        // The digest fills only the first 32 bytes; the other 32 must be zero to complete the key
        // block.
        memset(block, 0, sizeof block);
        Sha256Digest(block, key, keyBitCount);
    }
    else
        LoadBits(block, key, keyBitCount);

    for (uint8_t& byte : block)
        byte ^= 0x36;
    Sha256Begin(&context->m_inner);
    Sha256Block(&context->m_inner, block);
    // The combined XOR of 0x6A removes the inner pad and applies the outer one, so the key block
    // need not be loaded again.
    for (uint8_t& byte : block)
        byte ^= 0x36 ^ 0x5C;
    Sha256Begin(&context->m_outer);
    Sha256Block(&context->m_outer, block);
}

void HmacSha256Block(HmacSha256Context* context, const uint8_t* block)
{
    Sha256Block(&context->m_inner, block);
}

void HmacSha256End(HmacSha256Context* context, const uint8_t* data, uint32_t bitCount)
{
    Sha256End(&context->m_inner, data, bitCount);
}

void HmacSha256Finish(uint8_t* digest, HmacSha256Context* context)
{
    uint8_t inner[SHA256_DIGEST_BYTES];
    Sha256Store(inner, &context->m_inner);
    // Needs HmacSha256End to have run on the inner context. The outer one has already counted the
    // 512 bits of its key block, so its padded length is 768. This ends it too: another message
    // needs HmacSha256Begin again.
    Sha256End(&context->m_outer, inner, 8 * SHA256_DIGEST_BYTES);
    Sha256Store(digest, &context->m_outer);
}

void HmacSha256Digest(uint8_t* digest, const uint8_t* key, uint16_t keyBitCount, const uint8_t* message,
                      uint32_t messageBitCount)
{
    HmacSha256Context context;
    HmacSha256Begin(&context, key, keyBitCount);
    for (uint32_t whole = messageBitCount / 512; whole > 0; --whole, message += SHA256_BLOCK_BYTES)
        HmacSha256Block(&context, message);
    // Runs even when no bits remain, because the padding is added here. A message of 1000 bits
    // gives one block and a rest of 488.
    HmacSha256End(&context, message, messageBitCount % 512);
    HmacSha256Finish(digest, &context);
}

bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t length)
{
    // volatile keeps the compiler from turning the loop into an early-exit comparison.
    volatile uint8_t difference = 0;
    // OR keeps every differing bit set whatever follows; a length of 0 compares as equal.
    for (size_t i = 0; i < length; ++i)
        difference = difference | uint8_t(a[i] ^ b[i]);
    return difference == 0;
}
