// The message list's colours by message type, kept in "colourization.tvx" in the settings folder.
#pragma once

#include "core/base/model.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_folder.h"

#include <cstdint>
#include <wx/string.h>

// Colours are the toolkit's RGB values: red in the low byte, green in the next, blue in the third.
// Fields are read and written under the model lock.
class quorvPrefsColouring : public quorvClass
{
public:
    // Sets the defaults and reads "colourization.tvx" in the settings folder.
    quorvPrefsColouring(wxMutex* lock, quorvSettingsFolderRef folder);
    // Writes the file.
    ~quorvPrefsColouring() override;

    // The file is reached only through the settings folder.
    quorvSettingsPartFile m_file;
    int32_t m_active = 1;
    int64_t m_syncColour = 0xCCFFBB;
    int64_t m_delayReqColour = 0xFFFFBB;
    int64_t m_pdelayReqColour = 0xFFE3BB;
    int64_t m_pdelayRespColour = 0xFAE377;
    int64_t m_monitoringReqColour = 0xFFBDBD;
    int64_t m_monitoringRespColour = 0xFF9393;
    int64_t m_followUpColour = 0xCEFFFF;
    int64_t m_delayRespColour = 0xFFF95F;
    int64_t m_pdelayRespFollowUpColour = 0xC3B160;
    int64_t m_announceColour = 0xC6C6FF;
    int64_t m_signallingColour = 0xF2A8FF;
    int64_t m_managementColour = 0xCCCCCC;
    int64_t m_otherColour = 0xFFFFFF;
};
