/*
 * Collects a capture file's header and records in memory and writes them out in batches through a
 * plain descriptor. Both opens end in Start, which queues the file header; WriteRecord appends
 * behind it and flushes once the buffer reaches its limit. Close writes out what remains. A failed
 * write goes through Fail, which rolls the file back to the last complete flush, and the first
 * error stays recorded until the next open.
 */
#include "core/capture/pcap_file.h"

#include "core/base/chosen_file.h"
#include "core/base/own_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Copying the bytes keeps host order and works at any offset, aligned or not.
void PutU16(uint8_t* at, uint16_t value)
{
    memcpy(at, &value, sizeof(value));
}
void PutU32(uint8_t* at, uint32_t value)
{
    memcpy(at, &value, sizeof(value));
}
} // namespace

quorvPcapFileWriter::quorvPcapFileWriter(size_t bufferSize) : m_bufferSize(bufferSize) {}

quorvPcapFileWriter::~quorvPcapFileWriter()
{
    Close();
}

bool quorvPcapFileWriter::OpenChosen(const char* path)
{
    Close();
    m_error = 0;
    return Start(quorvOpenChosenFile(path, 0644, m_refusal));
}

bool quorvPcapFileWriter::OpenOwn(const char* path, int at)
{
    Close();
    m_error = 0;
    m_refusal.clear();
    // Without O_TRUNC an existing file keeps its content until quorvEmptyForWriting has judged it.
    const int fd = openat(at, path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    return Start(fd < 0 ? fd : quorvEmptyForWriting(fd, quorvOwnFileRefusal, m_refusal));
}

// Takes over fd; a negative one means the open failed, and errno is left as the open set it.
bool quorvPcapFileWriter::Start(int fd)
{
    m_flushedSize = 0;
    m_buffer.clear();
    if (fd < 0)
        return false;
    m_fd = fd;
    m_buffer.reserve(m_bufferSize + QUORV_PCAP_FILE_HEADER_SIZE);

    uint8_t header[QUORV_PCAP_FILE_HEADER_SIZE] = {};
    PutU32(header, QUORV_PCAP_MAGIC);
    PutU16(header + 4, QUORV_PCAP_VERSION_MAJOR);
    PutU16(header + 6, QUORV_PCAP_VERSION_MINOR);
    // Bytes 8-15: time zone offset and time stamp accuracy, both 0.
    PutU32(header + 16, QUORV_PCAP_SNAPLEN);
    PutU32(header + 20, QUORV_PCAP_LINKTYPE_ETHERNET);
    Append(header, sizeof(header));
    if (m_buffer.size() >= m_bufferSize && !Flush())
    {
        // Closing can overwrite errno, so the first failure is saved and put back for the caller.
        int error = m_error;
        Close();
        m_error = error;
        errno = error;
        return false;
    }
    return true;
}

bool quorvPcapFileWriter::WriteRecord(int64_t seconds, int64_t microseconds, const uint8_t* bytes,
                                      uint32_t capturedLength, uint32_t wireLength)
{
    if (m_fd < 0)
        return false;
    if (!bytes)
        capturedLength = 0;
    // Only the stored bytes are cut: a 70000-byte frame is saved with captured length 65535 and
    // wire length 70000.
    capturedLength = std::min(capturedLength, QUORV_PCAP_SNAPLEN);

    uint8_t header[QUORV_PCAP_RECORD_HEADER_SIZE];
    // The classic format has 32-bit time fields; libpcap cuts its time values the same way.
    PutU32(header, static_cast<uint32_t>(seconds));
    PutU32(header + 4, static_cast<uint32_t>(microseconds));
    PutU32(header + 8, capturedLength);
    PutU32(header + 12, wireLength);
    Append(header, sizeof(header));
    if (capturedLength)
        Append(bytes, capturedLength);
    return m_buffer.size() < m_bufferSize || Flush();
}

bool quorvPcapFileWriter::Flush()
{
    if (m_fd < 0)
        return false;
    size_t done = 0;
    while (done < m_buffer.size())
    {
        ssize_t written = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write that takes nothing sets no errno, so it is recorded as a full disk.
            Fail(written < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(written);
    }
    // Counted only once the whole buffer is out: if 30 of 76 bytes fail after 100 flushed, Fail
    // cuts the file from 130 back to 100.
    m_flushedSize += m_buffer.size();
    m_buffer.clear();
    return true;
}

bool quorvPcapFileWriter::Close()
{
    if (m_fd < 0)
        return m_error == 0;
    // The result can be ignored because Fail has already put the error in m_error.
    Flush();
    // close reports write-back failures that some file systems only detect here.
    if (close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
    m_buffer.clear();
    return m_error == 0;
}

void quorvPcapFileWriter::Append(const void* data, size_t size)
{
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), begin, begin + size);
}

// ftruncate leaves the file position alone; without the seek, the next write would leave a gap of
// zeros.
void quorvPcapFileWriter::Fail(int error)
{
    if (m_error == 0)
        m_error = error;
    // A record written in part would make every later record unreadable: go back to the end of
    // the last whole one. Fails harmlessly on files that cannot be cut, such as devices.
    if (ftruncate(m_fd, static_cast<off_t>(m_flushedSize)) == 0)
        lseek(m_fd, static_cast<off_t>(m_flushedSize), SEEK_SET);
    m_buffer.clear();
}
