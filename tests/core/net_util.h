// Devices for the network and device list tests, made without traffic: the fields the packet
// handler would fill are set directly.
#pragma once

#include "core/model/dev.h"
#include "core/base/types.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvtest
{
// The network key the tests use: version 2, IPv4, sdoId 0, domain 0, untagged.
constexpr int32_t NET_VERSION = 2;
constexpr int32_t NET_PROTOCOL = QUORV_PROTOCOL_IPV4;
constexpr int16_t NET_SDO_ID = 0;
constexpr int16_t NET_DOMAIN = 0;
constexpr int16_t NET_VLAN = -1;

inline PtpPortIdentity Identity(uint8_t clock, uint16_t portNumber)
{
    PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, clock}, portNumber};
    return identity;
}

// Holds the devices a test makes and gives up its references at the end; the tests compare
// reference counts against the one reference held here.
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
    quorvDev* Port(uint8_t clock, uint16_t portNumber, int32_t type = QUORV_TYPE_ORDINARY_CLOCK)
    {
        quorvDev* device = new quorvDev(m_lock, Identity(clock, portNumber), nullptr, true);
        device->m_version = NET_VERSION;
        device->m_protocol = NET_PROTOCOL;
        device->m_sdoId = NET_SDO_ID;
        device->m_domain = NET_DOMAIN;
        device->m_vlanId = NET_VLAN;
        device->m_type = type;
        m_devices.push_back(device);
        return device;
    }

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

private:
    wxMutex* m_lock;
    std::vector<quorvDev*> m_devices;
};
} // namespace quorvtest
