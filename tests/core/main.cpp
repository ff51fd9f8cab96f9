// Core tests run without a display: the toolkit's base library is initialised, nothing more.
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    return RUN_ALL_TESTS();
}
