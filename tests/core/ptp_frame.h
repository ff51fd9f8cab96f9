// Builds frames byte by byte, big-endian, for the dissector tests: link layers, IP and UDP with
// lengths filled in at the end, PTP headers, bodies and TLVs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quorvtest
{
// Appends bytes to one growing vector and returns itself from the append methods, so a test can
// write a frame as one chain of calls in wire order. Ipv4 or Ipv6, Udp and PtpHeader remember
// where their layer starts and leave its length 0; EndPtp and EndUdp later write the real lengths
// at those offsets. EndPtp comes before EndUdp, since the UDP checksum covers messageLength. A
// second layer of the same kind replaces the remembered start, so the closing calls then reach the
// newer one alone.
class PtpFrame
{
public:
    PtpFrame& U8(uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    // High byte first, and the casts drop what does not fit: U16(0x88F7) appends 0x88, 0xF7. The
    // wider writers are built on this one.
    PtpFrame& U16(uint16_t value) { return U8(uint8_t(value >> 8)).U8(uint8_t(value)); }
    PtpFrame& U32(uint32_t value) { return U16(uint16_t(value >> 16)).U16(uint16_t(value)); }
    PtpFrame& U48(uint64_t value) { return U16(uint16_t(value >> 32)).U32(uint32_t(value)); }
    PtpFrame& U64(uint64_t value) { return U32(uint32_t(value >> 32)).U32(uint32_t(value)); }
    PtpFrame& Bytes(std::initializer_list<uint8_t> bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    PtpFrame& Bytes(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    PtpFrame& Zeros(size_t count)
    {
        m_bytes.insert(m_bytes.end(), count, 0);
        return *this;
    }
    // count bytes first, first + 1, ...
    PtpFrame& Counting(size_t count, uint8_t first)
    {
        // Wraps past 255: Counting(4, 0xFE) appends FE, FF, 00, 01.
        for (size_t i = 0; i < count; ++i)
            U8(uint8_t(first + i));
        return *this;
    }

    PtpFrame& Ethernet(uint16_t etherType)
    {
        return Bytes({0x01, 0x1B, 0x19, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02, 0x03}).U16(etherType);
    }
    // The tag's own type is the etherType of the layer before: Ethernet(0x8100).Vlan(5, 0x88F7)
    // puts 81 00 00 05 88 F7 after the addresses.
    PtpFrame& Vlan(uint16_t tci, uint16_t etherType) { return U16(tci).U16(etherType); }
    PtpFrame& Hsr(uint16_t pathAndSize, uint16_t sequenceNumber, uint16_t etherType)
    {
        return U16(pathAndSize).U16(sequenceNumber).U16(etherType);
    }

    // IPv4 192.0.2.1 -> 224.0.1.129, protocol UDP; totalLength is filled in by EndUdp. Option
    // words raise the header length.
    PtpFrame& Ipv4(uint8_t optionWords = 0)
    {
        m_ipStart = m_bytes.size();
        m_ipv6 = false;
        // Version and header length share the first byte: one option word gives 0x40 | 6 = 0x46, a
        // header of 24 bytes. The length has four bits, so at most 10 option words fit. The header
        // checksum goes out as 0, and EndUdp leaves it so.
        U8(uint8_t(0x40 | (5 + optionWords))).U8(0xB8).U16(0).U16(0x1234).U16(0x4000).U8(1).U8(17).U16(0);
        Bytes({192, 0, 2, 1, 224, 0, 1, 129});
        for (uint8_t i = 0; i < optionWords; ++i)
            Bytes({0x94, 0x04, 0x00, 0x00}); // Router Alert
        return *this;
    }
    // IPv6 fe80::1 -> ff0e::181, next header UDP; payloadLength is filled in by EndUdp.
    PtpFrame& Ipv6()
    {
        m_ipStart = m_bytes.size();
        m_ipv6 = true;
        U32(0x6B812345).U16(0).U8(17).U8(1);
        Bytes({0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
        return Bytes({0xFF, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x81});
    }
    PtpFrame& Udp(uint16_t port = 319)
    {
        m_udpStart = m_bytes.size();
        return U16(port).U16(port).U16(0).U16(0);
    }
    // Fills in the IP and UDP lengths so that they end here, and a correct UDP checksum.
    PtpFrame& EndUdp()
    {
        // Includes the 8 bytes of the UDP header: 44 bytes of payload give 52. Bytes appended
        // after this call lie beyond both lengths, as Ethernet padding does.
        const size_t udpLength = m_bytes.size() - m_udpStart;
        Set16(m_udpStart + 4, uint16_t(udpLength));
        if (m_ipv6)
            Set16(m_ipStart + 4, uint16_t(udpLength));
        else
            Set16(m_ipStart + 2, uint16_t(m_bytes.size() - m_ipStart));
        // Has to come last, as the sum takes in the UDP and IP lengths just written.
        Set16(m_udpStart + 6, ReferenceUdpChecksum());
        return *this;
    }

    // Version 2 common header; messageLength is filled in by EndPtp.
    PtpFrame& PtpHeader(uint8_t messageType, uint16_t sequenceId = 0x1234, uint8_t version = 0x02,
                        uint8_t domain = 0)
    {
        m_ptpStart = m_bytes.size();
        U8(messageType).U8(version).U16(0).U8(domain).U8(0).Bytes({0x02, 0x08});
        U64(0x0000000105DC8000); // correctionField 67036.5 ns
        U32(0xA1B2C3D4);
        Bytes({0x02, 0x00, 0x00, 0xFF, 0xFE, 0x01, 0x02, 0x03}).U16(1); // sourcePortIdentity
        return U16(sequenceId).U8(0).U8(0xFD);
    }
    PtpFrame& Timestamp(uint64_t seconds = 0x000065A1B2C3, uint32_t nanoseconds = 123456789)
    {
        return U48(seconds).U32(nanoseconds);
    }
    PtpFrame& PortIdentity(uint8_t last, uint16_t portNumber)
    {
        return Bytes({0x02, 0x00, 0x00, 0xFF, 0xFE, 0x0A, 0x0B, last}).U16(portNumber);
    }
    PtpFrame& Tlv(uint16_t type, const std::vector<uint8_t>& value)
    {
        return U16(type).U16(uint16_t(value.size())).Bytes(value);
    }
    // messageLength = everything from the PTP header to here.
    PtpFrame& EndPtp() { return SetMessageLength(uint16_t(m_bytes.size() - m_ptpStart)); }
    // Takes any value, so a test can claim a length that disagrees with the bytes present. Needs
    // PtpHeader before it, and EndUdp after it if the checksum is to match.
    PtpFrame& SetMessageLength(uint16_t length)
    {
        Set16(m_ptpStart + 2, length);
        return *this;
    }

    void Set16(size_t offset, uint16_t value)
    {
        m_bytes[offset] = uint8_t(value >> 8);
        m_bytes[offset + 1] = uint8_t(value);
    }

    // The UDP checksum of RFC 768 over big-endian words, with the header's checksum field as 0.
    uint16_t ReferenceUdpChecksum(size_t payloadBytes = SIZE_MAX) const
    {
        uint32_t sum = 0;
        auto add = [&sum](const uint8_t* bytes, size_t count)
        {
            // An odd last byte is the high half of a word padded with 0: 12 34 56 adds 0x1234 and
            // 0x5600.
            for (size_t i = 0; i < count; i += 2)
                sum += uint32_t(bytes[i] << 8 | (i + 1 < count ? bytes[i + 1] : 0));
        };
        const uint8_t* ip = m_bytes.data() + m_ipStart;
        const size_t udpLength = m_bytes.size() - m_udpStart;
        if (m_ipv6)
        {
            add(ip + 8, 32);
            sum += uint32_t(ip[4] << 8 | ip[5]) + 17;
        }
        else
        {
            add(ip + 12, 8);
            // The UDP length is worked out from the IP header: total length 72 less 5 * 4 header
            // bytes gives 52.
            sum += 17 + uint32_t(((ip[2] << 8 | ip[3]) - (ip[0] & 0x0F) * 4) & 0xFFFF);
        }
        // Works on a copy, so the checksum field can be zeroed without changing the frame.
        std::vector<uint8_t> udp(m_bytes.begin() + long(m_udpStart), m_bytes.end());
        udp[6] = udp[7] = 0;
        add(udp.data(), 8);
        // The default SIZE_MAX comes down to the whole payload here; a smaller count sums just the
        // first bytes, while the lengths in the sum stay those of the full datagram.
        if (payloadBytes > udpLength - 8)
            payloadBytes = udpLength - 8;
        add(udp.data() + 8, payloadBytes);
        // One fold can carry again: 0x1FFFF becomes 0x10000, then 1.
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        return uint16_t(~sum);
    }

    size_t Size() const { return m_bytes.size(); }
    size_t PtpStart() const { return m_ptpStart; }
    size_t UdpStart() const { return m_udpStart; }
    std::vector<uint8_t>& Data() { return m_bytes; }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_ipStart = 0;
    size_t m_udpStart = 0;
    size_t m_ptpStart = 0;
    bool m_ipv6 = false;
};
} // namespace quorvtest
