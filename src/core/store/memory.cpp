#include "core/store/memory.h"

#include "core/base/clock.h"
#include "core/store/capture_time.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <thread>

namespace
{
// A trim walk gives up on the oldest block after this many stored messages from other blocks.
constexpr uint32_t TRIM_MAX_MISSES = 10;
// The model lock does not queue its waiters: between two holds of the age rule it stays free
// this long, so that a waiting capture thread gets it.
constexpr auto FREE_BETWEEN_HOLDS = std::chrono::microseconds(100);
// The pause before a tick's age rule goes on in the event loop.
constexpr int EXPIRE_CONTINUE_MS = 1;

constexpr int64_t INT64_LOWEST = std::numeric_limits<int64_t>::min();
constexpr int64_t INT64_HIGHEST = std::numeric_limits<int64_t>::max();

// A capture time of -1 seconds counts as infinitely old.
int64_t CaptureTimeMs(const quorvCaptureTime& time)
{
    return time.seconds == -1 ? INT64_LOWEST : CaptureTimeToMilliseconds(time);
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    if (b > 0 && a > INT64_HIGHEST - b)
        return INT64_HIGHEST;
    if (b < 0 && a < INT64_LOWEST - b)
        return INT64_LOWEST;
    return a + b;
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer blocks come from the allocator, which guards their ends.
uint8_t* AllocateStorage()
{
    return static_cast<uint8_t*>(calloc(1, QUORV_MEMORY_BLOCK_SIZE));
}
void FreeStorage(uint8_t* storage)
{
    free(storage);
}
#else
uint8_t* AllocateStorage()
{
    return AllocateHugePages(QUORV_MEMORY_BLOCK_SIZE);
}
void FreeStorage(uint8_t* storage)
{
    FreeHugePages(storage, QUORV_MEMORY_BLOCK_SIZE);
}
#endif
} // namespace

uint8_t* AllocateHugePages(size_t bytes)
{
    const size_t mapped = bytes + QUORV_HUGE_PAGE_SIZE;
    void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(mapping);
    const uintptr_t start = (begin + QUORV_HUGE_PAGE_SIZE - 1) & ~uintptr_t(QUORV_HUGE_PAGE_SIZE - 1);
    const uintptr_t end = start + bytes;
    if (start > begin)
        munmap(mapping, start - begin);
    if (begin + mapped > end)
        munmap(reinterpret_cast<void*>(end), begin + mapped - end);
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<uint8_t*>(start);
}

void FaultInPages(uint8_t* pages, size_t bytes)
{
    volatile uint8_t* page = pages;
    for (size_t offset = 0; pages && offset < bytes; offset += 4096)
        page[offset] = 0;
}

void FreeHugePages(uint8_t* pages, size_t bytes)
{
    if (pages)
        munmap(pages, bytes);
}

namespace
{
// Slot sizes are multiples of 8 rather than of the largest alignment: an object's size is a
// multiple of its alignment, so a slot aligned to the largest power of two that divides its size
// (SlotAlignment) suits every object of that size, and a message that needs 8 does not take 16.
size_t RoundedSlot(size_t bytes)
{
    constexpr size_t least = alignof(void*);
    return bytes == 0 ? least : (bytes + least - 1) / least * least;
}

size_t SlotAlignment(size_t rounded)
{
    constexpr size_t most = alignof(std::max_align_t);
    const size_t lowest = rounded & (~rounded + 1);
    return lowest < most ? lowest : most;
}

// The first place at or after next for a slot of the rounded size; slots of different sizes
// follow each other in a chunk.
uint8_t* AlignedFor(uint8_t* next, size_t rounded)
{
    const uintptr_t mask = SlotAlignment(rounded) - 1;
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(next) + mask) & ~mask);
}
} // namespace

quorvSlotPool& quorvSlotPool::Store()
{
    static quorvSlotPool* pool = new quorvSlotPool;
    return *pool;
}

quorvSlotPool::~quorvSlotPool()
{
    for (uint8_t* chunk : m_chunks)
        FreeHugePages(chunk, QUORV_HUGE_PAGE_SIZE);
    FreeHugePages(m_ready, QUORV_HUGE_PAGE_SIZE);
}

