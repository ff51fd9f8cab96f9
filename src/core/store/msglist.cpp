#include "core/store/msglist.h"

#include "core/model/dev.h"
#include "core/store/msg.h"
#include "core/base/types.h"

#include <algorithm>
#include <new>

namespace
{
// The size of the queue's nodes: the standard library's deque holds 512 bytes of elements in each.
constexpr size_t QUEUE_NODE_BYTES = 512;
} // namespace

void* AllocateQueueStorage(size_t bytes)
{
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the nodes stay on the general heap, where overruns are caught.
    if (bytes == QUEUE_NODE_BYTES)
    {
        if (void* node = quorvSlotPool::Store().Take(bytes))
            return node;
        throw std::bad_alloc();
    }
#endif
    return ::operator new(bytes);
}

void FreeQueueStorage(void* storage, size_t bytes)
{
#if !defined(__SANITIZE_ADDRESS__)
    if (bytes == QUEUE_NODE_BYTES)
    {
        if (storage)
            quorvSlotPool::Store().Give(storage, bytes);
        return;
    }
#else
    static_cast<void>(bytes);
#endif
    ::operator delete(storage);
}

quorvMsgList::quorvMsgList(wxMutex* lock) : quorvMsgList(lock, GetMemoryLimitsFromPreferences()) {}

quorvMsgList::quorvMsgList(wxMutex* lock, const quorvMemoryLimits& limits)
    : quorvClass(QUORV_CLASS_MSG_LIST, lock), m_memoryManager(new quorvMemoryManager(this, limits))
{
}

quorvMsgList::~quorvMsgList()
{
    quorvMsgList::Clear();
    {
        quorvLocker locker(m_lock);
        m_memoryManager->m_messageList = nullptr;
    }
    quorvReleaseAndClear(m_memoryManager);
}

// NoteLatest and NoteRecent are inline: Add calls them for every frame.
inline void quorvMsgList::NoteLatest(quorvMsg* message)
{
    static_assert(std::tuple_size<decltype(m_latestAny)>::value == QUORV_DEV_LATEST_TYPES,
                  "the store and its devices keep the same message types");
    const int32_t type = message->m_messageType;
    if (type < 0 || type >= QUORV_DEV_LATEST_TYPES)
        return;
    m_latestAny[size_t(type)] = message;
    quorvDev* device = message->m_dev;
    if (!device)
        return;
    if (device->m_latestStore != this)
        TakeLatestOf(device);
    device->m_latest[type] = message;
}

inline void quorvMsgList::NoteRecent(const quorvMsg* message)
{
    const bool probed = message == m_probedMessage && message->m_number == m_probedNumber &&
                        message->m_data == m_probedData;
    const uint64_t print = probed ? m_probedPrint : FingerprintOf(message);
    if (m_recentCount == DUPLICATE_CANDIDATES)
        --m_recentBuckets[RecentBucket(m_recentPrints[m_recentNext])];
    ++m_recentBuckets[RecentBucket(print)];
    m_recentPrints[m_recentNext] = print;
    m_probedMessage = nullptr;
    m_recentMessages[m_recentNext] = message;
    m_recentNext = m_recentNext + 1 == DUPLICATE_CANDIDATES ? 0 : m_recentNext + 1;
    if (m_recentCount < DUPLICATE_CANDIDATES)
        ++m_recentCount;
}

void quorvMsgList::ForgetRecent()
{
    m_recentCount = 0;
    m_recentNext = 0;
    m_recentBuckets.fill(0);
}

void quorvMsgList::RefillRecent()
{
    ForgetRecent();
    const size_t count = m_messages.size();
    for (size_t i = count > DUPLICATE_CANDIDATES ? count - DUPLICATE_CANDIDATES : 0; i < count; ++i)
        NoteRecent(m_messages[i]);
}

