// The picture of a device: its image file, its vendor's logo or the default device picture.
#include "core/model/dev.h"

#include "core/base/log.h"
#include "resources/builtin_images.h"

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

namespace
{
// The toolkit reports a file it cannot decode through its log, which shows an error box; that
// would stop the GUI thread on a stale path from the settings, so the reason goes to the
// diagnostic log instead.
wxBitmap LoadImageFile(const wxString& path)
{
    wxBitmap bitmap;
    {
        wxLogNull quiet;
        bitmap.LoadFile(path, wxBITMAP_TYPE_ANY);
    }
    if (!bitmap.IsOk())
        LogMessage(QUORV_LOG_WARNING, "Could not load the device image %s", (const char*)path.utf8_str());
    return bitmap;
}
} // namespace

wxBitmap quorvDev::GetBitmap(bool small)
{
    // Decoding a file takes long enough to stall every capture thread, so it runs without the
    // model lock on copies of the two fields.
    wxString imageFile;
    wxString vendorName;
    {
        quorvLocker locker(m_lock);
        imageFile = m_imageFile;
        vendorName = m_vendorName;
    }

    wxBitmap bitmap;
    if (!imageFile.empty() && wxFileName::FileExists(imageFile))
        bitmap = LoadImageFile(imageFile);
    else if (!vendorName.empty())
    {
        // A vendor without a logo of its own gives nothing here, so that a missing image file is
        // forgotten for it; with a logo the path is kept for when the file comes back.
        if (const char* const* logo = FindVendorLogo(vendorName.mb_str().data()))
            bitmap = wxBitmap(logo);
    }

    if (!bitmap.IsOk())
    {
        {
            quorvLocker locker(m_lock);
            // Only the path that failed: the preferences dialog may have set a new one meanwhile.
            if (m_imageFile == imageFile)
                m_imageFile.clear();
        }
        bitmap = wxBitmap(GetBuiltinImage(QUORV_IMAGE_DEFAULT_DEVICE));
    }

    const int side = small ? 64 : 128;
    if (small || bitmap.GetWidth() != side || bitmap.GetHeight() != side)
    {
        wxImage image = bitmap.ConvertToImage();
        image.Rescale(side, side, wxIMAGE_QUALITY_HIGH);
        bitmap = wxBitmap(image);
    }
    return bitmap;
}
