/*
 * Checks the SHA-256 and HMAC-SHA-256 functions in three ways: against fixed digests, against
 * OpenSSL on the same input, and one-shot calls against block-by-block calls. The helpers turn
 * text or random draws into byte vectors and digests into lowercase hex, so results compare as
 * strings and a failure prints readably. The functions under test take lengths in bits while the
 * vectors count bytes, hence the factor of 8 at the calls. The random generators have fixed seeds,
 * so a failing round can be run again.
 */
#include "core/wire/sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Writes the high half of each byte first, so 0xBA becomes "ba", the order used in the expected
// digests.
std::string Hex(const uint8_t* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i)
    {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
    }
    return text;
}

std::string Sha256Hex(const Bytes& data)
{
    uint8_t digest[SHA256_DIGEST_BYTES];
    Sha256Digest(digest, data.data(), uint32_t(8 * data.size()));
    return Hex(digest, sizeof digest);
}

// The key length is passed as a 16-bit count of bits, so a key may have at most 8191 bytes here; a
// longer one would wrap. The longest key in these tests, 300 bytes, gives 2400.
std::string HmacHex(const Bytes& key, const Bytes& message)
{
    uint8_t digest[SHA256_DIGEST_BYTES];
    HmacSha256Digest(digest, key.data(), uint16_t(8 * key.size()), message.data(),
                     uint32_t(8 * message.size()));
    return Hex(digest, sizeof digest);
}

std::string OpenSslHmacHex(const Bytes& key, const Bytes& message)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty vector may return a null data pointer. Pointing at a real byte with length 0 keeps
    // null out of the OpenSSL call, and the byte is never read.
    static const uint8_t none = 0;
    HMAC(EVP_sha256(), key.empty() ? &none : key.data(), int(key.size()),
         message.empty() ? &none : message.data(), message.size(), digest, &length);
    return Hex(digest, length);
}

// Takes the generator by reference so that each call continues the sequence; a copy would give the
// same bytes again. Each byte is the low 8 bits of one draw.
Bytes RandomBytes(std::mt19937& random, size_t length)
{
    Bytes bytes(length);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

} // namespace

TEST(Sha256, FipsVectors)
{
    struct Case
    {
        const char* message;
        const char* digest;
    };
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // 448 bits: the end marker fits, the length does not, so padding takes a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sha256Hex(FromText(c.message)), c.digest) << '"' << c.message << '"';

    // A null pointer with no bits is the empty message, not a read.
    uint8_t digest[SHA256_DIGEST_BYTES];
    Sha256Digest(digest, nullptr, 0);
    EXPECT_EQ(Hex(digest, sizeof digest), cases[1].digest);
}

TEST(Sha256, EveryPaddingLengthAgreesWithOpenSsl)
{
    // Lengths 0..200 pass every position of the end marker in the last block, for up to four blocks.
    std::mt19937 random(4231);
    // The step that matters most is from 55 to 56 bytes: 55 + 1 marker byte + 8 length bytes fill
    // one block of 64 exactly, and one byte more needs a second.
    for (size_t length = 0; length <= 200; ++length)
    {
        Bytes data = RandomBytes(random, length);
        uint8_t expected[SHA256_DIGEST_LENGTH];
        SHA256(data.data(), data.size(), expected);
        EXPECT_EQ(Sha256Hex(data), Hex(expected, sizeof expected)) << "length " << length;
    }
}

