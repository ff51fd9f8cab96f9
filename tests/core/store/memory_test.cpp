#include "core/store/memory.h"

#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/settings/prefs.h"
#include "core/settings/test_folder.h"
#include "core/store_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/stdpaths.h>

using quorvtest::Limits;
using quorvtest::NewMessage;
using quorvtest::StoreMessage;

namespace
{
uint32_t PositionOf(const quorvMsg* message)
{
    return uint32_t(message->m_data - message->m_block->m_storage);
}

// With the store as the only holder of its messages, every live block must be in the list: a
// block that left it could only be alive for a stored message. Each listed block holds exactly
// the bytes of its stored messages.
void ExpectBlocksMatchStore(const quorvMsgList& store)
{
    std::map<const quorvMemoryBlock*, uint64_t> stored;
    for (const quorvMsg* message : store.m_messages)
        stored[message->m_block] += quorvMsg::SliceSize(message->m_length);
    const std::vector<quorvMemoryBlock*>& blocks = store.m_memoryManager->m_blocks;
    for (const auto& [block, bytes] : stored)
    {
        ASSERT_NE(std::find(blocks.begin(), blocks.end(), block), blocks.end())
            << "a stored message's block left the list";
        EXPECT_EQ(block->m_inUse, bytes);
    }
    for (const quorvMemoryBlock* block : blocks)
        EXPECT_EQ(block->m_inUse, stored.count(block) ? stored[block] : 0);
}

quorvCaptureTime TimeAtMs(int64_t ms)
{
    return {ms / 1000, (ms % 1000) * 1000};
}

int64_t WallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

TEST(MemoryBlock, ReserveUpToTheLastByte)
{
    struct Case
    {
        std::vector<uint32_t> sizes;
        std::vector<uint32_t> positions;
    };
    const uint32_t full = QUORV_MEMORY_BLOCK_SIZE;
    const Case cases[] = {
        {{full, 1}, {0, full}},
        {{full + 1, full}, {full, 0}},
        {{10, full - 10, 1}, {0, 10, full}},
        {{full - 1, 2, 1}, {0, full, full - 1}},
    };
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_COUNT));
    quorvMemoryManager& manager = *store.m_memoryManager;
    for (const Case& c : cases)
    {
        quorvMemoryBlock* block = new quorvMemoryBlock(&manager);
        ASSERT_NE(block->m_storage, nullptr);
        ASSERT_EQ(manager.m_blocks.size(), 1u);
        uint32_t reserved = 0;
        for (size_t i = 0; i < c.sizes.size(); ++i)
        {
            const uint32_t position = block->Reserve(c.sizes[i]);
            EXPECT_EQ(position, c.positions[i]) << "reservation " << i;
            if (position != full)
                reserved += c.sizes[i];
        }
        EXPECT_EQ(block->m_inUse, reserved);
        EXPECT_EQ(block->m_handedOut, reserved);
        block->Release(reserved);
        EXPECT_TRUE(manager.m_blocks.empty());
    }
}

TEST(MemoryManager, ReservationsFillOneBlockThenOpenTheNext)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_COUNT));
    // Each message reserves twice its length: 4194302 and 2 bytes.
    quorvMsg* large = StoreMessage(store, 2097151);
    quorvMsg* small = StoreMessage(store, 1);
    ASSERT_EQ(large->m_block, small->m_block);
    EXPECT_EQ(PositionOf(large), 0u);
    EXPECT_EQ(PositionOf(small), 4194302u);
    EXPECT_EQ(large->m_block->m_handedOut, QUORV_MEMORY_BLOCK_SIZE);

    quorvMsg* next = StoreMessage(store, 1);
    EXPECT_NE(next->m_block, large->m_block);
    EXPECT_EQ(PositionOf(next), 0u);
    EXPECT_EQ(store.m_memoryManager->m_blocks.size(), 2u);
    EXPECT_EQ(store.m_memoryManager->m_blocks.back(), next->m_block);
    ExpectBlocksMatchStore(store);
}

TEST(MemoryManager, CountModeKeepsTheNewest)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_COUNT, 3));
    for (int i = 0; i < 4; ++i)
        StoreMessage(store, 80);
    ASSERT_EQ(store.GetSize(), 3u);
    EXPECT_EQ(store.m_messages[0]->m_number, 2);
    EXPECT_EQ(store.m_messages[2]->m_number, 4);
    EXPECT_EQ(store.m_count, 4);
    ExpectBlocksMatchStore(store);
}

// With a limit of one message every reservation first frees the only block.
TEST(MemoryManager, CountModeOfOneReplacesTheOnlyBlock)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_COUNT, 1));
    for (uint32_t length : {60u, 1500u, 0u, 2097152u, 90u})
    {
        quorvMsg* message = StoreMessage(store, length);
        ASSERT_NE(message->m_block, nullptr) << length;
        ASSERT_EQ(store.GetSize(), 1u);
        ASSERT_EQ(store.m_memoryManager->m_blocks.size(), 1u);
        ExpectBlocksMatchStore(store);
    }
}

