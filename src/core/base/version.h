// The version of the build: the CMake project version, shared by the main window's top bar and
// the about box.
#pragma once

#include <wx/string.h>

extern const int QUORV_VERSION_MAJOR_NUMBER;
extern const int QUORV_VERSION_MINOR_NUMBER;
extern const int QUORV_VERSION_PATCH_NUMBER;
extern const char* const QUORV_VERSION_SUFFIX1;
extern const char* const QUORV_VERSION_SUFFIX2;
// "v%d.%d.%d%s%s".
wxString GetVersionText();
