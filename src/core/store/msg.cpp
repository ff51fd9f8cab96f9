#include "core/store/msg.h"

#include "core/model/dev.h"
#include "core/store/memory.h"
#include "core/capture/pcap_intf.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace
{
// The ICVs the dissector computed, by message. Messages are freed on whichever thread drops the
// last reference, without the model lock, so the table has a lock of its own. Never destroyed:
// messages may be released while the process ends.
class IcvTable
{
public:
    using Icv = std::array<uint8_t, QUORV_MSG_ICV_SIZE>;

    Icv Find(const quorvMsg* message)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto entry = m_icvs.find(message);
        return entry != m_icvs.end() ? entry->second : Icv{};
    }
    void Set(const quorvMsg* message, const uint8_t* icv)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!icv)
        {
            m_icvs.erase(message);
            return;
        }
        Icv& stored = m_icvs[message];
        memcpy(stored.data(), icv, stored.size());
    }

private:
    std::mutex m_mutex;
    std::unordered_map<const quorvMsg*, Icv> m_icvs;
};

IcvTable& Icvs()
{
    static IcvTable* table = new IcvTable;
    return *table;
}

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
namespace
{
// Message slots a thread that makes messages gave back, kept for its next messages: a capture
// thread makes a message for every frame and, once the store is at its limit, frees as many (a
// block's worth at a time), and the pool's lock costs more than the rest of the taking and giving.
// A thread keeps at most a block's worth of a store full of small frames, and gives them to the
// pool when it ends. A thread that frees messages only (the GUI thread clearing a store) keeps
// none: they would be lost to the threads that make messages.
constexpr uint32_t KEPT_SLOTS = 32768;
// Slots a thread that makes messages takes from the pool at a time.
constexpr size_t TAKEN_AT_ONCE = 32;

struct KeptSlot
{
    KeptSlot* next;
};
thread_local KeptSlot* t_keptSlots = nullptr;
thread_local uint32_t t_keptCount = 0;
thread_local bool t_makesMessages = false;
// The batch a thread that makes messages took last, used from t_takenNext on.
thread_local void* t_takenSlots[TAKEN_AT_ONCE];
thread_local size_t t_takenNext = 0;
thread_local size_t t_takenCount = 0;
// Slots a thread that keeps none frees, given to the pool a batch at a time.
thread_local void* t_givenSlots[TAKEN_AT_ONCE];
thread_local size_t t_givenCount = 0;

// Gives the thread's kept and not yet given slots back to the pool when the thread ends.
struct KeptSlotsReturn
{
    void Arm() {}
    ~KeptSlotsReturn()
    {
        while (KeptSlot* slot = t_keptSlots)
        {
            t_keptSlots = slot->next;
            quorvSlotPool::Store().Give(slot, sizeof(quorvMsg));
        }
        t_keptCount = 0;
        quorvSlotPool::Store().Give(t_takenSlots + t_takenNext, t_takenCount - t_takenNext, sizeof(quorvMsg));
        t_takenNext = t_takenCount = 0;
        quorvSlotPool::Store().Give(t_givenSlots, t_givenCount, sizeof(quorvMsg));
        t_givenCount = 0;
    }
};
thread_local KeptSlotsReturn t_keptSlotsReturn;

// The slower ways of taking and giving a slot, out of line so that the common ways, from and to
// the thread's kept slots, save no registers for them.
__attribute__((noinline)) void* TakeSlot(size_t size)
{
    if (size != sizeof(quorvMsg))
        return ::operator new(size);
    if (t_takenNext < t_takenCount)
        return t_takenSlots[t_takenNext++];
    // Armed first: a thread that makes messages keeps the slots it frees (quorvMsg::operator delete).
    t_keptSlotsReturn.Arm();
    t_makesMessages = true;
    // The pool's lock is taken once for a batch of the thread's next messages.
    const size_t taken = quorvSlotPool::Store().Take(size, t_takenSlots, TAKEN_AT_ONCE);
    if (!taken)
        throw std::bad_alloc();
    t_takenCount = taken;
    t_takenNext = 1;
    return t_takenSlots[0];
}

__attribute__((noinline)) void GiveSlot(void* place, size_t size)
{
    if (!place)
        return;
    if (size != sizeof(quorvMsg))
    {
        ::operator delete(place);
        return;
    }
    if (t_givenCount == 0)
        t_keptSlotsReturn.Arm();
    t_givenSlots[t_givenCount++] = place;
    if (t_givenCount == TAKEN_AT_ONCE)
    {
        quorvSlotPool::Store().Give(t_givenSlots, t_givenCount, size);
        t_givenCount = 0;
    }
}
} // namespace