void quorvSlotPool::Lock()
{
    // A holder that lost its processor keeps the others waiting: they give theirs away.
    while (m_held.exchange(true, std::memory_order_acquire))
        while (m_held.load(std::memory_order_relaxed))
            sched_yield();
}

size_t quorvSlotPool::FreeList(size_t rounded)
{
    for (size_t i = 0; i < SIZES; ++i)
    {
        if (m_sizes[i] == rounded)
            return i;
        if (m_sizes[i] == 0)
        {
            m_sizes[i] = rounded;
            return i;
        }
    }
    return SIZES;
}

void* quorvSlotPool::Take(size_t bytes)
{
    void* slot = nullptr;
    return Take(bytes, &slot, 1) ? slot : nullptr;
}

size_t quorvSlotPool::Take(size_t bytes, void** slots, size_t count)
{
    const size_t rounded = RoundedSlot(bytes);
    if (rounded > QUORV_HUGE_PAGE_SIZE)
        return 0;
    size_t taken = 0;
    Lock();
    const size_t list = FreeList(rounded);
    while (list < SIZES && taken < count)
    {
        if (FreeSlot* slot = m_free[list])
        {
            m_free[list] = slot->next;
            --m_freeCount[list];
            slots[taken++] = slot;
            continue;
        }
        uint8_t* const next = AlignedFor(m_next, rounded);
        if (const size_t room = next < m_end ? size_t(m_end - next) / rounded : 0)
        {
            m_next = next;
            for (const size_t last = taken + std::min(room, count - taken); taken < last;)
            {
                slots[taken++] = m_next;
                m_next += rounded;
            }
            continue;
        }
        // A chunk is opened for the first slot only; the others are a convenience.
        if (taken)
            break;
        if (m_ready)
        {
            // What is left of the current chunk stays unused: a slot never spans two chunks.
            try
            {
                m_chunks.push_back(m_ready);
            }
            catch (const std::bad_alloc&)
            {
                break;
            }
            m_next = m_ready;
            m_end = m_ready + QUORV_HUGE_PAGE_SIZE;
            m_ready = nullptr;
            continue;
        }
        // The kernel's work is not done under the lock; meanwhile another thread may have made
        // a chunk ready, or given a slot back.
        Unlock();
        uint8_t* chunk = AllocateHugePages(QUORV_HUGE_PAGE_SIZE);
        if (!chunk)
            return 0;
        Lock();
        if (!m_ready)
        {
            m_ready = chunk;
            chunk = nullptr;
        }
        FreeHugePages(chunk, QUORV_HUGE_PAGE_SIZE);
    }
    Unlock();
    return taken;
}

void quorvSlotPool::Prepare()
{
    Prepare(0, 0);
}

void quorvSlotPool::Prepare(size_t bytes, size_t count)
{
    const size_t rounded = RoundedSlot(bytes);
    Lock();
    bool ready = m_ready != nullptr;
    if (!ready && count)
    {
        const size_t list = FreeList(rounded);
        const size_t free = list < SIZES ? m_freeCount[list] : 0;
        // Half the room is left to the other sizes.
        uint8_t* const next = AlignedFor(m_next, rounded);
        const size_t room = next < m_end ? size_t(m_end - next) / rounded / 2 : 0;
        ready = free + room >= count;
    }
    Unlock();
    if (ready)
        return;
    uint8_t* chunk = AllocateHugePages(QUORV_HUGE_PAGE_SIZE);
    FaultInPages(chunk, QUORV_HUGE_PAGE_SIZE);
    Lock();
    if (!m_ready)
    {
        m_ready = chunk;
        chunk = nullptr;
    }
    Unlock();
    FreeHugePages(chunk, QUORV_HUGE_PAGE_SIZE);
}

void quorvSlotPool::Give(void* place, size_t bytes)
{
    if (!place)
        return;
    Give(&place, 1, bytes);
}

