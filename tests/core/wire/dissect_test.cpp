/*
 * Builds PTP frames layer by layer, or takes them from captures and the fuzz corpus, dissects each
 * one through a quorvMsg and compares result code, message type, protocol and records with
 * expected values. The accessors lead into the second half of the message's buffer, where fields
 * are in host order, while the first half must stay as captured. The base fixture owns the lock,
 * the store and the messages, and after a test it demands that the frames given to Message are in
 * the corpus. The authentication fixture adds preferences holding one key, which must exist before
 * a frame is dissected. The InternetChecksum tests need no fixture.
 */
#include "core/wire/dissect.h"

#include "core/wire/byteorder.h"
#include "core/wire/ethertypes.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_keys.h"
#include "core/base/result.h"
#include "core/base/types.h"
#include "core/fuzz_corpus.h"
#include "core/pcap_read_util.h"
#include "core/ptp_frame.h"
#include "core/store_util.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

using quorvtest::PtpFrame;

namespace
{

// Reads two bytes as a big-endian number: 0x12, 0x34 gives 0x1234. The trailer test works out with
// it, from the raw frame, what the converted copy has to hold.
uint16_t Be16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}
uint32_t Be32(const uint8_t* bytes)
{
    // The cast comes before the shift because a uint16_t is promoted to a signed int, where a high
    // half of 0x8000 or more shifted by 16 would not fit.
    return uint32_t(Be16(bytes)) << 16 | Be16(bytes + 2);
}

// 14 bytes of Ethernet and 44 of PTP make 58, two past a multiple of 4. A trailer put behind this
// frame therefore meets the realignment that one behind L2DelayResp does not.
PtpFrame L2Sync()
{
    PtpFrame frame;
    frame.Ethernet(ETHERTYPE_PTP).PtpHeader(QUORV_MSG_SYNC).Timestamp().EndPtp();
    return frame;
}

// 68 bytes: the message ends on a multiple of 4, so trailer bytes need no realignment.
PtpFrame L2DelayResp()
{
    PtpFrame frame;
    frame.Ethernet(ETHERTYPE_PTP).PtpHeader(QUORV_MSG_DELAY_RESP).Timestamp().PortIdentity(0x33, 2).EndPtp();
    return frame;
}

// The layers are closed from the inside out: the UDP checksum covers the messageLength that EndPtp
// settles, so EndUdp has to come last.
PtpFrame Udp4Sync()
{
    PtpFrame frame;
    frame.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp().PtpHeader(QUORV_MSG_SYNC).Timestamp().EndPtp().EndUdp();
    return frame;
}

// Kept beside Udp4Sync because the checksum rules differ: a checksum field of 0 means "not
// computed" over IPv4 but is an error over IPv6.
PtpFrame Udp6Sync()
{
    PtpFrame frame;
    frame.Ethernet(ETHERTYPE_IPV6).Ipv6().Udp().PtpHeader(QUORV_MSG_SYNC).Timestamp().EndPtp().EndUdp();
    return frame;
}

// The target port identity fills the 10 bytes behind the 34-byte header, so the first TLV starts
// at frame offset 14 + 44 = 58. The order of tlvs is the order in the message, which matters where
// the last one decides the message type.
PtpFrame Signaling(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& tlvs)
{
    PtpFrame frame;
    frame.Ethernet(ETHERTYPE_PTP).PtpHeader(QUORV_MSG_SIGNALING).PortIdentity(0x44, 0xFFFF);
    for (const auto& tlv : tlvs)
        frame.Tlv(tlv.first, tlv.second);
    frame.EndPtp();
    return frame;
}

// The control value picks the message: 0 Sync, 1 Delay_Req, 2 Follow_Up, 3 Delay_Resp, 4
// Management. A complete body takes 84 bytes for Sync and Delay_Req, 12 for Follow_Up and 20 for
// Delay_Resp, so a smaller bodySize gives a message cut short.
PtpFrame V1Message(uint8_t control, uint8_t communicationTechnology, size_t bodySize)
{
    PtpFrame frame;
    frame.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp();
    // Five letters and 11 zeros fill the 16-byte subdomain name. _ALT1 is the name that GetDomain
    // has to report as domain 1.
    frame.U16(1).U16(1).Bytes({'_', 'A', 'L', 'T', '1'}).Zeros(11).U8(control == 0 ? 1 : 2);
    frame.U8(communicationTechnology).Bytes({0x00, 0x1B, 0x19, 0xAA, 0xBB, 0xCC}).U16(3).U16(0x0BCD);
    frame.U8(control).U8(0).Bytes({0x00, 0x08}).U32(0);
    // The body counts up from 1, so its first four bytes read as 0x01020304 and bytes 2 and 3 as
    // 0x0304. The checks look for these numbers in the converted records.
    frame.Counting(bodySize, 1).EndUdp();
    return frame;
}

// GoogleTest makes a new fixture for each test, so messages and frames do not carry over. A test
// that builds a quorvMsg itself either pushes it to m_messages or releases it, never both, and its
// bytes stay out of the corpus check in TearDown.
class DissectTest : public ::testing::Test
{
protected:
    // The messages are released in the destructor's body, while the lock and the store's memory
    // manager they were built with still exist. The members go only after that.
    ~DissectTest() override
    {
        for (quorvMsg* message : m_messages)
            message->Release();
    }

    // Every frame a test dissects seeds the fuzzer.
    void TearDown() override
    {
        // TearDown runs even when an ASSERT ended the test early, so the frames passed to Message
        // up to that point are still looked up.
        for (const std::vector<uint8_t>& frame : m_frames)
            quorvtest::ExpectInFuzzCorpus(quorvtest::FixtureName(frame), frame);
    }

    // Callers may pass a temporary such as L2Sync().Data() and dissect later, which rests on the
    // message keeping its own bytes in m_data. The fixture owns the returned message, so a test
    // must not release it. Ids count up from 1 within a test.
    quorvMsg* Message(const std::vector<uint8_t>& frame)
    {
        m_frames.push_back(frame);
        quorvMsg* message =
            new quorvMsg(&m_lock, int32_t(m_messages.size() + 1), nullptr, nullptr, m_store.m_memoryManager,
                         frame.data(), uint32_t(frame.size()), {0, 0});
        m_messages.push_back(message);
        return message;
    }

    // The copy of the record at a frame offset.
    static const uint8_t* CopyAt(const quorvMsg* message, size_t offset)
    {
        // The first m_length bytes of m_data are the frame as captured and the copy follows at
        // once. Offset 24 of a 68-byte frame is thus found in the copy at m_data + 92.
        return message->m_data + message->m_length + offset;
    }

    // Recursive, so that a thread already holding it, as in FrameRecordsAreTheMessagesOwn, can
    // enter code that locks it again.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    // Used just for its memory manager: no test adds a message to the list. It is declared after
    // m_lock because it takes the lock's address.
    quorvMsgList m_store{&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT)};
    std::vector<quorvMsg*> m_messages;
    std::vector<std::vector<uint8_t>> m_frames;
};

// A messageType of -1 means that dissection ended before a type was set, and QUORV_PROTOCOL_ALL
// that it ended before a transport was settled. An empty check means that the case has no records
// of its own to look at.
struct FrameCase
{
    const char* name;
    std::function<PtpFrame()> build;
    int32_t result;
    int32_t messageType;
    int32_t protocol;
    std::function<void(const quorvMsg&, const PtpFrame&)> check;
};
} // namespace

