#include "core/msg.h"

#include "core/memory.h"

#include <cstring>
#include <mutex>
#include <new>

namespace
{
#if !defined(__SANITIZE_ADDRESS__)
// Every captured frame makes a message, and a store holds hundreds of thousands of them: they come
// from chunks of huge pages, and a freed message's place is taken by the next one. Messages are
// made on the capture threads and freed on whichever thread drops the last reference, without the
// model lock, so the pool has a lock of its own. Chunks are kept for the process's life.
class MessagePool
{
public:
    void* Take()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_free)
        {
            FreeSlot* slot = m_free;
            m_free = slot->next;
            return slot;
        }
        if (m_end - m_next < SLOT_SIZE)
        {
            uint8_t* chunk = AllocateHugePages(QUORV_HUGE_PAGE_SIZE);
            if (!chunk)
                return nullptr;
            m_next = chunk;
            m_end = chunk + QUORV_HUGE_PAGE_SIZE;
        }
        void* slot = m_next;
        m_next += SLOT_SIZE;
        return slot;
    }

    void Give(void* place)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        FreeSlot* slot = static_cast<FreeSlot*>(place);
        slot->next = m_free;
        m_free = slot;
    }

private:
    struct FreeSlot
    {
        FreeSlot* next;
    };
    static constexpr ptrdiff_t SLOT_SIZE = ptrdiff_t((sizeof(quorvMsg) + alignof(std::max_align_t) - 1) /
                                                     alignof(std::max_align_t) * alignof(std::max_align_t));

    std::mutex m_mutex;
    FreeSlot* m_free = nullptr;
    uint8_t* m_next = nullptr;
    uint8_t* m_end = nullptr;
};

// Never destroyed: messages may be released while the process ends.
MessagePool& Pool()
{
    static MessagePool* pool = new MessagePool;
    return *pool;
}
#endif

// ASCII case-insensitive comparison of a version 1 subdomain with one of the four names. The field
// is 16 bytes and need not be terminated: nothing beyond it is read.
bool SubdomainEquals(const uint8_t (&subdomain)[16], const char* name)
{
    const size_t length = strnlen(reinterpret_cast<const char*>(subdomain), sizeof(subdomain));
    if (length != strlen(name))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        uint8_t c = subdomain[i];
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        if (c != uint8_t(name[i]))
            return false;
    }
    return true;
}
} // namespace

#if !defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer messages stay on the general heap, where use after free is caught.
void* quorvMsg::operator new(size_t size)
{
    if (size != sizeof(quorvMsg))
        return ::operator new(size);
    void* place = Pool().Take();
    if (!place)
        throw std::bad_alloc();
    return place;
}

void quorvMsg::operator delete(void* place, size_t size)
{
    if (!place)
        return;
    if (size != sizeof(quorvMsg))
        ::operator delete(place);
    else
        Pool().Give(place);
}
#else
void* quorvMsg::operator new(size_t size)
{
    return ::operator new(size);
}
void quorvMsg::operator delete(void* place, size_t)
{
    ::operator delete(place);
}
#endif

quorvMsg::quorvMsg(wxMutex* lock, int32_t number, quorvModelArg<quorvPcapIntf> intf, quorvModelArg<quorvDev> dev,
                   quorvMemoryManager* memoryManager, const uint8_t* frameBytes, uint32_t length,
                   quorvCaptureTime captureTime)
    : quorvClass(QUORV_CLASS_MSG, lock), m_number(number), m_intf(intf.object), m_dev(dev.object),
      m_captureTime(captureTime), m_length(length), m_intfObject(intf.base), m_devObject(dev.base)
{
    if (m_intfObject)
        m_intfObject->AddRef();
    if (m_devObject)
        m_devObject->AddRef();

    const uint64_t slice = SliceSize(length);
    if (!memoryManager || slice > QUORV_MEMORY_BLOCK_SIZE)
        return;
    quorvLocker locker(m_lock);
    uint32_t position = QUORV_MEMORY_BLOCK_SIZE;
    m_block = memoryManager->Allocate(position, uint32_t(slice));
    if (!m_block)
        return;
    m_data = m_block->m_storage + position;
    if (frameBytes && length)
        memcpy(m_data, frameBytes, length);
}

