// The message store's memory: zeroed 4 MiB blocks handed out by a bump pointer, and the limit
// that decides when the oldest messages leave the store.
//
// A block is never reused: it frees itself, all at once, when the last message stored in it is
// released, and its storage serves a later block. The store, its manager, its blocks and its messages share
// the one model lock.
#pragma once

#include "core/base/model.h"
#include "core/base/types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <wx/event.h>
#include <wx/timer.h>

class quorvMemoryManager;
class quorvMsgList;

constexpr uint32_t QUORV_MEMORY_BLOCK_SIZE = 4194304;
constexpr size_t QUORV_HUGE_PAGE_SIZE = 2 * 1024 * 1024;

// Zeroed memory straight from the kernel, aligned to a huge page and marked for transparent huge
// pages, for memory that is filled frame by frame: it then costs a page fault per 2 MiB instead of
// one per 4 KiB, and on a busy or virtual machine page faults cost more than everything else a
// stored frame needs. bytes is a multiple of QUORV_HUGE_PAGE_SIZE. Null when none was obtained.
uint8_t* AllocateHugePages(size_t bytes);
// Writes a zero to every small page of zeroed memory, so that its page faults (the kernel zeroing
// the pages) come now and not at the first writes of whoever holds a lock then.
void FaultInPages(uint8_t* pages, size_t bytes);
void FreeHugePages(uint8_t* pages, size_t bytes);

// Small slots cut from chunks of huge pages, for objects that every stored frame needs (the
// message, its share of the store's queue): the heap would hand them out in small pages, each
// costing a page fault when first written. A freed slot is taken by the next one of its size;
// chunks are kept for the process's life, and the sizes share them, so that no more than one
// chunk is partly used. Slots are taken and given on several threads, with or without the model
// lock, so the pool has a lock of its own: a spin lock, since it is held for a few instructions
// only and a mutex would cost more than the work it guards, twice a frame.
class quorvSlotPool
{
public:
    // The different sizes one pool serves at most.
    static constexpr size_t SIZES = 4;

    quorvSlotPool() = default;
    // Frees every chunk: no slot may be in use.
    ~quorvSlotPool();
    quorvSlotPool(const quorvSlotPool&) = delete;
    quorvSlotPool& operator=(const quorvSlotPool&) = delete;

    // A slot of the size, aligned for any object of that size; null when no memory is
    // left, when the size exceeds a chunk or when the pool serves SIZES other sizes already.
    void* Take(size_t bytes);
    // Up to count slots of the size in one hold of the lock, into slots; how many. 0 only when
    // Take would give null.
    size_t Take(size_t bytes, void** slots, size_t count);
    // Gives back a slot of the size it was taken with.
    void Give(void* slot, size_t bytes);
    // Gives back count slots of the size in one hold of the lock.
    void Give(void* const* slots, size_t count, size_t bytes);
    // Makes the next chunk ready when there is none in reserve, its page faults taken: for a
    // thread that is about to take many slots, called without the model lock.
    void Prepare();
    // The same, but only when the free slots of the size and the room left in the current chunk
    // might not hold count more (and the other sizes' share of the chunk): a chunk made ready
    // that is never opened is 2 MiB of fresh pages for nothing.
    void Prepare(size_t bytes, size_t count);

    // The pool of the stores' messages and queues. Never destroyed: messages may be released
    // while the process ends.
    static quorvSlotPool& Store();

private:
    struct FreeSlot
    {
        FreeSlot* next;
    };
    void Lock();
    void Unlock() { m_held.store(false, std::memory_order_release); }
    // The index of the rounded size's free list, under the lock; SIZES when there is no room
    // for it.
    size_t FreeList(size_t rounded);

    std::atomic<bool> m_held{false};
    size_t m_sizes[SIZES] = {};
    FreeSlot* m_free[SIZES] = {};
    size_t m_freeCount[SIZES] = {};
    uint8_t* m_next = nullptr;
    uint8_t* m_end = nullptr;
    uint8_t* m_ready = nullptr;
    std::vector<uint8_t*> m_chunks; // in use, the one ready not counted
};
constexpr int ID_MEMORY_TIMER = 30999;
// Messages the age rule removes in one hold of the model lock at most.
constexpr uint32_t QUORV_EXPIRE_CHUNK = 4096;
// Messages a block trim removes per reservation at most.
constexpr uint32_t QUORV_TRIM_CHUNK = 256;

