// Character classes of the C locale, as the settings readers and text parsers need them whatever
// locale the process runs in.
#pragma once

#include <cstdint>

// The white space that scanf skips in the C locale.
constexpr bool quorvIsCSpace(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a hexadecimal digit (either case), -1 for any other character.
constexpr int quorvHexDigitValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}
