// The pure rules behind the message list's header tools and columns: the update-rate steps, the
// rate text, the column set and how column widths fill the list. Kept apart from the window so
// that each rule can be checked as a table.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/intl.h>
#include <wx/string.h>

// Columns, by index: the index is a column's identity in the layout settings, in the main
// window's "Columns" menu and in the row texts.
constexpr int QUORV_MESSAGE_COLUMN_COUNT = 10;

struct quorvMessageColumn
{
    const char* title;
    bool centred;
    int minimumWidth;
    int smallMinimumWidth;
};
extern const quorvMessageColumn QUORV_MESSAGE_COLUMNS[QUORV_MESSAGE_COLUMN_COUNT];
// A column the user dragged narrower than its minimum may be narrowed further by a narrower list,
// but not below this: its title's first letters and its border stay on screen, to be seen and
// grabbed. One the user made narrower still keeps what he left.
constexpr int QUORV_MIN_VISIBLE_COLUMN_WIDTH = 24;

// Milliseconds between list updates: 200 to 1000 by 100, then 2000 to 5000 by 1000; the
// "Update Rate" menu items list them in this order.
constexpr int QUORV_UPDATE_RATE_COUNT = 13;
extern const int32_t QUORV_UPDATE_RATES[QUORV_UPDATE_RATE_COUNT];
bool quorvIsUpdateRate(int32_t rate);
// The next longer (slower) or shorter (faster) rate; the ends, and a rate off the sequence, stay.
int32_t quorvSlowerUpdateRate(int32_t rate);
int32_t quorvFasterUpdateRate(int32_t rate);
// "%u ms" padded with blanks on the right to eight characters.
wxString quorvUpdateRateText(int32_t rate);

// New widths of the list columns, by position, so that they fill `available` pixels.
// widths and minimums are by position. narrowedByUser, by position (none when empty): columns whose
// border the user dragged narrower than their minimum. Every other column first gets at least its
// minimum (one shown anew, or after a larger font's minimums came in); the list scrolls sideways
// where they do not fit. draggedPosition < 0: the list changed its size; every column takes an
// equal share of the difference (the first changed column the remainder), and no column is pushed
// below its minimum, but one the user narrowed may shrink further, down to
// QUORV_MIN_VISIBLE_COLUMN_WIDTH (or what it had, when less). draggedPosition >= 0: the user
// dragged that column's border; it keeps its width and the others only widen into freed space.
// Without a column to change, nothing changes.
std::vector<int> quorvSpreadColumnWidths(const std::vector<int>& widths, const std::vector<int>& minimums,
                                         int available, int draggedPosition,
                                         const std::vector<bool>& narrowedByUser = {});