TEST(MemoryManager, BlockModeStaysWithinTheLimit)
{
    struct Case
    {
        uint32_t maxBlocks;
        size_t listed; // blocks in the list after each allocation, at most
    };
    const Case cases[] = {{4, 3}, {16, 15}, {2, 1}, {1, 1}, {0, 1}};
    // 200000 bytes per message: 20 messages per block and some room left over.
    constexpr uint32_t length = 100000;
    constexpr int perBlock = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxBlocks);
        wxMutex lock(wxMUTEX_RECURSIVE);
        quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_USAGE, 100000, 900, c.maxBlocks));
        const int total = perBlock * int(std::max<size_t>(20, c.listed + 5));
        for (int i = 0; i < total; ++i)
        {
            quorvMsg* message = StoreMessage(store, length);
            ASSERT_NE(message->m_block, nullptr);
            ASSERT_LE(store.m_memoryManager->m_blocks.size(), c.listed) << "message " << i;
            ASSERT_EQ(store.m_messages.back(), message);
            ExpectBlocksMatchStore(store);
            if (HasFatalFailure())
                return;
        }
        EXPECT_EQ(store.m_memoryManager->m_blocks.size(), c.listed);
        EXPECT_EQ(store.m_count, total);
    }
}

TEST(MemoryManager, BlockModeTrimsTheOldestBlockWhenAFourthIsNeeded)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_USAGE, 100000, 900, 4));
    for (int i = 0; i < 60; ++i)
        StoreMessage(store, 100000);
    ASSERT_EQ(store.m_memoryManager->m_blocks.size(), 3u);
    ASSERT_EQ(store.GetSize(), 60u);
    quorvMemoryBlock* second = store.m_messages[20]->m_block;

    StoreMessage(store, 100000);
    EXPECT_EQ(store.m_memoryManager->m_blocks.size(), 3u);
    EXPECT_EQ(store.m_memoryManager->m_blocks.front(), second);
    ASSERT_EQ(store.GetSize(), 41u);
    EXPECT_EQ(store.m_messages.front()->m_number, 21);
    ExpectBlocksMatchStore(store);
}

namespace
{
struct TrimRun
{
    std::vector<uint64_t> numbers; // of the stored messages once the trim has ended
    uint64_t count = 0;
    size_t blocks = 0;
    size_t mostRemovedByOneReservation = 0;
    size_t holdsToEnd = 0; // ContinueTrim calls the ended trim took after the last reservation
};

// Stores 1200 messages of 10000 bytes (209 fit in a block) with a limit of 3 blocks, so that the
// oldest block is trimmed every 209 messages, then ends the trim under way as the capture thread
// does, a chunk per hold.
void RunBlockTrim(uint32_t chunk, TrimRun& run)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_USAGE, 100000, 900, 3));
    quorvMemoryManager& manager = *store.m_memoryManager;
    manager.m_trimChunk = chunk;
    for (int i = 0; i < 1200; ++i)
    {
        const size_t before = store.GetSize();
        StoreMessage(store, 10000);
        run.mostRemovedByOneReservation =
            std::max(run.mostRemovedByOneReservation, before + 1 - store.GetSize());
        // The trimmed block leaves the list at once, whatever is left of its messages.
        ASSERT_LE(manager.m_blocks.size(), 2u) << "message " << i;
    }
    while (manager.ContinueTrim(chunk))
        ASSERT_LT(++run.holdsToEnd, 1000u) << "the trim does not end";
    ExpectBlocksMatchStore(store);
    for (const quorvMsg* message : store.m_messages)
        run.numbers.push_back(message->m_number);
    run.count = store.m_count;
    run.blocks = manager.m_blocks.size();
}
} // namespace

// The capture thread that trims holds the model lock for its whole frame: a block trim removes
// its block's messages a chunk per reservation, and once it has ended the store, its counters and
// the blocks are what a trim in one go (chunk 0) leaves.
TEST(MemoryManager, BlockTrimRemovesItsMessagesInChunks)
{
    TrimRun whole;
    ASSERT_NO_FATAL_FAILURE(RunBlockTrim(0, whole));
    EXPECT_EQ(whole.mostRemovedByOneReservation, 209u);
    EXPECT_EQ(whole.holdsToEnd, 0u);
    ASSERT_EQ(whole.count, 1200u);
    ASSERT_EQ(whole.blocks, 2u);
    for (const uint32_t chunk : {1u, 7u, 100u, 500u})
    {
        SCOPED_TRACE(chunk);
        TrimRun chunked;
        ASSERT_NO_FATAL_FAILURE(RunBlockTrim(chunk, chunked));
        EXPECT_EQ(chunked.mostRemovedByOneReservation, std::min<size_t>(chunk, 209));
        EXPECT_EQ(chunked.numbers, whole.numbers);
        EXPECT_EQ(chunked.count, whole.count);
        EXPECT_EQ(chunked.blocks, whole.blocks);
    }
}

