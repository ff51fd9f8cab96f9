#include "messages/list_layout.h"
#include "messages/message_list_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// One step each way from the ends, the bend at 1000 ms and a rate off the sequence.
TEST(UpdateRate, Steps)
{
    struct Case
    {
        int32_t rate;
        int32_t slower;
        int32_t faster;
    };
    const Case cases[] = {
        {200, 300, 200},    {300, 400, 200},    {900, 1000, 800},   {1000, 2000, 900},
        {2000, 3000, 1000}, {4000, 5000, 3000}, {5000, 5000, 4000}, {250, 250, 250},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(quorvSlowerUpdateRate(c.rate), c.slower);
        EXPECT_EQ(quorvFasterUpdateRate(c.rate), c.faster);
        EXPECT_EQ(quorvIsUpdateRate(c.rate), c.rate != 250);
    }
}

TEST(UpdateRate, TextIsPaddedToEightCharacters)
{
    EXPECT_EQ(quorvUpdateRateText(200), "200 ms  ");
    EXPECT_EQ(quorvUpdateRateText(1000), "1000 ms ");
    EXPECT_EQ(quorvUpdateRateText(5000), "5000 ms ");
}

TEST(MessageColumns, Table)
{
    const char* titles[] = {"No.",        "Interface", "Time",   "Msg. Type",   "Version",
                            "SdoId/Dom.", "Seq. ID",   "Source", "Destination", "Device"};
    const int minimums[] = {45, 95, 115, 70, 55, 70, 55, 90, 90, 140};
    const int smallMinimums[] = {35, 85, 100, 60, 45, 60, 45, 80, 80, 125};
    for (int i = 0; i < QUORV_MESSAGE_COLUMN_COUNT; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(QUORV_MESSAGE_COLUMNS[i].title, titles[i]);
        EXPECT_EQ(QUORV_MESSAGE_COLUMNS[i].centred, i == 0 || i == 4 || i == 5 || i == 6);
        EXPECT_EQ(QUORV_MESSAGE_COLUMNS[i].minimumWidth, minimums[i]);
        EXPECT_EQ(QUORV_MESSAGE_COLUMNS[i].smallMinimumWidth, smallMinimums[i]);
    }
}

