// Writer of libpcap's classic capture file format, shared by the capture save and the automatic
// dump: a 24-byte file header (microsecond time stamps, version 2.4, snap length 65535, Ethernet)
// and per frame a 16-byte record header followed by the captured bytes, all in host byte order as
// libpcap itself writes them.
//
// The file is written with plain descriptors rather than through libpcap's dump calls, so that
// every write and flush reports its failure (libpcap's pcap_dump returns nothing) and the open can
// judge what it opened before anything is written.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>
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

    // Each open creates the file, or empties an existing one once it is known to be one that may
    // be written, and writes the file header; what is refused is left as it was. Neither waits for
    // the reader of a FIFO: the caller holds the model lock. False when the file cannot be
    // opened: GetRefusal says why, or errno tells.
    //
    // A file a person named (a save): by the rules of quorvOpenChosenFile.
    bool OpenChosen(const char* path);
    // A file for the program's own use (the automatic dump): a link at the path is not followed,
    // and only a regular file of the running user's with one name is written
    // (quorvOwnFileRefusal). A relative path is taken inside the folder open as at.
    bool OpenOwn(const char* path, int at = AT_FDCWD);
    bool IsOpen() const { return m_fd >= 0; }
    // Why the last open failed: for OpenChosen a whole statement naming its path, for OpenOwn a
    // sentence part about what stands at the path ("not a regular file"); empty when it did not.
    const std::string& GetRefusal() const { return m_refusal; }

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
    bool Start(int fd);
    void Append(const void* data, size_t size);
    void Fail(int error);

    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_bufferSize;
    // File size after the last successful flush.
    uint64_t m_flushedSize = 0;
    int m_error = 0;
    std::string m_refusal;
};