TEST(InternetChecksum, MatchesTheWorkedExampleOfRfc1071)
{
    const uint8_t data[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    uint32_t sum = 0;
    // The words 0x0001, 0xF203, 0xF4F5 and 0xF6F7 add up to 0x2DDF0. Folding the carry back in
    // gives 0xDDF2, and its complement is 0x220D.
    const uint16_t checksum = InternetChecksum(data, sizeof data, sum);
    uint8_t wire[2];
    // The result already lies in memory in wire order. The bytes are compared, not the number,
    // because the number would differ between little-endian and big-endian hosts.
    memcpy(wire, &checksum, sizeof wire);
    EXPECT_EQ(wire[0], 0x22);
    EXPECT_EQ(wire[1], 0x0D);

    // The running sum carries over: the same data in odd-sized pieces gives the same checksum as
    // long as every piece but the last has an even length.
    uint32_t running = 0;
    // What a partial call returns is of no use here. The state lives in running, and the checksum
    // of the whole data is the one returned for the last piece.
    InternetChecksum(data, 2, running);
    InternetChecksum(data + 2, 4, running);
    EXPECT_EQ(InternetChecksum(data + 6, 2, running), checksum);
    EXPECT_EQ(running, sum);
}

TEST(InternetChecksum, OddByteIsTheHighByteOfAWordAndShortLengthsAddNothing)
{
    // The lone 0x56 has to count as the word 0x5600, as if a zero byte followed it.
    const uint8_t odd[] = {0x12, 0x34, 0x56};
    const uint8_t padded[] = {0x12, 0x34, 0x56, 0x00};
    uint32_t oddSum = 0;
    uint32_t paddedSum = 0;
    EXPECT_EQ(InternetChecksum(odd, 3, oddSum), InternetChecksum(padded, 4, paddedSum));

    for (int32_t length : {0, -1, -1000})
    {
        // A nonzero start shows that a length of 0 or less leaves the caller's sum alone and does
        // not reset it.
        uint32_t sum = 0x1234;
        InternetChecksum(odd, length, sum);
        EXPECT_EQ(sum, 0x1234u) << length;
    }
}

// Any length and any content, in one piece or in even pieces, gives the checksum that summing
// 16-bit words one by one gives; all-zero data (checksum 0xFFFF) and data whose sum is a
// negative zero (checksum 0) are told apart.
TEST(InternetChecksum, EqualsTheWordByWordSumForEveryLength)
{
    // The plainest form of the sum serves as reference. It reads words in host order, which is
    // fine because a ones' complement sum comes out with the same bytes in memory on either kind
    // of host. At most 40 words of 0xFFFF are added, far from overflowing 32 bits.
    auto wordByWord = [](const std::vector<uint8_t>& data)
    {
        uint32_t total = 0;
        for (size_t i = 0; i < data.size(); i += 2)
        {
            const uint8_t word[2] = {data[i], i + 1 < data.size() ? data[i + 1] : uint8_t(0)};
            uint16_t value;
            memcpy(&value, word, sizeof value);
            total += value;
        }
        // One fold can produce a new carry: 0x1FFFF becomes 0xFFFF + 1 = 0x10000, and only the
        // second pass gives 1.
        while (total >> 16)
            total = (total & 0xFFFF) + (total >> 16);
        return uint16_t(~total);
    };
    uint32_t seed = 12345;
    // The fixed seed makes each run see the same bytes, so a failure can be repeated. Bits 16 to
    // 23 are taken because the low bits of such a generator repeat after a short cycle.
    auto next = [&seed] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 16); };
    for (size_t length = 0; length <= 80; ++length)
        for (const char* fill : {"random", "zero", "ones"})
        {
            SCOPED_TRACE(std::to_string(length) + " bytes, " + fill);
            std::vector<uint8_t> data(length);
            // Words of 0xFFFF fold to 0xFFFF, so the "ones" fill has checksum 0 at even lengths
            // from 2 on, while the "zero" fill has 0xFFFF at each length. A wrong fold would mix
            // up the two.
            for (uint8_t& byte : data)
                byte = fill[0] == 'r' ? next() : fill[0] == 'z' ? 0 : 0xFF;
            uint32_t sum = 0;
            const uint16_t whole = InternetChecksum(data.data(), int32_t(length), sum);
            EXPECT_EQ(whole, wordByWord(data));
            uint32_t running = 0;
            // For length 0 the loop below does not run, and this empty call supplies the checksum
            // of no data, 0xFFFF.
            uint16_t pieces = InternetChecksum(data.data(), 0, running);
            // Six is even, as is required of each piece but the last, yet not a multiple of 4, so
            // the pieces start at differing alignments. 80 bytes make 13 pieces of six and one of
            // two.
            for (size_t at = 0; at < length; at += 6)
                pieces =
                    InternetChecksum(data.data() + at, int32_t(std::min<size_t>(6, length - at)), running);
            EXPECT_EQ(pieces, whole);
        }
}

