// Checks that a window test sees one of the built-in pictures: on a control, or in a screenshot.
#pragma once

#include "resources/builtin_images.h"

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/window.h>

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

// Whether a screenshot of the screen area `area` shows built-in picture `number` as it is,
// undimmed, centred in `window`.
inline bool ShotShowsImage(const wxImage& shot, const wxRect& area, const wxWindow* window, int number)
{
    const wxImage builtin(GetBuiltinImage(number));
    const wxRect b = window->GetScreenRect();
    const wxPoint at(b.x - area.x + (b.width - builtin.GetWidth()) / 2,
                     b.y - area.y + (b.height - builtin.GetHeight()) / 2);
    for (int y = 0; y < builtin.GetHeight(); ++y)
        for (int x = 0; x < builtin.GetWidth(); ++x)
        {
            if (builtin.IsTransparent(x, y))
                continue;
            const wxPoint p = at + wxPoint(x, y);
            if (!wxRect(shot.GetSize()).Contains(p) || shot.GetRed(p.x, p.y) != builtin.GetRed(x, y) ||
                shot.GetGreen(p.x, p.y) != builtin.GetGreen(x, y) ||
                shot.GetBlue(p.x, p.y) != builtin.GetBlue(x, y))
                return false;
        }
    return true;
}

// The X server's own picture of a screen area, after every repaint, written to `path` (PNG) and
// read back; an image that is not Ok when the picture could not be taken.
inline wxImage ShootScreen(const wxRect& area, const wxString& path)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s", area.width,
                                              area.height, area.x, area.y, path);
    // A synchronous run disables every window meanwhile unless told not to, and the picture
    // would then show the dimmed images of disabled buttons.
    wxImage image;
    if (wxExecute(command, wxEXEC_SYNC | wxEXEC_NODISABLE) == 0)
        image.LoadFile(path, wxBITMAP_TYPE_PNG);
    return image;
}
} // namespace quorvtest