// A block trim walks from the oldest stored message past other blocks' messages, which can lie
// before its own when messages were made in one order and stored in another; it gives up after
// the 10th such message, and the block's messages it did not reach stay in the store.
TEST(MemoryManager, BlockTrimWalksPastOtherBlocksMessages)
{
    struct Case
    {
        int before;         // the next block's messages stored ahead of the oldest block's
        size_t leftInStore; // of the oldest block's 20 once it was trimmed
    };
    const Case cases[] = {{0, 0}, {1, 0}, {9, 0}, {10, 20}, {15, 20}};
    constexpr uint32_t length = 100000; // 20 messages per block
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        wxMutex lock(wxMUTEX_RECURSIVE);
        quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_USAGE, 100000, 900, 4));
        std::vector<quorvMsg*> oldest, next;
        // Numbered as made: the oldest block's 1 to 20, the next block's from 21.
        for (int i = 0; i < 20 + c.before; ++i)
        {
            quorvMsg* message = NewMessage(store, length);
            message->m_number = uint64_t(i + 1);
            (i < 20 ? oldest : next).push_back(message);
        }
        quorvMemoryBlock* oldestBlock = oldest.front()->m_block;
        ASSERT_EQ(oldest.back()->m_block, oldestBlock);
        // Held, so that no later block is made at its address once its messages are gone.
        oldestBlock->AddRef();
        struct Hold
        {
            quorvMemoryBlock* block;
            ~Hold() { block->quorvClass::Release(); }
        } hold{oldestBlock};
        for (quorvMsg* message : next)
        {
            ASSERT_NE(message->m_block, oldestBlock);
            store.Add(message);
            message->Release();
        }
        for (quorvMsg* message : oldest)
        {
            store.Add(message);
            message->Release();
        }
        const std::vector<quorvMemoryBlock*>& blocks = store.m_memoryManager->m_blocks;
        for (int i = 0; i < 100 && std::find(blocks.begin(), blocks.end(), oldestBlock) != blocks.end(); ++i)
            StoreMessage(store, length);
        ASSERT_EQ(std::find(blocks.begin(), blocks.end(), oldestBlock), blocks.end()) << "no trim came";

        size_t left = 0;
        for (const quorvMsg* message : store.m_messages)
            left += message->m_block == oldestBlock;
        EXPECT_EQ(left, c.leftInStore);
        // The walk removes nothing else: the next block's messages stay first, in their order.
        ASSERT_GE(store.GetSize(), size_t(c.before));
        for (int i = 0; i < c.before; ++i)
            EXPECT_EQ(store.m_messages[i]->m_number, uint64_t(21 + i));
        if (c.leftInStore == 0)
            ExpectBlocksMatchStore(store);
    }
}

// A view that still holds a message of a trimmed block keeps that block alive outside the list;
// the list goes on with the others, and the block goes with the view's last message.
TEST(MemoryManager, BlockModeWithAMessageHeldElsewhere)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_USAGE, 100000, 900, 4));
    quorvMsg* held = StoreMessage(store, 100000);
    held->AddRef();
    quorvMemoryBlock* heldBlock = held->m_block;
    for (int i = 0; i < 20 * 8; ++i)
    {
        StoreMessage(store, 100000);
        ASSERT_LE(store.m_memoryManager->m_blocks.size(), 3u);
    }
    const std::vector<quorvMemoryBlock*>& blocks = store.m_memoryManager->m_blocks;
    EXPECT_EQ(std::find(blocks.begin(), blocks.end(), heldBlock), blocks.end());
    EXPECT_EQ(heldBlock->m_inUse, 200000u);
    EXPECT_EQ(heldBlock->m_manager, nullptr);
    ExpectBlocksMatchStore(store);

    const std::vector<quorvMemoryBlock*> before = blocks;
    held->Release();
    EXPECT_EQ(blocks, before);
    for (int i = 0; i < 20 * 3; ++i)
        StoreMessage(store, 100000);
    EXPECT_LE(blocks.size(), 3u);
    ExpectBlocksMatchStore(store);
}

// A freed block's storage serves the next block; the copy areas there must start zero again.
TEST(MemoryManager, ReusedBlockStorageIsZeroed)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_COUNT, 1));
    constexpr uint32_t length = 1000000;
    const uint8_t* previous = nullptr;
    for (int i = 0; i < 3; ++i)
    {
        quorvMsg* message = StoreMessage(store, length);
        ASSERT_NE(message->m_data, nullptr);
        if (previous)
        {
            EXPECT_EQ(message->m_block->m_storage, previous) << "storage of the freed block not reused";
        }
        previous = message->m_block->m_storage;
        const uint8_t* copy = message->m_data + length;
        EXPECT_TRUE(std::all_of(copy, copy + length, [](uint8_t b) { return b == 0; })) << i;
        // What a dissection leaves behind in the copy area.
        memset(message->m_data + length, 0xEE, length);
    }
}