TEST_F(DissectTest, CraftedFrames)
{
    // A frame that fails keeps what was found before the failure. The cases therefore check both
    // that the earlier records are there and that the record at the broken layer is null.
    const std::vector<FrameCase> cases = {
        {"13 bytes",
         []
         {
             PtpFrame f;
             // One byte short of an Ethernet header, so there is not even an Ethernet record.
             f.Ethernet(ETHERTYPE_PTP).Data().pop_back();
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_ALL,
         [](const quorvMsg& m, const PtpFrame&) { EXPECT_EQ(m.GetEthernet(), nullptr); }},
        {"14 bytes of EtherType 0x88F7",
         []
         {
             // The header is complete but nothing follows. The protocol is already settled by the
             // EtherType when the missing PTP header makes the result invalid.
             PtpFrame f;
             f.Ethernet(ETHERTYPE_PTP);
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame&)
         {
             ASSERT_NE(m.GetEthernet(), nullptr);
             EXPECT_EQ(+m.GetEthernet()->etherType, ETHERTYPE_PTP);
         }},
        {"unknown EtherType",
         []
         {
             // 0x0806 is ARP, and 28 bytes is the size of an ARP packet for IPv4 over Ethernet, so
             // the frame is refused for its type and not for being too short.
             PtpFrame f;
             f.Ethernet(0x0806).Zeros(28);
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_ALL, nullptr},
        {"VLAN tag after a VLAN tag",
         []
         {
             PtpFrame f;
             // One VLAN tag is accepted. The first one stays available as a record, but the Sync
             // behind the second is not reached although it is complete.
             f.Ethernet(ETHERTYPE_VLAN)
                 .Vlan(0x8064, ETHERTYPE_VLAN)
                 .Vlan(0x0065, ETHERTYPE_PTP)
                 .PtpHeader(0)
                 .Timestamp()
                 .EndPtp();
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_ALL,
         [](const quorvMsg& m, const PtpFrame&)
         {
             ASSERT_NE(m.GetVlan(), nullptr);
             EXPECT_EQ(+m.GetVlan()->etherType, ETHERTYPE_VLAN);
             EXPECT_EQ(m.GetPtpHeader(), nullptr);
         }},
        {"VLAN, HSR, PTP",
         []
         {
             PtpFrame f;
             // This is the accepted order of the two tags. The PTP header then starts at 14 + 4 +
             // 6 = 24.
             f.Ethernet(ETHERTYPE_VLAN)
                 .Vlan(0x8064, ETHERTYPE_HSR)
                 .Hsr(0x102C, 7, ETHERTYPE_PTP)
                 .PtpHeader(0)
                 .Timestamp()
                 .EndPtp();
             return f;
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_SYNC, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame&)
         {
             ASSERT_NE(m.GetVlan(), nullptr);
             ASSERT_NE(m.GetHsr(), nullptr);
             // The top three bits of the tag control are the priority, 0x8064 >> 13 = 4, and the
             // low twelve are the VLAN id, 0x064 = 100.
             EXPECT_EQ(+m.GetVlan()->tci >> 13, 4);
             EXPECT_EQ(+m.GetVlan()->tci & 0x0FFF, 100);
             EXPECT_EQ(+m.GetHsr()->pathAndSize, 0x102C);
             EXPECT_EQ(+m.GetHsr()->sequenceNumber, 7);
             EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.GetPtpHeader()), CopyAt(&m, 24));
         }},
        {"HSR tag, then VLAN tag",
         []
         {
             PtpFrame f;
             // The reverse order ends behind the HSR record: a VLAN EtherType is not followed from
             // there.
             f.Ethernet(ETHERTYPE_HSR)
                 .Hsr(0x102C, 7, ETHERTYPE_VLAN)
                 .Vlan(0x8064, ETHERTYPE_PTP)
                 .PtpHeader(0)
                 .Timestamp()
                 .EndPtp();
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_ALL,
         [](const quorvMsg& m, const PtpFrame&)
         {
             EXPECT_NE(m.GetHsr(), nullptr);
             EXPECT_EQ(m.GetVlan(), nullptr);
         }},
        {"VLAN tag cut short",
         []
         {
             PtpFrame f;
             // Two of the tag's four bytes are present, and a record is set only when it is there
             // in full.
             f.Ethernet(ETHERTYPE_VLAN).U16(0x8064);
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_ALL,
         [](const quorvMsg& m, const PtpFrame&) { EXPECT_EQ(m.GetVlan(), nullptr); }},
        {"IPv4 header cut short",
         []
         {
             PtpFrame f;
             // Ethernet and IPv4 headers need 14 + 20 = 34 bytes, so this cut takes the last byte
             // of the IPv4 header.
             f.Ethernet(ETHERTYPE_IPV4).Ipv4().Data().resize(33);
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_ALL,
         [](const quorvMsg& m, const PtpFrame&) { EXPECT_EQ(m.GetIpv4(), nullptr); }},
        {"UDP header cut short",
         []
         {
             PtpFrame f = Udp4Sync();
             // The UDP header would end at 14 + 20 + 8 = 42. The IPv4 header before it is whole,
             // so its record remains although the result is invalid.
             f.Data().resize(41);
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_ALL,
         [](const quorvMsg& m, const PtpFrame&)
         {
             EXPECT_NE(m.GetIpv4(), nullptr);
             EXPECT_EQ(m.GetUdp(), nullptr);
         }},
        {"IPv4 header with options",
         []
         {
             PtpFrame f;
             // One option word makes the IPv4 header 24 bytes long and moves the UDP header from
             // 34 to 38. Code that assumed 20 bytes would read the options as UDP.
             f.Ethernet(ETHERTYPE_IPV4).Ipv4(1).Udp().PtpHeader(0).Timestamp().EndPtp().EndUdp();
             return f;
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_SYNC, QUORV_PROTOCOL_IPV4,
         [](const quorvMsg& m, const PtpFrame& f)
         {
             EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.GetUdp()), CopyAt(&m, 38));
             EXPECT_EQ(+m.GetPtpHeader()->sequenceId, 0x1234);
             EXPECT_EQ(m.m_udpChecksum, f.ReferenceUdpChecksum());
             EXPECT_TRUE(m.IsUdpChecksumOk());
         }},
        // The message keeps the offsets of these records in a byte each: the furthest places the
        // layers allow must fit, with the records found where they are.
        {"every layer at its furthest place, Announce with a TLV",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_VLAN).Vlan(0x8064, ETHERTYPE_HSR).Hsr(0x102C, 7, ETHERTYPE_IPV4);
             // Ten option words bring the IPv4 header to 60 bytes, the most its length field can
             // express. The 20 zeros are the Announce body.
             f.Ipv4(10).Udp().PtpHeader(QUORV_MSG_ANNOUNCE).Timestamp().Zeros(20);
             f.Tlv(QUORV_TLV_PATH_TRACE, std::vector<uint8_t>(8, 0x61)).EndPtp().EndUdp();
             return f;
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_ANNOUNCE, QUORV_PROTOCOL_IPV4,
         [](const quorvMsg& m, const PtpFrame&)
         {
             // Each stored value is the frame offset plus 1. The VLAN tag is at 14, the HSR tag at
             // 18, IPv4 at 24, UDP at 84, the PTP header at 92, the time stamp at 126, the
             // Announce body at 136 and the first TLV at 156. A larger layer in front would push
             // the last ones closer to the limit of 255.
             const std::vector<std::pair<int, int>> offsets = {
                 {m.m_vlanAt, 15},      {m.m_hsrAt, 19},         {m.m_ipv4At, 25},
                 {m.m_udpAt, 85},       {m.m_ptpHeaderAt, 93},   {m.m_timestampAt, 127},
                 {m.m_announceBodyAt, 137}, {m.m_tlvAt, 157},
             };
             for (size_t i = 0; i < offsets.size(); ++i)
                 EXPECT_EQ(offsets[i].first, offsets[i].second) << "record " << i;
             EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.GetAnnounceBody()), CopyAt(&m, 136));
             ASSERT_EQ(m.GetTlvCount(), 1u);
             EXPECT_EQ(+m.GetTlv(0)->tlvType, QUORV_TLV_PATH_TRACE);
             EXPECT_EQ(+m.GetTlv(0)->lengthField, 8);
         }},
        {"version 1 Sync behind every layer at its furthest place",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_VLAN).Vlan(0x8064, ETHERTYPE_HSR).Hsr(0x102C, 7, ETHERTYPE_IPV4);
             f.Ipv4(10).Udp();
             f.U16(1).U16(1).Bytes({'_', 'D', 'F', 'L', 'T'}).Zeros(11).U8(1);
             f.U8(1).Bytes({0x00, 0x1B, 0x19, 0xAA, 0xBB, 0xCC}).U16(3).U16(0x0BCD);
             f.U8(0).U8(0).Bytes({0x00, 0x08}).U32(0);
             f.Counting(84, 1).EndUdp();
             return f;
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_SYNC, QUORV_PROTOCOL_IPV4,
         [](const quorvMsg& m, const PtpFrame&)
         {
             EXPECT_EQ(m.m_ptpV1HeaderAt, 93);
             // The version 1 header starts at 92 and takes 40 bytes, so the body is at 132 and
             // stored as 133.
             EXPECT_EQ(m.m_v1SyncBodyAt, 133);
             ASSERT_NE(m.GetV1SyncBody(), nullptr);
             EXPECT_EQ(+m.GetV1SyncBody()->originTimestamp.seconds, 0x01020304u);
         }},
        {"IPv4 header length below 20",
         []
         {
             PtpFrame f = Udp4Sync();
             // Version 4 with a header length of 4 words, which is 16 bytes and less than the
             // fixed part of an IPv4 header. Following it would put the UDP header inside the IPv4
             // header.
             f.Data()[14] = 0x44;
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_ALL,
         [](const quorvMsg& m, const PtpFrame&) { EXPECT_EQ(m.GetUdp(), nullptr); }},
        {"PTP message of one byte",
         []
         {
             PtpFrame f;
             f.Ethernet(ETHERTYPE_PTP).U8(0);
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_IEEE8023, nullptr},
        {"version 1 Sync", [] { return V1Message(0, 1, 84); }, QUORV_RESULT_SUCCESS, QUORV_MSG_SYNC,
         QUORV_PROTOCOL_IPV4,
         [](const quorvMsg& m, const PtpFrame&)
         {
             ASSERT_NE(m.GetPtpV1Header(), nullptr);
             ASSERT_NE(m.GetV1SyncBody(), nullptr);
             EXPECT_EQ(m.GetPtpHeader(), nullptr);
             // Version 1 carries a six-byte identity. FF FE is put into its middle to give the
             // eight-byte clock identity of version 2, so 00 1B 19 AA BB CC becomes 00 1B 19 FF FE
             // AA BB CC.
             const uint8_t identity[8] = {0x00, 0x1B, 0x19, 0xFF, 0xFE, 0xAA, 0xBB, 0xCC};
             EXPECT_EQ(memcmp(m.m_sourcePortIdentity.clockIdentity, identity, 8), 0);
             EXPECT_EQ(m.m_sourcePortIdentity.portNumber, 3);
             EXPECT_EQ(m.GetSequenceId(), 0x0BCD);
             EXPECT_EQ(m.GetDomain(), 1);
             EXPECT_EQ(m.GetVersion(), 1);
             EXPECT_EQ(+m.GetV1SyncBody()->originTimestamp.seconds, 0x01020304u);
             EXPECT_EQ(m.GetTlvCount(), 0u);
         }},
        {"version 1 Follow_Up", [] { return V1Message(2, 1, 12); }, QUORV_RESULT_SUCCESS, QUORV_MSG_FOLLOW_UP,
         QUORV_PROTOCOL_IPV4,
         [](const quorvMsg& m, const PtpFrame&)
         {
             ASSERT_NE(m.GetV1FollowUpBody(), nullptr);
             EXPECT_EQ(+m.GetV1FollowUpBody()->associatedSequenceId, 0x0304);
         }},
        {"version 1 Delay_Resp", [] { return V1Message(3, 1, 20); }, QUORV_RESULT_SUCCESS,
         QUORV_MSG_DELAY_RESP, QUORV_PROTOCOL_IPV4,
         [](const quorvMsg& m, const PtpFrame&) { EXPECT_NE(m.GetV1DelayRespBody(), nullptr); }},
        {"version 1 Delay_Req with its body cut short", [] { return V1Message(1, 1, 83); },
         QUORV_RESULT_INVALID_FORMAT, QUORV_MSG_DELAY_REQ, QUORV_PROTOCOL_IPV4,
         [](const quorvMsg& m, const PtpFrame&) { EXPECT_EQ(m.GetV1SyncBody(), nullptr); }},
        {"version 1 with communication technology 2", [] { return V1Message(0, 2, 84); },
         QUORV_RESULT_INVALID_FORMAT, -1, QUORV_PROTOCOL_IPV4,
         [](const quorvMsg& m, const PtpFrame&)
         {
             // The header record stays although the message is refused, but neither the body nor a
             // message type is set.
             EXPECT_NE(m.GetPtpV1Header(), nullptr);
             EXPECT_EQ(m.GetV1SyncBody(), nullptr);
         }},
        {"version 1 Management", [] { return V1Message(4, 1, 84); }, QUORV_RESULT_INVALID_FORMAT, -1,
         QUORV_PROTOCOL_IPV4, nullptr},
        {"version 2 type 5",
         []
         {
             PtpFrame f;
             // Type 5 has no known message layout. It is still reported in m_messageType, while
             // the ten bytes behind the header are not taken for a time stamp.
             f.Ethernet(ETHERTYPE_PTP).PtpHeader(5).Timestamp().EndPtp();
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, 5, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame&) { EXPECT_EQ(m.GetTimestamp(), nullptr); }},
        {"Announce cut inside its body",
         []
         {
             PtpFrame f;
             // 19 of the body's 20 bytes. The time stamp in front is a record of its own and is
             // kept when the rest of the Announce is missing.
             f.Ethernet(ETHERTYPE_PTP).PtpHeader(QUORV_MSG_ANNOUNCE).Timestamp().Zeros(19);
             return f;
         },
         QUORV_RESULT_INVALID_FORMAT, QUORV_MSG_ANNOUNCE, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame&)
         {
             EXPECT_NE(m.GetTimestamp(), nullptr);
             EXPECT_EQ(m.GetAnnounceBody(), nullptr);
         }},
        {"Pdelay_Req takes its requesting port identity from its reserved bytes",
         []
         {
             PtpFrame f;
             // The identity written here takes the place of the ten reserved bytes that follow
             // header and time stamp, at 34 + 10 = 44 in the message.
             f.Ethernet(ETHERTYPE_PTP)
                 .PtpHeader(QUORV_MSG_PDELAY_REQ)
                 .Timestamp()
                 .PortIdentity(0x77, 0x0102)
                 .EndPtp();
             return f;
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_PDELAY_REQ, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame&)
         {
             ASSERT_NE(m.GetRequestingPortIdentity(), nullptr);
             EXPECT_EQ(+m.GetRequestingPortIdentity()->clockIdentity[7], 0x77);
             EXPECT_EQ(+m.GetRequestingPortIdentity()->portNumber, 0x0102);
             EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.GetRequestingPortIdentity()), CopyAt(&m, 14 + 44));
         }},
        {"messageLength covering header and body only: the bytes after it are a trailer",
         []
         {
             PtpFrame f = L2Sync();
             // Added after EndPtp, so messageLength stays at 44. The first bytes, 0x40 and 0x41,
             // are not zero, so they are not skipped as fill although the message ends at offset
             // 58.
             f.Counting(8, 0x40);
             return f;
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_SYNC, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame&)
         {
             EXPECT_EQ(m.GetTlvCount(), 0u);
             ASSERT_NE(m.GetTrailerTimestamp(), nullptr);
             EXPECT_EQ(+m.GetTrailerTimestamp()->seconds, 0x40414243u);
         }},
        {"TLV longer than messageLength: not stored, the trailer starts behind its header",
         []
         {
             PtpFrame f = L2Sync();
             f.Tlv(QUORV_TLV_PATH_TRACE, {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58});
             // The message claims 52 bytes: 44 of Sync, the TLV header of 4 and half of the TLV's
             // eight value bytes.
             f.SetMessageLength(44 + 4 + 4);
             return f;
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_SYNC, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame& f)
         {
             EXPECT_EQ(m.GetTlvCount(), 0u);
             // Its header is copied as it is, unconverted.
             EXPECT_EQ(memcmp(CopyAt(&m, 14 + 44), &f.Data()[14 + 44], 4), 0);
             // Eight bytes remain behind the TLV header: a time stamp, no frame check sequence.
             ASSERT_NE(m.GetTrailerTimestamp(), nullptr);
             EXPECT_EQ(+m.GetTrailerTimestamp()->seconds, 0x51525354u);
             EXPECT_EQ(m.GetTrailerCrc(), nullptr);
         }},
        {"TLV longer than the frame",
         []
         {
             PtpFrame f = L2Sync();
             f.Tlv(QUORV_TLV_MANAGEMENT, {0x20, 0x00})
                 .Tlv(QUORV_TLV_PATH_TRACE, std::vector<uint8_t>(16, 0x61));
             f.EndPtp();
             // EndPtp counted both TLVs in full, then the frame loses its last byte, which leaves
             // 15 of the second value's 16 bytes. The TLV that does not fit is dropped, the one
             // before it stays and the dissection still succeeds.
             f.Data().resize(f.Size() - 1);
             return f;
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_SYNC, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame&)
         {
             ASSERT_EQ(m.GetTlvCount(), 1u);
             EXPECT_EQ(+m.GetTlv(0)->tlvType, QUORV_TLV_MANAGEMENT);
         }},
        {"TLVs in message order, converted",
         []
         {
             return Signaling({{QUORV_TLV_REQUEST_UNICAST, {0xB0, 0x01, 0x00, 0x00, 0x01, 0x2C}},
                               {0x7FFF, {0xAA, 0xBB, 0xCC}},
                               {QUORV_TLV_CANCEL_UNICAST, {0xB0, 0x00}}});
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_SIGNALING, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame&)
         {
             ASSERT_EQ(m.GetTlvCount(), 3u);
             EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.GetTlv(0)), CopyAt(&m, 14 + 44));
             EXPECT_EQ(+m.GetTlv(0)->lengthField, 6);
             uint32_t duration;
             // The duration sits behind the first two value bytes: 00 00 01 2C is 300 after
             // conversion. memcpy reads it without requiring an aligned address.
             memcpy(&duration, m.GetTlv(0)->valueField + 2, sizeof duration);
             EXPECT_EQ(duration, 300u);
             EXPECT_EQ(+m.GetTlv(1)->tlvType, 0x7FFF);
             EXPECT_EQ(+m.GetTlv(1)->lengthField, 3);
             EXPECT_EQ(+m.GetTlv(2)->tlvType, QUORV_TLV_CANCEL_UNICAST);
             ASSERT_NE(m.GetTargetPortIdentity(), nullptr);
             EXPECT_EQ(+m.GetTargetPortIdentity()->portNumber, 0xFFFF);
         }},
        {"monitoring request TLV",
         [] {
             return Signaling({{QUORV_TLV_MTIE_REQUEST, {0, 0}}});
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_MONITORING_REQ, QUORV_PROTOCOL_IEEE8023, nullptr},
        {"monitoring request, then response TLV",
         []
         {
             // With both kinds in one message the later TLV settles the type: a response here, a
             // request in the next case with the order reversed.
             return Signaling(
                 {{QUORV_TLV_MONITORING_REQUEST, {0, 0}}, {QUORV_TLV_CLOCK_OFFSET_RESPONSE, {1, 2, 3, 4}}});
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_MONITORING_RESP, QUORV_PROTOCOL_IEEE8023,
         [](const quorvMsg& m, const PtpFrame&) { EXPECT_EQ(m.GetTlvCount(), 2u); }},
        {"monitoring response, then request TLV",
         [] {
             return Signaling({{QUORV_TLV_MTIE_RESPONSE, {}}, {QUORV_TLV_CLOCK_OFFSET_REQUEST, {}}});
         },
         QUORV_RESULT_SUCCESS, QUORV_MSG_MONITORING_REQ, QUORV_PROTOCOL_IEEE8023, nullptr},
    };

    for (const FrameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PtpFrame frame = c.build();
        quorvMsg* message = Message(frame.Data());
        // Dissect runs before the members are read because it fills them in. EXPECT is used so
        // that one failing case does not keep the others from running.
        EXPECT_EQ(message->Dissect(), c.result);
        EXPECT_EQ(message->m_messageType, c.messageType);
        EXPECT_EQ(message->m_protocol, c.protocol);
        // The frame half is never changed.
        EXPECT_EQ(memcmp(message->m_data, frame.Data().data(), frame.Size()), 0);
        // An empty std::function throws when called, hence the test. An ASSERT inside a check
        // returns from that lambda only, so the loop goes on to the next case.
        if (c.check)
            c.check(*message, frame);
    }
}

