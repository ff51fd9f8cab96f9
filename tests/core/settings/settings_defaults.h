// What the settings parts write when they start from nothing, for the tests of several parts.
#pragma once

#include <string>
#include <vector>
#include <wx/stdpaths.h>

namespace quorvtest
{
// The colours file of the defaults: the switch, then the thirteen colours.
inline const char kColouringDefaultFile[] =
    "1, 13434811, 16777147, 16769979, 16442231, 16760253, 16749459, 13565951, 16775519, "
    "12824928, 13027071, 15902975, 13421772, 16777215";

// Where the layout's capture folders start.
inline std::string DocumentsDir()
{
    return std::string(wxStandardPaths::Get().GetDocumentsDir().mb_str());
}

inline std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
} // namespace quorvtest
