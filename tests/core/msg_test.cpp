/*
 * Checks how message records behave once a message list has made them: how frame bytes sit in
 * block memory, what the accessors return, and when blocks are freed. A message's portion holds
 * the frame followed by a copy area of the same length. Tests for dissected values write header
 * records there, set the message's pointers to them by hand and read the results through the
 * accessors. Messages start with one reference, which the test gives back with Release, and blocks
 * are expected to go with their last message.
 */
#include "core/msg.h"

#include "core/memory.h"
#include "core/msglist.h"
#include "store_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using quorvtest::NewMessage;

namespace
{
class MsgTest : public ::testing::Test
{
protected:
    // Declared before m_store, which is given its address: members are destroyed in reverse order,
    // so the lock outlives the store.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList m_store{&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT)};

    // A record of type T in the message's copy area at the given frame offset, as the dissector
    // places it.
    template <typename T> static T* CopyAt(quorvMsg* message, uint32_t offset)
    {
        // The offset counts from the frame's start, so offset 14 in a 100-byte message lands at
        // m_data + 114. m_data must not be null, and offset plus the size of T must stay within
        // m_length or the record runs out of the copy area.
        return reinterpret_cast<T*>(message->m_data + message->m_length + offset);
    }
};

// Version 1 header whose subdomain field holds exactly the given 16 bytes.
void SetSubdomain(PtpV1Header* header, const char (&text)[17])
{
    // The parameter has 17 chars because a full 16-character literal also carries a terminator,
    // which is left out here so that the field can be unterminated.
    memcpy(header->subdomain, text, 16);
}
} // namespace

TEST_F(MsgTest, ConstructionCopiesFrameAndLeavesCopyAreaZero)
{
    quorvMsg* message = NewMessage(m_store, 100, {1700000000, 123456});
    ASSERT_NE(message->m_block, nullptr);
    ASSERT_NE(message->m_data, nullptr);
    EXPECT_EQ(message->GetNumber(), 1);
    EXPECT_EQ(message->GetLength(), 100u);
    EXPECT_EQ(message->GetRefCount(), 1);
    EXPECT_EQ(message->GetClassId(), QUORV_CLASS_MSG);
    EXPECT_EQ(message->m_captureTime.seconds, 1700000000);
    EXPECT_EQ(message->m_captureTime.microseconds, 123456);
    // 100 bytes of frame plus 100 bytes of copy area.
    EXPECT_EQ(message->m_block->m_inUse, 200u);
    for (uint32_t i = 0; i < 100; ++i)
    {
        EXPECT_EQ(message->m_data[i], uint8_t(i % 251)) << i;
        EXPECT_EQ(message->m_data[100 + i], 0) << i;
    }
    message->Release();
}

TEST_F(MsgTest, UndissectedMessageReportsNothing)
{
    quorvMsg* message = NewMessage(m_store, 60);
    EXPECT_EQ(message->GetMessageType(), -1);
    // Version falls back to 1 without any header, while domain and sequence id give -1, so a
    // version of 1 does not prove that a version 1 header was found.
    EXPECT_EQ(message->GetVersion(), 1);
    EXPECT_EQ(message->GetSdoId(), 0);
    EXPECT_EQ(message->GetDomain(), -1);
    EXPECT_EQ(message->GetSequenceId(), -1);
    EXPECT_TRUE(message->IsUdpChecksumOk());
    EXPECT_EQ(message->GetTlv(0), nullptr);
    EXPECT_EQ(message->GetEthernet(), nullptr);
    EXPECT_EQ(message->GetTimestamp(), nullptr);
    EXPECT_EQ(message->m_dev, nullptr);
    EXPECT_EQ(message->m_intf, nullptr);
    EXPECT_FALSE(message->m_isDuplicate);
    EXPECT_EQ(message->m_protocol, QUORV_PROTOCOL_ALL);
    EXPECT_EQ(message->m_authResult, QUORV_AUTH_NONE);
    EXPECT_TRUE(message->m_tlvs.empty());
    // Zero capacity shows that a message without TLVs has no heap storage set aside for them.
    EXPECT_EQ(message->m_tlvs.capacity(), 0u);
    message->Release();
}

