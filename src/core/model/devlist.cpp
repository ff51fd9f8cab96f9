#include "core/model/devlist.h"

#include "core/wire/byteorder.h"
#include "core/model/dev.h"
#include "core/model/net.h"

#include <algorithm>
#include <cstring>

namespace
{
bool Contains(const std::vector<quorvDev*>& devices, const quorvDev* device)
{
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

template <typename T> void ReleaseEntries(std::vector<T*>& entries)
{
    for (T* entry : entries)
        entry->Release();
    entries.clear();
}
} // namespace

int32_t TypeListIndex(int32_t type)
{
    return (type >= QUORV_TYPE_GRANDMASTER && type <= QUORV_TYPE_MONITOR) ? type
                                                                          : QUORV_DEVICE_TYPE_LISTS - 1;
}

quorvDevList::quorvDevList(wxMutex* lock) : quorvClass(QUORV_CLASS_DEV_LIST, lock) {}

quorvDevList::~quorvDevList()
{
    ReleaseAll();
}

void quorvDevList::AddDevice(quorvDev* device)
{
    quorvLocker locker(m_lock);
    if (!device || IsListed(device))
        return;

    if (device->IsClockEntry())
    {
        for (quorvDev* listed : DevicesOfClock(device->m_portIdentity.clockIdentity))
            if (!listed->IsClockEntry())
                listed->AttachToClock(device);
    }
    else
    {
        bool otherPort = false;
        for (quorvDev* listed : DevicesOfClock(device->m_portIdentity.clockIdentity))
        {
            if (listed->IsClockEntry())
            {
                device->AttachToClock(listed);
                break;
            }
            otherPort = true;
        }
        if (otherPort && !device->m_clock)
        {
            quorvDev* clock = new quorvDev(device);
            device->AttachToClock(clock);
            // Through the virtual slot, so that an overriding list reports the clock entry too.
            AddDevice(clock);
            clock->Release();
        }
    }

    device->AddRef();
    m_devices.push_back(device);
    m_devicesByClock[ClockKey(device->m_portIdentity.clockIdentity)].push_back(device);
    if (!device->m_clock)
    {
        device->AddRef();
        m_devicesByType[TypeListIndex(device->m_type)].push_back(device);
    }
    ClearTreeNodes();
}

void quorvDevList::Clear()
{
    ReleaseAll();
}

void quorvDevList::ReleaseAll()
{
    quorvLocker locker(m_lock);
    // Links come from traffic and may form cycles (two devices each the other's master); cut them
    // while every device is still held, so that the releases below free them all.
    for (quorvDev* device : m_devices)
        device->ClearLinks();
    ReleaseEntries(m_devices);
    m_devicesByClock.clear();
    ForgetFound();
    for (std::vector<quorvDev*>& devices : m_devicesByType)
        ReleaseEntries(devices);
    ReleaseEntries(m_networks);
}

void quorvDevList::DeviceChanged(quorvDev* device, quorvDev* previousMaster, int32_t previousState,
                                 int32_t previousType)
{
    (void)previousState; // for the overriding panel's notices
    quorvLocker locker(m_lock);
    if (!device)
        return;
    // Every frame reports its sender, and nearly always nothing changed: the work for a change
    // is kept out of this path.
    if (previousMaster != device->GetMasterUnlocked())
        ClearTreeNodes();
    if (previousType != device->m_type)
        MoveToTypeList(device);
}

void quorvDevList::MoveToTypeList(quorvDev* device)
{
    const int32_t type = device->m_type;
    // A device that has left the list gets no per-type entry back.
    if (!IsListed(device))
        return;
    const bool held = TakeOutOfTypeList(device);
    // A port attached to a clock entry is counted through its clock entry from now on.
    if (device->m_clock)
    {
        if (held)
            device->Release();
        return;
    }
    if (!held)
        device->AddRef();
    m_devicesByType[TypeListIndex(type)].push_back(device);
}

void quorvDevList::RemoveDevice(quorvDev* device)
{
    quorvLocker locker(m_lock);
    if (!device)
        return;
    // The list's references may be the last ones; the device stays alive until this is done.
    device->AddRef();

    if (device->IsClockEntry())
    {
        std::vector<quorvDev*> ports;
        for (quorvDev* listed : m_devices)
            if (listed->m_clock == device)
            {
                listed->AddRef();
                ports.push_back(listed);
            }
        for (quorvDev* port : ports)
        {
            RemoveDevice(port);
            port->Release();
        }
    }

    for (size_t i = 0; i < m_devices.size();)
    {
        quorvDev* listed = m_devices[i];
        if (listed == device)
        {
            m_devices.erase(m_devices.begin() + static_cast<std::ptrdiff_t>(i));
            device->Release();
            continue;
        }
        if (listed->GetMaster() == device)
            listed->SetMaster(nullptr);
        ++i;
    }
    const auto group = m_devicesByClock.find(ClockKey(device->m_portIdentity.clockIdentity));
    if (group != m_devicesByClock.end())
    {
        std::vector<quorvDev*>& devices = group->second;
        devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
        if (devices.empty())
        {
            ForgetFound();
            m_devicesByClock.erase(group);
        }
    }
    if (TakeOutOfTypeList(device))
        device->Release();
    // A network would otherwise keep a removed device as its best master while nothing changes.
    for (quorvNet* net : m_networks)
        net->ForgetDevice(device);
    // Only confirmed links to the device were cut above. Were its own link kept, two devices that
    // follow each other without confirmation would keep each other alive once both are removed.
    device->DropMaster();

    device->Release();
}

void quorvDevList::AddNet(quorvNet* net)
{
    quorvLocker locker(m_lock);
    if (!net)
        return;
    net->AddRef();
    m_networks.push_back(net);
}

const std::vector<quorvDev*>& quorvDevList::DevicesOfClockInTable(uint64_t key) const
{
    static const std::vector<quorvDev*> none;
    const auto group = m_devicesByClock.find(key);
    if (group == m_devicesByClock.end())
        return none;
    m_foundClocks[FoundSlot(key)] = {key, &group->second};
    return group->second;
}

bool quorvDevList::IsListed(const quorvDev* device) const
{
    return Contains(DevicesOfClock(device->m_portIdentity.clockIdentity), device);
}

quorvNet* quorvDevList::FindNet(int32_t version, int32_t protocol, int16_t sdoId, int16_t domain,
                                int16_t vlanId) const
{
    quorvLocker locker(m_lock);
    return FindNetUnlocked(version, protocol, sdoId, domain, vlanId);
}

quorvNet* quorvDevList::FindNetUnlocked(int32_t version, int32_t protocol, int16_t sdoId, int16_t domain,
                                        int16_t vlanId) const
{
    // Runs for every frame: the keys are read here, under the lock the networks share with the
    // list, rather than through a call for each network.
    for (quorvNet* net : m_networks)
        if (net->m_version == version && net->m_protocol == protocol && net->m_sdoId == sdoId &&
            net->m_domain == domain && net->m_vlanId == vlanId)
            return net;
    return nullptr;
}

quorvNet* quorvDevList::SearchNetOfDevice(quorvDev* device) const
{
    for (size_t at = 0; at < m_networks.size(); ++at)
        if (IsNetOfDevice(m_networks[at], device))
        {
            device->m_netAt = at;
            return m_networks[at];
        }
    return nullptr;
}

quorvDev* quorvDevList::GetDevice(uint32_t index) const
{
    quorvLocker locker(m_lock);
    return index < m_devices.size() ? m_devices[index] : nullptr;
}

bool quorvDevList::TakeOutOfTypeList(quorvDev* device)
{
    for (std::vector<quorvDev*>& devices : m_devicesByType)
    {
        const auto entry = std::find(devices.begin(), devices.end(), device);
        if (entry != devices.end())
        {
            devices.erase(entry);
            return true;
        }
    }
    return false;
}

void quorvDevList::ForgetFound()
{
    m_foundClocks.fill({});
}

void quorvDevList::ClearTreeNodes()
{
    for (quorvDev* device : m_devices)
        device->m_treeNode = nullptr;
}
