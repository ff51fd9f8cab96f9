// Settings for the device tests: every test starts from the default filters, layout and device
// settings, not from what the test before it wrote back when it released them.
#pragma once

#include "core/settings/prefs.h"
#include "core/settings/prefs_devices.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_layout.h"

#include <wx/filefn.h>

namespace quorvtest
{
inline void CreateFreshPreferences(wxMutex* lock, int32_t fileInterfaceIndex)
{
    CreatePreferences(lock, fileInterfaceIndex);
    const wxString filtersFile = GetPreferences()->GetFilters()->m_file.m_path;
    const wxString layoutFile = GetPreferences()->GetLayout()->m_file.m_path;
    const wxString devicesFile = GetPreferences()->GetDevList()->m_file.m_path;
    ReleasePreferences();
    wxRemoveFile(filtersFile);
    wxRemoveFile(layoutFile);
    wxRemoveFile(devicesFile);
    CreatePreferences(lock, fileInterfaceIndex);
}
} // namespace quorvtest
