// Comparing what a window shows with the built-in images.
#pragma once

#include "resources/builtin_images.h"

#include <wx/bitmap.h>
#include <wx/image.h>

namespace quorvtest
{
// Whether a shown image is built-in picture `number`: the same size, the same transparent
// pixels and the same colour in every other pixel.
inline bool SameImage(const wxBitmap& bitmap, int number)
{
    if (!bitmap.IsOk())
        return false;
    const wxImage shown = bitmap.ConvertToImage();
    const wxImage builtin(GetBuiltinImage(number));
    if (shown.GetSize() != builtin.GetSize())
        return false;
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x)
        {
            const bool clear = builtin.IsTransparent(x, y);
            if (shown.IsTransparent(x, y) != clear)
                return false;
            if (!clear && (shown.GetRed(x, y) != builtin.GetRed(x, y) ||
                           shown.GetGreen(x, y) != builtin.GetGreen(x, y) ||
                           shown.GetBlue(x, y) != builtin.GetBlue(x, y)))
                return false;
        }
    return true;
}
} // namespace quorvtest