// Under AddressSanitizer messages stay on the general heap, where use after free is caught.
void* quorvMsg::operator new(size_t size)
{
    KeptSlot* slot = t_keptSlots;
    if (!slot || size != sizeof(quorvMsg))
        return TakeSlot(size);
    t_keptSlots = slot->next;
    --t_keptCount;
    return slot;
}

void quorvMsg::operator delete(void* place, size_t size)
{
    // A thread that makes messages has armed the return of its kept slots already.
    if (!t_makesMessages || t_keptCount >= KEPT_SLOTS || !place || size != sizeof(quorvMsg))
        return GiveSlot(place, size);
    KeptSlot* slot = static_cast<KeptSlot*>(place);
    slot->next = t_keptSlots;
    t_keptSlots = slot;
    ++t_keptCount;
}

void quorvMsg::PreparePool(size_t messages)
{
    // The slots this thread keeps serve its next messages before the pool's.
    const size_t atHand = t_keptCount + (t_takenCount - t_takenNext);
    if (atHand < messages)
        quorvSlotPool::Store().Prepare(sizeof(quorvMsg), messages - atHand);
}
#else
void quorvMsg::PreparePool(size_t) {}
void* quorvMsg::operator new(size_t size)
{
    return ::operator new(size);
}
void quorvMsg::operator delete(void* place, size_t)
{
    ::operator delete(place);
}
#endif

quorvMsg::quorvMsg(wxMutex* lock, uint64_t number, quorvModelArg<quorvPcapIntf> intf,
                   quorvModelArg<quorvDev> dev, quorvMemoryManager* memoryManager, const uint8_t* frameBytes,
                   uint32_t length, quorvCaptureTime captureTime)
    : quorvClass(QUORV_CLASS_MSG, lock), m_number(number), m_intf(intf.object), m_dev(dev.object),
      m_captureTime(captureTime), m_length(length)
{
    if (intf.base)
        intf.base->AddRef();
    if (dev.base)
        dev.base->AddRef();

    const uint64_t slice = SliceSize(length);
    if (!memoryManager || slice > QUORV_MEMORY_BLOCK_SIZE)
        return;
    quorvLocker locker(m_lock);
    uint32_t position = QUORV_MEMORY_BLOCK_SIZE;
    m_block = memoryManager->Allocate(position, uint32_t(slice));
    if (!m_block)
        return;
    m_data = m_block->m_storage + position;
    // Block storage is reused: the slice holds whatever an earlier message left, and the copy
    // area must start zero (a frame made without bytes too).
    if (frameBytes && length)
        memcpy(m_data, frameBytes, length);
    else
        memset(m_data, 0, length);
    memset(m_data + length, 0, length);
}

quorvMsg::~quorvMsg()
{
    if (m_intf)
        static_cast<quorvClass*>(m_intf)->Release();
    if (m_dev)
        static_cast<quorvClass*>(m_dev)->Release();
    m_intf = nullptr;
    m_dev = nullptr;
    if (m_block)
        m_block->Release(uint32_t(SliceSize(m_length)));
    // Only a message with an AUTHENTICATION TLV can have left an ICV in the table.
    if (m_authResult != QUORV_AUTH_NONE)
        Icvs().Set(this, nullptr);
}

void quorvMsg::ReleaseDevice(quorvDev* device)
{
    static_cast<quorvClass*>(device)->Release();
}

std::array<uint8_t, QUORV_MSG_ICV_SIZE> quorvMsg::GetIcv() const
{
    return Icvs().Find(this);
}

void quorvMsg::SetIcv(const uint8_t* icv)
{
    Icvs().Set(this, icv);
}

