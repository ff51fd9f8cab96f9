#include "core/store/msg.h"

#include "core/model/dev.h"
#include "core/store/memory.h"
#include "core/store/msglist.h"
#include "core/base/types.h"
#include "core/store_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using quorvtest::NewMessage;

namespace
{
class MsgTest : public ::testing::Test
{
protected:
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList m_store{&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT)};

    // A record of type T in the message's copy area at the given frame offset, as the dissector
    // places it.
    template <typename T> static T* CopyAt(quorvMsg* message, uint32_t offset)
    {
        return reinterpret_cast<T*>(message->m_data + message->m_length + offset);
    }
};

// Version 1 header whose subdomain field holds exactly the given 16 bytes.
void SetSubdomain(PtpV1Header* header, const char (&text)[17])
{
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
    EXPECT_EQ(message->m_block->m_inUse, 200u);
    for (uint32_t i = 0; i < 100; ++i)
    {
        EXPECT_EQ(message->m_data[i], uint8_t(i % 251)) << i;
        EXPECT_EQ(message->m_data[100 + i], 0) << i;
    }
    message->Release();
}

// Record offsets are 16 bits: only a frame's first QUORV_MSG_MAX_LENGTH bytes are dissected, the
// whole frame is kept, and a record ending in the last dissected byte is still found.
TEST_F(MsgTest, LongFrameIsDissectedUpToItsFirst65535Bytes)
{
    for (const uint32_t length : {QUORV_MSG_MAX_LENGTH, QUORV_MSG_MAX_LENGTH + 1, 70000u})
    {
        // Sync over IEEE 802.3, zero fill, then a trailer (time stamp, portstamp, FCS) that ends
        // with the last dissected byte.
        std::vector<uint8_t> frame(length, 0);
        frame[12] = 0x88;
        frame[13] = 0xF7;
        frame[15] = 0x02; // versionPTP
        frame[17] = 44;   // messageLength
        frame[QUORV_MSG_MAX_LENGTH - 15] = 0x11;
        frame[QUORV_MSG_MAX_LENGTH - 14] = 0x22; // the time stamp's seconds
        frame[QUORV_MSG_MAX_LENGTH - 5] = 0x33;  // the portstamp's low byte
        const uint8_t fcs[4] = {1, 2, 3, 0x5A};
        memcpy(&frame[QUORV_MSG_MAX_LENGTH - 4], fcs, 4);
        for (uint32_t i = QUORV_MSG_MAX_LENGTH; i < length; ++i)
            frame[i] = 0xEE;
        quorvMsg* message =
            new quorvMsg(&m_lock, 1, nullptr, nullptr, m_store.m_memoryManager, frame.data(), length, {0, 0});
        ASSERT_NE(message->m_data, nullptr) << length;
        EXPECT_EQ(message->GetLength(), length);
        EXPECT_EQ(memcmp(message->m_data, frame.data(), length), 0) << length;
        EXPECT_EQ(message->Dissect(), 1) << length;
        EXPECT_EQ(message->GetMessageType(), QUORV_MSG_SYNC) << length;
        // Every part is found from the end of the dissected bytes, not from the frame's end.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(message->GetTrailerTimestamp()),
                  CopyAt<uint8_t>(message, QUORV_MSG_MAX_LENGTH - 14))
            << length;
        EXPECT_EQ(+message->GetTrailerTimestamp()->seconds, 0x22000000u) << length;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(message->GetTrailerPortstamp16()),
                  CopyAt<uint8_t>(message, QUORV_MSG_MAX_LENGTH - 6))
            << length;
        uint16_t portstamp = 0;
        memcpy(&portstamp, message->GetTrailerPortstamp16(), sizeof portstamp);
        EXPECT_EQ(portstamp, 0x33) << length;
        EXPECT_EQ(message->TrailerTimestampAt(), QUORV_MSG_MAX_LENGTH - 13) << length;
        EXPECT_EQ(message->TrailerPortstamp16At(), QUORV_MSG_MAX_LENGTH - 5) << length;
        EXPECT_EQ(message->TrailerPortstamp8At(), 0) << length;
        ASSERT_NE(message->GetTrailerCrc(), nullptr) << length;
        EXPECT_EQ(*message->GetTrailerCrc(), CopyAt<uint8_t>(message, QUORV_MSG_MAX_LENGTH - 4)) << length;
        EXPECT_EQ(memcmp(*message->GetTrailerCrc(), fcs, 4), 0) << length;
        EXPECT_EQ(message->TrailerCrcAt(), QUORV_MSG_MAX_LENGTH - 3) << length;
        message->Release();
    }
}

