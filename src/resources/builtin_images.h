// The pictures compiled into the program, as XPM data (the array of text lines that wxImage and
// wxBitmap take). Nothing here needs the toolkit, so the core can pick vendor logos as well.
#pragma once

#include "resources/image_ids.h"

#include <cstdint>

// Number of built-in pictures; valid numbers are 0 to QUORV_BUILTIN_IMAGE_COUNT - 1.
constexpr int32_t QUORV_BUILTIN_IMAGE_COUNT = 258;

// XPM data of picture `number`, or null when the number is outside 0 to 257.
const char* const* GetBuiltinImage(int32_t number);

// XPM data of the tile of the first vendor whose prefix starts `vendorName` (multi-byte text,
// compared without regard to ASCII case), else of the default device picture; never null. A null
// name counts as empty.
const char* const* GetVendorLogo(const char* vendorName);

// The same tile, or null when no vendor prefix matches: for callers that must tell a vendor
// without a tile apart from one whose tile happens to be the default picture.
const char* const* FindVendorLogo(const char* vendorName);
