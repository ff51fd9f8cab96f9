/*
 * Checks the built-in picture table and the lookup from a vendor name to a picture in it. The
 * picture tests fetch XPM data by number through Decode and hold the result against sizes,
 * neighbouring pictures and button groups listed here by hand. The vendor tests compare the
 * pointers the lookups return with those of the table, so nothing is decoded there. The last test
 * draws the whole table on one sheet, writes it as PNG and reads it back. The tests share only the
 * constant tables and can run in any order.
 */
#include "resources/builtin_images.h"

#include "test_util.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// Both ends belong to the range, so a single picture has first equal to last, as 223 does.
struct SizeRange
{
    int first;
    int last;
    int width;
    int height;
};

// The size every number must have, as the windows lay them out.
const SizeRange kSizes[] = {
    {0, 14, 16, 16},    {15, 110, 24, 24},    {111, 207, 32, 32},   {208, 216, 32, 32},  {217, 222, 48, 48},
    {223, 223, 64, 64}, {224, 254, 128, 128}, {255, 255, 256, 256}, {256, 256, 400, 32}, {257, 257, 600, 48},
};

// A number no range covers gives wxDefaultSize, which is -1 by -1. No decoded picture has that
// size, so a picture added without a range here fails the size test.
wxSize ExpectedSize(int n)
{
    for (const SizeRange& r : kSizes)
    {
        if (n >= r.first && n <= r.last)
            return wxSize(r.width, r.height);
    }
    return wxDefaultSize;
}

// A null table entry becomes an invalid wxImage, so callers check IsOk before they read pixels.
wxImage Decode(int n)
{
    const char* const* xpm = GetBuiltinImage(n);
    return xpm ? wxImage(xpm) : wxImage();
}

// The number of the first picture of each button and how many looks it has: normal, pressed,
// hover and, for on/off switches, on.
struct ButtonRun
{
    int first;
    int looks;
};

// The runs must follow each other without a gap: 21 has four looks, so the next run starts at 25.
// ButtonLooksDifferVisibly adds up the looks to check the total.
const ButtonRun kButtonRuns[] = {
    {15, 3}, {18, 3}, {21, 4}, {25, 3}, {28, 3}, {31, 3}, {34, 3},  {37, 3},  {40, 3},  {43, 3}, {46, 3},
    {49, 4}, {53, 3}, {56, 3}, {59, 3}, {62, 3}, {65, 3}, {68, 3},  {71, 3},  {74, 3},  {77, 3}, {80, 3},
    {83, 3}, {86, 3}, {89, 3}, {92, 4}, {96, 3}, {99, 3}, {102, 3}, {105, 3}, {108, 3},
};

// Share of pixels in which two pictures of one size differ.
double DifferingShare(const wxImage& a, const wxImage& b)
{
    // Only the RGB bytes count, not the mask. Both pictures must be valid and of one size, because
    // b is read with the pixel count of a.
    const unsigned char* pa = a.GetData();
    const unsigned char* pb = b.GetData();
    const int count = a.GetWidth() * a.GetHeight();
    int differing = 0;
    for (int i = 0; i < count; ++i)
    {
        if (std::memcmp(pa + 3 * i, pb + 3 * i, 3) != 0)
            ++differing;
    }
    return static_cast<double>(differing) / count;
}

// Upper case at even positions and lower case at odd ones: CISCO becomes CiScO.
std::string MixCase(const std::string& text)
{
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The character functions take unsigned char values; a negative char would be undefined
        // behaviour.
        unsigned char c = static_cast<unsigned char>(out[i]);
        out[i] = static_cast<char>(i % 2 ? std::tolower(c) : std::toupper(c));
    }
    return out;
}

struct VendorRow
{
    const char* prefix;
    int image;
};

// Prefixes are written in upper case, which the miss test relies on when it changes a letter. The
// numbers stop at 252, just below the default device's 253.
const VendorRow kVendors[] = {
    {"ABB", 224},        {"ADVA", 225},          {"ALBEDO", 226},     {"ARISTA", 227},   {"ATOP", 228},
    {"BECKHOFF", 229},   {"CERN", 230},          {"CISCO", 231},      {"ERICSSON", 232}, {"FLEXIBILIS", 233},
    {"GENERAL", 234},    {"HIRSCHMANN", 235},    {"IBA", 236},        {"KYLAND", 237},   {"TAVRENIC", 238},
    {"MICROCHIP", 239},  {"MICROSEMI", 240},     {"MOSER-BAER", 241}, {"NOKIA", 242},    {"OMICRON", 243},
    {"OREGANO", 244},    {"OSCILLOQUARTZ", 245}, {"QULSAR", 246},     {"ROCKWELL", 247}, {"SIEMENS", 248},
    {"SPECTRACOM", 249}, {"SYMMETRICOM", 250},   {"TEXAS", 251},      {"TRIMBLE", 252},
};
} // namespace

