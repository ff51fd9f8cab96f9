#include "controls/builtin_bitmap.h"

#include "controls/bitmap_button.h"
#include "resources/builtin_images.h"

#include <wx/image.h>

wxBitmap quorvBuiltinBitmap(int32_t number)
{
    if (number < 0 || number >= QUORV_BUILTIN_IMAGE_COUNT)
        return wxBitmap();
    // Decoded on first use, kept to the end of the process; the table is small (258 pictures).
    static wxImage decoded[QUORV_BUILTIN_IMAGE_COUNT];
    wxImage& image = decoded[number];
    if (!image.IsOk())
        image = wxImage(GetBuiltinImage(number));
    return wxBitmap(image);
}

void quorvSetButtonImages(quorvBitmapButton* button, int32_t run)
{
    button->SetPressedBitmap(quorvBuiltinBitmap(run + QUORV_IMAGE_PRESSED));
    button->SetNormalBitmap(quorvBuiltinBitmap(run));
    button->SetHoverBitmap(quorvBuiltinBitmap(run + QUORV_IMAGE_HOVER));
}