// The fields are given differing values, so that one read from the wrong place or left in wire
// order shows up: an offset of 37 left unconverted would read as 0x2500 on a little-endian host.
TEST_F(DissectTest, HeaderAndBodyFieldsInHostOrder)
{
    PtpFrame announce;
    // The first byte holds two fields: the low digit 0xB is the Announce type and the high digit 1
    // becomes sdoId 0x100. GetMessageType has to drop the high digit, while GetVersion returns the
    // whole version byte, 0x12.
    announce.Ethernet(ETHERTYPE_PTP).PtpHeader(0x1B, 0x0BAD, 0x12, 44).Timestamp(0x0000000000FF, 999999999);
    announce.U16(37).U8(0).U8(128).U8(6).U8(0x21).U16(0x4E5D).U8(127);
    announce.Bytes({0x02, 0x00, 0x00, 0xFF, 0xFE, 0x09, 0x08, 0x07}).U16(0x0102).U8(0xA0).EndPtp();

    quorvMsg* message = Message(announce.Data());
    ASSERT_EQ(message->Dissect(), QUORV_RESULT_SUCCESS);
    EXPECT_EQ(message->GetMessageType(), QUORV_MSG_ANNOUNCE);
    const PtpHeader* header = message->GetPtpHeader();
    ASSERT_NE(header, nullptr);
    // 34 bytes of header, 10 of time stamp and 20 of body make 64. The unary plus yields a
    // temporary value for the macro to refer to instead of the field itself, and lets single bytes
    // print as numbers.
    EXPECT_EQ(+header->messageLength, 64);
    EXPECT_EQ(message->GetVersion(), 0x12);
    EXPECT_EQ(message->GetSdoId(), 0x100);
    EXPECT_EQ(message->GetDomain(), 44);
    EXPECT_EQ(+header->flagField[0], 0x02);
    EXPECT_EQ(+header->flagField[1], 0x08);
    // The number needs 33 bits, so a conversion or a type of only 32 bits would lose its top.
    EXPECT_EQ(+header->correctionField, int64_t(0x105DC8000));
    EXPECT_EQ(+header->messageTypeSpecific, 0xA1B2C3D4u);
    EXPECT_EQ(+header->sequenceId, 0x0BAD);
    EXPECT_EQ(+header->logMessageInterval, -3);
    EXPECT_EQ(+message->m_sourcePortIdentity.portNumber, 1);
    EXPECT_EQ(+message->m_sourcePortIdentity.clockIdentity[7], 0x03);
    EXPECT_EQ(ReadInt48(message->GetTimestamp()->secondsField), 0xFF);
    EXPECT_EQ(+message->GetTimestamp()->nanosecondsField, 999999999u);
    const PtpAnnounceBody* body = message->GetAnnounceBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(+body->currentUtcOffset, 37);
    EXPECT_EQ(+body->grandmasterPriority1, 128);
    EXPECT_EQ(+body->grandmasterClockQuality.clockClass, 6);
    EXPECT_EQ(+body->grandmasterClockQuality.clockAccuracy, 0x21);
    EXPECT_EQ(+body->grandmasterClockQuality.offsetScaledLogVariance, 0x4E5D);
    EXPECT_EQ(+body->grandmasterPriority2, 127);
    EXPECT_EQ(+body->grandmasterIdentity[5], 0x09);
    EXPECT_EQ(+body->stepsRemoved, 0x0102);
    EXPECT_EQ(+body->timeSource, 0xA0);
    EXPECT_EQ(message->GetTrailerTimestamp(), nullptr);

    PtpFrame management;
    management.Ethernet(ETHERTYPE_PTP)
        .PtpHeader(QUORV_MSG_MANAGEMENT)
        .PortIdentity(0x55, 0x0203)
        .U8(1)
        .U8(0)
        .U8(0xF2);
    management.U8(0).Tlv(QUORV_TLV_MANAGEMENT, {0x20, 0x01}).EndPtp();
    message = Message(management.Data());
    ASSERT_EQ(message->Dissect(), QUORV_RESULT_SUCCESS);
    ASSERT_NE(message->GetManagementBody(), nullptr);
    EXPECT_EQ(+message->GetManagementBody()->targetPortIdentity.portNumber, 0x0203);
    EXPECT_EQ(+message->GetManagementBody()->startingBoundaryHops, 1);
    // The test sets the upper four bits as well, and they may stay in the field. Only the lower
    // four are the action: 0xF2 & 0x0F = 2.
    EXPECT_EQ(+message->GetManagementBody()->actionField & 0x0F, 2);
    ASSERT_EQ(message->GetTlvCount(), 1u);
    uint16_t managementId;
    memcpy(&managementId, message->GetTlv(0)->valueField, sizeof managementId);
    EXPECT_EQ(managementId, 0x2001);
}