TEST(HmacSha256, Rfc4231Vectors)
{
    struct Case
    {
        int number;
        Bytes key;
        std::string message;
        const char* mac;
    };
    const Case cases[] = {
        {1, Bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {2, FromText("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // A 131-byte key is longer than a block and is hashed first.
        {6, Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HmacHex(c.key, FromText(c.message)), c.mac) << "RFC 4231 case " << c.number;
}

TEST(HmacSha256, KeyAndMessageAtTheBlockBoundary)
{
    std::mt19937 random(65);
    const Bytes message64 = RandomBytes(random, 64);
    // One key shorter than a block, one that fills it exactly and the first length that has to be
    // hashed.
    for (size_t keyLength : {32, 64, 65})
    {
        Bytes key = RandomBytes(random, keyLength);
        EXPECT_EQ(HmacHex(key, message64), OpenSslHmacHex(key, message64)) << "key " << keyLength;
    }

    // A 65-byte (520-bit) key acts exactly like its digest; a 64-byte one is used as it is.
    Bytes key65 = RandomBytes(random, 65);
    Bytes hashed(SHA256_DIGEST_BYTES);
    Sha256Digest(hashed.data(), key65.data(), 520);
    EXPECT_EQ(HmacHex(key65, message64), HmacHex(hashed, message64));
    Bytes key64(key65.begin(), key65.begin() + 64);
    // The buffer now holds the digest of the 64-byte key. The MACs must differ, which would fail
    // if a key of exactly one block were hashed too.
    Sha256Digest(hashed.data(), key64.data(), 512);
    EXPECT_NE(HmacHex(key64, message64), HmacHex(hashed, message64));
}

TEST(HmacSha256, RandomPairsAgreeWithOpenSslAndIncrementalPath)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> lengths(0, 300);
    for (int round = 0; round < 1000; ++round)
    {
        Bytes key = RandomBytes(random, lengths(random));
        Bytes message = RandomBytes(random, lengths(random));
        const std::string expected = OpenSslHmacHex(key, message);
        ASSERT_EQ(HmacHex(key, message), expected)
            << "round " << round << ", key " << key.size() << ", message " << message.size();

        // The incremental calls take whole blocks; stop after a random number of them and let
        // the end call take the rest, which may still hold whole blocks.
        size_t blocks = std::uniform_int_distribution<size_t>(0, message.size() / SHA256_BLOCK_BYTES)(random);
        HmacSha256Context hmac;
        HmacSha256Begin(&hmac, key.data(), uint16_t(8 * key.size()));
        Sha256Context sha;
        Sha256Begin(&sha);
        const uint8_t* p = message.data();
        // The pointer advances with the block count, so after the loop it stands at the first byte
        // not yet consumed, where both end calls start.
        for (size_t i = 0; i < blocks; ++i, p += SHA256_BLOCK_BYTES)
        {
            HmacSha256Block(&hmac, p);
            Sha256Block(&sha, p);
        }
        // For a message of 200 bytes the block count is drawn from 0 to 3. With 1 block taken, 136
        // bytes or 1088 bits remain, two whole blocks and 8 bytes.
        uint32_t restBits = uint32_t(8 * (message.size() - blocks * SHA256_BLOCK_BYTES));
        HmacSha256End(&hmac, p, restBits);
        uint8_t digest[SHA256_DIGEST_BYTES];
        HmacSha256Finish(digest, &hmac);
        ASSERT_EQ(Hex(digest, sizeof digest), expected)
            << "round " << round << ", " << blocks << " blocks first";

        Sha256End(&sha, p, restBits);
        Sha256Store(digest, &sha);
        ASSERT_EQ(Hex(digest, sizeof digest), Sha256Hex(message)) << "round " << round;
    }
}

TEST(HmacSha256, BitsPastTheCountAreIgnored)
{
    // 13 bits of message, 261 bits of key: the stray low bits of each last byte must not count.
    const Bytes key = Bytes(33, 0x5A);
    Bytes keyDirty = key;
    keyDirty[32] = 0x5F;
    const Bytes message = {0xA5, 0xF8};
    const Bytes messageDirty = {0xA5, 0xFF};
    uint8_t clean[SHA256_DIGEST_BYTES], dirty[SHA256_DIGEST_BYTES], whole[SHA256_DIGEST_BYTES];
    // 261 bits are 32 whole bytes and the top 5 bits of the last, 01011 in both 0x5A and 0x5F. 13
    // bits are one byte and the top 5 bits of the next, 11111 in both 0xF8 and 0xFF.
    HmacSha256Digest(clean, key.data(), 261, message.data(), 13);
    HmacSha256Digest(dirty, keyDirty.data(), 261, messageDirty.data(), 13);
    EXPECT_EQ(Hex(clean, 32), Hex(dirty, 32));
    // The three added bits are zero, yet the MAC must change, because the bit count itself goes
    // into the padding.
    HmacSha256Digest(whole, key.data(), 261, message.data(), 16);
    EXPECT_NE(Hex(clean, 32), Hex(whole, 32));

    Sha256Digest(clean, message.data(), 13);
    Sha256Digest(dirty, messageDirty.data(), 13);
    EXPECT_EQ(Hex(clean, 32), Hex(dirty, 32));
}

TEST(ConstantTimeEqual, ComparesEveryByte)
{
    const uint8_t icv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_TRUE(ConstantTimeEqual(icv, icv, sizeof icv));
    EXPECT_TRUE(ConstantTimeEqual(nullptr, nullptr, 0));
    for (size_t i = 0; i < sizeof icv; ++i)
        for (uint8_t flip : {0x01, 0x80})
        {
            // A fresh copy for each flip, so exactly one bit differs, the lowest or the highest of
            // one byte.
            uint8_t other[16];
            memcpy(other, icv, sizeof other);
            other[i] ^= flip;
            EXPECT_FALSE(ConstantTimeEqual(icv, other, sizeof icv)) << "byte " << i << " flip " << int(flip);
        }
}