// How the widths fill the list: a size change shares the difference (remainder to the first
// changed column, truncated toward zero), every column keeps or gets its minimum unless the user
// dragged it narrower, a drag only widens the others, and nothing goes out of sight or divides by
// zero.
TEST(MessageColumns, WidthSpread)
{
    const int floor = QUORV_MIN_VISIBLE_COLUMN_WIDTH;
    struct Case
    {
        const char* what;
        std::vector<int> widths;
        std::vector<int> minimums;
        int available;
        int dragged;
        std::vector<int> expected;
        // Columns the user dragged narrower than their minimum; none when empty.
        std::vector<bool> narrowed = {};
    };
    const Case cases[] = {
        {"10 px narrower, four columns", {100, 100, 100, 100}, {45, 45, 45, 45}, 390, -1, {96, 98, 98, 98}},
        {"10 px wider, three columns", {100, 100, 100}, {45, 45, 45}, 310, -1, {104, 103, 103}},
        {"exactly filled", {100, 100}, {45, 45}, 200, -1, {100, 100}},
        {"drag 30 px narrower, four columns",
         {70, 100, 100, 100},
         {45, 45, 45, 45},
         400,
         0,
         {70, 110, 110, 110}},
        {"drag wider changes nobody", {130, 100, 100, 100}, {45, 45, 45, 45}, 400, 0, {130, 100, 100, 100}},
        {"minimum 70 kept, a column dragged to 40 shrinks",
         {70, 40, 100},
         {70, 70, 70},
         180,
         -1,
         {70, 30, 90},
         {false, true, false}},
        {"a column the user narrowed is not raised", {60, 100}, {70, 45}, 150, -1, {55, 95}, {true, false}},
        {"a column the user narrowed stops where it can still be seen",
         {40, 200},
         {70, 70},
         100,
         -1,
         {floor, 130},
         {true, false}},
        {"one the user made narrower than that keeps its width", {10, 200}, {70, 70}, 50, -1, {10, 120}, {true, false}},
        {"one the user narrowed and the list widened beyond its minimum is held there",
         {80, 100},
         {70, 45},
         160,
         -1,
         {70, 90},
         {true, false}},
        {"no column", {}, {}, 300, -1, {}},
        {"drag with the dragged column alone", {45}, {45}, 300, 0, {45}},
        {"remainder only once, negative share", {100, 100, 100}, {10, 10, 10}, 295, -1, {97, 99, 99}},
        // A tiny list, then the narrow look's minimums, then the wide look's: the list was laid out
        // at each.
        {"shown anew at 0: minimums, then the list scrolls sideways", {0, 0, 0}, {45, 95, 115}, 0, -1, {45, 95, 115}},
        {"a larger font's minimums in a list too narrow for them",
         {35, 85, 100},
         {45, 95, 115},
         230,
         -1,
         {45, 95, 115}},
        {"grown again: minimums back first, then equal shares",
         {45, 200, 45},
         {55, 100, 55},
         400,
         -1,
         {85, 230, 85}},
        {"grown again: a column the user narrowed stays", {45, 200, 45}, {55, 100, 55}, 300, -1, {55, 200, 45},
         {false, false, true}},
        {"grown too little: every minimum back, the others give way", {45, 200, 45}, {55, 100, 55}, 296, -1,
         {55, 196, 55}},
        {"narrower: minimums back, the others give way", {45, 200, 45}, {55, 100, 55}, 280, -1, {55, 190, 55}},
        {"a drag: minimums back, then the freed space shared",
         {30, 200, 45},
         {55, 100, 55},
         300,
         0,
         {30, 208, 62},
         {true, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quorvSpreadColumnWidths(c.widths, c.minimums, c.available, c.dragged, c.narrowed), c.expected);
    }
}

// The rows live in fixed chunks: rows appended, dropped from the top and cut from the end across
// chunk borders keep their order and contents, and an emptied array starts afresh; so do they
// with room made ahead (a chunk allocated before its first row).
TEST(MessageRows, ChunksKeepOrder)
{
    struct Case
    {
        const char* what;
        size_t append;
        size_t dropFront;
        size_t truncate;
        size_t appendAfter;
        size_t reserve = 0; // after the first append
    };
    constexpr size_t CHUNK = 32768;
    const Case cases[] = {
        {"within one chunk", 10, 3, 5, 2},
        {"across a border", CHUNK + 5, 2, CHUNK + 1, 3},
        {"the top passes a chunk", 3 * CHUNK, CHUNK + 7, 2 * CHUNK, CHUNK},
        {"the top passes every chunk", 2 * CHUNK, 2 * CHUNK, 0, 4},
        {"cut to nothing", CHUNK + 1, 0, 0, CHUNK + 2},
        {"room ahead: a full chunk and an empty one", CHUNK, CHUNK - 1, CHUNK, 5, 2000},
        {"room ahead: the top passes the full chunk", CHUNK, CHUNK, 0, 3, 2000},
        {"room ahead, then cut", CHUNK - 10, 4, 7, CHUNK + 2, 2 * CHUNK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        quorvMessageRows rows;
        std::vector<uint32_t> expected;
        uint32_t next = 0;
        auto append = [&](size_t count)
        {
            for (size_t i = 0; i < count; ++i, ++next)
            {
                quorvMessageRow row;
                row.m_colour = next;
                rows.push_back(row);
                expected.push_back(next);
            }
        };
        append(c.append);
        rows.Reserve(c.reserve);
        rows.DropFront(c.dropFront);
        expected.erase(expected.begin(), expected.begin() + std::min(c.dropFront, expected.size()));
        rows.Truncate(c.truncate);
        expected.resize(std::min(c.truncate, expected.size()));
        append(c.appendAfter);
        ASSERT_EQ(rows.size(), expected.size());
        std::vector<uint32_t> listed;
        for (const quorvMessageRow& row : rows)
            listed.push_back(row.m_colour);
        EXPECT_TRUE(listed == expected);
        if (!expected.empty())
        {
            EXPECT_EQ(rows.back().m_colour, expected.back());
        }
    }
}

// A chunk whose rows have all gone holds the next new rows: none of its old rows shows again, and
// the rows before it are untouched.
TEST(MessageRows, ChunksGivenBackHoldNewRows)
{
    constexpr size_t CHUNK = 32768;
    quorvMessageRows rows;
    auto append = [&](size_t count, uint32_t first)
    {
        for (size_t i = 0; i < count; ++i)
        {
            quorvMessageRow row;
            row.m_colour = first + uint32_t(i);
            rows.push_back(row);
        }
    };
    append(CHUNK + 5, 0);
    quorvGoneRows gone;
    rows.DropFront(CHUNK, &gone);
    ASSERT_EQ(gone.m_chunks.size(), 1u);
    const quorvMessageRow* given = gone.m_chunks.front().rows.get();
    rows.GiveBack(std::move(gone.m_chunks.front().rows));
    // The five rows left fill the first slots of what is now the first chunk; row CHUNK is the
    // next chunk's first.
    append(CHUNK, 1000000);
    ASSERT_EQ(rows.size(), CHUNK + 5);
    EXPECT_EQ(&rows[CHUNK], given);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const uint32_t expected = i < 5 ? uint32_t(CHUNK + i) : uint32_t(1000000 + i - 5);
        ASSERT_EQ(rows[i].m_colour, expected) << "row " << i;
    }

    // Spares are wanted once the first chunk is half full, one more than the listing before took
    // chunks, less those on the way; the rows that follow keep their order whether a spare is
    // ready when they need it or not.
    quorvMessageRows slow, fast;
    uint32_t next = 0;
    auto add = [&](quorvMessageRows& to, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            quorvMessageRow row;
            row.m_colour = next++;
            to.push_back(row);
        }
    };
    add(slow, CHUNK / 2 - 1);
    EXPECT_EQ(slow.SparesWanted(), 0u);
    add(slow, 1);
    EXPECT_EQ(slow.SparesWanted(), 2u);
    slow.PrepareSpares();
    EXPECT_EQ(slow.SparesWanted(), 0u);
    next = 0;
    add(fast, 3 * CHUNK + CHUNK / 2); // four chunks taken
    EXPECT_EQ(fast.SparesWanted(), 4u);
    fast.PrepareSpares();
    EXPECT_EQ(fast.SparesWanted(), 0u);
    add(fast, 2 * CHUNK);
    fast.PrepareSpares();
    add(fast, CHUNK + 3);
    ASSERT_EQ(fast.size(), size_t(next));
    for (size_t i = 0; i < fast.size(); i += 997)
        ASSERT_EQ(fast[i].m_colour, uint32_t(i));
    EXPECT_EQ(fast.back().m_colour, next - 1);
}

