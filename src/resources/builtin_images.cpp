#include "resources/builtin_images.h"

#include "resources/xpm_table.h"

#include <iterator>

namespace
{
// Walked in this order; the first prefix that matches wins. The vendor tiles follow each other in
// the same order.
const char* const kVendorPrefixes[] = {
    "ABB",     "ADVA",       "ALBEDO",      "ARISTA",        "ATOP",      "BECKHOFF",
    "CERN",    "CISCO",      "ERICSSON",    "FLEXIBILIS",    "GENERAL",   "HIRSCHMANN",
    "IBA",     "KYLAND",     "TAVRENIC",    "MICROCHIP",     "MICROSEMI", "MOSER-BAER",
    "NOKIA",   "OMICRON",    "OREGANO",     "OSCILLOQUARTZ", "QULSAR",    "ROCKWELL",
    "SIEMENS", "SPECTRACOM", "SYMMETRICOM", "TEXAS",         "TRIMBLE",
};
static_assert(QUORV_IMAGE_FIRST_VENDOR_TILE + std::size(kVendorPrefixes) == QUORV_IMAGE_DEFAULT_DEVICE,
              "one tile a vendor, right before the default device picture");

// ASCII folding only: the prefixes are plain ASCII, and a byte of a multi-byte character must
// never fold onto a letter whatever the process locale says.
char FoldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when `name` starts with `prefix`; a name that ends first does not match.
bool StartsWithFolded(const char* name, const char* prefix)
{
    for (; *prefix != '\0'; ++prefix, ++name)
    {
        if (*name == '\0' || FoldAscii(*name) != *prefix)
            return false;
    }
    return true;
}
} // namespace

const char* const* GetBuiltinImage(int32_t number)
{
    if (static_cast<uint32_t>(number) >= static_cast<uint32_t>(QUORV_BUILTIN_IMAGE_COUNT))
        return nullptr;
    return quorv_xpm::kTable[number];
}

const char* const* FindVendorLogo(const char* vendorName)
{
    if (vendorName != nullptr)
    {
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kVendorPrefixes)); ++i)
        {
            if (StartsWithFolded(vendorName, kVendorPrefixes[i]))
                return GetBuiltinImage(QUORV_IMAGE_FIRST_VENDOR_TILE + i);
        }
    }
    return nullptr;
}

const char* const* GetVendorLogo(const char* vendorName)
{
    const char* const* logo = FindVendorLogo(vendorName);
    return logo ? logo : GetBuiltinImage(QUORV_IMAGE_DEFAULT_DEVICE);
}
