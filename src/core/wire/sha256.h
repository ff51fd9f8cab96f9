// SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104), used to verify the ICV of PTP AUTHENTICATION
// TLVs. Lengths are counted in bits. Nothing here allocates: contexts live on the caller's stack.
//
// A bit count that ends inside a byte takes that byte's leading bits; the bits after the count
// never influence a result.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t SHA256_BLOCK_BYTES = 64;
constexpr size_t SHA256_DIGEST_BYTES = 32;

struct Sha256Context
{
    uint32_t m_hash[8];
    uint64_t m_bitCount; // bits compressed so far
};

struct HmacSha256Context
{
    Sha256Context m_inner;
    Sha256Context m_outer;
};

void Sha256Begin(Sha256Context* context);
// Compresses one whole 64-byte block.
void Sha256Block(Sha256Context* context, const uint8_t* block);
// Compresses the whole blocks of data, then the padded rest with the total length.
void Sha256End(Sha256Context* context, const uint8_t* data, uint32_t bitCount);
void Sha256Store(uint8_t* digest, const Sha256Context* context);
void Sha256Digest(uint8_t* digest, const uint8_t* data, uint32_t bitCount);

void HmacSha256Begin(HmacSha256Context* context, const uint8_t* key, uint16_t keyBitCount);
void HmacSha256Block(HmacSha256Context* context, const uint8_t* block);
void HmacSha256End(HmacSha256Context* context, const uint8_t* data, uint32_t bitCount);
void HmacSha256Finish(uint8_t* digest, HmacSha256Context* context);
void HmacSha256Digest(uint8_t* digest, const uint8_t* key, uint16_t keyBitCount, const uint8_t* message,
                      uint32_t messageBitCount);

// True when the two ranges hold the same bytes. Takes the same time wherever they differ, so an
// ICV check does not tell a forger how many leading bytes of a guess were right.
bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t length);
