/*
 * These tests fill an in-memory message store with made-up frames, save it to a pcap file in a
 * temporary directory and read that file back to compare. Store marks each frame with a tag in its
 * first byte, and Tags reduces a capture to those bytes, so an expected selection and its order
 * can be written as a short list of numbers. Outcomes are checked in three places: the returned
 * status, the text ResultToText gives for it, and the last line of the log. The later tests cover
 * saves that fail or are refused, and a link that is followed.
 */
#include "core/capture/save.h"

#include "core/base/log.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/capture/pcap_intf.h"
#include "core/base/result.h"
#include "core/base/types.h"
#include "core/pcap_read_util.h"
#include "core/planted_names.h"
#include "core/store_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using quorvtest::PcapCapture;
using quorvtest::ReadCapture;
using quorvtest::ReadLines;
using quorvtest::ScopedTempDir;

namespace
{
class SaveTest : public ::testing::Test
{
protected:
    // LogLines looks for this log below m_tmp, so the log must open and close while that directory
    // exists. The fixture's members are built before SetUp and destroyed after TearDown.
    void SetUp() override { LogInit(QUORV_LOG_INFO, "log.txt"); }
    void TearDown() override { LogRelease(); }

    // A stored frame whose first byte is the tag and whose other bytes differ per tag.
    quorvMsg* Store(uint8_t tag, uint32_t length, quorvCaptureTime time, quorvPcapIntf* intf = nullptr)
    {
        std::vector<uint8_t> frame(length);
        // With tag 1, byte 1 is 8 and byte 36 is 253, then byte 37 wraps from 260 to 4. Frames
        // with different tags therefore differ in every byte, and a mix-up shows anywhere in the
        // frame.
        for (uint32_t i = 0; i < length; ++i)
            frame[i] = uint8_t(i == 0 ? tag : (i * 7 + tag) % 256);
        quorvMsg* message = new quorvMsg(&m_lock, m_store.m_count + 1, intf, nullptr, m_store.m_memoryManager,
                                         frame.data(), length, time);
        m_store.Add(message);
        // Gives up the creation reference. From here the store keeps the message alive, so the
        // returned pointer is good only until the message is removed or the store cleared.
        message->Release();
        return message;
    }

    // A record of type T in the message's copy area at the given frame offset, where the dissector
    // puts it.
    template <typename T> static T* CopyAt(quorvMsg* message, uint32_t offset)
    {
        // The copy area starts right behind the frame: for a 100-byte frame, offset 42 is m_data +
        // 142. Writing there leaves the frame bytes that get saved unchanged.
        return reinterpret_cast<T*>(message->m_data + message->m_length + offset);
    }

    // The count stays 64 bits wide up to the save, since narrowing it here would hide the very
    // error the first test looks for. The five selecting lists are left at their defaults.
    int32_t Save(const std::string& path, int64_t count)
    {
        return PcapSaveCapture(&m_store, wxString(path), count);
    }

    std::vector<std::string> LogLines() const
    {
        return ReadLines(m_tmp.File(quorvtest::ProgramTempName() + "/log.txt"));
    }

    // A record without bytes appears as 0. The tests number their tags from 1, so such a record
    // cannot pass for a stored frame.
    static std::vector<uint8_t> Tags(const PcapCapture& capture)
    {
        std::vector<uint8_t> tags;
        for (const auto& record : capture.records)
            tags.push_back(record.bytes.empty() ? 0 : record.bytes[0]);
        return tags;
    }

    ScopedTempDir m_tmp;
    // Must be declared before m_store, which receives its address: members are built in this order
    // and destroyed in reverse, so the lock outlives the store.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList m_store{&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT)};
};

// Only the last identity byte varies, so one small number names a clock.
PtpPortIdentity Port(uint8_t clock, uint16_t portNumber)
{
    PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, clock}, portNumber};
    return identity;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size check must come first: for a shorter text the unsigned subtraction would wrap and
    // compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
} // namespace