TEST_F(MsgTest, UndissectedMessageReportsNothing)
{
    quorvMsg* message = NewMessage(m_store, 60);
    EXPECT_EQ(message->GetMessageType(), -1);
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
    EXPECT_EQ(message->GetTlvCount(), 0u);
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
        header->sequenceId = 0xBEEF;
        message->m_ptpHeaderAt = message->RecordOffset(header);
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
        message->m_ptpV1HeaderAt = message->RecordOffset(header);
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
    constexpr size_t end = offsetof(PtpV1Header, subdomain) + 16;
    // The frame, then a copy area whose allocation ends right after the header's subdomain.
    constexpr uint32_t length = sizeof(PtpV1Header);
    std::unique_ptr<uint8_t[]> frame(new uint8_t[length + end]);
    uint8_t* bytes = frame.get() + length;
    memset(bytes, 'A', end);
    quorvMsg* message = new quorvMsg(&m_lock, 1, nullptr, nullptr, nullptr, nullptr, length, {0, 0});
    message->m_data = frame.get();
    message->m_ptpV1HeaderAt = message->RecordOffset(bytes, sizeof(PtpV1Header));
    EXPECT_EQ(message->GetDomain(), -1);
    memcpy(bytes + offsetof(PtpV1Header, subdomain), "_DFLT", 5);
    EXPECT_EQ(message->GetDomain(), -1);
    message->m_ptpV1HeaderAt = 0;
    message->m_data = nullptr;
    message->Release();
}

TEST_F(MsgTest, TlvIndexAndUdpChecksum)
{
    quorvMsg* message = NewMessage(m_store, 120);
    // Two TLVs one after the other: the first one's length leads to the second.
    CopyAt<PtpTlv>(message, 76)->lengthField = 90 - 76 - PTP_TLV_HEADER_SIZE;
    message->m_tlvAt = message->RecordOffset(CopyAt<PtpTlv>(message, 76), PTP_TLV_HEADER_SIZE);
    message->m_tlvCount = 2;
    EXPECT_EQ(message->GetTlv(0), CopyAt<PtpTlv>(message, 76));
    EXPECT_EQ(message->GetTlv(1), CopyAt<PtpTlv>(message, 90));
    EXPECT_EQ(message->GetTlv(2), nullptr);
    EXPECT_EQ(message->GetTlv(0xFFFFFFFF), nullptr);

    UdpHeader* udp = CopyAt<UdpHeader>(message, 34);
    message->m_udpAt = message->RecordOffset(udp);
    udp->checksum = 0x1234;
    message->m_udpChecksum = 0x1234;
    EXPECT_TRUE(message->IsUdpChecksumOk());
    message->m_udpChecksum = 0x1235;
    EXPECT_FALSE(message->IsUdpChecksumOk());
    message->Release();
}