PtpTlv* quorvMsg::GetTlv(uint32_t index) const
{
    quorvLocker locker(m_lock);
    if (index >= m_tlvCount || !m_tlvAt)
        return nullptr;
    // Each TLV starts where the one before it ends; the host-order length fields lead the way.
    uint32_t offset = m_tlvAt - 1u;
    for (uint32_t i = 0;; ++i)
    {
        if (!m_data || offset + PTP_TLV_HEADER_SIZE > m_length)
            return nullptr;
        PtpTlv* tlv = reinterpret_cast<PtpTlv*>(m_data + m_length + offset);
        if (i == index)
            return tlv;
        offset += PTP_TLV_HEADER_SIZE + tlv->lengthField;
    }
}

uint16_t quorvMsg::RecordOffset(const void* record, size_t size) const
{
    if (!record || !m_data)
        return 0;
    const uintptr_t copy = reinterpret_cast<uintptr_t>(m_data + m_length);
    const uintptr_t at = reinterpret_cast<uintptr_t>(record);
    if (at < copy || at - copy >= m_length || m_length - (at - copy) < size || at - copy >= 0xFFFF)
        return 0;
    return uint16_t(at - copy + 1);
}

void quorvMsg::ForEachTlv(const std::function<bool(uint16_t, const quorvFieldView&)>& visit) const
{
    quorvLocker locker(m_lock);
    if (!m_tlvAt || !m_data)
        return;
    // Each TLV starts where the one before it ends; the host-order length fields lead the way.
    uint64_t offset = m_tlvAt - 1u;
    for (uint32_t i = 0; i < m_tlvCount; ++i)
    {
        if (offset + PTP_TLV_HEADER_SIZE > m_length)
            return;
        const PtpTlv* tlv = reinterpret_cast<const PtpTlv*>(m_data + m_length + offset);
        const uint64_t end = offset + PTP_TLV_HEADER_SIZE + tlv->lengthField;
        if (end > m_length || !visit(tlv->tlvType, quorvFieldView::OfTlvValue(tlv)))
            return;
        offset = end;
    }
}

int32_t quorvMsg::GetVersion() const
{
    quorvLocker locker(m_lock);
    return GetVersionUnlocked();
}

uint16_t quorvMsg::GetSdoId() const
{
    quorvLocker locker(m_lock);
    return GetSdoIdUnlocked();
}

int32_t quorvMsg::GetDomain() const
{
    quorvLocker locker(m_lock);
    return GetDomainUnlocked();
}

int32_t quorvMsg::GetV1Domain() const
{
    const PtpV1Header* v1 = GetPtpV1Header();
    if (!v1)
        return -1;
    static const char* const names[] = {"_DFLT", "_ALT1", "_ALT2", "_ALT3"};
    for (int32_t domain = 0; domain < 4; ++domain)
        if (SubdomainEquals(v1->subdomain, names[domain]))
            return domain;
    return -1;
}

int32_t quorvMsg::GetSequenceId() const
{
    quorvLocker locker(m_lock);
    if (const PtpHeader* header = GetPtpHeader())
        return header->sequenceId;
    if (const PtpV1Header* v1 = GetPtpV1Header())
        return v1->sequenceId;
    return -1;
}

bool quorvMsg::IsUdpChecksumOk() const
{
    quorvLocker locker(m_lock);
    const UdpHeader* udp = Record<UdpHeader>(m_udpAt);
    if (!udp)
        return true;
    // A zero field means "not computed", which IPv4 allows and IPv6 does not (RFC 8200).
    if (udp->checksum == 0)
        return Record<Ipv4Header>(m_ipv4At) != nullptr;
    // The sum of a cut datagram covers only the captured part: it says nothing about the field.
    if (IsUdpDatagramCut())
        return true;
    // One's complement has two zeros: a computed 0 goes on the wire as 0xFFFF (RFC 768).
    if (udp->checksum == 0xFFFF && m_udpChecksum == 0)
        return true;
    return udp->checksum == m_udpChecksum;
}

bool quorvMsg::IsUdpDatagramCut() const
{
    quorvLocker locker(m_lock);
    const UdpHeader* udp = Record<UdpHeader>(m_udpAt);
    if (!udp)
        return false;
    return uint64_t(m_udpAt - 1) + udp->length > DissectedLength();
}
