// tshark's dissection of a shared capture (reference/<file>.tsv): one row per frame, one column
// per field named in the header line.
#pragma once

#include "test_util.h"

#include <string>
#include <vector>

namespace quorvtest
{
struct TsharkTable
{
    std::vector<std::string> header;
    // Each row has one cell more than the header: the empty cell of a field the file lacks.
    std::vector<std::vector<std::string>> rows;

    // The column of a field; the always empty last cell when the header does not name it.
    size_t Column(const char* name) const
    {
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == name)
                return i;
        return header.size();
    }
};

inline TsharkTable ReadTsharkTable(const std::string& path)
{
    TsharkTable table;
    const std::vector<std::string> lines = ReadLines(path);
    if (lines.empty())
        return table;
    table.header = SplitTabs(lines[0]);
    for (size_t n = 1; n < lines.size(); ++n)
    {
        table.rows.push_back(SplitTabs(lines[n]));
        table.rows.back().resize(table.header.size() + 1);
    }
    return table;
}
} // namespace quorvtest