// An offset field holds copy-area offset + 1 in 16 bits: a record it cannot name, or one not wholly
// in the copy area, gets 0 (absent), never an offset that wrapped around to another record.
TEST_F(MsgTest, RecordOffsetNamesOnlyRecordsItsFieldCanHold)
{
    constexpr uint32_t LENGTH = 70000;
    quorvMsg* message = NewMessage(m_store, LENGTH);
    const uint8_t* copy = message->m_data + LENGTH;
    const struct
    {
        const char* name;
        const void* record;
        size_t size;
        uint16_t expected;
    } cases[] = {
        {"null", nullptr, 1, 0},
        {"first byte", copy, 1, 1},
        {"last offset a field holds", copy + 65534, 1, 65535},
        {"one beyond it", copy + 65535, 1, 0},
        {"two beyond it: would wrap to 1", copy + 65536, 1, 0},
        {"in the frame, not the copy area", message->m_data, 1, 0},
        {"running past the copy area", copy + LENGTH - 2, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message->RecordOffset(c.record, c.size), c.expected) << c.name;
    message->Release();
}

// One pass over the TLVs, each value bounded by its lengthField, stopping when the visitor says so
// and at a TLV whose value would run past the copy area.
TEST_F(MsgTest, ForEachTlvWalksOnceWithinTheCopyArea)
{
    struct Case
    {
        const char* name;
        uint16_t count;
        uint16_t lastLength; // lengthField of the TLV at 90
        size_t stopAfter;    // the visitor returns false after this many
        std::vector<uint16_t> types;
        std::vector<uint32_t> lengths;
    };
    const Case cases[] = {
        {"two TLVs", 2, 6, 9, {0x0003, 0x0009}, {10, 6}},
        {"the count ends the walk", 1, 6, 9, {0x0003}, {10}},
        {"the visitor ends the walk", 2, 6, 1, {0x0003}, {10}},
        {"the last value ends in the copy area's last byte", 2, 120 - 90 - 4, 9, {0x0003, 0x0009}, {10, 26}},
        {"a value one byte beyond the copy area is not visited", 2, 120 - 90 - 3, 9, {0x0003}, {10}},
        {"a value far beyond it", 2, 0xFFFF, 9, {0x0003}, {10}},
    };
    for (const Case& c : cases)
    {
        quorvMsg* message = NewMessage(m_store, 120);
        PtpTlv* first = CopyAt<PtpTlv>(message, 76);
        first->tlvType = 0x0003;
        first->lengthField = 90 - 76 - PTP_TLV_HEADER_SIZE;
        PtpTlv* second = CopyAt<PtpTlv>(message, 90);
        second->tlvType = 0x0009;
        second->lengthField = c.lastLength;
        message->m_tlvAt = message->RecordOffset(first, PTP_TLV_HEADER_SIZE);
        message->m_tlvCount = c.count;
        std::vector<uint16_t> types;
        std::vector<uint32_t> lengths;
        message->ForEachTlv(
            [&](uint16_t type, const quorvFieldView& value)
            {
                types.push_back(type);
                lengths.push_back(value.Length());
                return types.size() < c.stopAfter;
            });
        EXPECT_EQ(types, c.types) << c.name;
        EXPECT_EQ(lengths, c.lengths) << c.name;
        message->Release();
    }
}

// The message holds exactly one reference, on the device it names now.
TEST_F(MsgTest, SetDeviceHoldsOneReferenceOnTheCurrentDevice)
{
    quorvDev* a = new quorvDev(&m_lock, {{1, 1, 1, 0xFF, 0xFE, 1, 1, 1}, 1}, nullptr, true);
    quorvDev* b = new quorvDev(&m_lock, {{2, 2, 2, 0xFF, 0xFE, 2, 2, 2}, 1}, nullptr, true);
    quorvMsg* message = new quorvMsg(&m_lock, 1, nullptr, a, m_store.m_memoryManager, nullptr, 0, {0, 0});
    const struct
    {
        quorvDev* set;
        int32_t refsA, refsB;
    } steps[] = {{a, 2, 1}, {b, 1, 2}, {b, 1, 2}, {nullptr, 1, 1}, {nullptr, 1, 1}, {a, 2, 1}};
    for (const auto& step : steps)
    {
        message->SetDevice(step.set);
        EXPECT_EQ(message->m_dev, step.set);
        EXPECT_EQ(a->GetRefCount(), step.refsA);
        EXPECT_EQ(b->GetRefCount(), step.refsB);
    }
    message->Release();
    EXPECT_EQ(a->GetRefCount(), 1);
    a->Release();
    b->Release();
}

TEST_F(MsgTest, FrameTooLargeForABlockHoldsNoBytes)
{
    // Twice the frame length no longer fits in a 4 MiB block.
    quorvMsg* message = NewMessage(m_store, QUORV_MEMORY_BLOCK_SIZE / 2 + 1);
    EXPECT_EQ(message->m_block, nullptr);
    EXPECT_EQ(message->m_data, nullptr);
    EXPECT_EQ(message->GetLength(), QUORV_MEMORY_BLOCK_SIZE / 2 + 1);
    EXPECT_TRUE(m_store.m_memoryManager->m_blocks.empty());
    message->Release();

    quorvMsg* unmanaged = new quorvMsg(&m_lock, 1, nullptr, nullptr, nullptr, nullptr, 10, {0, 0});
    EXPECT_EQ(unmanaged->m_block, nullptr);
    EXPECT_EQ(unmanaged->m_data, nullptr);
    unmanaged->Release();
}

TEST_F(MsgTest, LargestFrameFillsAWholeBlock)
{
    quorvMsg* message = NewMessage(m_store, QUORV_MEMORY_BLOCK_SIZE / 2);
    ASSERT_NE(message->m_block, nullptr);
    EXPECT_EQ(message->m_block->m_handedOut, QUORV_MEMORY_BLOCK_SIZE);
    EXPECT_EQ(message->m_data[QUORV_MEMORY_BLOCK_SIZE / 2 - 1],
              uint8_t((QUORV_MEMORY_BLOCK_SIZE / 2 - 1) % 251));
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
    EXPECT_NE(first->m_data, second->m_data);
    first->Release();
    ASSERT_EQ(m_store.m_memoryManager->m_blocks.size(), 1u);
    EXPECT_EQ(m_store.m_memoryManager->m_blocks[0], second->m_block);
    second->Release();
    EXPECT_TRUE(m_store.m_memoryManager->m_blocks.empty());
}
