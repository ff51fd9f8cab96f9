// The settings folder object for a test folder that holds the settings files itself.
#pragma once

#include "core/settings/settings_folder.h"

#include <string>

namespace quorvtest
{
inline quorvSettingsFolderRef SettingsFolder(const std::string& dir)
{
    return quorvSettingsFolder::OpenFolder(wxString(dir));
}
} // namespace quorvtest
