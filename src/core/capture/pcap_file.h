// Writer of libpcap's classic capture file format, shared by the capture save and the automatic
// dump: a 24-byte file header (microsecond time stamps, version 2.4, snap length 65535, Ethernet)
// and per frame a 16-byte record header followed by the captured bytes, all in host byte order as
// libpcap itself writes them.
//
// The file is written with plain descriptors rather than through libpcap's dump calls, so that
// every write and flush reports its failure (libpcap's pcap_dump returns nothing) and the open can
// refuse symbolic links.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t QUORV_PCAP_MAGIC = 0xA1B2C3D4; // microsecond time stamps
constexpr uint16_t QUORV_PCAP_VERSION_MAJOR = 2;
constexpr uint16_t QUORV_PCAP_VERSION_MINOR = 4;
constexpr uint32_t QUORV_PCAP_SNAPLEN = 65535;
constexpr uint32_t QUORV_PCAP_LINKTYPE_ETHERNET = 1;

constexpr size_t QUORV_PCAP_FILE_HEADER_SIZE = 24;
constexpr size_t QUORV_PCAP_RECORD_HEADER_SIZE = 16;

class quorvPcapFileWriter
{
public:
    // Records are written out whenever the buffer holds bufferSize bytes or more, so 0 writes
    // every record through at once.
    explicit quorvPcapFileWriter(size_t bufferSize);
    ~quorvPcapFileWriter();
    quorvPcapFileWriter(const quorvPcapFileWriter&) = delete;
    quorvPcapFileWriter& operator=(const quorvPcapFileWriter&) = delete;

    // Creates the file, or empties an existing one, and writes the file header. With regularOnly
    // a symbolic link at the path is refused, and so is anything but a regular file (a FIFO, a
    // device), which is left as it was. The open never waits for the reader of a FIFO: the caller
    // holds the model lock. A relative path is taken inside the folder open as at. False with
    // errno set when the file cannot be opened.
    bool Open(const char* path, bool regularOnly, int at = AT_FDCWD);
    bool IsOpen() const { return m_fd >= 0; }

    // Buffers one record: the capture time, the captured bytes and the frame's length on the wire.
    // Frames longer than the snap length keep only its first bytes, as the file header promises. Nothing is
    // read from bytes when capturedLength is 0. False when the flush that the record triggered failed.
    bool WriteRecord(int64_t seconds, int64_t microseconds, const uint8_t* bytes, uint32_t capturedLength,
                     uint32_t wireLength);
    // Writes the buffer out. On failure the file is cut back to its size after the last successful
    // flush, so it holds whole records only, and the unwritten records are dropped.
    bool Flush();
    // Flushes and closes; true when every write since Open succeeded.
    bool Close();

    // errno of the first failure since Open, 0 while none.
    int GetError() const { return m_error; }

private:
    void Append(const void* data, size_t size);
    void Fail(int error);

    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_bufferSize;
    // File size after the last successful flush.
    uint64_t m_flushedSize = 0;
    int m_error = 0;
};
