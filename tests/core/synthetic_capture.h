// A large synthetic PTP capture (classic pcap, Ethernet), the same for the same seed: what the
// load benchmark (bench/gen_capture) writes and what the stress test loads.
//
// The traffic is what a mid-sized plant shows: three PTP domains of about 50 clocks in all, every clock
// running at its own pace with a little jitter.
// - domain 0, IEEE 802.3: a grandmaster and 15 slave-only clocks (E2E), and a monitoring station
//   that polls the grandmaster and a few slaves with management GETs;
// - domain 24, UDP/IPv4: a grandmaster and 15 slave-only clocks that negotiate unicast service
//   with Signaling every 10 s, and a second monitoring station;
// - domain 44, UDP/IPv4 in VLAN 100: a grandmaster, a two-port boundary clock below it and 14
//   slave-only clocks, 9 of them behind the boundary clock.
// Grandmasters send Sync (two-step, with Follow_Up) 8 times a second and Announce once a second;
// slaves send Delay_Req 8 times a second, each answered by a Delay_Resp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quorvsynth
{
enum Transport
{
    L2,
    UDP4
};

enum MessageType : uint8_t
{
    SYNC = 0,
    DELAY_REQ = 1,
    FOLLOW_UP = 8,
    DELAY_RESP = 9,
    ANNOUNCE = 11,
    SIGNALING = 12,
    MANAGEMENT = 13,
};

struct Port
{
    uint8_t clock[8];
    uint16_t number;
    uint8_t mac[6];
    uint32_t ip; // host order
};

struct Domain
{
    uint8_t number;
    Transport transport;
    int vlan; // -1 untagged
};

class Writer
{
public:
    // Frames past the limit are dropped: an event that sends two frames may come when one is left.
    Writer(FILE* file, uint64_t limit) : m_file(file), m_limit(limit)
    {
        const uint32_t magic = 0xA1B2C3D4;
        const uint16_t major = 2, minor = 4;
        const int32_t zone = 0;
        const uint32_t sigfigs = 0, snaplen = 65535, linktype = 1;
        fwrite(&magic, 4, 1, m_file);
        fwrite(&major, 2, 1, m_file);
        fwrite(&minor, 2, 1, m_file);
        fwrite(&zone, 4, 1, m_file);
        fwrite(&sigfigs, 4, 1, m_file);
        fwrite(&snaplen, 4, 1, m_file);
        fwrite(&linktype, 4, 1, m_file);
    }

    void Record(uint64_t timeUs, std::vector<uint8_t>& frame)
    {
        if (m_frames >= m_limit)
            return;
        // Short frames are padded to the Ethernet minimum, as a capture shows them.
        if (frame.size() < 60)
            frame.resize(60, 0);
        const uint32_t header[4] = {uint32_t(timeUs / 1000000), uint32_t(timeUs % 1000000),
                                    uint32_t(frame.size()), uint32_t(frame.size())};
        fwrite(header, sizeof(header), 1, m_file);
        fwrite(frame.data(), frame.size(), 1, m_file);
        ++m_frames;
    }

    uint64_t Frames() const { return m_frames; }

private:
    FILE* m_file;
    uint64_t m_limit;
    uint64_t m_frames = 0;
};

inline void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, uint16_t(value >> 16));
    Put16(out, uint16_t(value));
}

inline void Set16(std::vector<uint8_t>& out, size_t offset, uint16_t value)
{
    out[offset] = uint8_t(value >> 8);
    out[offset + 1] = uint8_t(value);
}

inline void PutIdentity(std::vector<uint8_t>& out, const Port& port)
{
    out.insert(out.end(), port.clock, port.clock + 8);
    Put16(out, port.number);
}

inline void PutTimestamp(std::vector<uint8_t>& out, uint64_t timeUs)
{
    const uint64_t seconds = timeUs / 1000000;
    Put16(out, uint16_t(seconds >> 32));
    Put32(out, uint32_t(seconds));
    Put32(out, uint32_t(timeUs % 1000000 * 1000));
}

