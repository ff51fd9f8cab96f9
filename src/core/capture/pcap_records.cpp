#include "core/capture/pcap_records.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
// A classic pcap file in this machine's byte order with microsecond time stamps starts with it.
constexpr uint32_t MICROSECOND_MAGIC = 0xA1B2C3D4;
constexpr size_t FILE_HEADER_BYTES = 24;
// libpcap refuses longer Ethernet records whatever the snapshot length.
constexpr uint32_t LONGEST_RECORD = 262144;
} // namespace

quorvPcapRecordReader::quorvPcapRecordReader(pcap_t* pcap) : m_pcap(pcap)
{
    m_file = pcap ? pcap_file(pcap) : nullptr;
    if (!m_file || pcap_is_swapped(pcap) || pcap_major_version(pcap) != 2 || pcap_minor_version(pcap) < 4 ||
        pcap_snapshot(pcap) <= 0)
        return;
    // The version numbers do not tell a nanosecond file or one with longer record headers, nor
    // pcapng, apart: the magic number does. A file that cannot be read at an offset of its own
    // choosing (a pipe) could not be handed back to libpcap, and stays with it.
    uint32_t magic = 0;
    const int descriptor = fileno(m_file);
    if (descriptor < 0 || pread(descriptor, &magic, sizeof(magic), 0) != ssize_t(sizeof(magic)) ||
        magic != MICROSECOND_MAGIC)
        return;
    const off_t at = ftello(m_file);
    if (at != off_t(FILE_HEADER_BYTES))
        return;
    m_longest = std::min(uint32_t(pcap_snapshot(pcap)), LONGEST_RECORD);
    m_pieceAt = at;
    m_piece.resize(PIECE_BYTES);
    m_direct = true;
}

bool quorvPcapRecordReader::Fill(size_t need)
{
    if (m_end - m_begin >= need)
        return true;
    const size_t left = m_end - m_begin;
    if (m_begin)
    {
        memmove(m_piece.data(), m_piece.data() + m_begin, left);
        m_pieceAt += off_t(m_begin);
        m_begin = 0;
        m_end = left;
    }
    if (need > m_piece.size())
        m_piece.resize(need);
    while (m_end < need)
    {
        const size_t read = fread(m_piece.data() + m_end, 1, m_piece.size() - m_end, m_file);
        if (read == 0)
            return false;
        m_end += read;
    }
    return true;
}

bool quorvPcapRecordReader::HandOver()
{
    m_direct = false;
    // libpcap reads on from a stream without the end-of-file or error mark of the reader's reads,
    // so that what it meets there it reports in its own words.
    clearerr(m_file);
    if (fseeko(m_file, m_pieceAt + off_t(m_begin), SEEK_SET) == 0)
        return true;
    snprintf(pcap_geterr(m_pcap), PCAP_ERRBUF_SIZE, "cannot return to a record of the file: %s",
             strerror(errno));
    return false;
}

int quorvPcapRecordReader::NextAfterPiece(struct pcap_pkthdr& header, const u_char*& frame, bool mayMove)
{
    if (m_direct)
    {
        RecordHeader record;
        const bool whole = m_end - m_begin >= RECORD_HEADER_BYTES;
        if (whole)
            memcpy(&record, m_piece.data() + m_begin, sizeof(record));
        // A record libpcap would cut, refuse or take apart goes to libpcap.
        const bool plain = whole && IsPlain(record);
        if (!mayMove)
            return MOVE_NEEDED;
        if (!whole)
        {
            if (Fill(RECORD_HEADER_BYTES))
                return Next(header, frame, true);
        }
        else if (plain && Fill(RECORD_HEADER_BYTES + record.caplen))
            return Next(header, frame, true);
        if (!HandOver())
            return PCAP_ERROR;
    }
    struct pcap_pkthdr* read = nullptr;
    const int status = pcap_next_ex(m_pcap, &read, &frame);
    if (status == 1)
        header = *read;
    return status;
}
