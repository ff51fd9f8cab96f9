#include "core/capture/pcap_api.h"

namespace
{
// The kernel's buffer of a live handle: frames wait there while the capture thread waits for the
// model lock, which the window may hold for a long refill. At 300,000 frames a second a buffer
// this size holds more than a second of PTP traffic; libpcap's default (2 MiB) fills in a few
// milliseconds.
constexpr int kKernelBufferBytes = 64 * 1024 * 1024;

// Activation with the kernel buffer sized first, which libpcap takes only before it activates.
// A size the system refuses leaves libpcap's own.
int ActivateWithBuffer(pcap_t* pcap)
{
    pcap_set_buffer_size(pcap, kKernelBufferBytes);
    return pcap_activate(pcap);
}

const quorvPcapApi kLibpcap = {
    pcap_findalldevs, pcap_freealldevs, pcap_create,   pcap_set_promisc, pcap_set_timeout, ActivateWithBuffer,
    pcap_compile,     pcap_setfilter,   pcap_freecode, pcap_geterr,      pcap_breakloop,   pcap_close,
};

const quorvPcapApi* g_api = &kLibpcap;
} // namespace

const quorvPcapApi& PcapApi()
{
    return *g_api;
}

void PcapSetApi(const quorvPcapApi* api)
{
    g_api = api ? api : &kLibpcap;
}
