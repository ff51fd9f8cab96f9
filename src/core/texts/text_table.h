// Code-to-text tables of the value-text functions: each enumeration keeps its texts as one array
// of these entries, looked up by code.
#pragma once

#include <cstddef>
#include <cstdint>

struct quorvCodeText
{
    int64_t code; // wide enough for every signed and unsigned code the tables hold
    const char* text;
};

template <size_t N>
const char* LookupCodeText(const quorvCodeText (&table)[N], int64_t code, const char* fallback)
{
    for (const quorvCodeText& entry : table)
        if (entry.code == code)
            return entry.text;
    return fallback;
}