// The running counter is what callers pass as the count of a whole save; after days of traffic it
// is past 2^31 and must still mean "every stored message".
TEST_F(SaveTest, CountPastThirtyTwoBitsSavesEveryStoredMessage)
{
    // Cut to 32 signed bits, the first count would be -2147483648 and save nothing; the second,
    // 4294967298, would become 2 and lose the third message.
    for (uint64_t count : {uint64_t(INT32_MAX) + 1, uint64_t(UINT32_MAX) + 3})
    {
        SCOPED_TRACE(count);
        m_store.Clear();
        // Starts three short of the target, because each Add advances the counter by one. The
        // assertion below confirms that the counter really got there.
        m_store.m_count = count - 3;
        for (uint8_t tag = 1; tag <= 3; ++tag)
            Store(tag, 60, {1700000000, tag});
        ASSERT_EQ(m_store.m_count, count);
        const std::string path = m_tmp.File("counted.pcap");
        ASSERT_EQ(Save(path, int64_t(m_store.m_count)), 1);
        EXPECT_EQ(Tags(ReadCapture(path)), (std::vector<uint8_t>{1, 2, 3}));
    }
}

TEST_F(SaveTest, AllMessagesReadBackAsStored)
{
    // The last time lies before the others, so the file must follow the order of the store and not
    // that of the times. Microseconds 1 and 999999 are the ends of the range next to a full
    // second.
    const quorvCaptureTime times[] = {{1700000000, 1}, {1700000000, 999999}, {1700000123, 500000}, {0, 0}};
    const uint32_t lengths[] = {60, 1514, 1, 342};
    for (int i = 0; i < 4; ++i)
        Store(uint8_t(i + 1), lengths[i], times[i]);
    // The oldest message left the store: the save starts at the oldest one still stored.
    m_store.RemoveAt(0);

    const std::string path = m_tmp.File("all.pcap");
    ASSERT_EQ(PcapSaveCapture(&m_store, wxString(path), int32_t(m_store.GetSize()), nullptr, nullptr, nullptr,
                              nullptr, nullptr),
              1);

    PcapCapture capture = ReadCapture(path);
    ASSERT_TRUE(capture.opened) << capture.error;
    EXPECT_TRUE(capture.clean) << capture.error;
    // Link type 1 is Ethernet in libpcap's numbering.
    EXPECT_EQ(capture.linkType, 1);
    EXPECT_EQ(capture.snapLength, 65535);
    EXPECT_EQ(capture.versionMajor, 2);
    EXPECT_EQ(capture.versionMinor, 4);
    EXPECT_EQ(capture.precision, PCAP_TSTAMP_PRECISION_MICRO);
    // Stops the test on a wrong count, since the loop below indexes three records.
    ASSERT_EQ(capture.records.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // Index 0 in the store is now the second message made, hence the i + 1 in the tables:
        // record 0 must have length 1514.
        const quorvMsg* message = m_store.m_messages[i];
        const auto& record = capture.records[i];
        EXPECT_EQ(record.seconds, times[i + 1].seconds);
        EXPECT_EQ(record.microseconds, times[i + 1].microseconds);
        EXPECT_EQ(record.capturedLength, lengths[i + 1]);
        EXPECT_EQ(record.wireLength, lengths[i + 1]);
        EXPECT_EQ(record.bytes, std::vector<uint8_t>(message->m_data, message->m_data + message->m_length));
    }

    // Only the end of the line is compared, as what precedes the level is not fixed by the test.
    auto lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(EndsWith(lines.back(), ", INFO - Capture successfully saved to \"" + path + "\""))
        << lines.back();
}

