#include "core/capture/pcap_records.h"
#include "core/pcap_read_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string kCaptures = std::string(QUORV_TEST_DATA) + "/captures/";

using quorvtest::FileWord;
using quorvtest::SetFileWord;

// The offsets of a classic pcap file's records.
std::vector<size_t> RecordOffsets(const std::string& bytes)
{
    std::vector<size_t> offsets;
    for (size_t at = 24; at + 16 <= bytes.size(); at += 16 + FileWord(bytes, at + 8))
        offsets.push_back(at);
    return offsets;
}

std::string Record(uint32_t seconds, uint32_t microseconds, const std::string& frame, uint32_t wireLength)
{
    std::string record(16, '\0');
    SetFileWord(record, 0, seconds);
    SetFileWord(record, 4, microseconds);
    SetFileWord(record, 8, uint32_t(frame.size()));
    SetFileWord(record, 12, wireLength);
    return record + frame;
}

// The file in the other byte order: every field of the file header and of each record header.
std::string Swapped(std::string bytes)
{
    auto swap32 = [&](size_t at) { SetFileWord(bytes, at, __builtin_bswap32(FileWord(bytes, at))); };
    auto swap16 = [&](size_t at) { std::swap(bytes[at], bytes[at + 1]); };
    const std::vector<size_t> offsets = RecordOffsets(bytes);
    swap32(0);
    swap16(4);
    swap16(6);
    for (size_t at = 8; at < 24; at += 4)
        swap32(at);
    for (size_t at : offsets)
        for (size_t field = 0; field < 16; field += 4)
            swap32(at + field);
    return bytes;
}

// What the reader hands on, read the way the file's capture thread reads: in batches of at most
// batchFrames frames, each batch copied out only when it ends (when the reader needs to move the
// frames it holds, or at the end), as the thread hands a batch on.
quorvtest::PcapCapture ReadWithReader(const std::string& path, size_t batchFrames, bool& direct)
{
    quorvtest::PcapCapture capture;
    pcap_t* pcap = quorvtest::OpenCapture(path, capture);
    if (!pcap)
        return capture;
    quorvPcapRecordReader reader(pcap);
    direct = reader.FramesStay();
    struct Held
    {
        struct pcap_pkthdr header;
        const u_char* frame;
        std::vector<uint8_t> copy; // libpcap's frames are gone by the next call
    };
    std::vector<Held> batch;
    auto handOn = [&]
    {
        for (const Held& held : batch)
        {
            const u_char* bytes = held.copy.empty() ? held.frame : held.copy.data();
            capture.records.push_back({held.header.ts.tv_sec, held.header.ts.tv_usec, held.header.caplen,
                                       held.header.len,
                                       std::vector<uint8_t>(bytes, bytes + held.header.caplen)});
        }
        batch.clear();
    };
    for (;;)
    {
        struct pcap_pkthdr header;
        const u_char* frame = nullptr;
        const int status = reader.Next(header, frame, batch.empty());
        if (status == quorvPcapRecordReader::MOVE_NEEDED)
        {
            EXPECT_FALSE(batch.empty());
            handOn();
            continue;
        }
        if (status != 1)
        {
            handOn();
            capture.clean = status == PCAP_ERROR_BREAK;
            if (!capture.clean)
                capture.error = pcap_geterr(pcap);
            break;
        }
        Held held{header, frame, {}};
        if (!reader.FramesStay())
            held.copy.assign(frame, frame + header.caplen);
        batch.push_back(held);
        if (batch.size() == batchFrames)
            handOn();
    }
    pcap_close(pcap);
    return capture;
}

} // namespace