void quorvSlotPool::Give(void* const* slots, size_t count, size_t bytes)
{
    if (!count)
        return;
    Lock();
    // The list exists: the slots were taken with this size.
    const size_t list = FreeList(RoundedSlot(bytes));
    for (size_t i = 0; i < count; ++i)
    {
        FreeSlot* slot = static_cast<FreeSlot*>(slots[i]);
        slot->next = m_free[list];
        m_free[list] = slot;
    }
    m_freeCount[list] += count;
    Unlock();
}

quorvMemoryBlock::quorvMemoryBlock(quorvMemoryManager* manager)
    : quorvClass(QUORV_CLASS_MEMORY_BLOCK, manager->GetLock()), m_storage(manager->TakeStorage()),
      m_manager(manager)
{
    if (m_storage)
        manager->AddBlock(this);
}

quorvMemoryBlock::~quorvMemoryBlock()
{
    quorvLocker locker(m_lock);
    FreeStorage(m_storage);
    m_storage = nullptr;
}

void quorvMemoryBlock::LeaveManager()
{
    if (!m_manager)
        return;
    m_manager->RecycleStorage(m_storage);
    m_storage = nullptr;
    m_manager->RemoveBlock(this);
    m_manager = nullptr;
}

quorvMemoryLimits GetMemoryLimitsFromPreferences()
{
    quorvMemoryLimits limits;
    quorvPrefs* prefs = GetPreferences();
    quorvPrefsMemory* memory = prefs ? prefs->GetMemory() : nullptr;
    if (!memory)
        return limits;
    quorvLocker locker(memory->GetLock());
    limits.mode = memory->m_mode;
    limits.maxMessages = memory->m_maxMessages;
    limits.maxAgeSeconds = memory->m_maxAge;
    limits.maxBlocks = memory->m_maxBlocks;
    return limits;
}

quorvMemoryManager::quorvMemoryManager(quorvMsgList* store)
    : quorvMemoryManager(store, GetMemoryLimitsFromPreferences())
{
}

quorvMemoryManager::quorvMemoryManager(quorvMsgList* store, const quorvMemoryLimits& limits)
    : quorvClass(QUORV_CLASS_MEMORY_MANAGER, store ? store->GetLock() : nullptr), m_mode(limits.mode),
      m_maxBlocks(limits.maxBlocks), m_maxMessages(limits.maxMessages),
      m_maxAge(uint64_t(limits.maxAgeSeconds) * 1000), m_timer(this, ID_MEMORY_TIMER),
      m_expireTimer(this, ID_MEMORY_TIMER), m_messageList(store)
{
    Bind(wxEVT_TIMER, &quorvMemoryManager::OnTimer, this, ID_MEMORY_TIMER);
    if (m_mode == QUORV_MEMORY_MODE_AGE)
        m_timer.Start(1000);
}

quorvMemoryManager::~quorvMemoryManager()
{
    ClearBlocks();
    m_timer.Stop();
    m_expireTimer.Stop();
    FreeStorage(m_spareStorage);
    FreeStorage(m_recycledStorage);
}

uint8_t* quorvMemoryManager::TakeStorage()
{
    quorvLocker locker(m_lock);
    uint8_t*& spare = m_recycledStorage ? m_recycledStorage : m_spareStorage;
    uint8_t* storage = spare;
    spare = nullptr;
    if (!storage)
        storage = AllocateStorage();
    return storage;
}

bool quorvMemoryManager::WantsStorage() const
{
    quorvLocker locker(m_lock);
    // A freed block's storage serves the next block first: with one waiting, or with a trim under
    // way whose block hands its storage back as its last message leaves, storage made ahead would
    // be fresh pages faulted in for nothing, and a store at its block limit is always in one of
    // the two states. A trimmed block whose messages are held elsewhere ends its trim without
    // handing its storage back; the next ask finds neither then.
    return !m_spareStorage && !m_recycledStorage && m_trimming.empty();
}

uint8_t* quorvMemoryManager::PrepareStorage()
{
    uint8_t* storage = AllocateStorage();
    FaultInPages(storage, QUORV_MEMORY_BLOCK_SIZE);
    return storage;
}

void quorvMemoryManager::DiscardStorage(uint8_t* storage)
{
    FreeStorage(storage);
}