TEST_F(DissectTest, MessageWithoutFrameBytes)
{
    const std::vector<uint8_t> frame = L2Sync().Data();
    // The null before the frame data is the memory manager. Without one there is no buffer for the
    // frame, and Dissect has to report that instead of reading from it. The message is pushed to
    // m_messages by hand so that it is still released.
    quorvMsg* message =
        new quorvMsg(&m_lock, 1, nullptr, nullptr, nullptr, frame.data(), uint32_t(frame.size()), {0, 0});
    m_messages.push_back(message);
    EXPECT_EQ(message->Dissect(), QUORV_RESULT_NO_MEMORY);
    EXPECT_EQ(message->GetEthernet(), nullptr);
}

// The records the dissection hands the packet handler are the ones the message's accessors find,
// for every frame of the fuzzer's seeds (the frames of these tests and captured ones).
TEST_F(DissectTest, FrameRecordsAreTheMessagesOwn)
{
    DIR* folder = opendir(quorvtest::FuzzCorpusDir().c_str());
    ASSERT_NE(folder, nullptr);
    std::vector<std::string> names;
    // Skips the entries . and .. as well as hidden files. readdir gives the names in no fixed
    // order, which does not matter here because each seed is checked by itself.
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(folder);

    // How often each record was there, so that the walk is seen to reach all of them.
    enum Record
    {
        // The order of these names must match the order of the pairs below. RECORDS comes last and
        // is their number.
        ETHERNET,
        VLAN,
        IPV4,
        IPV6,
        PTP,
        PTP_V1,
        REQUESTER,
        RECORDS
    };
    int seen[RECORDS] = {};
    int dissected = 0;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const std::string bytes = quorvtest::ReadFile(quorvtest::FuzzCorpusDir() + "/" + name);
        if (bytes.empty())
            continue;
        // Built without Message, because TearDown would otherwise look up each seed once more
        // under the name FixtureName gives it.
        quorvMsg* message =
            new quorvMsg(&m_lock, 1, nullptr, nullptr, m_store.m_memoryManager,
                         reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), {0, 0});
        m_messages.push_back(message);
        quorvFrameRecords records;
        // Held until the end of this round, over the dissection, FrameRecordsOf and the
        // comparisons. Each round takes it anew.
        quorvLocker locker(&m_lock);
        // Seeds that are not valid frames belong in a fuzz corpus and are passed over. The counts
        // after the loop keep the test from succeeding on nothing.
        if (DissectFrame(*message, records) != QUORV_RESULT_SUCCESS)
            continue;
        ++dissected;
        const quorvFrameRecords own = FrameRecordsOf(*message);
        // The pairs hold addresses, so both sides must lead to the very same place in the message,
        // or both be null. Equal contents elsewhere would not do.
        const std::pair<const void*, const void*> pairs[RECORDS] = {
            {records.ethernet, own.ethernet},
            {records.vlan, own.vlan},
            {records.ipv4, own.ipv4},
            {records.ipv6, own.ipv6},
            {records.ptpHeader, own.ptpHeader},
            {records.ptpV1Header, own.ptpV1Header},
            {records.requestingPortIdentity, own.requestingPortIdentity},
        };
        for (int i = 0; i < RECORDS; ++i)
        {
            EXPECT_EQ(pairs[i].first, pairs[i].second) << "record " << i;
            // Adds 1 when the record is present. A record that no seed contains would otherwise
            // compare null with null throughout and prove nothing.
            seen[i] += pairs[i].second != nullptr;
        }
    }
    EXPECT_GT(dissected, 20);
    for (int i = 0; i < RECORDS; ++i)
        EXPECT_GT(seen[i], 0) << "record " << i;
}

