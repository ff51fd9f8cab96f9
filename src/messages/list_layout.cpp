#include "messages/list_layout.h"

#include <algorithm>
#include <iterator>

const quorvMessageColumn QUORV_MESSAGE_COLUMNS[QUORV_MESSAGE_COLUMN_COUNT] = {
    {wxTRANSLATE("No."), true, 45, 35},          {wxTRANSLATE("Interface"), false, 95, 85},
    {wxTRANSLATE("Time"), false, 115, 100},      {wxTRANSLATE("Msg. Type"), false, 70, 60},
    {wxTRANSLATE("Version"), true, 55, 45},      {wxTRANSLATE("SdoId/Dom."), true, 70, 60},
    {wxTRANSLATE("Seq. ID"), true, 55, 45},      {wxTRANSLATE("Source"), false, 90, 80},
    {wxTRANSLATE("Destination"), false, 90, 80}, {wxTRANSLATE("Device"), false, 140, 125},
};

const int32_t QUORV_UPDATE_RATES[QUORV_UPDATE_RATE_COUNT] = {200,  300,  400,  500,  600,  700, 800,
                                                             900, 1000, 2000, 3000, 4000, 5000};

namespace
{
int RateIndex(int32_t rate)
{
    const int32_t* found = std::find(std::begin(QUORV_UPDATE_RATES), std::end(QUORV_UPDATE_RATES), rate);
    return found == std::end(QUORV_UPDATE_RATES) ? -1 : static_cast<int>(found - QUORV_UPDATE_RATES);
}
} // namespace

bool quorvIsUpdateRate(int32_t rate)
{
    return RateIndex(rate) >= 0;
}

int32_t quorvSlowerUpdateRate(int32_t rate)
{
    const int i = RateIndex(rate);
    return i >= 0 && i + 1 < QUORV_UPDATE_RATE_COUNT ? QUORV_UPDATE_RATES[i + 1] : rate;
}

int32_t quorvFasterUpdateRate(int32_t rate)
{
    const int i = RateIndex(rate);
    return i > 0 ? QUORV_UPDATE_RATES[i - 1] : rate;
}

wxString quorvUpdateRateText(int32_t rate)
{
    const wxString text = wxString::Format("%u ms", static_cast<unsigned>(rate));
    return wxString::Format("%-8s", text);
}

std::vector<int> quorvSpreadColumnWidths(const std::vector<int>& widths, const std::vector<int>& minimums,
                                         int available, int draggedPosition, const std::vector<bool>& narrowedByUser)
{
    std::vector<int> result = widths;
    const auto minimum = [&](size_t p) { return p < minimums.size() ? minimums[p] : 0; };
    // Only the user makes a column narrower than its minimum; one the user has since widened to it or
    // beyond is held at it again like any other.
    const auto narrowed = [&](size_t p)
    { return p < narrowedByUser.size() && narrowedByUser[p] && result[p] < minimum(p); };
    // The list is laid out while it is still tiny, and again after each change of font: a column
    // is raised to its minimum whatever the space, rather than left cut by an earlier, smaller one.
    for (size_t p = 0; p < result.size(); ++p)
        if (!narrowed(p) && result[p] < minimum(p))
            result[p] = minimum(p);
    long free = available;
    for (int width : result)
        free -= width;
    long count = static_cast<long>(widths.size());
    const bool dragged = draggedPosition >= 0;
    if (dragged)
    {
        // Columns only widen into space freed by a drag; a drag that took space changes nothing.
        --count;
        if (free <= 0)
            return result;
    }
    else if (free == 0)
        return result;
    // A drag with the dragged column alone leaves no column to share the space.
    if (count <= 0)
        return result;

    const long share = free / count;
    long remainder = free % count;
    for (size_t p = 0; p < result.size(); ++p)
    {
        if (dragged && static_cast<int>(p) == draggedPosition)
            continue;
        const int before = result[p];
        long after = before + share + remainder;
        remainder = 0;
        // A column the user made narrower than its minimum may shrink further, but stays wide enough
        // to be seen and grabbed again (the toolkit would take a negative width as "fit the texts",
        // and one of 0 is a column that is shown and cannot be found).
        const long floor = narrowed(p) ? std::min(before, QUORV_MIN_VISIBLE_COLUMN_WIDTH) : minimum(p);
        result[p] = static_cast<int>(std::max(after, floor));
    }
    return result;
}
