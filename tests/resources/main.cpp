// Picture tests decode XPM with wxImage, which needs the toolkit's base initialised but no display.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    wxImage::AddHandler(new wxPNGHandler);
    return RUN_ALL_TESTS();
}
