// Reading the records of a capture file that libpcap has opened.
//
// libpcap reads a classic pcap file with two small fread calls a record (header, then frame), and
// pcap_next_ex adds its own layers on top: for a file of PTP frames that is about as much work as
// dissecting them. A file libpcap has opened whose records it would hand on unchanged (its own
// byte order, microsecond time stamps, version 2.4 or later, a file descriptor that can seek) is
// read here instead, a large piece at a time, and each record is taken where it lies.
//
// Every record that is not plainly well formed is left to libpcap, and so is everything after it:
// a record longer than the snapshot length (libpcap cuts it, or refuses it), one that breaks off
// at the file's end, the file's end itself, a read error. The reader puts the file back where
// that record starts and from then on asks pcap_next_ex, so the frames, their headers and the
// status and error text at the end are libpcap's own. pcapng files and files in the other byte
// order or with nanosecond time stamps are read by libpcap from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <pcap/pcap.h>
#include <sys/types.h>
#include <vector>

class quorvPcapRecordReader
{
public:
    // Bytes read at once while the reader reads the file itself. A record longer than that (up
    // to the 262144 bytes libpcap accepts) makes the piece grow to hold it. Kept small: every
    // byte of it counts against the memory a loaded file costs.
    static constexpr size_t PIECE_BYTES = 128 * 1024;
    // Next's answer when the next record lies only partly in the piece read: reading on moves the
    // frames handed out so far. The caller hands them on, then calls Next with mayMove.
    static constexpr int MOVE_NEEDED = 2;

    // pcap: a handle of pcap_open_offline (or pcap_fopen_offline) on which nothing has been read
    // since the file header. The reader does not own it.
    explicit quorvPcapRecordReader(pcap_t* pcap);

    // The next record: 1 with header and frame set, MOVE_NEEDED (only without mayMove), or
    // pcap_next_ex's status at the end: PCAP_ERROR_BREAK at the file's end, PCAP_ERROR with its
    // text in pcap_geterr. A frame the reader read itself (FramesStay) stays valid until Next is
    // called with mayMove; one of libpcap's only until the next call.
    int Next(struct pcap_pkthdr& header, const u_char*& frame, bool mayMove)
    {
        // Inline for the record that lies whole in the piece: nearly every record of a file.
        if (m_direct && TakeRecord(header, frame))
            return 1;
        return NextAfterPiece(header, frame, mayMove);
    }

    // Whether the frames of the next records are read by the reader itself and stay where they are.
    bool FramesStay() const { return m_direct; }

private:
    // A record header as the file holds it; the time stamp fields are signed, as libpcap reads them.
    struct RecordHeader
    {
        int32_t seconds;
        int32_t microseconds;
        uint32_t caplen;
        uint32_t len;
    };
    static constexpr size_t RECORD_HEADER_BYTES = 16;
    static_assert(sizeof(RecordHeader) == RECORD_HEADER_BYTES, "a record header is 16 bytes");

    // Whether libpcap would hand the record on as it is (plain) rather than cut or refuse it.
    bool IsPlain(const RecordHeader& record) const { return record.caplen <= m_longest; }
    // Takes the record at m_begin when it is plain and lies whole in the piece; false, with
    // nothing changed, when not.
    bool TakeRecord(struct pcap_pkthdr& header, const u_char*& frame)
    {
        if (m_end - m_begin < RECORD_HEADER_BYTES)
            return false;
        RecordHeader record;
        memcpy(&record, m_piece.data() + m_begin, sizeof(record));
        if (!IsPlain(record) || m_end - m_begin < RECORD_HEADER_BYTES + record.caplen)
            return false;
        header = {};
        header.ts.tv_sec = record.seconds;
        header.ts.tv_usec = record.microseconds;
        header.caplen = record.caplen;
        header.len = record.len;
        frame = m_piece.data() + m_begin + RECORD_HEADER_BYTES;
        m_begin += RECORD_HEADER_BYTES + record.caplen;
        return true;
    }
    // Next for a record TakeRecord did not take.
    int NextAfterPiece(struct pcap_pkthdr& header, const u_char*& frame, bool mayMove);
    // Gives the rest of the file to libpcap from the record at m_begin on. False when the file
    // cannot be put back there; libpcap's error text then says so.
    bool HandOver();
    // Reads on until the piece holds need bytes from m_begin, moving them to its start first. False
    // at the file's end or a read error: the piece then holds fewer.
    bool Fill(size_t need);

    pcap_t* m_pcap;
    FILE* m_file = nullptr;
    bool m_direct = false;
    // The longest record libpcap hands on unchanged: the snapshot length, and never more than
    // the longest record it accepts at all.
    uint32_t m_longest = 0;
    std::vector<u_char> m_piece;
    size_t m_begin = 0;  // the next record's offset in the piece
    size_t m_end = 0;    // bytes read into the piece
    off_t m_pieceAt = 0; // the file offset of the piece's first byte
};