TEST(BuiltinImages, EveryNumberDecodesAtItsSize)
{
    for (int n = 0; n < QUORV_BUILTIN_IMAGE_COUNT; ++n)
    {
        SCOPED_TRACE(n);
        wxImage img = Decode(n);
        ASSERT_TRUE(img.IsOk());
        EXPECT_EQ(img.GetSize(), ExpectedSize(n));
    }
}

TEST(BuiltinImages, NumbersOutsideTheTableGiveNull)
{
    for (int32_t n : {258, 259, 1000, -1, -258, INT32_MIN, INT32_MAX})
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(GetBuiltinImage(n), nullptr);
    }
    // The last and first numbers still decode, so the nulls above mark the real ends of the table.
    EXPECT_EQ(Decode(257).GetSize(), wxSize(600, 48));
    EXPECT_EQ(Decode(0).GetSize(), wxSize(16, 16));
}

// A number that shows the wrong picture usually shows a copy of another one.
TEST(BuiltinImages, EveryPictureIsDistinct)
{
    std::set<std::string> seen;
    for (int n = 0; n < QUORV_BUILTIN_IMAGE_COUNT; ++n)
    {
        wxImage img = Decode(n);
        ASSERT_TRUE(img.IsOk()) << n;
        // The length is passed explicitly because pixel data can hold zero bytes, which would cut
        // a C string short.
        std::string key(reinterpret_cast<const char*>(img.GetData()),
                        static_cast<size_t>(img.GetWidth()) * img.GetHeight() * 3);
        key += std::to_string(img.GetWidth());
        EXPECT_TRUE(seen.insert(key).second) << "picture " << n << " repeats an earlier one";
    }
}

// Normal, pressed, hover (and on) must be told apart at a glance, in both sizes; the large
// button of a small picture n is n + 97.
TEST(BuiltinImages, ButtonLooksDifferVisibly)
{
    int covered = 0;
    for (const ButtonRun& run : kButtonRuns)
    {
        // The offset carries 15 to 112 and 110 to 207, the last of the 32 by 32 pictures.
        for (int offset : {0, 97})
        {
            std::vector<wxImage> looks;
            for (int k = 0; k < run.looks; ++k)
                looks.push_back(Decode(run.first + offset + k));
            for (int a = 0; a < run.looks; ++a)
            {
                for (int b = a + 1; b < run.looks; ++b)
                {
                    // For a 24 by 24 button, 576 pixels, more than 115 must differ.
                    EXPECT_GT(DifferingShare(looks[a], looks[b]), 0.2)
                        << "buttons " << run.first + offset + a << " and " << run.first + offset + b;
                }
            }
        }
        covered += run.looks;
    }
    // Fails when a run is missing or has the wrong number of looks; 28 runs of three and three of
    // four give 96.
    EXPECT_EQ(covered, 110 - 15 + 1);
}

TEST(BuiltinImages, SmallPicturesKeepTheirCornersTransparent)
{
    // Round lamps and tiles sit on coloured panels; a square of background would show.
    for (int n : {0, 1, 2, 3, 4, 5, 15, 112, 208, 223})
    {
        wxImage img = Decode(n);
        ASSERT_TRUE(img.HasMask()) << n;
        EXPECT_TRUE(img.IsTransparent(0, 0)) << n;
    }
}

TEST(VendorLogo, EveryPrefixSelectsItsTile)
{
    for (const VendorRow& row : kVendors)
    {
        SCOPED_TRACE(row.prefix);
        const char* const* expected = GetBuiltinImage(row.image);
        std::string prefix = row.prefix;
        EXPECT_EQ(GetVendorLogo(prefix.c_str()), expected);
        EXPECT_EQ(GetVendorLogo(MixCase(prefix).c_str()), expected);
        EXPECT_EQ(GetVendorLogo((MixCase(prefix) + " Networks GmbH").c_str()), expected);
        std::string lower;
        for (char c : prefix)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The character after the prefix need not be a space.
        EXPECT_EQ(GetVendorLogo((lower + "-x").c_str()), expected);
        EXPECT_EQ(FindVendorLogo((lower + "-x").c_str()), expected);
    }
    EXPECT_EQ(GetVendorLogo("cisco Systems"), GetBuiltinImage(231));
    EXPECT_EQ(FindVendorLogo("cisco Systems"), GetBuiltinImage(231));
}

