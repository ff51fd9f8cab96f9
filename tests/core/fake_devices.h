// Made-up libpcap device lists, so that tests see the devices they describe instead of this
// machine's interfaces.
#pragma once

#include "core/capture/pcap_api.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <vector>

namespace quorvtest
{
// Frees a list that MakeDevices made.
inline void FreeDevices(pcap_if_t* devices)
{
    while (devices)
    {
        pcap_if_t* next = devices->next;
        for (pcap_addr_t* a = devices->addresses; a;)
        {
            pcap_addr_t* nextAddress = a->next;
            free(a->addr);
            free(a);
            a = nextAddress;
        }
        free(devices->name);
        free(devices);
        devices = next;
    }
}

// One address of a fake device: a family and its text ("" for a record without an address).
struct FakeAddress
{
    int family;
    const char* text;
};

struct FakeDevice
{
    const char* name;
    bpf_u_int32 flags;
    std::vector<FakeAddress> addresses;
};

inline struct sockaddr* MakeSockaddr(const FakeAddress& address)
{
    if (address.family == AF_UNSPEC)
        return nullptr;
    auto* storage = static_cast<struct sockaddr_storage*>(calloc(1, sizeof(struct sockaddr_storage)));
    storage->ss_family = static_cast<sa_family_t>(address.family);
    if (address.family == AF_INET)
        inet_pton(AF_INET, address.text, &reinterpret_cast<struct sockaddr_in*>(storage)->sin_addr);
    else if (address.family == AF_INET6)
        inet_pton(AF_INET6, address.text, &reinterpret_cast<struct sockaddr_in6*>(storage)->sin6_addr);
    return reinterpret_cast<struct sockaddr*>(storage);
}

inline pcap_if_t* MakeDevices(const std::vector<FakeDevice>& devices)
{
    pcap_if_t* head = nullptr;
    pcap_if_t** tail = &head;
    for (const FakeDevice& device : devices)
    {
        auto* entry = static_cast<pcap_if_t*>(calloc(1, sizeof(pcap_if_t)));
        entry->name = strdup(device.name);
        entry->flags = device.flags;
        pcap_addr_t** addressTail = &entry->addresses;
        for (const FakeAddress& address : device.addresses)
        {
            auto* record = static_cast<pcap_addr_t*>(calloc(1, sizeof(pcap_addr_t)));
            record->addr = MakeSockaddr(address);
            *addressTail = record;
            addressTail = &record->next;
        }
        *tail = entry;
        tail = &entry->next;
    }
    return head;
}

// The list the next FakeDeviceListApi findalldevs hands out; taken by that call.
inline pcap_if_t*& PendingFakeDevices()
{
    static pcap_if_t* devices = nullptr;
    return devices;
}

inline int HandOutFakeDevices(pcap_if_t** devices, char*)
{
    *devices = PendingFakeDevices();
    PendingFakeDevices() = nullptr;
    return 0;
}

inline int RefuseActivation(pcap_t*)
{
    return PCAP_ERROR_NO_SUCH_DEVICE;
}

// libpcap that lists the made-up devices and activates none: the handles libpcap creates for them
// are never opened, so nothing reaches an interface, and every capture thread ends at once.
inline const quorvPcapApi& FakeDeviceListApi()
{
    static const quorvPcapApi api = {
        HandOutFakeDevices, FreeDevices,      pcap_create,    pcap_set_promisc,
        pcap_set_timeout,   RefuseActivation, pcap_compile,   pcap_setfilter,
        pcap_freecode,      pcap_geterr,      pcap_breakloop, pcap_close,
    };
    return api;
}

// Installs FakeDeviceListApi with these devices for the next PcapInitialize.
inline void UseFakeDevices(const std::vector<FakeDevice>& devices)
{
    FreeDevices(PendingFakeDevices());
    PendingFakeDevices() = MakeDevices(devices);
    PcapSetApi(&FakeDeviceListApi());
}
} // namespace quorvtest
