// Reads a capture file back through libpcap, the way any other tool would read it.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvtest
{
struct PcapRecord
{
    int64_t seconds;
    int64_t microseconds;
    uint32_t capturedLength;
    uint32_t wireLength;
    std::vector<uint8_t> bytes;
};

struct PcapCapture
{
    bool opened = false;
    // True when reading ended at the end of the file rather than at a damaged record.
    bool clean = false;
    std::string error;
    int linkType = -1;
    int snapLength = -1;
    int versionMajor = -1;
    int versionMinor = -1;
    int precision = -1;
    std::vector<PcapRecord> records;
};

inline PcapCapture ReadCapture(const std::string& path)
{
    PcapCapture capture;
    char error[PCAP_ERRBUF_SIZE] = "";
    pcap_t* pcap = pcap_open_offline(path.c_str(), error);
    if (!pcap)
    {
        capture.error = error;
        return capture;
    }
    capture.opened = true;
    capture.linkType = pcap_datalink(pcap);
    capture.snapLength = pcap_snapshot(pcap);
    capture.versionMajor = pcap_major_version(pcap);
    capture.versionMinor = pcap_minor_version(pcap);
    capture.precision = pcap_get_tstamp_precision(pcap);
    struct pcap_pkthdr* header;
    const u_char* data;
    int status;
    while ((status = pcap_next_ex(pcap, &header, &data)) == 1)
        capture.records.push_back({header->ts.tv_sec, header->ts.tv_usec, header->caplen, header->len,
                                   std::vector<uint8_t>(data, data + header->caplen)});
    capture.clean = status == PCAP_ERROR_BREAK;
    if (!capture.clean)
        capture.error = pcap_geterr(pcap);
    pcap_close(pcap);
    return capture;
}
} // namespace quorvtest