// Rows dropped with a place for their references hand on every dropped row's message exactly
// once, whole chunks as they are and the rest one by one, and leave the remaining rows as they
// were; a cut left copies of moved rows beyond the end, which are not handed on again, and room
// made ahead holds no rows to hand on.
TEST(MessageRows, DroppedRowsHandOnTheirReferencesOnce)
{
    struct Case
    {
        const char* what;
        size_t append;
        size_t truncate; // before the drops; the append's size keeps every row
        std::vector<size_t> drops; // SIZE_MAX: every row, by clear
        size_t reserve = 0; // before the drops
    };
    constexpr size_t CHUNK = 32768;
    const Case cases[] = {
        {"within one chunk", 10, 10, {3, 4}},
        {"across a border", CHUNK + 5, CHUNK + 5, {CHUNK - 2, 4}},
        {"exactly the first chunk", 2 * CHUNK, 2 * CHUNK, {CHUNK}},
        {"the top passes two chunks", 3 * CHUNK + 9, 3 * CHUNK + 9, {7, 2 * CHUNK + 1}},
        {"every row by a drop", CHUNK + 3, CHUNK + 3, {5, CHUNK - 2}},
        {"every row by clear", 2 * CHUNK + 1, 2 * CHUNK + 1, {9, SIZE_MAX}},
        {"clear after a cut", CHUNK + 50, CHUNK + 10, {4, SIZE_MAX}},
        {"room ahead: a full chunk dropped", CHUNK, CHUNK, {CHUNK - 1, 1}, 2000},
        {"room ahead: clear", 2 * CHUNK, 2 * CHUNK, {3, SIZE_MAX}, 2000},
        {"room ahead of a cut", CHUNK + 50, CHUNK + 10, {CHUNK + 2}, CHUNK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        quorvMessageRows rows;
        std::vector<quorvMsg*> expected;
        for (size_t i = 0; i < c.append; ++i)
        {
            quorvMessageRow row;
            // Never read: an address of its own per row.
            row.m_message = reinterpret_cast<quorvMsg*>(uintptr_t(i + 1) * 16);
            rows.push_back(row);
            expected.push_back(row.m_message);
        }
        // A cut as the list makes it: later rows moved up over removed ones, the end cut off.
        if (c.truncate < c.append)
        {
            for (size_t i = 0; i < c.truncate; ++i)
                rows[i] = rows[i + (c.append - c.truncate)];
            expected.erase(expected.begin(), expected.begin() + long(c.append - c.truncate));
            rows.Truncate(c.truncate);
        }
        rows.Reserve(c.reserve);
        quorvGoneRows gone;
        std::vector<quorvMsg*> dropped;
        for (size_t count : c.drops)
        {
            const size_t n = std::min(count, rows.size());
            dropped.insert(dropped.end(), expected.begin(), expected.begin() + long(n));
            expected.erase(expected.begin(), expected.begin() + long(n));
            if (count == SIZE_MAX)
                rows.clear(&gone);
            else
                rows.DropFront(count, &gone);
        }
        std::vector<quorvMsg*> handed(gone.m_loose.begin(), gone.m_loose.end());
        for (const quorvGoneRows::Chunk& chunk : gone.m_chunks)
            for (size_t slot = chunk.from; slot < chunk.to; ++slot)
                if (chunk.rows[slot].m_message)
                    handed.push_back(chunk.rows[slot].m_message);
        std::sort(handed.begin(), handed.end());
        std::sort(dropped.begin(), dropped.end());
        EXPECT_TRUE(handed == dropped) << handed.size() << " handed on, " << dropped.size() << " dropped";
        ASSERT_EQ(rows.size(), expected.size());
        std::vector<quorvMsg*> left;
        for (const quorvMessageRow& row : rows)
            left.push_back(row.m_message);
        EXPECT_TRUE(left == expected);
        EXPECT_EQ(gone.empty(), dropped.empty());
    }
}