void quorvMemoryManager::OfferStorage(uint8_t* storage)
{
    quorvLocker locker(m_lock);
    if (m_spareStorage || !storage)
    {
        FreeStorage(storage);
        return;
    }
    m_spareStorage = storage;
}

void quorvMemoryManager::RecycleStorage(uint8_t* storage)
{
    quorvLocker locker(m_lock);
    if (m_recycledStorage || !storage)
    {
        FreeStorage(storage);
        return;
    }
    m_recycledStorage = storage;
}

bool quorvMemoryManager::CreateBlock()
{
    quorvMemoryBlock* block = new quorvMemoryBlock(this);
    if (block->m_storage)
        return true;
    // A block without storage never joined the list; nobody else holds it.
    block->quorvClass::Release();
    return false;
}

quorvMemoryBlock* quorvMemoryManager::AllocateWithRoom(uint32_t& position, uint32_t bytes)
{
    quorvLocker locker(m_lock);
    position = QUORV_MEMORY_BLOCK_SIZE;
    // A portion larger than a block would only cost the store its messages and a fresh block.
    if (bytes > QUORV_MEMORY_BLOCK_SIZE)
        return nullptr;
    if (!m_trimming.empty())
        ContinueTrim(m_trimChunk);
    if (m_blocks.empty() && !CreateBlock())
        return nullptr;

    if (!m_countLimitHeld)
    {
        MakeRoomForMessage();
        // Removing the oldest messages can have freed every block, the current one included.
        if (m_blocks.empty() && !CreateBlock())
            return nullptr;
    }

    quorvMemoryBlock* block = m_blocks.back();
    uint32_t reserved = block->Reserve(bytes);
    if (reserved != QUORV_MEMORY_BLOCK_SIZE)
    {
        position = reserved;
        return block;
    }

    if (m_mode == QUORV_MEMORY_MODE_USAGE)
        TrimOldestBlocks();
    CreateBlock();
    if (m_blocks.empty())
        return nullptr;
    block = m_blocks.back();
    reserved = block->Reserve(bytes);
    if (reserved == QUORV_MEMORY_BLOCK_SIZE)
        return nullptr;
    position = reserved;
    return block;
}

void quorvMemoryManager::MakeRoomInCountMode()
{
    if (!m_messageList)
        return;
    while (!m_messageList->m_messages.empty() && m_messageList->m_messages.size() >= m_maxMessages)
        m_messageList->RemoveAt(0);
}

// Drops the oldest blocks until a new one fits under the limit: each leaves the list at once,
// and its messages leave the store in chunks (ContinueTrim), the first one here.
void quorvMemoryManager::TrimOldestBlocks()
{
    // The trim under way goes first: its messages are the oldest.
    ContinueTrim(0);
    const size_t keep = m_maxBlocks > 0 ? m_maxBlocks - 1 : 0;
    while (!m_blocks.empty() && m_blocks.size() >= keep)
    {
        quorvMemoryBlock* oldest = m_blocks.front();
        oldest->AddRef();
        RemoveBlock(oldest);
        m_trimming.push_back(oldest);
    }
    ContinueTrim(m_trimChunk);
}

// Each walk starts at the oldest stored message with no misses, so a walk cut short by the limit
// goes on where it stopped. A block keeps its manager while its walk runs: when its last message
// goes, its storage serves the next block.
bool quorvMemoryManager::ContinueTrim(uint32_t most)
{
    quorvLocker locker(m_lock);
    uint32_t removed = 0;
    while (!m_trimming.empty())
    {
        quorvMemoryBlock* block = m_trimming.front();
        if (m_messageList)
        {
            quorvMsgQueue& messages = m_messageList->m_messages;
            uint32_t index = 0;
            uint32_t misses = 0;
            while (misses < TRIM_MAX_MISSES && index < messages.size())
            {
                if (messages[index]->m_block != block)
                {
                    ++misses;
                    ++index;
                    continue;
                }
                if (most > 0 && removed == most)
                    return true;
                if (index > 0)
                {
                    m_messageList->RemoveAt(index);
                    ++removed;
                    continue;
                }
                // Nearly every message goes from the front, in runs of the block's messages,
                // each run in one call.
                const uint32_t room = most > 0 ? most - removed : UINT32_MAX;
                uint32_t run = 1;
                for (auto next = messages.begin() + 1;
                     run < room && next != messages.end() && (*next)->m_block == block; ++next)
                    ++run;
                m_messageList->RemoveOldest(run);
                removed += run;
            }
        }
        // Messages held elsewhere keep the block until they go.
        m_trimming.erase(m_trimming.begin());
        block->m_manager = nullptr;
        block->quorvClass::Release();
    }
    return false;
}

