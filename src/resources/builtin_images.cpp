#include "resources/builtin_images.h"

#include "resources/xpm_table.h"

namespace
{
struct VendorPrefix
{
    const char* prefix;
    int32_t image;
};

// Walked in this order; the first prefix that matches wins.
const VendorPrefix kVendorPrefixes[] = {
    {"ABB", 224},        {"ADVA", 225},          {"ALBEDO", 226},     {"ARISTA", 227},   {"ATOP", 228},
    {"BECKHOFF", 229},   {"CERN", 230},          {"CISCO", 231},      {"ERICSSON", 232}, {"FLEXIBILIS", 233},
    {"GENERAL", 234},    {"HIRSCHMANN", 235},    {"IBA", 236},        {"KYLAND", 237},   {"TAVRENIC", 238},
    {"MICROCHIP", 239},  {"MICROSEMI", 240},     {"MOSER-BAER", 241}, {"NOKIA", 242},    {"OMICRON", 243},
    {"OREGANO", 244},    {"OSCILLOQUARTZ", 245}, {"QULSAR", 246},     {"ROCKWELL", 247}, {"SIEMENS", 248},
    {"SPECTRACOM", 249}, {"SYMMETRICOM", 250},   {"TEXAS", 251},      {"TRIMBLE", 252},
};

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
        for (const VendorPrefix& row : kVendorPrefixes)
        {
            if (StartsWithFolded(vendorName, row.prefix))
                return GetBuiltinImage(row.image);
        }
    }
    return nullptr;
}

const char* const* GetVendorLogo(const char* vendorName)
{
    const char* const* logo = FindVendorLogo(vendorName);
    return logo ? logo : GetBuiltinImage(QUORV_IMAGE_DEFAULT_DEVICE);
}