class quorvMemoryBlock : public quorvClass
{
public:
    // Joins the manager's block list only when the storage was obtained.
    explicit quorvMemoryBlock(quorvMemoryManager* manager);
    ~quorvMemoryBlock() override;

    // Position of a new portion, or QUORV_MEMORY_BLOCK_SIZE when it does not fit.
    uint32_t Reserve(uint32_t bytes)
    {
        quorvLocker locker(m_lock);
        return ReserveLocked(bytes);
    }
    // Reserve for a caller that holds the model lock, which the block shares.
    uint32_t ReserveLocked(uint32_t bytes)
    {
        if (bytes > QUORV_MEMORY_BLOCK_SIZE - m_handedOut)
            return QUORV_MEMORY_BLOCK_SIZE;
        const uint32_t position = m_handedOut;
        m_handedOut += bytes;
        m_inUse += bytes;
        return position;
    }
    // Returns a portion; the block leaves its manager and frees itself when nothing is left in
    // use, handing its storage back to the manager for the next block. Inline: every message
    // calls it as it goes, and all but the block's last only count.
    void Release(uint32_t bytes)
    {
        bool last;
        {
            quorvLocker locker(m_lock);
            m_inUse -= bytes;
            last = bytes != 0 && m_inUse == 0;
            if (last)
                LeaveManager();
        }
        if (last)
            quorvClass::Release();
    }
    using quorvClass::Release;

    uint8_t* m_storage;
    uint32_t m_handedOut = 0;
    uint32_t m_inUse = 0;
    // Null once the block has left the manager's list, so that a message outliving the store
    // never reaches a freed manager.
    quorvMemoryManager* m_manager;

private:
    // With nothing left in use (lock held): hands the storage to the manager and leaves its list.
    void LeaveManager();
};

// The limits of the three modes as the memory settings hold them.
struct quorvMemoryLimits
{
    int32_t mode = QUORV_MEMORY_MODE_USAGE;
    uint32_t maxMessages = 100000;
    uint32_t maxAgeSeconds = 900;
    uint32_t maxBlocks = 16;
};

// The limits of the settings object's memory part, read under its lock; the defaults while there
// is no settings object.
quorvMemoryLimits GetMemoryLimitsFromPreferences();

class quorvMemoryManager : public wxEvtHandler, public quorvClass
{
public:
    // With the limits of the memory settings (GetPreferences), or the defaults without settings.
    explicit quorvMemoryManager(quorvMsgList* store);
    quorvMemoryManager(quorvMsgList* store, const quorvMemoryLimits& limits);
    ~quorvMemoryManager() override;

    // The block that received a portion of the given size, with its position; null (position
    // QUORV_MEMORY_BLOCK_SIZE) when no block could take it. Removes the store's oldest messages
    // first when the count limit (MakeRoomForMessage, unless held) or the block limit requires it.
    // Inline for the portion that fits into the current block with nothing to remove first:
    // nearly every frame's.
    quorvMemoryBlock* Allocate(uint32_t& position, uint32_t bytes)
    {
        quorvLocker locker(m_lock);
        if (m_trimming.empty() && !m_blocks.empty() &&
            (m_countLimitHeld || m_mode != QUORV_MEMORY_MODE_COUNT))
        {
            quorvMemoryBlock* block = m_blocks.back();
            // Also refused for a portion larger than a block.
            const uint32_t reserved = block->ReserveLocked(bytes);
            if (reserved != QUORV_MEMORY_BLOCK_SIZE)
            {
                position = reserved;
                return block;
            }
        }
        return AllocateWithRoom(position, bytes);
    }
    // The count rule: in message-count mode, removes the store's oldest messages until one more
    // fits under the limit. Does nothing in the other modes. Inline, as HoldCountLimit: the packet
    // handler calls them for every frame.
    void MakeRoomForMessage()
    {
        quorvLocker locker(m_lock);
        if (m_mode == QUORV_MEMORY_MODE_COUNT)
            MakeRoomInCountMode();
    }
    // While held, Allocate leaves the count rule alone: for a caller that learns only after the
    // reservation whether the message is stored at all, and then calls MakeRoomForMessage itself.
    void HoldCountLimit(bool hold)
    {
        quorvLocker locker(m_lock);
        m_countLimitHeld = hold;
    }
    void AddBlock(quorvMemoryBlock* block);
    // The block is not released: it frees itself when its last portion is returned.
    void RemoveBlock(quorvMemoryBlock* block);
    // Empties the block list and forgets the trims under way; blocks that still hold messages
    // stay until those messages go.
    void ClearBlocks();

