// Every frame of the real captures in tests/data/captures is dissected and compared, field by
// field, with tshark's dissection of the same frame, made when the test runs. Frames are read with
// libpcap and offered to the dissector only when they pass the program's capture filter, as in the
// program.
#include "core/wire/byteorder.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/base/result.h"
#include "core/base/types.h"
#include "core/fuzz_corpus.h"
#include "core/pcap_read_util.h"
#include "core/store_util.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// The untagged alternatives must come first: in libpcap the vlan keyword shifts the offsets of
// everything to its right, so the same tests are repeated behind it to reach tagged frames.
const char* const CAPTURE_FILTER =
    "ether proto 0x88f7 or ether proto 0x892f or udp portrange 319-320 or "
    "(vlan && (ether proto 0x88f7 or ether proto 0x892f or udp portrange 319-320))";

const std::string CAPTURES = std::string(QUORV_TEST_DATA) + "/captures";

// Field families that carry TLV headers, by message kind; tshark has no field common to all.
const char* const TLV_TYPE_FIELDS[] = {"ptp.v2.an.tlvType", "ptp.as.fu.tlvType", "ptp.v2.sig.tlv.tlvType",
                                       "ptp.as.sig.tlvType", "ptp.v2.mm.tlvType"};
// The families stand in the same order as in TLV_TYPE_FIELDS. CompareFrame joins the values of
// each table in table order and pairs types with lengths by index, so a different order here could
// pair the wrong ones.
const char* const TLV_LENGTH_FIELDS[] = {"ptp.v2.an.lengthField", "ptp.as.fu.lengthField",
                                         "ptp.v2.sig.tlv.lengthField", "ptp.as.sig.lengthField",
                                         "ptp.v2.mm.lengthField"};

// Time stamp fields by message type: the first body field of every type that has one.
const std::map<int, std::string> TIMESTAMP_FIELDS = {
    {QUORV_MSG_SYNC, "ptp.v2.sdr.origintimestamp"},
    {QUORV_MSG_DELAY_REQ, "ptp.v2.sdr.origintimestamp"},
    {QUORV_MSG_FOLLOW_UP, "ptp.v2.fu.preciseorigintimestamp"},
    {QUORV_MSG_DELAY_RESP, "ptp.v2.dr.receivetimestamp"},
    {QUORV_MSG_PDELAY_REQ, "ptp.v2.pdrq.origintimestamp"},
    {QUORV_MSG_PDELAY_RESP, "ptp.v2.pdrs.requestreceipttimestamp"},
    {QUORV_MSG_PDELAY_RESP_FOLLOW_UP, "ptp.v2.pdfu.responseorigintimestamp"},
    {QUORV_MSG_ANNOUNCE, "ptp.v2.an.origintimestamp"},
};

// Requesting port identity fields (clock identity, port number) by message type.
const std::map<int, std::pair<std::string, std::string>> REQUESTING_FIELDS = {
    {QUORV_MSG_DELAY_RESP, {"ptp.v2.dr.requestingsourceportidentity", "ptp.v2.dr.requestingsourceportid"}},
    {QUORV_MSG_PDELAY_RESP, {"ptp.v2.pdrs.requestingportidentity", "ptp.v2.pdrs.requestingsourceportid"}},
    {QUORV_MSG_PDELAY_RESP_FOLLOW_UP,
     {"ptp.v2.pdfu.requestingportidentity", "ptp.v2.pdfu.requestingsourceportid"}},
};