TEST_F(DissectTest, UdpChecksum)
{
    constexpr int NONE = -1;
    constexpr int LENGTH = 4;
    constexpr int CHECKSUM = 6;
    // The two changes are applied in this order: first the correctionField is adjusted, then the
    // UDP field is overwritten. The finished frame thus keeps exactly the given value.
    struct ChecksumCase
    {
        const char* name;
        PtpFrame (*build)();
        // The correctionField's low word set so that the checksum computes to 0.
        bool computesToZero;
        // A UDP header field (offset) overwritten with a value.
        int field;
        uint16_t value;
        bool ok;
        // Payload bytes the computed checksum covers (SIZE_MAX: all of the UDP length).
        size_t payloadBytes;
    };
    // A UDP length of 8 + 44 + 3 = 55 claims three bytes more than the 52 in the frame, so the
    // datagram counts as cut and no verdict is held against it. A length of 4 is less than the UDP
    // header itself, which leaves no payload and a checksum that is wrong.
    const std::vector<ChecksumCase> cases = {
        {"IPv4, correct", Udp4Sync, false, NONE, 0, true, SIZE_MAX},
        {"IPv6, correct", Udp6Sync, false, NONE, 0, true, SIZE_MAX},
        {"IPv4, wrong", Udp4Sync, false, CHECKSUM, 0x0001, false, SIZE_MAX},
        {"IPv6, wrong", Udp6Sync, false, CHECKSUM, 0xFFFF, false, SIZE_MAX},
        {"IPv4, not computed (0)", Udp4Sync, false, CHECKSUM, 0, true, SIZE_MAX},
        {"IPv6, 0 is not allowed", Udp6Sync, false, CHECKSUM, 0, false, SIZE_MAX},
        {"IPv4, computed 0 sent as 0xFFFF", Udp4Sync, true, CHECKSUM, 0xFFFF, true, SIZE_MAX},
        {"IPv6, computed 0 sent as 0xFFFF", Udp6Sync, true, CHECKSUM, 0xFFFF, true, SIZE_MAX},
        {"IPv4, computed 0 sent as 0", Udp4Sync, true, CHECKSUM, 0, true, SIZE_MAX},
        {"UDP length beyond the frame: the captured payload is summed, the datagram is cut", Udp4Sync, false,
         LENGTH, 8 + 44 + 3, true, SIZE_MAX},
        {"UDP length below 8: no payload is summed", Udp4Sync, false, LENGTH, 4, false, 0},
    };
    for (const ChecksumCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PtpFrame frame = c.build();
        if (c.computesToZero)
        {
            // The correctionField is at bytes 8 to 15 of the PTP header, so its low word starts at
            // 14.
            const size_t word = frame.PtpStart() + 14;
            frame.Set16(word, 0);
            // With the word at 0 the checksum is the complement of the sum S. Writing that
            // complement into the word brings the sum to S + ~S = 0xFFFF, whose own complement is
            // 0.
            frame.Set16(word, frame.ReferenceUdpChecksum());
            ASSERT_EQ(frame.ReferenceUdpChecksum(), 0);
        }
        // Done after EndUdp, so nothing recomputes the checksum for the changed header.
        if (c.field != NONE)
            frame.Set16(frame.UdpStart() + size_t(c.field), c.value);
        quorvMsg* message = Message(frame.Data());
        ASSERT_EQ(message->Dissect(), QUORV_RESULT_SUCCESS);
        ASSERT_NE(message->GetUdp(), nullptr);
        EXPECT_EQ(message->IsUdpChecksumOk(), c.ok);
        // The field is taken as 0 and the data was not changed to do it.
        EXPECT_EQ(message->m_udpChecksum, frame.ReferenceUdpChecksum(c.payloadBytes));
        EXPECT_EQ(memcmp(message->m_data, frame.Data().data(), frame.Size()), 0);
    }

    // A frame without UDP has no checksum to get wrong: the computed value stays 0 and the verdict
    // is good.
    quorvMsg* l2 = Message(L2Sync().Data());
    ASSERT_EQ(l2->Dissect(), QUORV_RESULT_SUCCESS);
    EXPECT_EQ(l2->m_udpChecksum, 0u);
    EXPECT_TRUE(l2->IsUdpChecksumOk());
}

// Real frames, whole and as a snapshot length would cut them: a cut datagram was summed over its
// captured bytes only, so its checksum is neither good nor bad, while a whole one is judged.
TEST_F(DissectTest, UdpChecksumOfCapturedFramesCutShort)
{
    const std::string captures = std::string(QUORV_TEST_DATA) + "/captures/";
    // For a cut datagram ok is true whatever its bytes, since no verdict is possible. The
    // exception is a field of 0 over IPv6, which is wrong without any summing.
    struct CutCase
    {
        const char* name;
        const char* capture;
        size_t frame;    // 0-based
        size_t cutBytes; // taken off the frame's end
        bool corrupt;    // the last captured byte flipped
        bool zeroField;  // the checksum field set to 0
        bool cut;
        bool ok;
    };
    // g1 frame 70 is a MANAGEMENT message whose TLV a cut leaves out; c frame 10 is a Sync with the
    // two zero bytes linuxptp puts behind a message sent over IPv6, whose loss leaves the sum as it
    // was: only the corrupted cut shows what the old verdict did with it.
    const CutCase cases[] = {
        {"IPv4, whole, good", "g1_mgmt_udp4.pcap", 69, 0, false, false, false, true},
        {"IPv4, whole, corrupted", "g1_mgmt_udp4.pcap", 69, 0, true, false, false, false},
        {"IPv4, cut by two bytes", "g1_mgmt_udp4.pcap", 69, 2, false, false, true, true},
        {"IPv4, cut and corrupted before the cut", "g1_mgmt_udp4.pcap", 69, 10, true, false, true, true},
        {"IPv4, cut, field 0 (not computed)", "g1_mgmt_udp4.pcap", 69, 10, false, true, true, true},
        {"IPv6, whole, good", "c_udp6_e2e.pcap", 9, 0, false, false, false, true},
        {"IPv6, whole, corrupted", "c_udp6_e2e.pcap", 9, 0, true, false, false, false},
        {"IPv6, cut to the PTP message", "c_udp6_e2e.pcap", 9, 2, false, false, true, true},
        {"IPv6, cut and corrupted before the cut", "c_udp6_e2e.pcap", 9, 2, true, false, true, true},
        {"IPv6, cut, field 0 is wrong all the same", "c_udp6_e2e.pcap", 9, 2, false, true, true, false},
    };
    for (const CutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const quorvtest::PcapCapture capture = quorvtest::ReadCapture(captures + c.capture);
        ASSERT_GT(capture.records.size(), c.frame);
        std::vector<uint8_t> frame = capture.records[c.frame].bytes;
        // Protects the two steps that follow: the new size cannot fall below zero, and at least
        // one byte is left for back() to flip.
        ASSERT_GT(frame.size(), c.cutBytes);
        frame.resize(frame.size() - c.cutBytes);
        if (c.corrupt)
            frame.back() ^= 0x01;
        quorvMsg* message = Message(frame);
        const UdpHeader* udp = nullptr;
        // The captures differ in their headers, so a first dissection finds where the UDP header
        // is. The bytes are then cleared in the test's own copy and a second message is made from
        // it.
        if (c.zeroField)
        {
            ASSERT_EQ(message->Dissect(), QUORV_RESULT_SUCCESS);
            udp = message->GetUdp();
            ASSERT_NE(udp, nullptr);
            // Undoes the plus 1 of the stored offset. A UDP header at offset 34 is stored as 35,
            // and its checksum field is at 34 + 6 = 40.
            const size_t field = size_t(message->m_udpAt - 1) + offsetof(UdpHeader, checksum);
            frame[field] = 0;
            frame[field + 1] = 0;
            message = Message(frame);
        }
        ASSERT_EQ(message->Dissect(), QUORV_RESULT_SUCCESS);
        udp = message->GetUdp();
        ASSERT_NE(udp, nullptr);
        EXPECT_EQ(message->IsUdpDatagramCut(), c.cut);
        EXPECT_EQ(message->IsUdpChecksumOk(), c.ok);
    }
}