inline uint16_t Checksum(const uint8_t* data, size_t length, uint32_t sum)
{
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += uint32_t(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

class Generator
{
public:
    Generator(Writer& writer, uint64_t seed) : m_writer(writer), m_random(seed) {}

    // A PTP message from port in domain, wrapped for the domain's transport.
    void Send(uint64_t timeUs, const Domain& domain, const Port& from, MessageType type, uint16_t sequence,
              const std::vector<uint8_t>& body, uint8_t flags0 = 0, uint8_t flags1 = 0,
              int8_t logInterval = 0)
    {
        std::vector<uint8_t> ptp;
        ptp.reserve(128);
        ptp.push_back(type);
        ptp.push_back(0x02);
        Put16(ptp, uint16_t(34 + body.size()));
        ptp.push_back(domain.number);
        ptp.push_back(0);
        ptp.push_back(flags0);
        ptp.push_back(flags1);
        // Some messages went through a transparent clock and carry a correction.
        const uint64_t correction = m_random() % 4 == 0 ? (m_random() % 2000) << 16 : 0;
        Put32(ptp, uint32_t(correction >> 32));
        Put32(ptp, uint32_t(correction));
        Put32(ptp, 0);
        PutIdentity(ptp, from);
        Put16(ptp, sequence);
        const uint8_t control = type == SYNC         ? 0
                                : type == DELAY_REQ  ? 1
                                : type == FOLLOW_UP  ? 2
                                : type == DELAY_RESP ? 3
                                : type == MANAGEMENT ? 4
                                                     : 5;
        ptp.push_back(control);
        ptp.push_back(uint8_t(logInterval));
        ptp.insert(ptp.end(), body.begin(), body.end());

        std::vector<uint8_t> frame;
        frame.reserve(ptp.size() + 64);
        static const uint8_t ptpMulticast[6] = {0x01, 0x1B, 0x19, 0x00, 0x00, 0x00};
        static const uint8_t ipMulticast[6] = {0x01, 0x00, 0x5E, 0x00, 0x01, 0x81};
        const uint8_t* destination = domain.transport == L2 ? ptpMulticast : ipMulticast;
        frame.insert(frame.end(), destination, destination + 6);
        frame.insert(frame.end(), from.mac, from.mac + 6);
        if (domain.vlan >= 0)
        {
            Put16(frame, 0x8100);
            Put16(frame, uint16_t(4 << 13 | domain.vlan));
        }
        if (domain.transport == L2)
        {
            Put16(frame, 0x88F7);
            frame.insert(frame.end(), ptp.begin(), ptp.end());
        }
        else
        {
            Put16(frame, 0x0800);
            const size_t ip = frame.size();
            const uint16_t udpLength = uint16_t(8 + ptp.size());
            frame.push_back(0x45);
            frame.push_back(0xB8);
            Put16(frame, uint16_t(20 + udpLength));
            Put16(frame, m_ipId++);
            Put16(frame, 0x4000);
            frame.push_back(1);
            frame.push_back(17);
            Put16(frame, 0);
            Put32(frame, from.ip);
            Put32(frame, 0xE0000181); // 224.0.1.129
            Set16(frame, ip + 10, Checksum(frame.data() + ip, 20, 0));
            const size_t udp = frame.size();
            const bool event = type == SYNC || type == DELAY_REQ;
            Put16(frame, event ? 319 : 320);
            Put16(frame, event ? 319 : 320);
            Put16(frame, udpLength);
            Put16(frame, 0);
            frame.insert(frame.end(), ptp.begin(), ptp.end());
            uint32_t pseudo = 0;
            for (size_t i = 0; i < 8; i += 2)
                pseudo += uint32_t(frame[ip + 12 + i] << 8 | frame[ip + 13 + i]);
            pseudo += 17 + udpLength;
            const uint16_t sum = Checksum(frame.data() + udp, udpLength, pseudo);
            Set16(frame, udp + 6, sum ? sum : 0xFFFF);
        }
        m_writer.Record(timeUs, frame);
    }

    uint32_t Jitter(uint32_t maxUs) { return uint32_t(m_random() % (maxUs + 1)); }

private:
    Writer& m_writer;
    std::mt19937_64 m_random;
    uint16_t m_ipId = 1;
};

// Hosts above 255 (large plants) carry their high byte where a small plant's addresses have zeros.
inline Port MakePort(uint8_t domainIndex, uint16_t host, uint16_t number)
{
    Port port;
    const uint8_t high = uint8_t(host >> 8);
    const uint8_t low = uint8_t(host);
    const uint8_t mac[6] = {0x02, high, 0x00, uint8_t(0x20 + domainIndex), low, uint8_t(number)};
    memcpy(port.mac, mac, 6);
    const uint8_t clock[8] = {0x02, high, 0x00, 0xFF, 0xFE, uint8_t(0x20 + domainIndex), low, 0x01};
    memcpy(port.clock, clock, 8);
    port.number = number;
    port.ip = uint32_t(10) << 24 | uint32_t(domainIndex + 4 * high) << 16 | uint32_t(number) << 8 | low;
    return port;
}

inline std::vector<uint8_t> TimestampBody(uint64_t timeUs)
{
    std::vector<uint8_t> body;
    PutTimestamp(body, timeUs);
    return body;
}

inline std::vector<uint8_t> DelayRespBody(uint64_t timeUs, const Port& requester)
{
    std::vector<uint8_t> body = TimestampBody(timeUs);
    PutIdentity(body, requester);
    return body;
}

inline std::vector<uint8_t> AnnounceBody(const Port& grandmaster, uint8_t priority1, uint8_t clockClass,
                                         uint16_t stepsRemoved)
{
    std::vector<uint8_t> body(10, 0); // originTimestamp, zero as linuxptp sends it
    Put16(body, 37);
    body.push_back(0);
    body.push_back(priority1);
    body.push_back(clockClass);
    body.push_back(0x21);
    Put16(body, 0x4E5D);
    body.push_back(128);
    body.insert(body.end(), grandmaster.clock, grandmaster.clock + 8);
    Put16(body, stepsRemoved);
    body.push_back(0x20);
    return body;
}

// A management message to target; action 0 GET with an empty data set, 2 RESPONSE with the data
// set of managementId (DEFAULT_DATA_SET 0x2000 to PORT_DATA_SET 0x2004).
inline std::vector<uint8_t> ManagementBody(const Port& target, uint8_t action, uint16_t managementId)
{
    static const uint16_t dataSizes[] = {20, 18, 32, 4, 26};
    std::vector<uint8_t> body;
    PutIdentity(body, target);
    body.push_back(1);
    body.push_back(1);
    body.push_back(action);
    body.push_back(0);
    Put16(body, 0x0001);
    const uint16_t data = action == 2 ? dataSizes[(managementId - 0x2000) % 5] : 0;
    Put16(body, uint16_t(2 + data));
    Put16(body, managementId);
    body.insert(body.end(), data, 0x5A);
    return body;
}

// REQUEST_UNICAST_TRANSMISSION (grant false) or GRANT_UNICAST_TRANSMISSION for one message type.
inline std::vector<uint8_t> SignalingBody(const Port& target, bool grant, uint8_t messageType)
{
    std::vector<uint8_t> body;
    PutIdentity(body, target);
    Put16(body, grant ? 0x0005 : 0x0004);
    Put16(body, grant ? 8 : 6);
    body.push_back(uint8_t(messageType << 4));
    body.push_back(0xFD);
    Put32(body, 60);
    if (grant)
    {
        body.push_back(0);
        body.push_back(1);
    }
    return body;
}

struct Slave
{
    Port port;
    const Port* master; // the port it measures its delay to
    uint64_t next;      // next Delay_Req, microseconds
    uint16_t sequence = 0;
    uint64_t nextSignaling = 0;
    uint16_t signalingSequence = 0;
};

struct Master
{
    Port port;
    const Port* grandmaster;
    uint16_t stepsRemoved;
    uint64_t nextSync;
    uint64_t nextAnnounce;
    uint16_t syncSequence = 0;
    uint16_t announceSequence = 0;
    uint16_t responseSequence = 0;
};

struct Monitor
{
    Port port;
    std::vector<const Port*> targets;
    uint64_t next;
    uint16_t sequence = 0;
};

struct Segment
{
    Domain domain;
    std::vector<Master> masters;
    std::vector<Slave> slaves;
    std::vector<Monitor> monitors;
    bool unicast = false;
};

// Writes FRAMES frames of the plant above to file (opened for binary writing) and gives how many
// it wrote. clocks, when given, makes the plant that large: the slave-only clocks are spread over
// the three domains so that the plant has about that many clocks in all.
inline uint64_t WriteSyntheticCapture(FILE* file, uint64_t frames, uint64_t seed = 1, uint32_t clocks = 0)
{
    // Grandmasters, the boundary clock and the monitoring stations.
    const uint32_t others = 6;
    const int extraSlaves = clocks > others + 44 ? int(clocks - others - 44) : 0;
    Writer writer(file, frames);
    Generator generator(writer, seed);
    std::mt19937_64 random(seed ^ 0x5EED);
    const uint64_t start = 1797071107ull * 1000000;
    const uint64_t syncPeriod = 125000, announcePeriod = 1000000, delayPeriod = 125000;

    std::vector<Segment> segments(3);
    segments[0].domain = {0, L2, -1};
    segments[1].domain = {24, UDP4, -1};
    segments[1].unicast = true;
    segments[2].domain = {44, UDP4, 100};
    for (uint8_t d = 0; d < 3; ++d)
    {
        Segment& segment = segments[d];
        segment.masters.reserve(2);
        Master grandmaster{MakePort(d, 1, 1), nullptr, 0, start + random() % syncPeriod,
                           start + random() % announcePeriod};
        segment.masters.push_back(grandmaster);
        segment.masters[0].grandmaster = &segment.masters[0].port;
    }
    // Domain 44: a boundary clock with port 1 towards the grandmaster and port 2 towards its own
    // slaves.
    Segment& vlan = segments[2];
    Master boundary{MakePort(2, 2, 2), &vlan.masters[0].port, 1, start + random() % syncPeriod,
                    start + random() % announcePeriod};
    vlan.masters.push_back(boundary);
    vlan.slaves.push_back({MakePort(2, 2, 1), &vlan.masters[0].port, start + random() % delayPeriod});
    for (uint8_t d = 0; d < 3; ++d)
    {
        Segment& segment = segments[d];
        const int count = (d == 2 ? 14 : 15) + extraSlaves / 3 + (d < extraSlaves % 3 ? 1 : 0);
        for (int i = 0; i < count; ++i)
        {
            const Port* master = d == 2 && i >= 5 ? &segment.masters[1].port : &segment.masters[0].port;
            Slave slave{MakePort(d, uint16_t(10 + i), 1), master, start + random() % delayPeriod};
            slave.nextSignaling = start + random() % 10000000;
            segment.slaves.push_back(slave);
        }
    }
    // Two monitoring stations: one on the 802.3 segment, one on the unicast segment.
    for (uint8_t d = 0; d < 2; ++d)
    {
        Monitor monitor{MakePort(d, 200, 1), {}, start + random() % 1000000};
        monitor.targets.push_back(&segments[d].masters[0].port);
        for (int i = 0; i < 4; ++i)
            monitor.targets.push_back(&segments[d].slaves[size_t(i)].port);
        segments[d].monitors.push_back(monitor);
    }

    // Time advances in steps of 1/128 s; whatever is due within a step is sent at its own time,
    // in order.
    const uint64_t step = 7812;
    uint64_t now = start;
    while (writer.Frames() < frames)
    {
        const uint64_t end = now + step;
        struct Event
        {
            uint64_t time;
            Segment* segment;
            int kind; // 0 master, 1 slave, 2 monitor
            size_t index;
        };
        std::vector<Event> due;
        for (Segment& segment : segments)
        {
            for (size_t i = 0; i < segment.masters.size(); ++i)
            {
                const Master& master = segment.masters[i];
                const uint64_t next = std::min(master.nextSync, master.nextAnnounce);
                if (next < end)
                    due.push_back({next, &segment, 0, i});
            }
            for (size_t i = 0; i < segment.slaves.size(); ++i)
                if (segment.slaves[i].next < end ||
                    (segment.unicast && segment.slaves[i].nextSignaling < end))
                    due.push_back({std::min(segment.slaves[i].next,
                                            segment.unicast ? segment.slaves[i].nextSignaling : UINT64_MAX),
                                   &segment, 1, i});
            for (size_t i = 0; i < segment.monitors.size(); ++i)
                if (segment.monitors[i].next < end)
                    due.push_back({segment.monitors[i].next, &segment, 2, i});
        }
        std::sort(due.begin(), due.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
        for (const Event& event : due)
        {
            if (writer.Frames() >= frames)
                break;
            Segment& segment = *event.segment;
            const Domain& domain = segment.domain;
            if (event.kind == 0)
            {
                Master& master = segment.masters[event.index];
                if (master.nextSync < end)
                {
                    const uint64_t t = master.nextSync;
                    generator.Send(t, domain, master.port, SYNC, master.syncSequence,
                                   std::vector<uint8_t>(10, 0), 0x02, 0, -3);
                    generator.Send(t + 40 + generator.Jitter(60), domain, master.port, FOLLOW_UP,
                                   master.syncSequence, TimestampBody(t), 0, 0, -3);
                    ++master.syncSequence;
                    master.nextSync += syncPeriod + generator.Jitter(200) - 100;
                }
                if (master.nextAnnounce < end)
                {
                    generator.Send(master.nextAnnounce, domain, master.port, ANNOUNCE,
                                   master.announceSequence++,
                                   AnnounceBody(*master.grandmaster, master.stepsRemoved ? 128 : 100, 6,
                                                master.stepsRemoved),
                                   0, 0x08, 0);
                    master.nextAnnounce += announcePeriod + generator.Jitter(2000) - 1000;
                }
            }
            else if (event.kind == 1)
            {
                Slave& slave = segment.slaves[event.index];
                Master* master = nullptr;
                for (Master& candidate : segment.masters)
                    if (&candidate.port == slave.master)
                        master = &candidate;
                if (slave.next < end)
                {
                    const uint64_t t = slave.next;
                    generator.Send(t, domain, slave.port, DELAY_REQ, slave.sequence,
                                   std::vector<uint8_t>(10, 0), 0, 0, 0x7F);
                    generator.Send(t + 80 + generator.Jitter(150), domain, *slave.master, DELAY_RESP,
                                   slave.sequence, DelayRespBody(t, slave.port), 0, 0, -3);
                    ++slave.sequence;
                    slave.next += delayPeriod + generator.Jitter(4000) - 2000;
                }
                if (segment.unicast && slave.nextSignaling < end && master)
                {
                    const uint64_t t = slave.nextSignaling;
                    for (uint8_t type : {ANNOUNCE, SYNC, DELAY_RESP})
                    {
                        generator.Send(t, domain, slave.port, SIGNALING, slave.signalingSequence++,
                                       SignalingBody(master->port, false, type), 0x04, 0, 0x7F);
                        generator.Send(t + 200 + generator.Jitter(300), domain, master->port, SIGNALING,
                                       master->responseSequence++, SignalingBody(slave.port, true, type),
                                       0x04, 0, 0x7F);
                    }
                    slave.nextSignaling += 10000000;
                }
            }
            else
            {
                Monitor& monitor = segment.monitors[event.index];
                static const uint16_t ids[] = {0x2000, 0x2001, 0x2002, 0x2003, 0x2004};
                const uint16_t id = ids[monitor.sequence % 5];
                const uint64_t t = monitor.next;
                generator.Send(
                    t, domain, monitor.port, MANAGEMENT, monitor.sequence,
                    ManagementBody(*monitor.targets[monitor.sequence % monitor.targets.size()], 0, id), 0, 0,
                    0x7F);
                generator.Send(t + 300 + generator.Jitter(500), domain,
                               *monitor.targets[monitor.sequence % monitor.targets.size()], MANAGEMENT,
                               monitor.sequence, ManagementBody(monitor.port, 2, id), 0, 0, 0x7F);
                ++monitor.sequence;
                monitor.next += 200000 + generator.Jitter(1000);
            }
        }
        now = end;
    }
    return writer.Frames();
}
} // namespace quorvsynth