// Fields of which only the first occurrence is used. Each name becomes one output column, and a
// name that this tshark does not know makes it refuse the whole command.
const char* const SCALAR_FIELDS[] = {"frame.protocols",
                                     "vlan.id",
                                     "udp.checksum.status",
                                     "ptp.v2.majorsdoid",
                                     "ptp.v2.messagetype",
                                     "ptp.v2.minorversionptp",
                                     "ptp.v2.versionptp",
                                     "ptp.v2.messagelength",
                                     "ptp.v2.domainnumber",
                                     "ptp.v2.minorsdoid",
                                     "ptp.v2.flags",
                                     "ptp.v2.correction.ns",
                                     "ptp.v2.correction.subns",
                                     "ptp.v2.messagetypespecific",
                                     "ptp.v2.clockidentity",
                                     "ptp.v2.sourceportid",
                                     "ptp.v2.sequenceid",
                                     "ptp.v2.controlfield",
                                     "ptp.v2.logmessageperiod",
                                     "ptp.v2.an.origincurrentutcoffset",
                                     "ptp.v2.an.priority1",
                                     "ptp.v2.an.grandmasterclockclass",
                                     "ptp.v2.an.grandmasterclockaccuracy",
                                     "ptp.v2.an.grandmasterclockvariance",
                                     "ptp.v2.an.priority2",
                                     "ptp.v2.an.grandmasterclockidentity",
                                     "ptp.v2.an.localstepsremoved",
                                     "ptp.v2.timesource",
                                     "ptp.v2.sig.targetportidentity",
                                     "ptp.v2.sig.targetportid",
                                     "ptp.v2.mm.targetportidentity",
                                     "ptp.v2.mm.targetportid",
                                     "ptp.v2.mm.startingboundaryhops",
                                     "ptp.v2.mm.boundaryhops",
                                     "ptp.v2.mm.action",
                                     "ptp.v2.mm.managementId"};

// One frame of tshark's output: every occurrence of each field, in frame order.
using TsharkFrame = std::map<std::string, std::vector<std::string>>;

// Keeps empty parts, so a row always splits into the same number of columns: "7,,9" gives "7", ""
// and "9". Empty text gives one empty part, so the result has at least one element.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The order of this list is the order of tshark's columns. RunTshark uses one copy of it both to
// build the command and to read the rows back.
std::vector<std::string> AllFields()
{
    std::vector<std::string> fields(std::begin(SCALAR_FIELDS), std::end(SCALAR_FIELDS));
    fields.insert(fields.end(), std::begin(TLV_TYPE_FIELDS), std::end(TLV_TYPE_FIELDS));
    fields.insert(fields.end(), std::begin(TLV_LENGTH_FIELDS), std::end(TLV_LENGTH_FIELDS));
    for (const auto& entry : TIMESTAMP_FIELDS)
    {
        fields.push_back(entry.second + ".seconds");
        fields.push_back(entry.second + ".nanoseconds");
    }
    for (const auto& entry : REQUESTING_FIELDS)
    {
        fields.push_back(entry.second.first);
        fields.push_back(entry.second.second);
    }
    return fields;
}

// tshark's dissection of every frame of a capture, by frame number. UDP checksums are verified.
std::map<uint32_t, TsharkFrame> RunTshark(const std::string& path)
{
    const std::vector<std::string> fields = AllFields();
    // frame.number is asked for first, so it is column 0 and the listed fields follow. Tab
    // separates columns and comma separates the occurrences of one field. The checksum option
    // matters because CompareFrame accepts only the statuses 0, 1, 3 and 4, so a checksum left
    // unverified would fail there.
    std::string command = "tshark -n -o udp.check_checksum:TRUE -T fields -E header=n -E separator=/t "
                          "-E occurrence=a -E aggregator=, -e frame.number";
    for (const std::string& field : fields)
        command += " -e " + field;
    // popen hands the command to a shell, so the quotes keep a path with spaces in one piece. With
    // the error output discarded, a tshark that cannot run shows up as an empty map, which the
    // test rejects.
    command += " -r '" + path + "' 2>/dev/null";

    std::map<uint32_t, TsharkFrame> frames;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return frames;
    std::string line;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe))
    {
        // fgets delivers at most 4095 characters at a time, so a longer row arrives in pieces.
        // They are gathered until the newline comes: a row of 5000 characters, newline included,
        // takes two reads, of 4095 and 905.
        line += buffer;
        if (line.empty() || line.back() != '\n')
            continue;
        line.pop_back();
        const std::vector<std::string> columns = Split(line, '\t');
        line.clear();
        // A row with the wrong number of columns would put values under the wrong fields. It is
        // skipped, and the test then fails on that frame because it finds no row for it.
        if (columns.size() != fields.size() + 1)
            continue;
        TsharkFrame& frame = frames[uint32_t(strtoul(columns[0].c_str(), nullptr, 10))];
        // Column 0 is the frame number, so field i is in column i + 1. Empty columns are left out
        // of the map, which is what lets Has tell a field tshark did not report from one with a
        // value.
        for (size_t i = 0; i < fields.size(); ++i)
            if (!columns[i + 1].empty())
                frame[fields[i]] = Split(columns[i + 1], ',');
    }
    pclose(pipe);
    return frames;
}