TEST_F(DissectTest, Trailer)
{
    // The parts follow each other as time stamp (8 bytes), portstamp (1 or 2) and frame check
    // sequence (4), each of them optional. 13 bytes are 8 + 1 + 4, so the parts begin 13, 5 and 4
    // bytes from the end. Four bytes alone, or a count such as 3, 7 or 11 that fits no
    // combination, give no parts.
    struct TrailerCase
    {
        const char* name;
        std::function<PtpFrame()> build;
        // Positions counted back from the frame's end, 0 when the part is absent.
        size_t timestampFromEnd;
        size_t portstamp8FromEnd;
        size_t portstamp16FromEnd;
        size_t crcFromEnd;
    };
    auto after = [](PtpFrame (*message)(), std::vector<uint8_t> trailer)
    {
        // Both values are captured by copy because the returned builder is called later, when the
        // arguments of after are gone. The trailer goes behind EndPtp, so messageLength does not
        // cover it.
        return [message, trailer]
        {
            PtpFrame f = message();
            f.Bytes(trailer);
            return f;
        };
    };
    // Counting from 0x10 gives bytes that are distinct and not zero: none is skipped as fill, and
    // a part read from the wrong place has the wrong value.
    auto counting = [](size_t count)
    {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < count; ++i)
            bytes.push_back(uint8_t(0x10 + i));
        return bytes;
    };
    // L2Sync ends at 58, so two zero bytes realign it to 60. With the 14 bytes of the realigning
    // case, two are used up, the next four are skipped as a zero word and eight remain for a time
    // stamp. The padding case uses up both of its bytes, which would otherwise pass for a two-byte
    // portstamp.
    const std::vector<TrailerCase> cases = {
        {"none", after(L2DelayResp, {}), 0, 0, 0, 0},
        {"1 byte 0x00", after(L2DelayResp, {0x00}), 0, 0, 0, 0},
        {"1 byte 0x2A", after(L2DelayResp, {0x2A}), 0, 1, 0, 0},
        {"2 bytes", after(L2DelayResp, counting(2)), 0, 0, 2, 0},
        {"3 bytes", after(L2DelayResp, counting(3)), 0, 0, 0, 0},
        {"4 bytes", after(L2DelayResp, counting(4)), 0, 0, 0, 0},
        {"5 bytes", after(L2DelayResp, counting(5)), 0, 5, 0, 4},
        {"6 bytes", after(L2DelayResp, counting(6)), 0, 0, 6, 4},
        {"7 bytes", after(L2DelayResp, counting(7)), 0, 0, 0, 0},
        {"8 bytes", after(L2DelayResp, counting(8)), 8, 0, 0, 0},
        {"9 bytes", after(L2DelayResp, counting(9)), 9, 1, 0, 0},
        {"10 bytes", after(L2DelayResp, counting(10)), 10, 0, 2, 0},
        {"11 bytes", after(L2DelayResp, counting(11)), 0, 0, 0, 0},
        {"12 bytes", after(L2DelayResp, counting(12)), 12, 0, 0, 4},
        {"12 bytes ending in a zero word", after(L2DelayResp, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}), 0, 0, 0,
         0},
        {"13 bytes", after(L2DelayResp, counting(13)), 13, 5, 0, 4},
        {"14 bytes", after(L2DelayResp, counting(14)), 14, 0, 6, 4},
        {"20 bytes: the last 14 count", after(L2DelayResp, counting(20)), 14, 0, 6, 4},
        {"zero words before the trailer are skipped", after(L2DelayResp, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2}), 0,
         0, 2, 0},
        {"zero fill realigns an unaligned end", after(L2Sync, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), 8,
         0, 0, 0},
        {"Ethernet padding", after(L2Sync, {0, 0}), 0, 0, 0, 0},
        // The realignment would need two bytes where one remains: it is not made.
        {"unaligned end, 1 byte 0x00", after(L2Sync, {0x00}), 0, 0, 0, 0},
        {"unaligned end, 1 byte 0x2A", after(L2Sync, {0x2A}), 0, 1, 0, 0},
        {"nonzero bytes at an unaligned end are not skipped", after(L2Sync, {0, 1, 2, 3, 4, 5, 6, 7}), 8, 0,
         0, 0},
    };
    for (const TrailerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PtpFrame frame = c.build();
        const std::vector<uint8_t>& bytes = frame.Data();
        const size_t end = frame.Size();
        quorvMsg* message = Message(bytes);
        ASSERT_EQ(message->Dissect(), QUORV_RESULT_SUCCESS);

        // ASSERT, because the lines below follow the pointer and a mismatch would make them read
        // through null.
        ASSERT_EQ(message->GetTrailerTimestamp() != nullptr, c.timestampFromEnd != 0);
        if (c.timestampFromEnd)
        {
            const size_t at = end - c.timestampFromEnd;
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(message->GetTrailerTimestamp()), CopyAt(message, at));
            // The address shows that the right bytes were chosen, and this value that they were
            // converted, since Be32 reads the untouched frame.
            EXPECT_EQ(+message->GetTrailerTimestamp()->seconds, Be32(&bytes[at]));
            EXPECT_EQ(+message->GetTrailerTimestamp()->nanoseconds, Be32(&bytes[at + 4]));
        }
        ASSERT_EQ(message->GetTrailerPortstamp8() != nullptr, c.portstamp8FromEnd != 0);
        if (c.portstamp8FromEnd)
        {
            EXPECT_EQ(message->GetTrailerPortstamp8(), CopyAt(message, end - c.portstamp8FromEnd));
            EXPECT_EQ(+*message->GetTrailerPortstamp8(), bytes[end - c.portstamp8FromEnd]);
        }
        ASSERT_EQ(message->GetTrailerPortstamp16() != nullptr, c.portstamp16FromEnd != 0);
        if (c.portstamp16FromEnd)
        {
            const size_t at = end - c.portstamp16FromEnd;
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(message->GetTrailerPortstamp16()),
                      CopyAt(message, at));
            uint16_t portstamp;
            memcpy(&portstamp, message->GetTrailerPortstamp16(), sizeof portstamp);
            EXPECT_EQ(portstamp, Be16(&bytes[at]));
        }
        ASSERT_EQ(message->GetTrailerCrc() != nullptr, c.crcFromEnd != 0);
        if (c.crcFromEnd)
        {
            // The frame check sequence always takes the last four bytes and stays in wire order,
            // so it is compared as bytes and not as a number.
            EXPECT_EQ(*message->GetTrailerCrc(), CopyAt(message, end - 4));
            EXPECT_EQ(memcmp(*message->GetTrailerCrc(), &bytes[end - 4], 4), 0);
        }
    }
}

namespace
{
constexpr uint8_t KEY_SPP = 7;
constexpr uint32_t KEY_ID = 0x01020304;

// valueLength counts what follows the four-byte TLV header: SPP, a zero byte and key id make 6,
// and 16 bytes of ICV bring it to 22. It must be at least 6, because Authenticated subtracts 6
// from this unsigned number.
struct AuthTlv
{
    uint8_t spp;
    uint32_t keyId;
    size_t valueLength;
};

class DissectAuthTest : public DissectTest
{
protected:
    DissectAuthTest()
    {
        for (size_t i = 0; i < sizeof m_key; ++i)
            m_key[i] = uint8_t(0xA0 + i);
        // The preferences come first because the key list belongs to them. The key must be in the
        // list before a test dissects, since the verdict is reached during Dissect.
        CreatePreferences(&m_lock);
        GetPreferences()->GetKeyList()->AddKey(KEY_SPP, KEY_ID, m_key);
    }
    // Leaves GetPreferences at null again, as WithoutSettingsEveryKeyIsUnknown requires. The
    // messages outlive the preferences, because the base destructor releases them afterwards.
    ~DissectAuthTest() override { ReleasePreferences(); }

