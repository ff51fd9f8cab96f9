// The device model's container: every device (ports and clock entries), the devices grouped by
// type, and the networks.
//
// It keeps clock entries in step with their ports: a second port of one clock identity creates
// the clock entry that groups them, and removing a clock entry removes its ports. The four
// operations that change the set of devices are virtual; the device list panel overrides them to
// queue its notices after the base operation. The capture threads add and look up devices and
// networks, the GUI thread ages, removes and clears them; every operation holds the model lock for
// its whole run, including the virtual calls it makes on itself.
#pragma once

#include "core/base/model.h"
#include "core/model/dev.h"
#include "core/model/net.h"
#include "core/wire/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

// Per-type vectors: one for each type 0 (Grandmaster) to 5 (Monitor), the last for any other.
constexpr int32_t QUORV_DEVICE_TYPE_LISTS = 7;

class quorvDevList : public quorvClass
{
public:
    explicit quorvDevList(wxMutex* lock);
    ~quorvDevList() override;

    // Lists a port, attaching it to the clock entry of its clock identity, which is created (and
    // listed through this same virtual) when the port is the second one of its clock; or lists a
    // clock entry, attaching the listed ports of its clock identity. The caller keeps its own
    // reference. A device that is already listed is left as it is.
    virtual void AddDevice(quorvDev* device);
    // Releases every device and network, cutting the links among the devices first so that master
    // cycles cannot keep each other alive.
    virtual void Clear();
    // After a device's master, state or type may have changed; the arguments are the values read
    // before the change (the master as quorvDev::GetMaster gave it).
    virtual void DeviceChanged(quorvDev* device, quorvDev* previousMaster, int32_t previousState,
                               int32_t previousType);
    // Unlists a device, a clock entry after all of its ports, and cuts the confirmed master links
    // that point to it, its place in every network and its own master link.
    virtual void RemoveDevice(quorvDev* device);

    // Appends a network the caller created; the list takes its own reference.
    void AddNet(quorvNet* net);

    // Lookups return plain pointers without a reference: use them under the model lock.
    // FindDevice and FindNetOfDevice run for nearly every frame and are inline for that; the
    // searches they rarely need are not.
    quorvDev* FindDevice(const PtpPortIdentity& portIdentity) const
    {
        quorvLocker locker(m_lock);
        return FindDeviceUnlocked(portIdentity);
    }
    quorvNet* FindNet(int32_t version, int32_t protocol, int16_t sdoId, int16_t domain, int16_t vlanId) const;
    quorvNet* FindNetOfDevice(quorvDev* device) const
    {
        quorvLocker locker(m_lock);
        return FindNetOfDeviceUnlocked(device);
    }
    // The two for a caller that holds the model lock: the packet handler, for nearly every frame,
    // where even a nested holder of the lock costs a share worth saving.
    quorvDev* FindDeviceUnlocked(const PtpPortIdentity& portIdentity) const
    {
        // The first match in list order, as a scan of m_devices would give it: a match needs the
        // same clock identity, so only that clock's devices are tried, and only their port
        // numbers compared.
        const uint16_t port = portIdentity.portNumber;
        const std::vector<quorvDev*>& devices = DevicesOfClock(portIdentity.clockIdentity);
        // The wildcard port number matches any device of the clock: the first one.
        if (port == QUORV_ALL_PORTS)
            return devices.empty() ? nullptr : devices.front();
        for (quorvDev* device : devices)
        {
            const uint16_t listed = device->m_portIdentity.portNumber;
            if (listed == port || listed == QUORV_ALL_PORTS)
                return device;
        }
        return nullptr;
    }
    quorvNet* FindNetOfDeviceUnlocked(quorvDev* device) const
    {
        if (!device)
            return nullptr;
        // A device's frames nearly always belong to the network its frame before did: that
        // network is tried first. Networks are only ever appended, and no two have one key, so
        // one with the device's key there is the one the search would find.
        if (device->m_netAt < m_networks.size() && IsNetOfDevice(m_networks[device->m_netAt], device))
            return m_networks[device->m_netAt];
        return SearchNetOfDevice(device);
    }
    // Null at or past the end.
    quorvDev* GetDevice(uint32_t index) const;

