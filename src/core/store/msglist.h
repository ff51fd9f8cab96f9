// The message store: the stored messages, oldest first, with the running message counter, the
// counters per message type and the memory manager that keeps the messages' bytes.
//
// The store holds one reference on each stored message. A removed message lives on only while a
// row or view still holds its own reference. Indexes count from 0 at the oldest stored message.
#pragma once

#include "core/store/memory.h"
#include "core/base/model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

class quorvDev;
class quorvMsg;
struct PtpPortIdentity;

// The managementId that the message's first TLV carries: a MANAGEMENT TLV's own, or the one a
// MANAGEMENT_ERROR_STATUS TLV names after its managementErrorId. False for any other first TLV,
// or none. Model lock held.
bool FirstManagementId(const quorvMsg* message, uint16_t& managementId);

// Storage for the store's queue. Its nodes come from huge pages (quorvSlotPool): a million stored
// messages fill thousands of nodes, which the heap would hand out a small page at a time, each
// page costing a page fault. Other sizes (the queue's map) come from the heap. Throws
// std::bad_alloc when no memory is left.
void* AllocateQueueStorage(size_t bytes);
void FreeQueueStorage(void* storage, size_t bytes);

template <typename T> struct quorvQueueAllocator
{
    using value_type = T;
    quorvQueueAllocator() = default;
    template <typename U> quorvQueueAllocator(const quorvQueueAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(AllocateQueueStorage(count * sizeof(T))); }
    void deallocate(T* storage, size_t count) { FreeQueueStorage(storage, count * sizeof(T)); }
    template <typename U> bool operator==(const quorvQueueAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const quorvQueueAllocator<U>&) const { return false; }
};

// The stored messages, oldest first.
using quorvMsgQueue = std::deque<quorvMsg*, quorvQueueAllocator<quorvMsg*>>;

class quorvMsgList : public quorvClass
{
public:
    // The memory manager takes its limits from the memory settings (the defaults without a
    // settings object), or the ones given.
    explicit quorvMsgList(wxMutex* lock);
    quorvMsgList(wxMutex* lock, const quorvMemoryLimits& limits);
    ~quorvMsgList() override;

    // Appends a message at the newest end with a reference of the store's own; null is ignored.
    virtual void Add(quorvMsg* message);
    // Releases every stored message, zeroes the counters and empties the manager's block list.
    virtual void Clear();
    // Unlinks the message at the index and releases the store's reference; counters stay.
    virtual void RemoveAt(uint32_t index);
    // The same for the count oldest messages (all, when fewer are stored), with the releases in
    // the order count calls of RemoveAt(0) would make them: for the memory manager, which removes
    // the oldest messages in runs and would otherwise pay for a removal's bookkeeping each.
    void RemoveOldest(uint32_t count);

    // Number of stored messages.
    size_t GetSize() const;

    // A deque: appending and dropping the oldest are constant time, and the views read by index.
    quorvMsgQueue m_messages;
    // Messages added since the last Clear; a new message is numbered m_count + 1. The counters are
    // 64 bits wide: 32 bits last five days at 10000 frames a second, and the numbers shown and
    // the counts must neither wrap nor repeat while a capture runs.
    uint64_t m_count = 0;
    uint64_t m_announceCount = 0;
    uint64_t m_syncCount = 0;
    uint64_t m_followUpCount = 0;
    uint64_t m_requestCount = 0;
    uint64_t m_responseCount = 0;
    uint64_t m_signallingCount = 0;
    uint64_t m_managementCount = 0;
    uint64_t m_otherCount = 0;
    quorvMemoryManager* m_memoryManager;

    // Queries. None of them adds a reference to what it returns: callers use the result under
    // the model lock or take a reference of their own.
public:
    using Position = quorvMsgQueue::iterator;