// Storage made ahead without the lock is what the next block takes, zeroed; the manager keeps one
// in reserve at most, and a second offer or a discarded one is freed (the sanitizer sees a leak).
TEST(MemoryManager, PreparedStorageServesTheNextBlock)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_COUNT));
    quorvMemoryManager* manager = store.m_memoryManager;
    EXPECT_TRUE(manager->WantsStorage());
    uint8_t* prepared = quorvMemoryManager::PrepareStorage();
    ASSERT_NE(prepared, nullptr);
    EXPECT_TRUE(std::all_of(prepared, prepared + QUORV_MEMORY_BLOCK_SIZE, [](uint8_t b) { return b == 0; }));
    manager->OfferStorage(prepared);
    EXPECT_FALSE(manager->WantsStorage());
    // A second one finds the reserve taken.
    manager->OfferStorage(quorvMemoryManager::PrepareStorage());
    quorvMemoryManager::DiscardStorage(quorvMemoryManager::PrepareStorage());

    quorvMsg* first = StoreMessage(store, 100);
    ASSERT_NE(first->m_block, nullptr);
    EXPECT_EQ(first->m_block->m_storage, prepared);
    EXPECT_TRUE(manager->WantsStorage());
    ExpectBlocksMatchStore(store);
}

// A store at its block limit opens each block on a trimmed block's storage: storage made ahead
// then would be fresh memory that no block ever takes. Yet no block may have to get fresh memory
// under the lock either, not even when a held message keeps a trimmed block's storage.
TEST(MemoryManager, StorageIsWantedOnlyWhenNoFreedBlockWillServe)
{
    struct Case
    {
        bool holdFirst;  // a view holds the first message, so its block is never handed back
        size_t prepared; // storage made ahead over the whole run
    };
    // Three listed blocks of 20 messages each, trimmed a few messages per reservation as a block
    // of small frames is; the fourth opens on the spare as the first trim starts, and from then
    // on every block on the storage of the one trimmed before.
    const Case cases[] = {{false, 4}, {true, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.holdFirst);
        wxMutex lock(wxMUTEX_RECURSIVE);
        quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_USAGE, 100000, 900, 4));
        quorvMemoryManager* manager = store.m_memoryManager;
        manager->m_trimChunk = 5;
        std::set<const uint8_t*> known;
        size_t prepared = 0;
        quorvMsg* held = nullptr;
        for (int i = 0; i < 20 * 12; ++i)
        {
            // What a capture thread does before each batch.
            if (manager->WantsStorage())
            {
                uint8_t* storage = quorvMemoryManager::PrepareStorage();
                ASSERT_NE(storage, nullptr);
                known.insert(storage);
                manager->OfferStorage(storage);
                ++prepared;
            }
            quorvMsg* message = StoreMessage(store, 100000);
            ASSERT_NE(message->m_block, nullptr);
            ASSERT_TRUE(known.count(message->m_block->m_storage))
                << "fresh storage under the lock, message " << i;
            if (i == 0 && c.holdFirst)
            {
                held = message;
                held->AddRef();
            }
        }
        EXPECT_EQ(prepared, c.prepared);
        ExpectBlocksMatchStore(store);
        if (held)
            held->Release();
    }
}

TEST(MemoryManager, ClearBlocksLeavesHeldMessagesTheirBytes)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_COUNT));
    quorvMsg* held = StoreMessage(store, 300);
    StoreMessage(store, 500);
    held->AddRef();
    store.Clear();
    EXPECT_TRUE(store.m_memoryManager->m_blocks.empty());
    ASSERT_EQ(held->m_block->m_inUse, 600u);
    EXPECT_EQ(held->m_block->m_manager, nullptr);
    EXPECT_EQ(held->m_data[299], uint8_t(299 % 251));

    // New messages go to a new block; the old one goes with the held message.
    quorvMsg* fresh = StoreMessage(store, 300);
    EXPECT_NE(fresh->m_block, held->m_block);
    held->Release();
    ASSERT_EQ(store.m_memoryManager->m_blocks.size(), 1u);
    EXPECT_EQ(store.m_memoryManager->m_blocks[0], fresh->m_block);
}

TEST(MemoryManager, AgeModeRemovesWhatLiesOutsideTheWindow)
{
    const int64_t now = 1700000000000;
    struct Case
    {
        quorvCaptureTime time;
        bool kept;
    };
    const Case cases[] = {
        {TimeAtMs(now - 901000), false},
        {TimeAtMs(now - 900000), true},
        {TimeAtMs(now - 899000), true},
        {TimeAtMs(now), true},
        {TimeAtMs(now + 900000), true},
        {TimeAtMs(now + 901000), false},
        {{-1, 0}, false},
        {{0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time.seconds);
        wxMutex lock(wxMUTEX_RECURSIVE);
        quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_AGE, 100000, 900));
        StoreMessage(store, 60, c.time);
        store.m_memoryManager->RemoveExpired(now);
        EXPECT_EQ(store.GetSize(), c.kept ? 1u : 0u);
    }
}