TEST(VendorLogo, NamesThatMatchNoPrefixGiveTheDefaultDevice)
{
    const char* const* fallback = GetBuiltinImage(253);
    for (const VendorRow& row : kVendors)
    {
        std::string prefix = row.prefix;
        SCOPED_TRACE(prefix);
        // Shorter than the prefix.
        EXPECT_EQ(GetVendorLogo(prefix.substr(0, prefix.size() - 1).c_str()), fallback);
        // One of the first characters differs.
        for (size_t at : {size_t(0), prefix.size() - 1})
        {
            // The added letters keep the name longer than the prefix, so only the changed letter
            // can cause the miss.
            std::string miss = prefix + "ABC";
            // Z steps back to Y to stay a letter. CISCO gives DISCOABC, then CISCPABC.
            miss[at] = miss[at] == 'Z' ? 'Y' : static_cast<char>(miss[at] + 1);
            EXPECT_EQ(GetVendorLogo(miss.c_str()), fallback) << miss;
            EXPECT_EQ(FindVendorLogo(miss.c_str()), nullptr) << miss;
        }
    }
    EXPECT_EQ(GetVendorLogo(""), fallback);
    EXPECT_EQ(GetVendorLogo(nullptr), fallback);
    EXPECT_EQ(GetVendorLogo(" CISCO"), fallback);
    // The lookup that tells "no tile" apart says so instead of naming the default picture.
    for (const char* name : {"", " CISCO", "Acme", "AB"})
        EXPECT_EQ(FindVendorLogo(name), nullptr) << name;
    EXPECT_EQ(FindVendorLogo(nullptr), nullptr);
    // Bytes of a multi-byte character never fold onto a letter.
    EXPECT_EQ(GetVendorLogo("\xc3\x81"
                            "BB"),
              fallback);
}

// Lays every picture out on one sheet for a look by eye; QUORV_CONTACT_SHEET names the file
// to keep, otherwise it goes to a temporary folder.
TEST(BuiltinImages, ContactSheet)
{
    quorvtest::ScopedTempDir tmp;
    const char* wanted = std::getenv("QUORV_CONTACT_SHEET");
    // An empty variable counts as unset.
    const std::string path = wanted && *wanted ? wanted : tmp.File("contact.png");

    const int cols = 16, cell = 140, label = 0;
    int x = 0, y = 0, rowHeight = 0;
    std::vector<wxPoint> at(QUORV_BUILTIN_IMAGE_COUNT);
    for (int n = 0; n < QUORV_BUILTIN_IMAGE_COUNT; ++n)
    {
        wxSize s = ExpectedSize(n);
        // Pictures up to 132 wide take a 140 cell; wider ones take their width plus a margin of 4
        // on each side, so 256 takes 264.
        int w = s.GetWidth() > cell - 8 ? s.GetWidth() + 8 : cell;
        // Picture 255 would reach 2100 + 264 = 2364, beyond the sheet's 2240, and so starts a new
        // row.
        if (x + w > cols * cell)
        {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        at[n] = wxPoint(x + 4, y + 4);
        x += w;
        rowHeight = std::max(rowHeight, std::max(cell, s.GetHeight() + 8 + label));
    }
    // The last row was never added to y, so its height is added here: 2240 + 264 = 2504.
    wxImage sheet(cols * cell, y + rowHeight);
    sheet.SetRGB(wxRect(0, 0, sheet.GetWidth(), sheet.GetHeight()), 150, 160, 172);
    for (int n = 0; n < QUORV_BUILTIN_IMAGE_COUNT; ++n)
    {
        wxImage img = Decode(n);
        ASSERT_TRUE(img.IsOk()) << n;
        // Positions were planned from the unscaled sizes, so an enlarged picture must still fit
        // its cell: 32 times 4 and 64 times 2 both give 128. Nearest-neighbour scaling blends no
        // new colours into the pixels.
        if (img.GetWidth() <= 32)
            img.Rescale(img.GetWidth() * 4, img.GetHeight() * 4, wxIMAGE_QUALITY_NEAREST);
        else if (img.GetWidth() <= 64)
            img.Rescale(img.GetWidth() * 2, img.GetHeight() * 2, wxIMAGE_QUALITY_NEAREST);
        sheet.Paste(img, at[n].x, at[n].y, wxIMAGE_ALPHA_BLEND_COMPOSE);
    }
    // Saving and reading back both need wxWidgets' PNG handler to be registered already.
    ASSERT_TRUE(sheet.SaveFile(path, wxBITMAP_TYPE_PNG));
    wxImage back(path, wxBITMAP_TYPE_PNG);
    EXPECT_EQ(back.GetSize(), sheet.GetSize());
}