    // Releases and unlinks the messages first .. last - 1. Nothing happens when last is not below
    // the number of stored messages, or first is not below last. Counters stay.
    virtual void RemoveRange(uint32_t first, uint32_t last);
    // Null when the index is not below the number of stored messages.
    quorvMsg* GetAt(uint32_t index) const;
    // The position of the message at the index, or the end position when there is none. Valid
    // only while the caller keeps holding the model lock.
    Position GetNodeAt(uint32_t index);
    // The newest stored message of the type, sent by the device when one is given.
    quorvMsg* FindLatest(int32_t messageType, const quorvDev* device) const;
    // The first of at most 100 messages next to startIndex, towards newer (forward) or older
    // messages, that matches every given criterion; sequenceId 0xFFFF, action 0xFF and
    // managementId 0xFFFF match anything.
    quorvMsg* FindAssociated(uint32_t startIndex, bool forward, int32_t version, int32_t messageType,
                             const PtpPortIdentity* sourcePortIdentity,
                             const PtpPortIdentity* targetPortIdentity, uint16_t sequenceId, uint8_t action,
                             uint16_t managementId) const;
    // True when one of the 10 newest stored messages is the same message (correctionField aside).
    bool IsDuplicate(const quorvMsg* message) const;

private:
    // The newest stored message of each type, for any device here and per sending device in the
    // device itself (quorvDev::m_latest), so that FindLatest, which the device timer calls for
    // every device every second, does not walk the store. A message's type and device are final
    // when it is added. A device keeps the entries of one store, the last that added one of its
    // messages; a store that lost a device's entries to another one (only where several stores
    // share devices) searches for that device instead.
    void NoteLatest(quorvMsg* message);
    // Called before the message leaves the store from an index at or above searchEnd: an entry
    // that named it falls back to the newest matching message among those at indexes below
    // searchEnd.
    void ForgetLatest(const quorvMsg* message, uint32_t searchEnd);
    // Whether an entry may name the message: false for nearly every message the store loses, so
    // that removing one one after the other costs a few comparisons each (msglist.cpp).
    bool MayBeLatest(const quorvMsg* message) const;
    // The newest message of the type (and device) at an index below searchEnd.
    quorvMsg* FindOlder(int32_t messageType, const quorvDev* device, uint32_t searchEnd) const;
    // Makes the device keep this store's entries.
    void TakeLatestOf(quorvDev* device);
    // Clears the entries of a device that keeps this store's.
    void ForgetDeviceLatest(quorvDev* device);
    std::array<quorvMsg*, 16> m_latestAny = {};
    bool m_latestLost = false;

    // The newest stored messages that IsDuplicate compares with, in a ring (the newest just
    // before m_recentNext), each with a fingerprint of the fields that settle nearly every
    // comparison (length, type, sequenceId, sender and the end of the copy area): the check for
    // each frame compares one number a candidate, and reads a candidate's bytes only when its
    // fingerprint is the new message's. Add, RemoveAt, RemoveOldest, RemoveRange and Clear keep it
    // equal to the newest messages of m_messages.
    static constexpr uint32_t DUPLICATE_CANDIDATES = 10;
    static uint64_t FingerprintOf(const quorvMsg* message);
    void NoteRecent(const quorvMsg* message);
    // Empties the ring.
    void ForgetRecent();
    // After a removal among the newest messages.
    void RefillRecent();
    // Whether the ring holds the newest messages (it always should).
    bool RecentInStep() const;
    // IsDuplicate's comparisons, kept out of its path for nearly every frame, which has no
    // candidate: with the ring's candidates of the fingerprint, or with the newest stored messages
    // one by one when the ring is not in step.
    bool IsRecentDuplicate(const quorvMsg* message, uint64_t print) const;
    bool IsNewestDuplicate(const quorvMsg* message) const;
    // The fingerprint the last IsDuplicate worked out, and the message it was for (with its
    // number and bytes, so that a message made later at the same address is not taken for it):
    // the packet handler adds every message it checks, and Add takes it from here rather than
    // working it out again.
    mutable const quorvMsg* m_probedMessage = nullptr;
    mutable uint64_t m_probedNumber = 0;
    mutable const uint8_t* m_probedData = nullptr;
    mutable uint64_t m_probedPrint = 0;
    std::array<uint64_t, DUPLICATE_CANDIDATES> m_recentPrints = {};
    std::array<const quorvMsg*, DUPLICATE_CANDIDATES> m_recentMessages = {};
    uint32_t m_recentCount = 0;
    uint32_t m_recentNext = 0; // where the next one goes; the newest is just before it
    // How many of the ring's fingerprints fall in each bucket (RecentBucket): a new message whose
    // bucket is empty, as nearly every one's is, has no candidate, and the ring is not walked.
    static constexpr size_t RECENT_BUCKETS = 256;
    static size_t RecentBucket(uint64_t print)
    {
        // The top bits of the product depend on every bit of the fingerprint.
        return size_t((print * 0x9E3779B97F4A7C15ull) >> 56);
    }
    std::array<uint8_t, RECENT_BUCKETS> m_recentBuckets = {};
};