    // Storage for the next block can be made ahead, without the model lock, by a thread that
    // stores many messages: a fresh block's first writes fault its pages in, which can take
    // milliseconds while the lock is held. Whether the manager would take such storage now (model
    // lock held): not while it holds a spare, or a freed block's storage, or will soon hold one.
    bool WantsStorage() const;
    // Fresh zeroed storage for a block, its pages already faulted in; null when none could be
    // obtained. Without the model lock.
    static uint8_t* PrepareStorage();
    // Takes storage from PrepareStorage (model lock held); frees it when none is wanted.
    void OfferStorage(uint8_t* storage);
    // Frees storage from PrepareStorage that no manager took.
    static void DiscardStorage(uint8_t* storage);

    // Starts the age timer in mode 1 and stops it when leaving mode 1.
    void SetMode(int32_t mode);
    void SetMaxMessages(uint32_t maxMessages);
    void SetMaxAge(uint32_t seconds);
    void SetMaxBlocks(uint32_t maxBlocks);

    // The age rule at the given wall-clock time (UTC milliseconds): messages captured more than
    // the age limit before or after it leave the store. Does nothing outside mode 1. Removes
    // m_expireChunk messages at most per hold of the model lock and lets it go for a moment
    // between holds.
    void RemoveExpired(int64_t nowMs);
    // One hold's worth of the age rule: at most m_expireChunk messages. Whether expired messages
    // are left.
    bool RemoveExpiredChunk(int64_t nowMs);

    // Goes on with the block trims under way (see m_trimChunk), removing at most the given number
    // of messages (0: no limit). Whether a trim is still under way.
    bool ContinueTrim(uint32_t most);

    int32_t m_mode;
    std::vector<quorvMemoryBlock*> m_blocks; // in order of creation; the last takes new portions
    uint32_t m_maxBlocks;
    uint32_t m_maxMessages;
    uint64_t m_maxAge; // milliseconds
    wxTimer m_timer;
    // Runs a tick's age rule on in the next turns of the event loop when one hold did not remove
    // everything due: the loop and the capture threads get their turn in between.
    wxTimer m_expireTimer;
    quorvMsgList* m_messageList; // no reference: the store owns the manager
    // The bounds of the lock's holds, 0 for none; settable for tests.
    uint32_t m_expireChunk = QUORV_EXPIRE_CHUNK;
    // A block trim takes the block off the list at once, but removes its messages from the store
    // this many at a time (0: all at once): the capture thread that trims holds the model lock
    // for the whole frame, and a block holds tens of thousands of messages. The reservations that
    // follow go on with it, as does the capture thread between frames; a new trim first ends the
    // one under way.
    uint32_t m_trimChunk = QUORV_TRIM_CHUNK;

private:
    // Storage made ahead by a capture thread (OfferStorage), kept for the next block.
    uint8_t* m_spareStorage = nullptr;
    // One freed block's storage, kept apart from the spare and taken first: memory already in
    // use by the process is far cheaper than fresh pages, and a store at its limit frees and
    // opens blocks all the time. Were it to share one place with the spare, each block freed
    // would find it taken and go back to the kernel, and every new block would be fresh pages.
    // It is not cleared: each message clears its own slice (quorvMsg).
    uint8_t* m_recycledStorage = nullptr;
    bool m_countLimitHeld = false;
    // Trimmed blocks, oldest first, whose messages are still leaving the store; each held by a
    // reference of the trim's own.
    std::vector<quorvMemoryBlock*> m_trimming;
    // The wall-clock time of the last age tick, which its continuation keeps using.
    int64_t m_expireNowMs = 0;

    friend class quorvMemoryBlock;

    // Allocate where the current block cannot take the portion as it is: the trims and removals
    // first, or a new block.
    quorvMemoryBlock* AllocateWithRoom(uint32_t& position, uint32_t bytes);
    // Storage for a new block: a freed block's, else the spare, else fresh zeroed memory; null
    // when none could be obtained.
    uint8_t* TakeStorage();
    void MakeRoomInCountMode();
    // Takes the storage of a freed block.
    void RecycleStorage(uint8_t* storage);
    void OnTimer(wxTimerEvent& event);
    // Appends a new block; false when its storage could not be obtained.
    bool CreateBlock();
    void TrimOldestBlocks();
};
