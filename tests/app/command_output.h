// What a shell command writes to its standard output, for the window tests that ask tshark and
// the desktop's tools.
#pragma once

#include <cstdio>
#include <string>

namespace quorvtest
{
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}
} // namespace quorvtest
