// The settings both fuzz targets run with: in a folder of their own under TMPDIR, never written
// back, with keys for a few (SPP, key id) pairs so that the HMAC runs.
#pragma once

#include "core/settings/prefs.h"
#include "core/settings/prefs_keys.h"

#include <wx/thread.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

inline void CreateFuzzPreferences(wxMutex* lock)
{
    const char* tmp = getenv("TMPDIR");
    const std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-fuzz-home";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    CreatePreferences(lock);
    uint8_t key[quorvPrefsKey::kKeySize];
    for (size_t i = 0; i < sizeof key; ++i)
        key[i] = uint8_t(i);
    quorvPrefsKeyList* keys = GetPreferences()->GetKeyList();
    keys->AddKey(0, 0, key);
    keys->AddKey(1, 1, key);
    keys->AddKey(7, 0x01020304, key);
}
