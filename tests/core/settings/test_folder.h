// Settings folders for tests.
#pragma once

#include "core/settings/settings_folder.h"

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace quorvtest
{
// A settings folder object for a test folder that holds the settings files itself, opened as it
// is (nothing made, narrowed or checked); one that cannot be opened is not used.
inline quorvSettingsFolderRef SettingsFolder(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string shown = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    return std::make_shared<const quorvSettingsFolder>(
        fd, wxString(shown), fd < 0 ? wxString(dir + " cannot be opened") : wxString());
}

// The path of "preferences/" inside the per-user folder userDir, opened and created as the
// settings object does it.
inline wxString MakePrefsFolder(const wxString& userDir)
{
    return quorvSettingsFolder::OpenUserFolder(userDir)->GetPath();
}
} // namespace quorvtest
