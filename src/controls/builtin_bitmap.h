// Built-in pictures as bitmaps, for the windows that restyle themselves on every size event (the
// wide and narrow looks): decoding the text pixel maps is the slow part of building a bitmap, so
// each picture is decoded once per process and every call builds a new bitmap from it.
#pragma once

#include <cstdint>

#include <wx/bitmap.h>

class quorvBitmapButton;

// Picture `number` (see resources/builtin_images.h) as a new bitmap; an invalid bitmap for a
// number outside the table. GUI thread only.
wxBitmap quorvBuiltinBitmap(int32_t number);

// Gives `button` the pressed, normal (shown at once) and hover pictures of the button run that
// starts at `run` (see resources/image_ids.h).
void quorvSetButtonImages(quorvBitmapButton* button, int32_t run);