TEST_F(MsgTest, VersionAndSdoIdFromTheV2Header)
{
    struct Case
    {
        uint8_t versionByte;
        uint8_t byte0;
        uint8_t minorSdoId;
        int32_t version;
        uint16_t sdoId;
    };
    // The version byte is reported whole, 0x12 and not 2. The low four bits of byte0 stay out of
    // the sdoId: 0xFB with 0xFF gives 0xF << 8 | 0xFF = 0xFFF, and 0x0B with 0x00 gives 0.
    const Case cases[] = {
        {0x12, 0x1B, 0x23, 0x12, 0x123}, // 2.1: majorSdoId 1, minorSdoId 0x23
        {0x02, 0x1B, 0x23, 0x02, 0},     // 2.0: transportSpecific and reserved byte are no sdoId
        {0x12, 0xFB, 0xFF, 0x12, 0xFFF},
        {0x12, 0x0B, 0x00, 0x12, 0},
    };
    for (const Case& c : cases)
    {
        quorvMsg* message = NewMessage(m_store, 14 + 44);
        PtpHeader* header = CopyAt<PtpHeader>(message, 14);
        header->majorSdoIdMessageType = c.byte0;
        header->version = c.versionByte;
        header->minorSdoId = c.minorSdoId;
        header->domainNumber = 44;
        // Read back unswapped, so the record holds host byte order. The value is above 0x7FFF and
        // would turn negative if it passed through a signed 16-bit type, where -1 means no
        // sequence id.
        header->sequenceId = 0xBEEF;
        message->m_ptpHeader = header;
        EXPECT_EQ(message->GetVersion(), c.version) << int(c.versionByte);
        EXPECT_EQ(message->GetSdoId(), c.sdoId) << int(c.versionByte) << " " << int(c.byte0);
        EXPECT_EQ(message->GetDomain(), 44);
        EXPECT_EQ(message->GetSequenceId(), 0xBEEF);
        message->Release();
    }
}

TEST_F(MsgTest, DomainFromTheV1Subdomain)
{
    struct Case
    {
        char subdomain[17];
        int32_t domain;
    };
    // Names match whole and without regard to case: "_alt2" gives 2, but the longer "_DFLTX" and
    // the shorter "_DFL" both give -1.
    const Case cases[] = {
        {"_DFLT\0\0\0\0\0\0\0\0\0\0\0", 0},
        {"_ALT1\0\0\0\0\0\0\0\0\0\0\0", 1},
        {"_alt2\0\0\0\0\0\0\0\0\0\0\0", 2},
        {"_AlT3\0junk\0\0\0\0\0", 3}, // the comparison ends at the first zero byte
        {"_DFLTX\0\0\0\0\0\0\0\0\0\0", -1},
        {"_DFL\0\0\0\0\0\0\0\0\0\0\0\0", -1},
        {"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", -1},
        {"_ALT2ABCDEFGHIJK", -1}, // 16 bytes without a terminator
    };
    for (const Case& c : cases)
    {
        quorvMsg* message = NewMessage(m_store, 14 + 40 + 84);
        PtpV1Header* header = CopyAt<PtpV1Header>(message, 14);
        SetSubdomain(header, c.subdomain);
        header->sequenceId = 77;
        message->m_ptpV1Header = header;
        EXPECT_EQ(message->GetDomain(), c.domain) << c.subdomain;
        EXPECT_EQ(message->GetVersion(), 1);
        EXPECT_EQ(message->GetSdoId(), 0);
        EXPECT_EQ(message->GetSequenceId(), 77);
        message->Release();
    }
}

// The subdomain is the last thing the domain look-up may read: a header cut off right after it
// must not be read any further.
TEST_F(MsgTest, UnterminatedSubdomainIsNotReadPastItsSixteenBytes)
{
    // The heap buffer ends exactly with the subdomain, so a memory checker such as
    // AddressSanitizer can catch a read one byte further. In a complete header that read would
    // land in the next field unnoticed.
    constexpr size_t end = offsetof(PtpV1Header, subdomain) + 16;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[end]);
    memset(bytes.get(), 'A', end);
    quorvMsg* message = NewMessage(m_store, 60);
    message->m_ptpV1Header = reinterpret_cast<PtpV1Header*>(bytes.get());
    EXPECT_EQ(message->GetDomain(), -1);
    // The field now holds "_DFLT" and eleven 'A's with no zero byte, so matching only the first
    // five characters would wrongly give domain 0.
    memcpy(bytes.get() + offsetof(PtpV1Header, subdomain), "_DFLT", 5);
    EXPECT_EQ(message->GetDomain(), -1);
    // The header belongs to bytes and not to the message, so the pointer is taken back before the
    // message is released.
    message->m_ptpV1Header = nullptr;
    message->Release();
}