TEST(MemoryManager, AgeModeStopsAtTheFirstMessageInsideTheWindow)
{
    const int64_t now = 1700000000000;
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_AGE, 100000, 900));
    StoreMessage(store, 60, TimeAtMs(now - 1000000));
    StoreMessage(store, 60, TimeAtMs(now - 901000));
    StoreMessage(store, 60, TimeAtMs(now - 899000));
    StoreMessage(store, 60, TimeAtMs(now + 901000));
    store.m_memoryManager->RemoveExpired(now);
    ASSERT_EQ(store.GetSize(), 2u);
    EXPECT_EQ(store.m_messages.front()->m_number, 3);
    EXPECT_EQ(store.m_count, 4);
    ExpectBlocksMatchStore(store);

    // Another mode leaves the age alone.
    store.m_memoryManager->SetMode(QUORV_MEMORY_MODE_COUNT);
    store.m_memoryManager->RemoveExpired(now + 10000000);
    EXPECT_EQ(store.GetSize(), 2u);
}

// The tick itself, as the timer delivers it: the window lies around the computer's clock, whatever
// the newest message says. A second of margin on each side leaves the test time to run.
TEST(MemoryManager, AgeTimerMeasuresAgainstTheWallClock)
{
    const struct
    {
        int64_t offsetMs; // capture time relative to the wall clock
        bool kept;
    } cases[] = {{-901000, false}, {-899000, true}, {0, true}, {899000, true}, {901000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offsetMs);
        wxMutex lock(wxMUTEX_RECURSIVE);
        quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_AGE, 100000, 900));
        StoreMessage(store, 60, TimeAtMs(WallClockMs() + c.offsetMs));
        StoreMessage(store, 60, TimeAtMs(WallClockMs()));
        wxTimerEvent tick(store.m_memoryManager->m_timer);
        store.m_memoryManager->ProcessEvent(tick);
        ASSERT_EQ(store.GetSize(), c.kept ? 2u : 1u);
        EXPECT_EQ(store.m_messages.front()->m_number, c.kept ? 1 : 2);
    }
}

// A tick removes at most m_expireChunk messages per hold of the model lock and goes on from its
// continuation timer, one hold per turn of the event loop, with the tick's time until nothing due
// is left; RemoveExpired goes on by itself. Either way the store is what the rule in one go
// (chunk 0) leaves.
TEST(MemoryManager, AgeRuleRemovesInChunks)
{
    const struct
    {
        uint32_t chunk;
        bool direct; // RemoveExpired instead of the timer
        size_t holds;
    } cases[] = {{0, false, 1},   {1, false, 100}, {7, false, 15},
                 {100, false, 1}, {200, false, 1}, {7, true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "chunk " << c.chunk << (c.direct ? " direct" : " timer"));
        wxMutex lock(wxMUTEX_RECURSIVE);
        quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_AGE, 100000, 900));
        quorvMemoryManager& manager = *store.m_memoryManager;
        manager.m_expireChunk = c.chunk;
        for (int i = 0; i < 100; ++i)
            StoreMessage(store, 60, TimeAtMs(WallClockMs() - 1000000));
        for (int i = 0; i < 3; ++i)
            StoreMessage(store, 60, TimeAtMs(WallClockMs()));

        if (c.direct)
            manager.RemoveExpired(WallClockMs());
        else
        {
            size_t holds = 0;
            wxTimerEvent tick(manager.m_timer);
            for (bool more = true; more; more = manager.m_expireTimer.IsRunning())
            {
                ASSERT_LT(holds, 200u) << "the removal does not end";
                const size_t before = store.GetSize();
                if (holds++ == 0)
                    manager.ProcessEvent(tick);
                else
                {
                    wxTimerEvent next(manager.m_expireTimer);
                    manager.ProcessEvent(next);
                }
                const size_t removed = before - store.GetSize();
                EXPECT_GT(removed, 0u) << "hold " << holds;
                if (c.chunk > 0)
                {
                    EXPECT_LE(removed, c.chunk) << "hold " << holds;
                }
            }
            EXPECT_EQ(holds, c.holds);
        }
        ASSERT_EQ(store.GetSize(), 3u);
        EXPECT_EQ(store.m_messages.front()->m_number, 101u);
        EXPECT_EQ(store.m_count, 103u);
        ExpectBlocksMatchStore(store);
    }
}

// A removal left for the next turns of the loop ends with age mode.
TEST(MemoryManager, LeavingAgeModeStopsTheRemovalUnderWay)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock, Limits(QUORV_MEMORY_MODE_AGE, 100000, 900));
    quorvMemoryManager& manager = *store.m_memoryManager;
    manager.m_expireChunk = 3;
    for (int i = 0; i < 10; ++i)
        StoreMessage(store, 60, TimeAtMs(WallClockMs() - 1000000));
    wxTimerEvent tick(manager.m_timer);
    manager.ProcessEvent(tick);
    ASSERT_EQ(store.GetSize(), 7u);
    ASSERT_TRUE(manager.m_expireTimer.IsRunning());
    manager.SetMode(QUORV_MEMORY_MODE_COUNT);
    EXPECT_FALSE(manager.m_expireTimer.IsRunning());
    wxTimerEvent late(manager.m_expireTimer);
    manager.ProcessEvent(late);
    EXPECT_EQ(store.GetSize(), 7u);
}