bool Has(const TsharkFrame& frame, const std::string& field)
{
    return frame.count(field) != 0;
}

// The first occurrence as a number, decimal or 0x hexadecimal as tshark prints it.
uint64_t Number(const TsharkFrame& frame, const std::string& field)
{
    // An absent field gives all ones, so callers check Has first or, as for the checksum status,
    // test for the values they accept. Base 0 makes strtoull take both "17" and "0x11" as 17. The
    // index 0 is valid because Split never returns an empty vector.
    auto it = frame.find(field);
    return it == frame.end() ? ~uint64_t(0) : strtoull(it->second[0].c_str(), nullptr, 0);
}

// Like Number, for fields that tshark prints with a sign, such as a log interval of -3. An absent
// field gives INT64_MIN.
int64_t Signed(const TsharkFrame& frame, const std::string& field)
{
    auto it = frame.find(field);
    return it == frame.end() ? INT64_MIN : strtoll(it->second[0].c_str(), nullptr, 0);
}

// Reads exactly eight bytes, the first as the most significant, to match the single hexadecimal
// number tshark prints: 00 11 22 FF FE 33 44 55 becomes 0x001122FFFE334455.
uint64_t Identity(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The parameter is the file name of one capture. GoogleTest builds a new fixture for each, so
// messages and counts do not carry over from one capture to the next.
class DissectTsharkTest : public ::testing::TestWithParam<std::string>
{
protected:
    // Runs also when an ASSERT ends the test early. The body executes before the members are
    // destroyed, so the messages are released while m_store's memory manager and m_lock still
    // exist.
    ~DissectTsharkTest() override
    {
        for (quorvMsg* message : m_messages)
            message->Release();
    }

    // The packet as the program's dissector sees it: libpcap's Ethernet frame, or for a Linux
    // cooked capture an Ethernet header built from its SLL2 header (protocol, source address).
    static std::vector<uint8_t> EthernetFrame(int linkType, const uint8_t* data, uint32_t length)
    {
        // The bytes are copied because libpcap's buffer is good only until the next packet is
        // read.
        if (linkType == DLT_EN10MB)
            return std::vector<uint8_t>(data, data + length);
        // An SLL2 header is 20 bytes long. Another link type or a shorter packet gives an empty
        // vector, which the test reports as a failure.
        if (linkType != DLT_LINUX_SLL2 || length < 20)
            return {};
        // The header carries no destination address, so those six bytes stay zero.
        std::vector<uint8_t> frame(14, 0);
        // The address field starts at offset 12 and has room for eight bytes; an Ethernet address
        // fills the first six.
        memcpy(&frame[6], data + 12, 6);
        // The protocol is in the first two bytes of the SLL2 header, in network order as an
        // EtherType is, so it is copied without swapping.
        frame[12] = data[0];
        frame[13] = data[1];
        // The payload follows directly, so the result is six bytes shorter than the packet: 60
        // captured bytes become 14 + 40 = 54.
        frame.insert(frame.end(), data + 20, data + length);
        return frame;
    }

    void CompareFrame(const TsharkFrame& shark, const quorvMsg& m);

    // Must be declared before m_store, which takes its address on construction. Members are
    // destroyed in reverse order, so the lock also outlives the store.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    // Used here only for its memory manager, which every message is given; the messages are not
    // added to the list.
    quorvMsgList m_store{&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT)};
    // Holds the test's reference to each message, given up in the destructor.
    std::vector<quorvMsg*> m_messages;
    size_t m_compared = 0;
};

