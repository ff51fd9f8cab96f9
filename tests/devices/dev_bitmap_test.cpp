/*
 * Checks which picture quorvDev::GetBitmap picks and how it makes it: the device's image file
 * first, a vendor logo if that file is missing, otherwise the default picture, at 128 or 64 pixels
 * a side. The tests set the path and vendor name directly on the fixture's device, then compare
 * pixels and look at whether the path was kept or cleared. From SetUp to TearDown the toolkit's
 * log goes to a collector, and a single message there fails the test. One test adds its own image
 * handler to find out from a second thread whether the model lock is free during decoding.
 */
#include "core/model/dev.h"
#include "core/base/log.h"
#include "gui_main.h"
#include "resources/builtin_images.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stream.h>

namespace
{
// The toolkit's log, caught while a test runs: an error there would pop up as a message box.
class CollectingLog : public wxLog
{
public:
    std::vector<wxString> m_texts;

protected:
    // The level is ignored, so a mere warning or notice that gets here counts as much as an error.
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { m_texts.push_back(text); }
};

// Decodes files that start with its magic and records whether another thread could take the
// model lock meanwhile.
class LockProbeHandler : public wxImageHandler
{
public:
    // Both pointers are borrowed. They must outlive the handler, so the test removes it from
    // wxImage before its own variable goes.
    LockProbeHandler(wxMutex* lock, std::atomic<int>* lockFree) : m_lock(lock), m_lockFree(lockFree)
    {
        m_name = "lock probe";
        m_extension = "qprobe";
        m_type = wxBITMAP_TYPE_PICT;
    }
    static constexpr const char* MAGIC = "QPROBE";

    bool LoadFile(wxImage* image, wxInputStream&, bool, int) override
    {
        // The probe needs a thread of its own because the model lock is recursive: on the thread
        // that holds it, TryLock would succeed and prove nothing. It must be TryLock, since a
        // blocking Lock would hang with the holder waiting in join.
        std::thread probe(
            [this]
            {
                const bool free = m_lock->TryLock() == wxMUTEX_NO_ERROR;
                if (free)
                    m_lock->Unlock();
                *m_lockFree = free ? 1 : 0;
            });
        probe.join();
        // 32 pixels a side is neither of the device's sizes, so the test also sees this picture
        // being rescaled.
        image->Create(32, 32);
        image->SetRGB(wxRect(0, 0, 32, 32), 0, 200, 0);
        return true;
    }

protected:
    bool DoCanRead(wxInputStream& stream) override
    {
        char head[6] = {};
        // A file shorter than the magic gives a short LastRead and is refused. The buffer has no
        // terminating zero, hence the string with an explicit length.
        return stream.Read(head, sizeof(head)).LastRead() == sizeof(head) &&
               std::string(head, sizeof(head)) == MAGIC;
    }

private:
    wxMutex* m_lock;
    std::atomic<int>* m_lockFree;
};

class DevBitmapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Handlers are global to wxImage and stay for the next test, so PNG is added only once.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        const PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01}, 1};
        m_device = new quorvDev(&m_lock, identity, nullptr, true);
        // The tests start without a vendor, whatever the constructor derived from the identity.
        m_device->m_vendorName.clear();
        m_oldLog = wxLog::SetActiveTarget(&m_toolkitLog);
    }
    void TearDown() override
    {
        // The collector is a member of the fixture, so the old target has to be back before the
        // fixture is destroyed.
        wxLog::SetActiveTarget(m_oldLog);
        m_device->Release();
        // front() is evaluated only when the check fails, and then the list has an element.
        EXPECT_TRUE(m_toolkitLog.m_texts.empty()) << m_toolkitLog.m_texts.front();
    }

    // A PNG of one colour, or with a pattern that any rescaling would blur.
    std::string WritePng(const char* name, int width, int height, bool checkered = false)
    {
        wxImage image(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Neighbouring pixels alternate between black and the colour, so any resampling
                // mixes them and changes their values.
                const bool dark = checkered && ((x + y) % 2);
                image.SetRGB(x, y, dark ? 0 : 200, dark ? 0 : 30, dark ? 0 : 40);
            }
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
        return path;
    }

    void SetImageFile(const std::string& path) { m_device->m_imageFile = wxString::FromUTF8(path.c_str()); }

    quorvtest::ScopedTempDir m_dir;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvDev* m_device = nullptr;
    CollectingLog m_toolkitLog;
    wxLog* m_oldLog = nullptr;
};

// True when every opaque pixel of the expected picture has the same colour in the bitmap.
bool ShowsPicture(const wxBitmap& bitmap, const wxImage& expected)
{
    const wxImage shown = bitmap.ConvertToImage();
    // Compared first, as the loop reads both pictures with the same coordinates.
    if (shown.GetSize() != expected.GetSize())
        return false;
    for (int y = 0; y < expected.GetHeight(); ++y)
        for (int x = 0; x < expected.GetWidth(); ++x)
        {
            // The colour under a transparent pixel is not visible and may change in the conversion
            // to a bitmap.
            if (expected.IsTransparent(x, y))
                continue;
            if (shown.GetRed(x, y) != expected.GetRed(x, y) ||
                shown.GetGreen(x, y) != expected.GetGreen(x, y) ||
                shown.GetBlue(x, y) != expected.GetBlue(x, y))
                return false;
        }
    return true;
}

wxImage Builtin(int number, int side = 128)
{
    wxImage image(GetBuiltinImage(number));
    if (side != 128)
        image.Rescale(side, side, wxIMAGE_QUALITY_HIGH);
    return image;
}

