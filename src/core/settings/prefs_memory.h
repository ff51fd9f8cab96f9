// The message store's limits and the automatic dump, kept in "memory.tvx" in the settings folder.
#pragma once

#include "core/base/model.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_folder.h"
#include "core/base/types.h"

#include <cstdint>
#include <wx/string.h>

// Fields are read and written under the model lock; the capture threads read m_autoDump and
// m_dumpFile for every live frame.
class quorvPrefsMemory : public quorvClass
{
public:
    // The ranges the preferences dialog offers. A value read from the file outside them takes the
    // nearest end, so a damaged file cannot leave the store without room (0 blocks) or without a
    // limit.
    static constexpr uint32_t kMinBlocks = 4, kMaxBlocks = 512;
    static constexpr uint32_t kMinMessages = 10000, kMaxMessages = 1000000;
    static constexpr uint32_t kMinAge = 60, kMaxAge = 18000;
    static constexpr uint32_t kMinListLimit = 1000, kMaxListLimit = 1000000;

    // Sets the defaults, creating the program's temporary folder for the default dump file, and
    // reads "memory.tvx" in the settings folder.
    quorvPrefsMemory(wxMutex* lock, quorvSettingsFolderRef folder);
    // Writes the file.
    ~quorvPrefsMemory() override;

    // The file is reached only through the settings folder.
    quorvSettingsPartFile m_file;
    int32_t m_mode = QUORV_MEMORY_MODE_USAGE;
    uint32_t m_maxBlocks = 16; // 4 MiB blocks
    uint32_t m_maxMessages = 100000;
    uint32_t m_maxAge = 900; // seconds
    uint32_t m_listLimit = 1000000;
    bool m_autoDump = false;
    wxString m_dumpFile;
};