// Compares one PTP frame that Dissect has accepted. An ASSERT in the body ends the comparison of
// this frame only; the test's loop goes on with the next one.
void DissectTsharkTest::CompareFrame(const TsharkFrame& shark, const quorvMsg& m)
{
    // An ASSERT inside a lambda returns from the lambda alone, so a field missing from tshark's
    // row is reported once and the fields after it are still compared.
    auto expect = [&](const std::string& field, uint64_t ours)
    {
        ASSERT_TRUE(Has(shark, field)) << field;
        EXPECT_EQ(Number(shark, field), ours) << field;
        ++m_compared;
    };
    auto expectSigned = [&](const std::string& field, int64_t ours)
    {
        ASSERT_TRUE(Has(shark, field)) << field;
        EXPECT_EQ(Signed(shark, field), ours) << field;
        ++m_compared;
    };

    const std::string protocols = shark.at("frame.protocols")[0];
    // The colons keep the names apart: ":ip:" does not occur in "eth:ethertype:ipv6:udp:ptp". A
    // frame with neither name must be PTP directly over Ethernet.
    const int32_t protocol = protocols.find(":ipv6:") != std::string::npos ? QUORV_PROTOCOL_IPV6
                             : protocols.find(":ip:") != std::string::npos ? QUORV_PROTOCOL_IPV4
                                                                           : QUORV_PROTOCOL_IEEE8023;
    EXPECT_EQ(m.m_protocol, protocol);
    EXPECT_EQ(m.GetVlan() != nullptr, Has(shark, "vlan.id"));
    // The low 12 bits of the tag are the VLAN ID, the rest priority and drop bits: 0x6064 gives
    // 0x064, VLAN 100.
    if (m.GetVlan())
        expect("vlan.id", m.GetVlan()->tci & 0x0FFF);
    if (m.GetUdp())
    {
        // tshark: 0 bad, 1 good, 3 not present (0 over IPv4), 4 illegal (0 over IPv6).
        const uint64_t status = Number(shark, "udp.checksum.status");
        // A missing status reads as all ones and fails here too.
        ASSERT_TRUE(status == 0 || status == 1 || status == 3 || status == 4) << status;
        // A checksum of 0 means "not computed" over IPv4 and is accepted, while over IPv6 it is
        // illegal, so status 4 must count as not OK.
        EXPECT_EQ(m.IsUdpChecksumOk(), status == 1 || status == 3);
        ++m_compared;
    }

    const PtpHeader* h = m.GetPtpHeader();
    ASSERT_NE(h, nullptr);
    // The first header byte holds two values: 0x1B is majorSdoId 1 and message type 11.
    const int type = h->majorSdoIdMessageType & 0x0F;
    const uint64_t majorSdoId = h->majorSdoIdMessageType >> 4;
    expect("ptp.v2.messagetype", uint64_t(type));
    // Our type differs from the header's only for messages with a monitoring TLV.
    EXPECT_EQ(m.m_messageType, type);
    expect("ptp.v2.majorsdoid", majorSdoId);
    expect("ptp.v2.minorsdoid", h->minorSdoId);
    // In PTP 2.0 the high nibble is transportSpecific, not part of an sdoId, so ours is 0 there.
    EXPECT_EQ(m.GetSdoId(), m.GetVersion() > 2 ? (majorSdoId << 8 | h->minorSdoId) : 0u);
    // GetVersion packs the minor version above the major one: PTP 2.1 is 0x12, which passes the ">
    // 2" test above, while PTP 2.0 is 0x02 and does not.
    expect("ptp.v2.versionptp", uint64_t(m.GetVersion() & 0x0F));
    expect("ptp.v2.minorversionptp", uint64_t(m.GetVersion() >> 4));
    expect("ptp.v2.messagelength", h->messageLength);
    expect("ptp.v2.domainnumber", uint64_t(m.GetDomain()));
    // The first flag byte is the high one: 0x02 and 0x08 compare as 0x0208.
    expect("ptp.v2.flags", uint64_t(h->flagField[0] << 8 | h->flagField[1]));
    // The correction counts units of 1/65536 ns: 98304 is 1 ns and 32768 units. Division truncates
    // toward zero, so -98304 gives -1 and -32768. The casts wrap negative parts just as strtoull
    // does with a minus sign, so the unsigned comparison still holds.
    const int64_t correction = h->correctionField;
    expect("ptp.v2.correction.ns", uint64_t(correction / 65536));
    expect("ptp.v2.correction.subns", uint64_t(correction % 65536));
    expect("ptp.v2.messagetypespecific", h->messageTypeSpecific);
    expect("ptp.v2.clockidentity", Identity(m.m_sourcePortIdentity.clockIdentity));
    expect("ptp.v2.sourceportid", m.m_sourcePortIdentity.portNumber);
    expect("ptp.v2.sequenceid", uint64_t(m.GetSequenceId()));
    expect("ptp.v2.controlfield", h->controlField);
    expectSigned("ptp.v2.logmessageperiod", h->logMessageInterval);

    // Signaling and Management messages have no entry in the table, so they are not checked for a
    // time stamp.
    auto timestamp = TIMESTAMP_FIELDS.find(type);
    if (timestamp != TIMESTAMP_FIELDS.end())
    {
        // Required for every type in the table, including the 802.1AS messages whose values are
        // not compared below.
        ASSERT_NE(m.GetTimestamp(), nullptr);
        // tshark reads 802.1AS Sync, Announce and Pdelay_Req bodies without an origin time stamp.
        const bool gptpWithout = majorSdoId == 1 && (type == QUORV_MSG_SYNC || type == QUORV_MSG_ANNOUNCE ||
                                                     type == QUORV_MSG_PDELAY_REQ);
        if (!gptpWithout)
        {
            expect(timestamp->second + ".seconds", uint64_t(ReadInt48(m.GetTimestamp()->secondsField)));
            expect(timestamp->second + ".nanoseconds", m.GetTimestamp()->nanosecondsField);
        }
    }
    auto requesting = REQUESTING_FIELDS.find(type);
    if (requesting != REQUESTING_FIELDS.end())
    {
        ASSERT_NE(m.GetRequestingPortIdentity(), nullptr);
        expect(requesting->second.first, Identity(m.GetRequestingPortIdentity()->clockIdentity));
        expect(requesting->second.second, m.GetRequestingPortIdentity()->portNumber);
    }
    if (type == QUORV_MSG_ANNOUNCE)
    {
        const PtpAnnounceBody* a = m.GetAnnounceBody();
        ASSERT_NE(a, nullptr);
        // Signed, because the UTC offset is a 16-bit value that may be negative.
        expectSigned("ptp.v2.an.origincurrentutcoffset", a->currentUtcOffset);
        expect("ptp.v2.an.priority1", a->grandmasterPriority1);
        expect("ptp.v2.an.grandmasterclockclass", a->grandmasterClockQuality.clockClass);
        expect("ptp.v2.an.grandmasterclockaccuracy", a->grandmasterClockQuality.clockAccuracy);
        expect("ptp.v2.an.grandmasterclockvariance", a->grandmasterClockQuality.offsetScaledLogVariance);
        expect("ptp.v2.an.priority2", a->grandmasterPriority2);
        expect("ptp.v2.an.grandmasterclockidentity", Identity(a->grandmasterIdentity));
        expect("ptp.v2.an.localstepsremoved", a->stepsRemoved);
        expect("ptp.v2.timesource", a->timeSource);
    }
    if (type == QUORV_MSG_SIGNALING)
    {
        ASSERT_NE(m.GetTargetPortIdentity(), nullptr);
        expect("ptp.v2.sig.targetportidentity", Identity(m.GetTargetPortIdentity()->clockIdentity));
        expect("ptp.v2.sig.targetportid", m.GetTargetPortIdentity()->portNumber);
    }
    if (type == QUORV_MSG_MANAGEMENT)
    {
        const PtpManagementBody* b = m.GetManagementBody();
        ASSERT_NE(b, nullptr);
        expect("ptp.v2.mm.targetportidentity", Identity(b->targetPortIdentity.clockIdentity));
        expect("ptp.v2.mm.targetportid", b->targetPortIdentity.portNumber);
        expect("ptp.v2.mm.startingboundaryhops", b->startingBoundaryHops);
        expect("ptp.v2.mm.boundaryhops", b->boundaryHops);
        // Only the low four bits carry the action.
        expect("ptp.v2.mm.action", b->actionField & 0x0F);
        // managementId leads a MANAGEMENT TLV (converted) and follows managementErrorId in a
        // MANAGEMENT_ERROR_STATUS TLV (left as on the wire).
        ASSERT_NE(m.GetTlvCount(), 0u);
        // The managementId comes from the first TLV, so the count is checked before it is fetched.
        // The length tests below make sure that the two or four value bytes read are part of the
        // TLV; a shorter one has no managementId to compare.
        const PtpTlv* tlv = m.GetTlv(0);
        if (tlv->tlvType == QUORV_TLV_MANAGEMENT && tlv->lengthField >= 2)
        {
            // Copied with memcpy because valueField is a plain run of bytes, with no promise of
            // alignment for a uint16_t. The value is already in host order, unlike in the error
            // TLV, where the bytes are joined by hand.
            uint16_t id;
            memcpy(&id, tlv->valueField, sizeof id);
            expect("ptp.v2.mm.managementId", id);
        }
        else if (tlv->tlvType == QUORV_TLV_MANAGEMENT_ERROR_STATUS && tlv->lengthField >= 4)
            expect("ptp.v2.mm.managementId", uint64_t(tlv->valueField[2] << 8 | tlv->valueField[3]));
    }

    // The values of all families are joined into one list each. A message fills the family of its
    // own kind, so the lists keep the order of the TLVs in the frame.
    std::vector<uint64_t> types;
    std::vector<uint64_t> lengths;
    for (const char* field : TLV_TYPE_FIELDS)
        if (Has(shark, field))
            for (const std::string& value : shark.at(field))
                types.push_back(strtoull(value.c_str(), nullptr, 0));
    for (const char* field : TLV_LENGTH_FIELDS)
        if (Has(shark, field))
            for (const std::string& value : shark.at(field))
                lengths.push_back(strtoull(value.c_str(), nullptr, 0));
    // Both counts must agree before the loop, which uses one index for the message's TLVs and for
    // both lists.
    ASSERT_EQ(m.GetTlvCount(), types.size());
    ASSERT_EQ(m.GetTlvCount(), lengths.size());
    for (size_t i = 0; i < types.size(); ++i)
    {
        // The unary plus makes a promoted copy, so EXPECT_EQ gets a plain integer and not a
        // reference into the message.
        EXPECT_EQ(+m.GetTlv(i)->tlvType, types[i]) << "TLV " << i;
        EXPECT_EQ(+m.GetTlv(i)->lengthField, lengths[i]) << "TLV " << i;
        m_compared += 2;
    }
}
} // namespace