void quorvMemoryManager::AddBlock(quorvMemoryBlock* block)
{
    if (!block)
        return;
    quorvLocker locker(m_lock);
    m_blocks.push_back(block);
}

void quorvMemoryManager::RemoveBlock(quorvMemoryBlock* block)
{
    quorvLocker locker(m_lock);
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
        if (*it == block)
        {
            m_blocks.erase(it);
            return;
        }
}

void quorvMemoryManager::ClearBlocks()
{
    quorvLocker locker(m_lock);
    for (quorvMemoryBlock* block : m_blocks)
        block->m_manager = nullptr;
    m_blocks.clear();
    for (quorvMemoryBlock* block : m_trimming)
    {
        block->m_manager = nullptr;
        block->quorvClass::Release();
    }
    m_trimming.clear();
}

void quorvMemoryManager::SetMode(int32_t mode)
{
    quorvLocker locker(m_lock);
    if (m_mode == QUORV_MEMORY_MODE_AGE)
    {
        m_timer.Stop();
        m_expireTimer.Stop();
    }
    m_mode = mode;
    if (m_mode == QUORV_MEMORY_MODE_AGE)
        m_timer.Start(1000);
}

void quorvMemoryManager::SetMaxMessages(uint32_t maxMessages)
{
    quorvLocker locker(m_lock);
    m_maxMessages = maxMessages;
}

void quorvMemoryManager::SetMaxAge(uint32_t seconds)
{
    quorvLocker locker(m_lock);
    m_maxAge = uint64_t(seconds) * 1000;
}

void quorvMemoryManager::SetMaxBlocks(uint32_t maxBlocks)
{
    quorvLocker locker(m_lock);
    m_maxBlocks = maxBlocks;
}

// A tick removes one hold's worth; the rest goes in the next turns of the event loop, measured
// against the tick's time, so that the outcome is the tick's.
void quorvMemoryManager::OnTimer(wxTimerEvent& event)
{
    int64_t nowMs;
    {
        quorvLocker locker(m_lock);
        if (&event.GetTimer() != &m_expireTimer)
            m_expireNowMs = ClockNowMilliseconds();
        nowMs = m_expireNowMs;
    }
    if (RemoveExpiredChunk(nowMs))
        m_expireTimer.StartOnce(EXPIRE_CONTINUE_MS);
    else
        m_expireTimer.Stop();
    event.Skip();
}

void quorvMemoryManager::RemoveExpired(int64_t nowMs)
{
    while (RemoveExpiredChunk(nowMs))
        std::this_thread::sleep_for(FREE_BETWEEN_HOLDS);
}

bool quorvMemoryManager::RemoveExpiredChunk(int64_t nowMs)
{
    quorvLocker locker(m_lock);
    if (m_mode != QUORV_MEMORY_MODE_AGE || !m_messageList)
        return false;
    const int64_t maxAge = m_maxAge > uint64_t(INT64_HIGHEST) ? INT64_HIGHEST : int64_t(m_maxAge);
    const int64_t oldest = SaturatingAdd(nowMs, -maxAge);
    const int64_t newest = SaturatingAdd(nowMs, maxAge);
    quorvMsgQueue& messages = m_messageList->m_messages;
    for (uint32_t removed = 0; !messages.empty(); ++removed)
    {
        const int64_t t = CaptureTimeMs(messages.front()->m_captureTime);
        if (t >= oldest && t <= newest)
            return false;
        if (m_expireChunk > 0 && removed == m_expireChunk)
            return true;
        m_messageList->RemoveAt(0);
    }
    return false;
}
