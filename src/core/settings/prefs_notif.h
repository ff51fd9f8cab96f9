// When desktop notifications are raised, per kind of event; kept in "notifications.tvx" in the
// settings folder.
#pragma once

#include "core/base/model.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_folder.h"
#include "core/base/types.h"

#include <cstdint>
#include <wx/string.h>

// m_choices holds quorvNotifChoice values indexed by quorvNotifEvent. Only entries 0 to 7 mean
// something; the rest are kept and written back as they were read. A value that is no choice
// keeps its entry's default. Read and written under the model lock.
class quorvPrefsNotif : public quorvClass
{
public:
    static constexpr int kChoiceCount = 32;

    // Sets the defaults and reads "notifications.tvx" in the settings folder.
    quorvPrefsNotif(wxMutex* lock, quorvSettingsFolderRef folder);
    // Writes the file.
    ~quorvPrefsNotif() override;

    // The file is reached only through the settings folder.
    quorvSettingsPartFile m_file;
    int32_t m_choices[kChoiceCount];
};
