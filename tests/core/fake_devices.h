// Made-up devices for tests: libpcap device lists, so that tests see the interfaces they describe
// instead of this machine's, and PTP devices made without traffic, for the model's tests.
#pragma once

#include "core/base/types.h"
#include "core/capture/pcap_api.h"
#include "core/model/dev.h"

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

// ---- PTP devices ----------------------------------------------------------------------------

// The network key the model tests use: version 2, IPv4, sdoId 0, domain 0, untagged.
constexpr int32_t NET_VERSION = 2;
constexpr int32_t NET_PROTOCOL = QUORV_PROTOCOL_IPV4;
constexpr int16_t NET_SDO_ID = 0;
constexpr int16_t NET_DOMAIN = 0;
constexpr int16_t NET_VLAN = -1;

// Clock identity 00:1B:19:FF:FE:00:00:<clock>.
inline PtpPortIdentity Identity(uint8_t clock, uint16_t portNumber)
{
    PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, clock}, portNumber};
    return identity;
}

// Makes devices without traffic, the fields the packet handler would fill set directly, and holds
// them: at the end it cuts their links and gives up its references. The tests compare reference
// counts against the one reference held here.
class DeviceMaker
{
public:
    explicit DeviceMaker(wxMutex* lock) : m_lock(lock) {}
    ~DeviceMaker()
    {
        for (quorvDev* device : m_devices)
            device->ClearLinks();
        for (quorvDev* device : m_devices)
            device->Release();
    }
    DeviceMaker(const DeviceMaker&) = delete;
    DeviceMaker& operator=(const DeviceMaker&) = delete;

    // A port in the test network with the given type and no state.
    quorvDev* Port(const PtpPortIdentity& identity, int32_t type = QUORV_TYPE_ORDINARY_CLOCK)
    {
        quorvDev* device = Keep(new quorvDev(m_lock, identity, nullptr, true));
        device->m_version = NET_VERSION;
        device->m_protocol = NET_PROTOCOL;
        device->m_sdoId = NET_SDO_ID;
        device->m_domain = NET_DOMAIN;
        device->m_vlanId = NET_VLAN;
        device->m_type = type;
        return device;
    }
    quorvDev* Port(uint8_t clock, uint16_t portNumber = 1, int32_t type = QUORV_TYPE_ORDINARY_CLOCK)
    {
        return Port(Identity(clock, portNumber), type);
    }

    // The clock entry of the port's clock; the port is not attached to it.
    quorvDev* Clock(quorvDev* port) { return Keep(new quorvDev(port)); }

    // A grandmaster in state Master announcing priority1 128 and every other compared field 0x80,
    // once a second, end to end.
    quorvDev* Master(uint8_t clock, uint16_t portNumber = 1)
    {
        quorvDev* device = Port(clock, portNumber, QUORV_TYPE_GRANDMASTER);
        device->m_state = QUORV_STATE_MASTER;
        device->m_hasAnnounceData = true;
        PtpAnnounceBody& data = device->m_announceData;
        memset(&data, 0, sizeof(data));
        data.grandmasterPriority1 = 128;
        data.grandmasterClockQuality.clockClass = 0x80;
        data.grandmasterClockQuality.clockAccuracy = 0x80;
        data.grandmasterClockQuality.offsetScaledLogVariance = 0x80;
        data.grandmasterPriority2 = 0x80;
        memset(data.grandmasterIdentity, 0x80, sizeof(data.grandmasterIdentity));
        data.stepsRemoved = 0x80;
        device->m_announceInterval = 1.0;
        device->m_delayMechanism = QUORV_DELAY_E2E;
        return device;
    }

    // Takes over the creation reference of a device made elsewhere.
    quorvDev* Keep(quorvDev* device)
    {
        m_devices.push_back(device);
        return device;
    }

private:
    wxMutex* m_lock;
    std::vector<quorvDev*> m_devices;
};
} // namespace quorvtest