TEST(MemoryManager, AgeTimerRunsExactlyInAgeMode)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList byAge(&lock, Limits(QUORV_MEMORY_MODE_AGE));
    EXPECT_TRUE(byAge.m_memoryManager->m_timer.IsRunning());
    quorvMsgList byCount(&lock, Limits(QUORV_MEMORY_MODE_COUNT));
    quorvMemoryManager& manager = *byCount.m_memoryManager;
    EXPECT_FALSE(manager.m_timer.IsRunning());

    const struct
    {
        int32_t mode;
        bool running;
    } steps[] = {
        {QUORV_MEMORY_MODE_AGE, true}, {QUORV_MEMORY_MODE_COUNT, false}, {QUORV_MEMORY_MODE_USAGE, false},
        {QUORV_MEMORY_MODE_AGE, true}, {QUORV_MEMORY_MODE_AGE, true},    {QUORV_MEMORY_MODE_USAGE, false},
    };
    for (const auto& step : steps)
    {
        manager.SetMode(step.mode);
        EXPECT_EQ(manager.m_mode, step.mode);
        EXPECT_EQ(manager.m_timer.IsRunning(), step.running) << step.mode;
    }
}

TEST(MemoryManager, DefaultsAndSetters)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMsgList store(&lock);
    quorvMemoryManager& manager = *store.m_memoryManager;
    EXPECT_EQ(manager.m_mode, QUORV_MEMORY_MODE_USAGE);
    EXPECT_EQ(manager.m_maxBlocks, 16u);
    EXPECT_EQ(manager.m_maxMessages, 100000u);
    EXPECT_EQ(manager.m_maxAge, 900000u);
    EXPECT_EQ(manager.GetLock(), &lock);
    EXPECT_EQ(manager.GetClassId(), QUORV_CLASS_MEMORY_MANAGER);
    manager.SetMaxAge(60);
    manager.SetMaxBlocks(4);
    manager.SetMaxMessages(10);
    EXPECT_EQ(manager.m_maxAge, 60000u);
    EXPECT_EQ(manager.m_maxBlocks, 4u);
    EXPECT_EQ(manager.m_maxMessages, 10u);
}

// A store made with just the lock, as the main window makes its message list after the settings
// object, takes the limits of memory.tvx.
TEST(MemoryManager, StoreWithoutLimitsFollowsTheMemorySettings)
{
    struct Case
    {
        const char* file;
        int32_t mode;
        uint32_t maxBlocks, maxMessages;
        uint64_t maxAgeMs;
    } cases[] = {
        {"0, 16, 10000, 900\n", QUORV_MEMORY_MODE_COUNT, 16, 10000, 900000},
        {"1, 16, 100000, 60\n", QUORV_MEMORY_MODE_AGE, 16, 100000, 60000},
        {"2, 4, 100000, 900\n", QUORV_MEMORY_MODE_USAGE, 4, 100000, 900000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        quorvtest::ScopedTempDir tmp;
        const wxString prefsDir = quorvtest::MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir());
        quorvtest::WriteFile(std::string((prefsDir + "memory.tvx").mb_str()), c.file);
        wxMutex lock(wxMUTEX_RECURSIVE);
        CreatePreferences(&lock);
        {
            quorvMsgList store(&lock);
            const quorvMemoryManager& manager = *store.m_memoryManager;
            EXPECT_EQ(manager.m_mode, c.mode);
            EXPECT_EQ(manager.m_maxBlocks, c.maxBlocks);
            EXPECT_EQ(manager.m_maxMessages, c.maxMessages);
            EXPECT_EQ(manager.m_maxAge, c.maxAgeMs);
            EXPECT_EQ(manager.m_timer.IsRunning(), c.mode == QUORV_MEMORY_MODE_AGE);
            if (c.mode == QUORV_MEMORY_MODE_COUNT)
            {
                for (uint32_t i = 0; i < c.maxMessages + 5; ++i)
                    StoreMessage(store, 60);
                EXPECT_EQ(store.GetSize(), c.maxMessages);
                EXPECT_EQ(store.m_count, uint64_t(c.maxMessages) + 5);
            }
        }
        ReleasePreferences();
    }
}