quorvMsg::~quorvMsg()
{
    quorvReleaseAndClear(m_intfObject);
    quorvReleaseAndClear(m_devObject);
    m_intf = nullptr;
    m_dev = nullptr;
    if (m_block)
        m_block->Release(uint32_t(SliceSize(m_length)));
}

int32_t quorvMsg::GetNumber() const
{
    quorvLocker locker(m_lock);
    return m_number;
}

int32_t quorvMsg::GetMessageType() const
{
    quorvLocker locker(m_lock);
    return m_messageType;
}

uint32_t quorvMsg::GetLength() const
{
    quorvLocker locker(m_lock);
    return m_length;
}

EthernetHeader* quorvMsg::GetEthernet() const
{
    quorvLocker locker(m_lock);
    return m_ethernet;
}

Ipv4Header* quorvMsg::GetIpv4() const
{
    quorvLocker locker(m_lock);
    return m_ipv4;
}

Ipv6Header* quorvMsg::GetIpv6() const
{
    quorvLocker locker(m_lock);
    return m_ipv6;
}

UdpHeader* quorvMsg::GetUdp() const
{
    quorvLocker locker(m_lock);
    return m_udp;
}

PtpTimestamp* quorvMsg::GetTimestamp() const
{
    quorvLocker locker(m_lock);
    return m_timestamp;
}

PtpTlv* quorvMsg::GetTlv(uint32_t index) const
{
    quorvLocker locker(m_lock);
    return index < m_tlvs.size() ? m_tlvs[index] : nullptr;
}

int32_t quorvMsg::GetVersion() const
{
    quorvLocker locker(m_lock);
    if (m_ptpV1Header || !m_ptpHeader)
        return 1;
    return m_ptpHeader->version;
}

uint16_t quorvMsg::GetSdoId() const
{
    quorvLocker locker(m_lock);
    // Only PTP 2.1 carries an sdoId; in 2.0 these bits are transportSpecific and reserved.
    if (m_ptpV1Header || !m_ptpHeader || m_ptpHeader->version <= 2)
        return 0;
    return uint16_t(((m_ptpHeader->majorSdoIdMessageType >> 4) << 8) | m_ptpHeader->minorSdoId);
}

int32_t quorvMsg::GetDomain() const
{
    quorvLocker locker(m_lock);
    if (m_ptpHeader)
        return m_ptpHeader->domainNumber;
    if (!m_ptpV1Header)
        return -1;
    static const char* const names[] = {"_DFLT", "_ALT1", "_ALT2", "_ALT3"};
    for (int32_t domain = 0; domain < 4; ++domain)
        if (SubdomainEquals(m_ptpV1Header->subdomain, names[domain]))
            return domain;
    return -1;
}

int32_t quorvMsg::GetSequenceId() const
{
    quorvLocker locker(m_lock);
    if (m_ptpHeader)
        return m_ptpHeader->sequenceId;
    if (m_ptpV1Header)
        return m_ptpV1Header->sequenceId;
    return -1;
}

bool quorvMsg::IsUdpChecksumOk() const
{
    quorvLocker locker(m_lock);
    if (!m_udp)
        return true;
    // A zero field means "not computed", which IPv4 allows and IPv6 does not (RFC 8200).
    if (m_udp->checksum == 0)
        return m_ipv4 != nullptr;
    // One's complement has two zeros: a computed 0 goes on the wire as 0xFFFF (RFC 768).
    if (m_udp->checksum == 0xFFFF && m_udpChecksum == 0)
        return true;
    return m_udp->checksum == m_udpChecksum;
}

void quorvMsg::SetDevice(quorvModelArg<quorvDev> device)
{
    quorvLocker locker(m_lock);
    // Reference the new device before letting go of the old one: they may be the same.
    if (device.base)
        device.base->AddRef();
    quorvClass* previous = m_devObject;
    m_devObject = device.base;
    m_dev = device.object;
    if (previous)
        previous->Release();
}