TEST_F(MsgTest, TlvIndexAndUdpChecksum)
{
    quorvMsg* message = NewMessage(m_store, 120);
    message->m_tlvs.push_back(CopyAt<PtpTlv>(message, 76));
    message->m_tlvs.push_back(CopyAt<PtpTlv>(message, 90));
    EXPECT_EQ(message->GetTlv(0), CopyAt<PtpTlv>(message, 76));
    EXPECT_EQ(message->GetTlv(1), CopyAt<PtpTlv>(message, 90));
    EXPECT_EQ(message->GetTlv(2), nullptr);
    // The largest index guards against a bounds check that adds one to it, which would wrap to 0
    // and pass.
    EXPECT_EQ(message->GetTlv(0xFFFFFFFF), nullptr);

    UdpHeader* udp = CopyAt<UdpHeader>(message, 34);
    message->m_udp = udp;
    udp->checksum = 0x1234;
    // The check compares this value, kept in the message, with the checksum field of the UDP
    // header.
    message->m_udpChecksum = 0x1234;
    EXPECT_TRUE(message->IsUdpChecksumOk());
    message->m_udpChecksum = 0x1235;
    EXPECT_FALSE(message->IsUdpChecksumOk());
    message->Release();
}

TEST_F(MsgTest, FrameTooLargeForABlockHoldsNoBytes)
{
    // Twice the frame length no longer fits in a 4 MiB block.
    quorvMsg* message = NewMessage(m_store, QUORV_MEMORY_BLOCK_SIZE / 2 + 1);
    // The message still exists and reports its full length, so code that reads the bytes must test
    // m_data and not rely on GetLength. Here 2 * 2097153 = 4194306, two bytes more than a block.
    EXPECT_EQ(message->m_block, nullptr);
    EXPECT_EQ(message->m_data, nullptr);
    EXPECT_EQ(message->GetLength(), QUORV_MEMORY_BLOCK_SIZE / 2 + 1);
    EXPECT_TRUE(m_store.m_memoryManager->m_blocks.empty());
    message->Release();

    // With null for all four pointers there is no memory to draw on, so even 10 bytes get no
    // block.
    quorvMsg* unmanaged = new quorvMsg(&m_lock, 1, nullptr, nullptr, nullptr, nullptr, 10, {0, 0});
    EXPECT_EQ(unmanaged->m_block, nullptr);
    EXPECT_EQ(unmanaged->m_data, nullptr);
    unmanaged->Release();
}

TEST_F(MsgTest, LargestFrameFillsAWholeBlock)
{
    quorvMsg* message = NewMessage(m_store, QUORV_MEMORY_BLOCK_SIZE / 2);
    ASSERT_NE(message->m_block, nullptr);
    // 2 * 2097152 = 4194304 bytes, exactly one block, so the size limit is inclusive.
    EXPECT_EQ(message->m_block->m_handedOut, QUORV_MEMORY_BLOCK_SIZE);
    EXPECT_EQ(message->m_data[QUORV_MEMORY_BLOCK_SIZE / 2 - 1], uint8_t((QUORV_MEMORY_BLOCK_SIZE / 2 - 1) % 251));
    message->Release();
    EXPECT_TRUE(m_store.m_memoryManager->m_blocks.empty());
}

// Empty frames still take a portion, so the block is not freed while another one points into it.
TEST_F(MsgTest, EmptyFramesKeepTheirBlockAlive)
{
    quorvMsg* first = NewMessage(m_store, 0);
    quorvMsg* second = NewMessage(m_store, 0);
    ASSERT_NE(first->m_block, nullptr);
    ASSERT_EQ(first->m_block, second->m_block);
    // Two empty frames in one block still get different addresses, which shows that each portion
    // takes up some space.
    EXPECT_NE(first->m_data, second->m_data);
    first->Release();
    // The second message still holds its portion, so the block must survive the first release and
    // go only with the second.
    ASSERT_EQ(m_store.m_memoryManager->m_blocks.size(), 1u);
    EXPECT_EQ(m_store.m_memoryManager->m_blocks[0], second->m_block);
    second->Release();
    EXPECT_TRUE(m_store.m_memoryManager->m_blocks.empty());
}