TEST_F(DevBitmapTest, DefaultPictureWithoutFileOrVendor)
{
    const wxBitmap large = m_device->GetBitmap(false);
    ASSERT_TRUE(large.IsOk());
    EXPECT_EQ(large.GetSize(), wxSize(128, 128));
    EXPECT_TRUE(ShowsPicture(large, Builtin(QUORV_IMAGE_DEFAULT_DEVICE)));

    const wxBitmap small = m_device->GetBitmap(true);
    EXPECT_EQ(small.GetSize(), wxSize(64, 64));
}

TEST_F(DevBitmapTest, VendorLogoStandsInForAMissingFileAndKeepsItsPath)
{
    const std::string missing = m_dir.File("gone.png");
    SetImageFile(missing);
    // The odd case and the extra word show that the logo is found without an exact match of the
    // name.
    m_device->m_vendorName = "cisco Systems";
    const wxBitmap bitmap = m_device->GetBitmap(false);
    EXPECT_EQ(bitmap.GetSize(), wxSize(128, 128));
    EXPECT_TRUE(ShowsPicture(bitmap, Builtin(231)));
    // The logo only stands in: the path stays, unlike in the next test, where there is no logo.
    EXPECT_EQ(m_device->m_imageFile, wxString::FromUTF8(missing.c_str()));
    EXPECT_EQ(m_device->GetBitmap(true).GetSize(), wxSize(64, 64));
}

TEST_F(DevBitmapTest, MissingFileOfAVendorWithoutLogoIsForgotten)
{
    struct Case
    {
        const char* what;
        const char* vendor;
        bool directory; // the path names a folder, not a regular file
    };
    const Case cases[] = {
        {"vendor without a logo", "Acme", false},
        {"no vendor", "", false},
        {"a folder is no image file", "Acme", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set again for each case, because GetBitmap clears the path.
        SetImageFile(c.directory ? m_dir.Path() : m_dir.File("gone.png"));
        m_device->m_vendorName = c.vendor;
        const wxBitmap bitmap = m_device->GetBitmap(false);
        EXPECT_TRUE(ShowsPicture(bitmap, Builtin(QUORV_IMAGE_DEFAULT_DEVICE)));
        EXPECT_TRUE(m_device->m_imageFile.empty());
    }
}

TEST_F(DevBitmapTest, ImageFileWinsAndIsRescaled)
{
    SetImageFile(WritePng("wide.png", 300, 200));
    // A vendor with a logo, so the test would show the logo if the file did not win.
    m_device->m_vendorName = "CISCO";
    const wxBitmap large = m_device->GetBitmap(false);
    ASSERT_EQ(large.GetSize(), wxSize(128, 128));
    const wxImage shown = large.ConvertToImage();
    // The centre has the file's colour however the 300 x 200 picture is fitted into the square.
    EXPECT_EQ(shown.GetRed(64, 64), 200);
    EXPECT_EQ(shown.GetGreen(64, 64), 30);
    EXPECT_EQ(m_device->GetBitmap(true).GetSize(), wxSize(64, 64));
    EXPECT_FALSE(m_device->m_imageFile.empty());
}

TEST_F(DevBitmapTest, PictureOfTheRightSizeIsNotResampled)
{
    SetImageFile(WritePng("exact.png", 128, 128, true));
    const wxBitmap bitmap = m_device->GetBitmap(false);
    // The file is read again through the device's path, so the path must have been kept as well.
    EXPECT_TRUE(ShowsPicture(bitmap, wxImage(m_device->m_imageFile, wxBITMAP_TYPE_PNG)));
}

TEST_F(DevBitmapTest, FileThatDoesNotLoadGoesToTheDiagnosticLogOnly)
{
    LogInit(QUORV_LOG_INFO, "log.txt");
    const std::string broken = m_dir.File("broken.png");
    // A valid PNG signature with no image behind it: the file is recognised as PNG and fails only
    // when decoded.
    quorvtest::WriteFile(broken, "\x89PNG\r\n\x1a\n not really");
    SetImageFile(broken);
    m_device->m_vendorName = "CISCO"; // an existing file wins, even one that does not load
    const wxBitmap bitmap = m_device->GetBitmap(false);
    EXPECT_TRUE(ShowsPicture(bitmap, Builtin(QUORV_IMAGE_DEFAULT_DEVICE)));
    EXPECT_TRUE(m_device->m_imageFile.empty());
    // The path is fetched while the log is open, and the file is read after LogRelease has closed
    // it.
    const std::string logPath = std::string(LogGetFilePath().utf8_str());
    LogRelease();
    EXPECT_NE(quorvtest::ReadFile(logPath).find(broken), std::string::npos);
}

TEST_F(DevBitmapTest, ImageIsDecodedWithoutTheModelLock)
{
    // Stays -1 if the handler is not called; 0 means the lock was held, 1 that it was free. Only 1
    // passes.
    std::atomic<int> lockFree{-1};
    // wxImage owns the handler from here on, and RemoveHandler deletes it by the name set in its
    // constructor.
    wxImage::AddHandler(new LockProbeHandler(&m_lock, &lockFree));
    const std::string path = m_dir.File("probe.qprobe");
    quorvtest::WriteFile(path, std::string(LockProbeHandler::MAGIC) + "payload");
    SetImageFile(path);
    const wxBitmap bitmap = m_device->GetBitmap(false);
    wxImage::RemoveHandler("lock probe");
    EXPECT_EQ(lockFree.load(), 1) << "the probe handler did not run, or ran under the model lock";
    EXPECT_EQ(bitmap.GetSize(), wxSize(128, 128));
    EXPECT_EQ(bitmap.ConvertToImage().GetGreen(64, 64), 200);
}
} // namespace
