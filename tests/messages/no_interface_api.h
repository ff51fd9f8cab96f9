// libpcap without any interface, for window tests that read capture files only.
#pragma once

#include "core/capture/pcap_api.h"

namespace quorvtest
{
inline int NoDevices(pcap_if_t** devices, char*)
{
    *devices = nullptr;
    return 0;
}
inline const quorvPcapApi NO_INTERFACE_API = {
    NoDevices,    pcap_freealldevs, pcap_create,   pcap_set_promisc, pcap_set_timeout, pcap_activate,
    pcap_compile, pcap_setfilter,   pcap_freecode, pcap_geterr,      pcap_breakloop,   pcap_close,
};
} // namespace quorvtest
