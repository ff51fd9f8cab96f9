// A bounded view of captured bytes. Every read states how many bytes it needs and fails, without
// moving, when they are not all there, so a length taken from the wire can never carry a read past
// the end of the capture.
#pragma once

#include <cstdint>

class quorvWireReader
{
public:
    quorvWireReader(const uint8_t* data, uint32_t length) : m_data(data), m_length(length) {}

    uint32_t Offset() const { return m_offset; }
    uint32_t Length() const { return m_length; }
    uint32_t Remaining() const { return m_length - m_offset; }

    // The offset never exceeds the length, so the subtraction cannot wrap.
    bool Need(uint64_t count) const { return count <= m_length - m_offset; }

    // Moves to an absolute offset; an offset beyond the end fails and leaves the reader where it was.
    bool Seek(uint64_t offset)
    {
        if (offset > m_length)
            return false;
        m_offset = uint32_t(offset);
        return true;
    }

    bool Skip(uint64_t count)
    {
        if (!Need(count))
            return false;
        m_offset += uint32_t(count);
        return true;
    }

    // The count bytes at the current offset, or null when they are not all there.
    const uint8_t* Peek(uint64_t count) const { return Need(count) ? m_data + m_offset : nullptr; }

    const uint8_t* Read(uint64_t count)
    {
        const uint8_t* bytes = Peek(count);
        if (bytes)
            m_offset += uint32_t(count);
        return bytes;
    }

    bool ReadUint16(uint16_t& value) // big-endian
    {
        const uint8_t* bytes = Read(2);
        if (bytes)
            value = uint16_t(bytes[0] << 8 | bytes[1]);
        return bytes != nullptr;
    }

private:
    const uint8_t* m_data;
    uint32_t m_length;
    uint32_t m_offset = 0;
};