// The one count rule, as the packet handler applies it: held while a frame of unknown kind takes
// its bytes, then applied once the frame is kept. Only message-count mode has it.
TEST(MemoryManager, HeldCountLimitWaitsForMakeRoom)
{
    const struct
    {
        int32_t mode;
        size_t afterMakeRoom;
    } cases[] = {{QUORV_MEMORY_MODE_COUNT, 2}, {QUORV_MEMORY_MODE_USAGE, 3}, {QUORV_MEMORY_MODE_AGE, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        wxMutex lock(wxMUTEX_RECURSIVE);
        quorvMsgList store(&lock, Limits(c.mode, 3));
        for (int i = 0; i < 3; ++i)
            StoreMessage(store, 60);
        quorvMemoryManager& manager = *store.m_memoryManager;
        manager.HoldCountLimit(true);
        quorvMsg* pending = NewMessage(store, 60);
        EXPECT_EQ(store.GetSize(), 3u);
        manager.HoldCountLimit(false);
        manager.MakeRoomForMessage();
        ASSERT_EQ(store.GetSize(), c.afterMakeRoom);
        EXPECT_EQ(store.m_messages.front()->m_number, 4 - c.afterMakeRoom);
        store.Add(pending);
        pending->Release();
        ExpectBlocksMatchStore(store);

        // Without the hold, the reservation itself makes the room.
        StoreMessage(store, 60);
        EXPECT_EQ(store.GetSize(), c.mode == QUORV_MEMORY_MODE_COUNT ? 3u : 5u);
    }
}

// Slots of every size a pool serves lie apart, aligned for any object of their size (whose
// alignment divides the size), across chunk ends, also where a size follows one of another
// alignment; a given slot goes to the next taker of its own size only.
TEST(SlotPool, SizesShareChunksWithoutSharingSlots)
{
    quorvSlotPool pool;
    struct Case
    {
        size_t bytes;
        size_t count; // enough 512-byte slots to fill more than one chunk; odd counts leave the
                      // next size an unaligned place
    };
    const Case cases[] = {{sizeof(quorvMsg), 3001}, {512, 5000}, {1, 101}, {48, 10}};
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    std::vector<std::vector<void*>> taken;
    for (const Case& c : cases)
    {
        taken.emplace_back();
        for (size_t i = 0; i < c.count; ++i)
        {
            void* slot = pool.Take(c.bytes);
            ASSERT_NE(slot, nullptr) << c.bytes << " bytes, slot " << i;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % std::gcd(c.bytes, alignof(std::max_align_t)), 0u)
                << c.bytes << " bytes, slot " << i;
            memset(slot, 0xA5, c.bytes);
            ranges.emplace_back(reinterpret_cast<uintptr_t>(slot),
                                reinterpret_cast<uintptr_t>(slot) + c.bytes);
            taken.back().push_back(slot);
        }
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        ASSERT_LE(ranges[i - 1].second, ranges[i].first) << "two slots overlap";

    // The last slot given back of a size is the next one taken of that size, and of no other.
    void* message = taken[0][10];
    void* node = taken[1][20];
    pool.Give(message, cases[0].bytes);
    pool.Give(node, cases[1].bytes);
    EXPECT_NE(pool.Take(cases[2].bytes), message);
    EXPECT_EQ(pool.Take(cases[0].bytes), message);
    EXPECT_EQ(pool.Take(cases[1].bytes), node);
}

// Slots taken or given several at once behave as if taken or given one by one; a batch takes
// what the current chunk holds rather than start another.
TEST(SlotPool, BatchesAreSlotsLikeAnyOther)
{
    quorvSlotPool pool;
    constexpr size_t bytes = 512 * 1024;
    void* slots[8] = {};
    ASSERT_EQ(pool.Take(bytes, slots, 3), 3u);
    EXPECT_EQ(pool.Take(bytes, slots + 3, 5), 1u) << "a chunk holds four slots of 512 KiB";
    std::vector<void*> distinct(slots, slots + 4);
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(pool.Take(bytes, slots + 4, 1), 1u) << "a new chunk for the first slot of a batch";

    pool.Give(slots, 2, bytes);
    void* again[4] = {};
    ASSERT_EQ(pool.Take(bytes, again, 4), 4u);
    EXPECT_EQ(std::set<void*>(again, again + 2), std::set<void*>(slots, slots + 2));
    EXPECT_EQ(pool.Take(QUORV_HUGE_PAGE_SIZE + 1, again, 4), 0u);
}

// A chunk is made ready (2 MiB faulted in) only when the slots a caller is about to take might not
// fit in the free slots of their size and half the room left in the current chunk.
TEST(SlotPool, PreparesAChunkOnlyWhenTheSlotsMightNotFit)
{
    const auto residentKiB = []
    {
        FILE* statm = fopen("/proc/self/statm", "r");
        long size = 0, resident = 0;
        if (statm)
        {
            if (fscanf(statm, "%ld %ld", &size, &resident) != 2)
                resident = 0;
            fclose(statm);
        }
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    };
    constexpr size_t bytes = sizeof(quorvMsg);
    constexpr size_t perChunk = QUORV_HUGE_PAGE_SIZE / bytes;
    struct Case
    {
        size_t taken; // slots taken from the first chunk
        size_t given; // of them given back
        size_t count; // slots about to be taken
        bool prepares;
    };
    const Case cases[] = {
        {1, 0, 100, false},
        {1, 0, perChunk / 2 - 1, false},
        {1, 0, perChunk / 2 + 1, true},
        {perChunk - 100, 1000, 1000, false},
        {perChunk - 100, 1000, 1050, false},
        {perChunk - 100, 1000, 1051, true},
        {perChunk, 0, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.taken << " taken, " << c.given << " given, " << c.count);
        quorvSlotPool pool;
        std::vector<void*> slots(c.taken);
        ASSERT_EQ(pool.Take(bytes, slots.data(), c.taken), c.taken);
        // The chunk's pages are all in before the measurement.
        memset(slots[0], 0, bytes);
        pool.Give(slots.data(), c.given, bytes);
        const long before = residentKiB();
        pool.Prepare(bytes, c.count);
        const long grown = residentKiB() - before;
        if (c.prepares)
            EXPECT_GE(grown, long(QUORV_HUGE_PAGE_SIZE / 1024) - 64);
        else
            EXPECT_LT(grown, 512);
        // One chunk in reserve is enough, whatever is asked next.
        const long again = residentKiB();
        if (c.prepares)
        {
            pool.Prepare(bytes, 100 * perChunk);
            EXPECT_LT(residentKiB() - again, 512);
        }
    }
}

TEST(SlotPool, RefusesWhatItCannotServe)
{
    quorvSlotPool pool;
    EXPECT_EQ(pool.Take(QUORV_HUGE_PAGE_SIZE + 1), nullptr);
    EXPECT_NE(pool.Take(QUORV_HUGE_PAGE_SIZE), nullptr);
    // A whole chunk and three small sizes fill the pool's lists: sizes that round to one of them
    // are served, a fifth size is refused, and the others are still served.
    for (size_t bytes : {size_t(16), size_t(32), size_t(48)})
        EXPECT_NE(pool.Take(bytes), nullptr) << bytes;
    EXPECT_NE(pool.Take(45), nullptr);
    EXPECT_EQ(pool.Take(64), nullptr);
    EXPECT_NE(pool.Take(16), nullptr);
}

// A thread that makes messages takes the slots of those it freed for its next ones, and the
// slots it still keeps when it ends go back to the pool, to the next thread that takes slots of
// their size. (Under AddressSanitizer messages live on the general heap.)
TEST(SlotPool, MessageSlotsAThreadKeepsGoBackWhenItEnds)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "messages come from the general heap under AddressSanitizer";
#else
    wxMutex lock(wxMUTEX_RECURSIVE);
    auto make = [&lock] { return new quorvMsg(&lock, 1, nullptr, nullptr, nullptr, nullptr, 0, {}); };
    std::vector<void*> freed;
    bool reused = false;
    std::thread maker(
        [&]
        {
            std::vector<quorvMsg*> messages;
            for (int i = 0; i < 8; ++i)
                messages.push_back(make());
            quorvMsg* first = messages.front();
            first->Release();
            messages.front() = make();
            reused = messages.front() == static_cast<void*>(first);
            for (quorvMsg* message : messages)
            {
                freed.push_back(message);
                message->Release();
            }
        });
    maker.join();
    EXPECT_TRUE(reused) << "a freed message's slot serves the thread's next message";

    // The thread also gives back the slots it took ahead and never used: the freed ones are among
    // the pool's next few, before any slot given back earlier.
    auto foundInPool = [](std::vector<void*> wanted)
    {
        std::vector<void*> taken;
        while (!wanted.empty() && taken.size() < 256)
        {
            taken.push_back(quorvSlotPool::Store().Take(sizeof(quorvMsg)));
            wanted.erase(std::remove(wanted.begin(), wanted.end(), taken.back()), wanted.end());
        }
        quorvSlotPool::Store().Give(taken.data(), taken.size(), sizeof(quorvMsg));
        return wanted.empty();
    };
    EXPECT_TRUE(foundInPool(freed)) << "the ended thread's slots are the pool's next ones";

    // A thread that only frees messages keeps none of their slots once it ends.
    std::vector<quorvMsg*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(make());
    std::vector<void*> freedElsewhere(made.begin(), made.end());
    std::thread freer(
        [&made]
        {
            for (quorvMsg* message : made)
                message->Release();
        });
    freer.join();
    EXPECT_TRUE(foundInPool(freedElsewhere)) << "a freeing thread's slots go back to the pool";
#endif
}

// Threads taking and giving at once never hold one slot together: each marks what it holds and
// finds the mark unchanged when it gives the slot back.
TEST(SlotPool, ThreadsNeverShareASlot)
{
    quorvSlotPool pool;
    pool.Prepare();
    std::atomic<int> clashes{0};
    auto work = [&](uint64_t mark)
    {
        std::vector<uint64_t*> held;
        for (int round = 0; round < 20000; ++round)
        {
            if (held.size() < 64)
            {
                auto* slot = static_cast<uint64_t*>(pool.Take(sizeof(uint64_t) * 2));
                if (!slot)
                    continue;
                slot[1] = mark;
                held.push_back(slot);
            }
            if (round % 3 == 0 && !held.empty())
            {
                uint64_t* slot = held.back();
                held.pop_back();
                if (slot[1] != mark)
                    ++clashes;
                pool.Give(slot, sizeof(uint64_t) * 2);
            }
        }
        for (uint64_t* slot : held)
            if (slot[1] != mark)
                ++clashes;
    };
    std::vector<std::thread> threads;
    for (uint64_t mark = 1; mark <= 4; ++mark)
        threads.emplace_back(work, mark);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
}
