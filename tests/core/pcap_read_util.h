// Reads a capture file back through libpcap, the way any other tool would read it.
#pragma once

#include <pcap/pcap.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dirent.h>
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

// Opens the file and fills in what its header says; null, with libpcap's text in capture.error,
// when libpcap cannot open it.
inline pcap_t* OpenCapture(const std::string& path, PcapCapture& capture)
{
    char error[PCAP_ERRBUF_SIZE] = "";
    pcap_t* pcap = pcap_open_offline(path.c_str(), error);
    if (!pcap)
    {
        capture.error = error;
        return nullptr;
    }
    capture.opened = true;
    capture.linkType = pcap_datalink(pcap);
    capture.snapLength = pcap_snapshot(pcap);
    capture.versionMajor = pcap_major_version(pcap);
    capture.versionMinor = pcap_minor_version(pcap);
    capture.precision = pcap_get_tstamp_precision(pcap);
    return pcap;
}

inline PcapCapture ReadCapture(const std::string& path)
{
    PcapCapture capture;
    pcap_t* pcap = OpenCapture(path, capture);
    if (!pcap)
        return capture;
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
// A 32-bit field of a capture file's bytes, in this machine's order (as libpcap writes them).
inline uint32_t FileWord(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

inline void SetFileWord(std::string& bytes, size_t at, uint32_t value)
{
    memcpy(&bytes[at], &value, sizeof(value));
}

// A classic pcap file with every record cut to at most `length` captured bytes, each keeping its
// length on the wire, as "editcap -s" writes them.
inline std::string CutRecords(const std::string& pcap, uint32_t length)
{
    std::string cut = pcap.substr(0, 24);
    for (size_t at = 24; at + 16 <= pcap.size(); at += 16 + FileWord(pcap, at + 8))
    {
        const uint32_t captured = std::min(FileWord(pcap, at + 8), length);
        std::string header = pcap.substr(at, 16);
        SetFileWord(header, 8, captured);
        cut += header + pcap.substr(at + 16, captured);
    }
    return cut;
}

// The names of the pcap and pcapng files in the folder.
inline std::vector<std::string> CaptureFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.find(".pcap") != std::string::npos)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace quorvtest