    // Changed only by the operations above, which keep the clock index in step with it.
    std::vector<quorvDev*> m_devices;                                // one reference each
    std::vector<quorvDev*> m_devicesByType[QUORV_DEVICE_TYPE_LISTS]; // a second reference each
    std::vector<quorvNet*> m_networks;                               // one reference each

private:
    static uint64_t ClockKey(const uint8_t* clockIdentity)
    {
        uint64_t key = 0;
        static_assert(sizeof(key) == sizeof(PtpPortIdentity::clockIdentity), "a clock identity is 8 bytes");
        memcpy(&key, clockIdentity, sizeof(key));
        return key;
    }
    // A slot of the found groups: Fibonacci hashing, whose top bits of the product mix every bit
    // of the key.
    static size_t FoundSlot(uint64_t clockKey) { return size_t((clockKey * 0x9E3779B97F4A7C15ull) >> 56); }
    // The listed devices of the clock identity, in list order; empty when there are none.
    const std::vector<quorvDev*>& DevicesOfClock(const uint8_t* clockIdentity) const
    {
        const uint64_t key = ClockKey(clockIdentity);
        const FoundClock& found = m_foundClocks[FoundSlot(key)];
        if (found.devices && found.key == key)
            return *found.devices;
        return DevicesOfClockInTable(key);
    }
    // DevicesOfClock for a clock identity (read as one number) without a found slot.
    const std::vector<quorvDev*>& DevicesOfClockInTable(uint64_t key) const;
    bool IsListed(const quorvDev* device) const;
    static bool IsNetOfDevice(const quorvNet* net, const quorvDev* device)
    {
        return net->m_version == device->m_version && net->m_protocol == device->m_protocol &&
               net->m_sdoId == device->m_sdoId && net->m_domain == device->m_domain &&
               net->m_vlanId == device->m_vlanId;
    }
    // FindNetOfDevice past its first try: the whole list, noting where the network was found.
    quorvNet* SearchNetOfDevice(quorvDev* device) const;
    // FindNet under the model lock the caller holds.
    quorvNet* FindNetUnlocked(int32_t version, int32_t protocol, int16_t sdoId, int16_t domain,
                              int16_t vlanId) const;
    // Takes the device out of whichever per-type vector holds it (a port attached to a clock entry
    // changes its type without a report) and hands over that vector's reference; false when none
    // held it.
    bool TakeOutOfTypeList(quorvDev* device);
    // DeviceChanged for a device whose type changed: moves it to the per-type vector of its type.
    void MoveToTypeList(quorvDev* device);
    void ClearTreeNodes();
    // Without the virtual Clear: the destructor must not reach a derived class's override.
    void ReleaseAll();

    // m_devices grouped by clock identity (the 8 bytes read as one number), each group in list
    // order: FindDevice runs for nearly every captured frame, and a clock identity is what a
    // listed device has to share with the identity looked up. A device's clock identity is fixed
    // once it is made, so only listing and unlisting change the index.
    std::unordered_map<uint64_t, std::vector<quorvDev*>> m_devicesByClock;

    // Recently looked-up groups of m_devicesByClock, each in a slot chosen by its clock identity:
    // the sender of nearly every frame is one seen a moment ago, and a slot is cheaper than the
    // table. A group stays where it is until it is erased, which only removing a device and
    // clearing the list do; both forget every slot.
    struct FoundClock
    {
        uint64_t key;
        const std::vector<quorvDev*>* devices;
    };
    static constexpr size_t FOUND_SLOTS = 256;
    mutable std::array<FoundClock, FOUND_SLOTS> m_foundClocks = {};
    void ForgetFound();
};

// Index of the per-type vector for a device type.
int32_t TypeListIndex(int32_t type);