// Whatever the file holds, the frames, their headers and how the read ends (libpcap's status and
// error text) are those libpcap's own reading gives; the reader reads the file itself only where
// libpcap would hand its records on unchanged.
TEST(PcapRecordReader, ReadsEveryFileAsLibpcapDoes)
{
    quorvtest::ScopedTempDir tmp;
    const std::string base = quorvtest::ReadFile(kCaptures + "a_l2_e2e.pcap");
    ASSERT_EQ(FileWord(base, 0), 0xA1B2C3D4u);
    const std::vector<size_t> offsets = RecordOffsets(base);
    ASSERT_EQ(offsets.size(), 68u);
    const size_t middle = offsets[offsets.size() / 2];

    // Many pieces of the reader, with records of every size up to the longest libpcap takes (and
    // longer than a piece), so that piece ends fall inside record headers and frames alike.
    std::string large = base.substr(0, 24);
    SetFileWord(large, 16, 262144);
    std::vector<size_t> largeOffsets;
    for (uint32_t i = 0; large.size() < 8 * quorvPcapRecordReader::PIECE_BYTES + 100000; ++i)
    {
        largeOffsets.push_back(large.size());
        const size_t at = offsets[i % offsets.size()];
        std::string frame = base.substr(at + 16, FileWord(base, at + 8));
        if (i % 37 == 5)
            frame.resize(1000 + (i * 7919) % 200000, char(i));
        if (i == 40)
            frame.resize(262144, 'x');
        large += Record(1700000000 + i, i % 1000000, frame, uint32_t(frame.size()) + i % 3);
    }
    const size_t largeMiddle = largeOffsets[largeOffsets.size() / 2];

    std::string overlong = base;
    SetFileWord(overlong, middle + 8, 262145);
    std::string overSnapshot = base; // libpcap cuts the record to the snapshot length and reads on
    SetFileWord(overSnapshot, 16, 80);
    std::string nanoseconds = base;
    SetFileWord(nanoseconds, 0, 0xA1B23C4D);
    std::string version23 = base;
    version23[6] = 3;
    std::string negativeTime = base;
    SetFileWord(negativeTime, offsets[3], 0x80000001u);
    SetFileWord(negativeTime, offsets[3] + 4, 0xFFFFFFFFu);

    struct Case
    {
        std::string name;
        std::string bytes;
        bool direct; // the reader reads the file itself from the start
    } cases[] = {
        {"whole file", base, true},
        {"file header only", base.substr(0, 24), true},
        {"cut in a record header", base.substr(0, middle + 8), true},
        {"cut in a frame", base.substr(0, middle + 16 + 5), true},
        {"cut in the last frame", base.substr(0, base.size() - 10), true},
        {"record length over 262144", overlong, true},
        {"records over the snapshot length", overSnapshot, true},
        {"negative time stamps", negativeTime, true},
        {"several pieces", large, true},
        {"several pieces, cut at a piece's end", large.substr(0, quorvPcapRecordReader::PIECE_BYTES + 24),
         true},
        {"several pieces, cut in a header", large.substr(0, largeMiddle + 3), true},
        {"several pieces, cut in a frame", large.substr(0, largeMiddle + 16 + 100), true},
        {"nanosecond time stamps", nanoseconds, false},
        {"other byte order", Swapped(base), false},
        {"version 2.3", version23, false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const std::string& name : quorvtest::CaptureFileNames(kCaptures))
        all.push_back({name, quorvtest::ReadFile(kCaptures + name),
                       FileWord(quorvtest::ReadFile(kCaptures + name), 0) == 0xA1B2C3D4u});
    ASSERT_GT(all.size(), std::size(cases) + 10);

    for (const Case& c : all)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.File("file.pcap");
        quorvtest::WriteFile(path, c.bytes);
        const quorvtest::PcapCapture expected = quorvtest::ReadCapture(path);
        ASSERT_TRUE(expected.opened) << expected.error;
        for (size_t batchFrames : {size_t(1), size_t(7), size_t(256)})
        {
            SCOPED_TRACE("batches of " + std::to_string(batchFrames));
            bool direct = false;
            const quorvtest::PcapCapture read = ReadWithReader(path, batchFrames, direct);
            EXPECT_EQ(direct, c.direct);
            EXPECT_EQ(read.clean, expected.clean);
            EXPECT_EQ(read.error, expected.error);
            ASSERT_EQ(read.records.size(), expected.records.size());
            for (size_t i = 0; i < read.records.size(); ++i)
            {
                const quorvtest::PcapRecord& got = read.records[i];
                const quorvtest::PcapRecord& want = expected.records[i];
                ASSERT_TRUE(got.seconds == want.seconds && got.microseconds == want.microseconds &&
                            got.capturedLength == want.capturedLength && got.wireLength == want.wireLength &&
                            got.bytes == want.bytes)
                    << "record " << i;
            }
        }
    }
}

// A file that cannot be read at an offset of the reader's choosing stays with libpcap.
TEST(PcapRecordReader, PipeIsReadByLibpcap)
{
    const std::string base = quorvtest::ReadFile(kCaptures + "a_l2_e2e.pcap");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FILE* writer = fdopen(ends[1], "wb");
    FILE* reading = fdopen(ends[0], "rb");
    ASSERT_TRUE(writer && reading);
    // The pipe holds the file header and the first records: enough for the open and a few reads.
    const std::string start = base.substr(0, 4096);
    ASSERT_EQ(fwrite(start.data(), 1, start.size(), writer), start.size());
    fclose(writer);
    char error[PCAP_ERRBUF_SIZE] = "";
    pcap_t* pcap = pcap_fopen_offline(reading, error);
    ASSERT_NE(pcap, nullptr) << error;
    quorvPcapRecordReader reader(pcap);
    EXPECT_FALSE(reader.FramesStay());
    struct pcap_pkthdr header;
    const u_char* frame = nullptr;
    EXPECT_EQ(reader.Next(header, frame, true), 1);
    EXPECT_EQ(header.caplen, FileWord(base, 24 + 8));
    pcap_close(pcap);
}