    // A Sync carrying the given AUTHENTICATION TLVs, the last one holding the ICV of the key list's
    // key when it names that key.
    PtpFrame Authenticated(const std::vector<AuthTlv>& tlvs)
    {
        PtpFrame f = L2Sync();
        size_t icv = 0;
        for (const AuthTlv& tlv : tlvs)
        {
            f.U16(QUORV_TLV_AUTHENTICATION).U16(uint16_t(tlv.valueLength)).U8(tlv.spp).U8(0).U32(tlv.keyId);
            // Set anew for each TLV, so in the end it is the place behind the last key id: 14 + 44
            // + 4 + 6 = 68 with a single TLV.
            icv = f.Size();
            f.Zeros(tlv.valueLength - 6);
        }
        // messageLength is part of the bytes the HMAC covers, so it has to be final before the
        // digest is made.
        f.EndPtp();
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        // Covers the PTP message except its last 16 bytes, which are the ICV itself. With one
        // 22-byte TLV the message has 44 + 26 = 70 bytes, of which 54 are covered. Any earlier TLV
        // is covered in full.
        HMAC(EVP_sha256(), m_key, sizeof m_key, f.Data().data() + f.PtpStart(), f.Size() - f.PtpStart() - 16,
             digest, &digestLength);
        // The first 16 of the digest's 32 bytes. Each call replaces them, so a test has to compare
        // before it builds another frame.
        memcpy(m_expectedIcv, digest, sizeof m_expectedIcv);
        // A value of 21 bytes leaves 15 behind the key id, and copying 16 would write past the end
        // of the frame.
        if (tlvs.back().valueLength >= 22)
            memcpy(&f.Data()[icv], digest, 16);
        return f;
    }

    // As a member it exists before the constructor's body creates the preferences, and it is
    // destroyed after the destructor's body has released them.
    quorvtest::ScopedTempDir m_home; // the settings folder
    uint8_t m_key[32];
    uint8_t m_expectedIcv[16] = {};
};
} // namespace

TEST_F(DissectAuthTest, Verdicts)
{
    // icvComputed tells apart two kinds of failure: an ICV that was computed but does not match,
    // and a message for which none was computed. INVALID can mean either.
    struct AuthCase
    {
        const char* name;
        std::vector<AuthTlv> tlvs;
        bool corrupt;
        uint16_t extraMessageLength;
        int32_t verdict;
        bool icvComputed;
    };
    const std::vector<AuthCase> cases = {
        {"valid ICV", {{KEY_SPP, KEY_ID, 22}}, false, 0, QUORV_AUTH_VALID, true},
        {"ICV altered", {{KEY_SPP, KEY_ID, 22}}, true, 0, QUORV_AUTH_INVALID, true},
        {"unknown key id", {{KEY_SPP, KEY_ID + 1, 22}}, false, 0, QUORV_AUTH_UNKNOWN_KEY, false},
        {"unknown SPP", {{KEY_SPP + 1, KEY_ID, 22}}, false, 0, QUORV_AUTH_UNKNOWN_KEY, false},
        {"21-byte TLV has no room for an ICV", {{KEY_SPP, KEY_ID, 21}}, false, 0, QUORV_AUTH_INVALID, false},
        {"the last TLV decides",
         {{KEY_SPP, KEY_ID + 1, 22}, {KEY_SPP, KEY_ID, 22}},
         false,
         0,
         QUORV_AUTH_VALID,
         true},
        {"a later unknown key decides",
         {{KEY_SPP, KEY_ID, 22}, {KEY_SPP, KEY_ID + 1, 22}},
         false,
         0,
         QUORV_AUTH_UNKNOWN_KEY,
         false},
        // The TLV fits, but the message claims bytes that were not captured.
        {"messageLength beyond the frame", {{KEY_SPP, KEY_ID, 22}}, false, 40, QUORV_AUTH_INVALID, false},
    };
    for (const AuthCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PtpFrame frame = Authenticated(c.tlvs);
        // The last byte belongs to the ICV, which the HMAC does not cover. The computed ICV
        // therefore still equals m_expectedIcv and only the comparison with the received one
        // fails.
        if (c.corrupt)
            frame.Data().back() ^= 1;
        // With one TLV the message claims 70 + 40 = 110 bytes while 70 are in the frame, so the
        // bytes to be covered are not all there.
        if (c.extraMessageLength)
            frame.SetMessageLength(uint16_t(frame.Size() - frame.PtpStart() + c.extraMessageLength));
        quorvMsg* message = Message(frame.Data());
        ASSERT_EQ(message->Dissect(), QUORV_RESULT_SUCCESS);
        EXPECT_EQ(message->m_authResult, c.verdict);
        const uint8_t zero[16] = {};
        // GetIcv gives 16 zero bytes when nothing was computed, as the zero array stands for here.
        EXPECT_EQ(memcmp(message->GetIcv().data(), c.icvComputed ? m_expectedIcv : zero, 16), 0);
        ASSERT_EQ(message->GetTlvCount(), c.tlvs.size());
        for (size_t i = 0; i < c.tlvs.size(); ++i)
        {
            EXPECT_EQ(+message->GetTlv(i)->tlvType, QUORV_TLV_AUTHENTICATION);
            EXPECT_EQ(+message->GetTlv(i)->lengthField, c.tlvs[i].valueLength);
        }
    }
}

// The computed ICV is kept beside the message: it goes with the message, and a message made
// later, perhaps in the same place, has none.
TEST_F(DissectAuthTest, ComputedIcvGoesWithItsMessage)
{
    const uint8_t zero[16] = {};
    // The computed ICV is kept for a refused message just as for an accepted one, so both have to
    // give it up on release.
    for (const bool valid : {true, false})
    {
        SCOPED_TRACE(valid ? "valid ICV" : "ICV altered");
        PtpFrame frame = Authenticated({{KEY_SPP, KEY_ID, 22}});
        if (!valid)
            frame.Data().back() ^= 1;
        // Not pushed to m_messages, because it has to be gone before the next message is made and
        // is released right below.
        quorvMsg* signed_ = new quorvMsg(&m_lock, 1, nullptr, nullptr, m_store.m_memoryManager,
                                         frame.Data().data(), uint32_t(frame.Size()), {0, 0});
        ASSERT_EQ(signed_->Dissect(), QUORV_RESULT_SUCCESS);
        ASSERT_EQ(memcmp(signed_->GetIcv().data(), m_expectedIcv, 16), 0);
        signed_->Release();

        quorvMsg* plain = Message(L2Sync().Data());
        ASSERT_EQ(plain->Dissect(), QUORV_RESULT_SUCCESS);
        EXPECT_EQ(plain->m_authResult, QUORV_AUTH_NONE);
        EXPECT_EQ(memcmp(plain->GetIcv().data(), zero, 16), 0);
    }
}

TEST_F(DissectTest, WithoutSettingsEveryKeyIsUnknown)
{
    // Makes sure that no earlier test left preferences behind, in which case the verdict below
    // would not show what happens without them.
    ASSERT_EQ(GetPreferences(), nullptr);
    PtpFrame frame = L2Sync();
    // A well-formed TLV of 1 + 1 + 4 + 16 = 22 value bytes, so the length gives no reason to
    // refuse it and the verdict comes from the missing key list.
    frame.U16(QUORV_TLV_AUTHENTICATION).U16(22).U8(KEY_SPP).U8(0).U32(KEY_ID).Counting(16, 1).EndPtp();
    quorvMsg* message = Message(frame.Data());
    ASSERT_EQ(message->Dissect(), QUORV_RESULT_SUCCESS);
    EXPECT_EQ(message->m_authResult, QUORV_AUTH_UNKNOWN_KEY);
}