TEST_P(DissectTsharkTest, EveryFrameAgreesWithTshark)
{
    const std::string path = CAPTURES + "/" + GetParam();
    const std::map<uint32_t, TsharkFrame> shark = RunTshark(path);
    ASSERT_FALSE(shark.empty()) << "tshark gave nothing for " << path;

    char errors[PCAP_ERRBUF_SIZE];
    pcap_t* capture = pcap_open_offline(path.c_str(), errors);
    ASSERT_NE(capture, nullptr) << errors;
    const int linkType = pcap_datalink(capture);
    // The filter runs on the Ethernet frame the dissector gets (libpcap cannot filter VLANs in
    // Linux cooked captures).
    pcap_t* ethernet = pcap_open_dead(DLT_EN10MB, 65535);
    // The handle opened above reads no packets; it only tells the compiler the link type and the
    // snapshot length. The netmask matters only to IPv4 broadcast tests, which this filter does
    // not have.
    bpf_program filter;
    ASSERT_EQ(pcap_compile(ethernet, &filter, CAPTURE_FILTER, 1, PCAP_NETMASK_UNKNOWN), 0)
        << pcap_geterr(ethernet);

    // Raised before anything can skip a frame, so it keeps step with tshark's frame.number, which
    // also starts at 1.
    uint32_t number = 0;
    size_t ptpFrames = 0;
    // The first frame of each message type and length seeds the fuzzer.
    std::set<std::pair<int32_t, size_t>> seeded;
    pcap_pkthdr* header;
    const u_char* data;
    // Any result but 1 ends the loop, a read error as well as the end of the file. After an error
    // the frame count at the end falls short of tshark's.
    while (pcap_next_ex(capture, &header, &data) == 1)
    {
        ++number;
        // Adds the capture and frame number to every failure in this pass, including those inside
        // CompareFrame.
        SCOPED_TRACE(GetParam() + " frame " + std::to_string(number));
        auto row = shark.find(number);
        ASSERT_NE(row, shark.end());
        // An ICMP error that quotes a PTP packet is not PTP traffic.
        const std::string& protocols = row->second.at("frame.protocols")[0];
        // The search for ":icmp" also finds ":icmpv6", so quoted packets are left out for both IP
        // versions.
        const bool isPtp =
            protocols.find(":ptp") != std::string::npos && protocols.find(":icmp") == std::string::npos;
        const std::vector<uint8_t> frame = EthernetFrame(linkType, data, header->caplen);
        ASSERT_FALSE(frame.empty());
        // The filter checks its reads against these lengths, and a frame rebuilt from a cooked
        // capture is shorter than the packet in the file, so both are set to the size of the
        // rebuilt frame.
        pcap_pkthdr ethernetHeader = *header;
        ethernetHeader.caplen = ethernetHeader.len = uint32_t(frame.size());
        if (!pcap_offline_filter(&filter, &ethernetHeader, frame.data()))
        {
            EXPECT_FALSE(isPtp) << "the capture filter drops a PTP frame";
            continue;
        }
        quorvMsg* message = new quorvMsg(&m_lock, int32_t(number), nullptr, nullptr, m_store.m_memoryManager,
                                         frame.data(), uint32_t(frame.size()), {0, 0});
        // Stored before Dissect and the checks after it, so the message is released even if one of
        // them ends the test.
        m_messages.push_back(message);
        const int32_t result = message->Dissect();
        // The filter passes more than PTP, for instance other data on UDP port 319. The dissector
        // must turn such frames down as badly formed.
        ASSERT_EQ(result, isPtp ? QUORV_RESULT_SUCCESS : QUORV_RESULT_INVALID_FORMAT);
        if (isPtp)
        {
            ++ptpFrames;
            CompareFrame(row->second, *message);
            // insert reports true only for a pair not seen before in this capture, so one frame
            // stands for each type and size.
            if (seeded.insert({message->m_messageType, frame.size()}).second)
            {
                // Frame 7 gives the suffix "-0007". Sixteen characters are enough for the dash,
                // the ten digits of the largest uint32_t and the terminator.
                char name[16];
                snprintf(name, sizeof name, "-%04u", number);
                quorvtest::ExpectInFuzzCorpus(GetParam() + name, frame);
            }
        }
    }
    pcap_freecode(&filter);
    pcap_close(ethernet);
    pcap_close(capture);
    // Catches rows of tshark's that libpcap never delivered; the opposite case already failed in
    // the loop.
    EXPECT_EQ(number, shark.size());
    // A capture without any PTP frame would otherwise pass with nothing compared.
    EXPECT_GT(ptpFrames, 0u);
    // Both totals go into the test report, where a drop in coverage can be seen.
    RecordProperty("ptpFrames", int(ptpFrames));
    RecordProperty("fieldsCompared", int(m_compared));
}

// Makes one test per capture file name, named by the function at the end.
INSTANTIATE_TEST_SUITE_P(Captures, DissectTsharkTest,
                         ::testing::ValuesIn(quorvtest::CaptureFileNames(CAPTURES)),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         {
                             // GoogleTest allows only letters, digits and underscores here and
                             // needs unique names: "a-b.pcap" becomes "a_b_pcap", so two files
                             // must not differ in punctuation alone. The cast is needed because
                             // isalnum is undefined for negative char values.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