TEST_F(SaveTest, CountLimitsTheMessagesFromTheOldest)
{
    for (uint8_t tag = 1; tag <= 3; ++tag)
        Store(tag, 60, {tag, 0});
    struct Case
    {
        int32_t count;
        std::vector<uint8_t> tags;
    };
    // A count of zero or below still succeeds and leaves a readable file without records. All
    // cases write to the same name, so a record left from the save of three would show up in the
    // save of two.
    const Case cases[] = {
        {3, {1, 2, 3}}, {2, {1, 2}}, {10, {1, 2, 3}}, // the store shrank after the caller counted
        {0, {}},        {-1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        const std::string path = m_tmp.File("count.pcap");
        ASSERT_EQ(Save(path, c.count), 1);
        PcapCapture capture = ReadCapture(path);
        ASSERT_TRUE(capture.opened) << capture.error;
        EXPECT_TRUE(capture.clean);
        EXPECT_EQ(Tags(capture), c.tags);
    }
}

TEST_F(SaveTest, FrameLongerThanTheSnapLengthKeepsItsWireLength)
{
    // 70000 bytes exceed the snap length by 4465. Those are cut from the record, while the wire
    // length still tells the full size.
    Store(9, 70000, {5, 6});
    const std::string path = m_tmp.File("long.pcap");
    ASSERT_EQ(Save(path, 1), 1);
    PcapCapture capture = ReadCapture(path);
    ASSERT_TRUE(capture.opened) << capture.error;
    EXPECT_TRUE(capture.clean) << capture.error;
    ASSERT_EQ(capture.records.size(), 1u);
    EXPECT_EQ(capture.records[0].capturedLength, 65535u);
    EXPECT_EQ(capture.records[0].wireLength, 70000u);
    EXPECT_EQ(capture.records[0].bytes,
              std::vector<uint8_t>(m_store.m_messages[0]->m_data, m_store.m_messages[0]->m_data + 65535));
}

TEST_F(SaveTest, ListsSelectTheMessages)
{
    quorvPcapIntf* intfA = new quorvPcapIntf(&m_lock, 0);
    quorvPcapIntf* intfB = new quorvPcapIntf(&m_lock, 1);
    const uint8_t X = 1, Y = 2, Z = 3;

    struct Stored
    {
        quorvPcapIntf* intf;
        int32_t protocol;
        int32_t version;       // 1 or 2
        int32_t domain;        // version 2 domainNumber
        const char* subdomain; // version 1
        int32_t type;
        PtpPortIdentity source;
    };
    // The tag is the row's position, from 1 to 5, and the cases below refer to rows by it. The
    // domain column is not used for version 1 rows, which carry a subdomain instead.
    const Stored stored[] = {
        {intfA, QUORV_PROTOCOL_IPV4, 2, 0, nullptr, QUORV_MSG_SYNC, Port(X, 1)},
        {intfB, QUORV_PROTOCOL_IEEE8023, 2, 4, nullptr, QUORV_MSG_ANNOUNCE, Port(X, 2)},
        {intfA, QUORV_PROTOCOL_IPV4, 1, 0, "_ABCD", QUORV_MSG_SYNC, Port(Y, 1)},
        {intfB, QUORV_PROTOCOL_IPV6, 1, 0, "_DFLT", QUORV_MSG_DELAY_REQ, Port(Y, 2)},
        {intfA, QUORV_PROTOCOL_IPV4, 2, 127, nullptr, QUORV_MSG_MANAGEMENT, Port(Z, 1)},
    };
    uint8_t tag = 1;
    for (const Stored& s : stored)
    {
        quorvMsg* message = Store(tag++, 100, {0, 0}, s.intf);
        // The frame holds only filler, so the fields the selection goes by are set by hand, as is
        // the one header that belongs to the version.
        message->m_protocol = s.protocol;
        message->m_messageType = s.type;
        message->m_sourcePortIdentity = s.source;
        if (s.version == 2)
        {
            message->m_ptpHeaderAt = message->RecordOffset(CopyAt<PtpHeader>(message, 42));
            message->GetPtpHeader()->domainNumber = uint8_t(s.domain);
        }
        else
        {
            message->m_ptpV1HeaderAt = message->RecordOffset(CopyAt<PtpV1Header>(message, 42));
            // A subdomain of all 16 characters has no NUL on the wire.
            uint8_t* subdomain = message->GetPtpV1Header()->subdomain;
            // Clearing all 16 bytes first ends a shorter name with zeros: "_ABCD" fills 5 and
            // leaves 11.
            std::memset(subdomain, 0, 16);
            std::memcpy(subdomain, s.subdomain, std::min<size_t>(std::strlen(s.subdomain), 16));
        }
    }

    const std::vector<quorvPcapIntf*> onlyA{intfA}, noInterfaces;
    const std::vector<int32_t> ipv4{QUORV_PROTOCOL_IPV4},
        ethernetOrIpv6{QUORV_PROTOCOL_IEEE8023, QUORV_PROTOCOL_IPV6};
    const std::vector<int16_t> domain255{255}, domain0{0}, domain127{127};
    const std::vector<int32_t> noTypes, syncs{QUORV_MSG_SYNC}, announceOrManagement{QUORV_MSG_ANNOUNCE, 13};
    // Port number 0xFFFF stands for every port of the clock, so xAll matches both X:1 and X:2. Z:9
    // names a stored clock with a port that sent nothing, and must match nothing.
    PtpPortIdentity xAll = Port(X, 0xFFFF), x1 = Port(X, 1), y2 = Port(Y, 2), z9 = Port(Z, 9);
    const std::vector<PtpPortIdentity*> portsXAll{&xAll}, portsX1Y2{&x1, &y2}, portsZ9{&z9};

    struct Case
    {
        const char* name;
        const std::vector<quorvPcapIntf*>* interfaces;
        const std::vector<int32_t>* protocols;
        const std::vector<int16_t>* domains;
        const std::vector<int32_t>* types;
        const std::vector<PtpPortIdentity*>* ports;
        std::vector<uint8_t> tags;
    };
    // A null list does not restrict, whereas an empty one selects nothing. Entries within a list
    // are alternatives, but a message must pass every list: interface A leaves 1, 3, 5, sync
    // leaves 1, 3, and domain 255 leaves 3. The domain cases also show that subdomain "_DFLT"
    // counts as domain 0 and "_ABCD" as 255.
    const Case cases[] = {
        {"all null", nullptr, nullptr, nullptr, nullptr, nullptr, {1, 2, 3, 4, 5}},
        {"no types", nullptr, nullptr, nullptr, &noTypes, nullptr, {}},
        {"no interfaces", &noInterfaces, nullptr, nullptr, nullptr, nullptr, {}},
        {"interface A", &onlyA, nullptr, nullptr, nullptr, nullptr, {1, 3, 5}},
        {"IPv4", nullptr, &ipv4, nullptr, nullptr, nullptr, {1, 3, 5}},
        {"802.3 or IPv6", nullptr, &ethernetOrIpv6, nullptr, nullptr, nullptr, {2, 4}},
        {"domain 255", nullptr, nullptr, &domain255, nullptr, nullptr, {3}},
        {"domain 0", nullptr, nullptr, &domain0, nullptr, nullptr, {1, 4}},
        {"domain 127", nullptr, nullptr, &domain127, nullptr, nullptr, {5}},
        {"announce or management", nullptr, nullptr, nullptr, &announceOrManagement, nullptr, {2, 5}},
        {"all ports of X", nullptr, nullptr, nullptr, nullptr, &portsXAll, {1, 2}},
        {"X:1 and Y:2", nullptr, nullptr, nullptr, nullptr, &portsX1Y2, {1, 4}},
        {"Z:9 only", nullptr, nullptr, nullptr, nullptr, &portsZ9, {}},
        {"A, sync, domain 255", &onlyA, nullptr, &domain255, &syncs, nullptr, {3}},
        {"IPv4 from X", nullptr, &ipv4, nullptr, nullptr, &portsXAll, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = m_tmp.File("filtered.pcap");
        ASSERT_EQ(PcapSaveCapture(&m_store, wxString(path), m_store.m_count, c.interfaces, c.protocols,
                                  c.domains, c.types, c.ports),
                  1);
        PcapCapture capture = ReadCapture(path);
        ASSERT_TRUE(capture.opened) << capture.error;
        EXPECT_TRUE(capture.clean);
        EXPECT_EQ(Tags(capture), c.tags);
        if (c.tags.empty())
        {
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            // 24 bytes is the pcap file header alone, which is written even when no message is
            // selected.
            EXPECT_EQ(st.st_size, 24);
        }
    }

    // The stored messages point to the interfaces, so they go before the test gives up its own
    // references to them.
    m_store.Clear();
    intfA->Release();
    intfB->Release();
}

TEST_F(SaveTest, FailuresReportTheReason)
{
    // A whole save would take 24 + 50 * (16 + 300) = 15824 bytes, far beyond the 4096 allowed in
    // the second case, so that save must fail while writing.
    for (uint8_t tag = 1; tag <= 50; ++tag)
        Store(tag, 300, {tag, 0});
    struct Case
    {
        std::string path;
        // What is told: an open names the name it failed at in the program's own words, a write
        // the file as libpcap words its file errors (and so as a libpcap error).
        std::string text;
        int32_t status;
        // Files may grow to this size at most (0: no limit): the save's writes fail as on a full disk.
        rlim_t sizeLimit;
    };
    const Case cases[] = {
        {m_tmp.File("missing/capture.pcap"),
         m_tmp.File("missing") + " cannot be opened: No such file or directory", QUORV_RESULT_REFUSED, 0},
        {m_tmp.File("full.pcap"), m_tmp.File("full.pcap") + ": File too large", QUORV_RESULT_PCAP_ERROR,
         4096},
        {m_tmp.Path(), m_tmp.Path() + " cannot be opened: Is a directory", QUORV_RESULT_REFUSED, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        {
            // The limit ends with this block, so it covers the save but neither the checks after
            // it nor the next case.
            std::unique_ptr<quorvtest::ScopedFileSizeLimit> limit;
            if (c.sizeLimit)
            {
                limit.reset(new quorvtest::ScopedFileSizeLimit(c.sizeLimit));
                ASSERT_TRUE(limit->Ok());
            }
            EXPECT_EQ(Save(c.path, m_store.m_count), c.status);
        }
        const std::string& text = c.text;
        // ResultToText receives only the status, so the path and reason must come from what the
        // save left behind; it has to be asked before another save. Only this text has the "PCAP
        // error - " prefix, not the log line.
        EXPECT_EQ(ResultToText(c.status),
                  wxString((c.status == QUORV_RESULT_PCAP_ERROR ? "PCAP error - " : "") + text));
        auto lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(EndsWith(lines.back(), ", ERROR - Capture could not be saved: " + text)) << lines.back();
    }
    for (const auto& line : LogLines())
        EXPECT_EQ(line.find("successfully"), std::string::npos) << line;
}

// What another user placed at the chosen name is refused and told, and nothing is written through
// it; a FIFO nobody reads must not hang the save (and capture with it) under the model lock.
TEST_F(SaveTest, WhatOthersPlacedAtTheNameIsRefused)
{
    Store(1, 60, {1, 0});
    for (const quorvtest::PlantCase& c : quorvtest::PlantCases())
    {
        SCOPED_TRACE(c.name);
        // These cases are passed over without a failure when the tests run as an ordinary user.
        if (c.needsRoot && geteuid() != 0)
            continue;
        quorvtest::PlantedName planted(m_tmp.Path(), c.plant);
        // The program's own refusal, no libpcap error.
        EXPECT_EQ(Save(planted.Path(), m_store.m_count), QUORV_RESULT_REFUSED);
        const std::string text = planted.Refusal(c);
        EXPECT_EQ(ResultToText(QUORV_RESULT_REFUSED), wxString(text));
        auto lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(EndsWith(lines.back(), ", ERROR - Capture could not be saved: " + text)) << lines.back();
        // Checked after the save, to show that the refusal came before anything was changed.
        EXPECT_TRUE(planted.LeftAsItWas());
    }
}

// A link the user placed is theirs to place: the save goes where it leads, and an older, longer
// file there is replaced whole.
TEST_F(SaveTest, TheUsersOwnLinkIsFollowed)
{
    Store(1, 60, {1, 0});
    const std::string target = m_tmp.File("target.pcap");
    quorvtest::WriteFile(target, std::string(4096, 'x'));
    ASSERT_EQ(symlink(target.c_str(), m_tmp.File("link.pcap").c_str()), 0);
    ASSERT_EQ(Save(m_tmp.File("link.pcap"), m_store.m_count), 1);
    EXPECT_EQ(Tags(ReadCapture(target)), (std::vector<uint8_t>{1}));
    // File header, one record header and the frame make 100 bytes. Had the old file only been
    // overwritten from its start, its size would still be 4096.
    EXPECT_EQ(quorvtest::ReadFile(target).size(), 24u + 16u + 60u);
}