void quorvMsgList::Add(quorvMsg* message)
{
    if (!message)
        return;
    quorvLocker locker(m_lock);
    message->AddRef();
    ++m_count;
    m_messages.push_back(message);
    NoteLatest(message);
    NoteRecent(message);
    switch (message->m_messageType)
    {
    case QUORV_MSG_SYNC:
        ++m_syncCount;
        break;
    case QUORV_MSG_DELAY_REQ:
    case QUORV_MSG_PDELAY_REQ:
        ++m_requestCount;
        break;
    case QUORV_MSG_PDELAY_RESP:
    case QUORV_MSG_DELAY_RESP:
        ++m_responseCount;
        break;
    case QUORV_MSG_FOLLOW_UP:
        ++m_followUpCount;
        break;
    case QUORV_MSG_ANNOUNCE:
        ++m_announceCount;
        break;
    case QUORV_MSG_SIGNALING:
        ++m_signallingCount;
        break;
    case QUORV_MSG_MANAGEMENT:
        ++m_managementCount;
        break;
    default:
        ++m_otherCount;
        break;
    }
}

void quorvMsgList::Clear()
{
    quorvLocker locker(m_lock);
    // Unlink first: releasing a message returns its bytes, which may reach back into the store.
    quorvMsgQueue released;
    released.swap(m_messages);
    ForgetRecent();
    m_latestAny.fill(nullptr);
    m_latestLost = false;
    // The messages lie all over memory: each is asked for a few messages ahead of its release, so
    // that the waits for memory overlap instead of coming one after the other.
    constexpr size_t AHEAD = 8;
    auto ahead = released.begin();
    for (size_t i = 0; i < AHEAD && ahead != released.end(); ++i, ++ahead)
        __builtin_prefetch(*ahead, 1);
    for (quorvMsg* message : released)
    {
        if (ahead != released.end())
            __builtin_prefetch(*ahead++, 1);
        // A device's entries name messages it sent, so clearing them at the first of those keeps
        // them from naming any message released. One walk over the messages serves both: a store
        // holds far more of them than the processor's caches.
        quorvDev* device = message->m_dev;
        if (device && device->m_latestStore == this)
            ForgetDeviceLatest(device);
        message->Release();
    }
    m_count = 0;
    m_announceCount = 0;
    m_syncCount = 0;
    m_followUpCount = 0;
    m_requestCount = 0;
    m_responseCount = 0;
    m_signallingCount = 0;
    m_managementCount = 0;
    m_otherCount = 0;
    m_memoryManager->ClearBlocks();
}

inline bool quorvMsgList::MayBeLatest(const quorvMsg* message) const
{
    const int32_t type = message->m_messageType;
    if (type < 0 || type >= QUORV_DEV_LATEST_TYPES)
        return false;
    if (m_latestAny[size_t(type)] == message)
        return true;
    const quorvDev* device = message->m_dev;
    return device && device->m_latestStore == this && device->m_latest[type] == message;
}

void quorvMsgList::RemoveAt(uint32_t index)
{
    quorvLocker locker(m_lock);
    // The memory manager removes the oldest message this way, one after the other, as often as
    // frames come in: the queue's size is worked out once, and the oldest is read from the
    // front without an index look-up.
    const size_t count = m_messages.size();
    if (index >= count)
        return;
    quorvMsg* message = index == 0 ? m_messages.front() : m_messages[index];
    if (MayBeLatest(message))
        ForgetLatest(message, index);
    const bool recent = index + DUPLICATE_CANDIDATES >= count;
    if (index == 0)
        m_messages.pop_front();
    else
        m_messages.erase(m_messages.begin() + index);
    if (recent)
        RefillRecent();
    message->Release();
}

void quorvMsgList::RemoveOldest(uint32_t count)
{
    quorvLocker locker(m_lock);
    // Unlinked a batch at a time, each released once unlinked: releasing a message returns its
    // bytes, which may reach back into the store.
    constexpr size_t BATCH = 256;
    quorvMsg* batch[BATCH];
    while (count > 0 && !m_messages.empty())
    {
        const size_t stored = m_messages.size();
        const size_t taken = std::min({size_t(count), stored, BATCH});
        auto end = m_messages.begin();
        for (size_t i = 0; i < taken; ++i, ++end)
        {
            quorvMsg* message = *end;
            // Nothing older stays: an entry that named it names nothing.
            if (MayBeLatest(message))
                ForgetLatest(message, 0);
            batch[i] = message;
        }
        m_messages.erase(m_messages.begin(), end);
        if (stored - taken < DUPLICATE_CANDIDATES)
            RefillRecent();
        for (size_t i = 0; i < taken; ++i)
            batch[i]->Release();
        count -= uint32_t(taken);
    }
}

size_t quorvMsgList::GetSize() const
{
    quorvLocker locker(m_lock);
    return m_messages.size();
}
