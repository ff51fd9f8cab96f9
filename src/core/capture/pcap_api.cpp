#include "core/capture/pcap_api.h"

namespace
{
const quorvPcapApi kLibpcap = {
    pcap_findalldevs, pcap_freealldevs, pcap_create,   pcap_set_promisc, pcap_set_timeout, pcap_activate,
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
