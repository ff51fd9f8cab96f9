// The window layout settings: the main window's rectangle, splitter ratios, hidden and detached
// panels, the message list's update rate, visible columns, automatic deletion of inactive devices
// and the last capture folders. Read from "layout.tvx" when the part is created and written back
// when its last reference is dropped. The windows read and write the fields directly, under the
// model lock.
#pragma once

#include "core/base/model.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_folder.h"
#include "core/base/types.h"

#include <cstdint>
#include <wx/string.h>

class quorvPrefsLayout : public quorvClass
{
public:
    static const int kColumnCount = 32;

    // Whether the Update Rate menu offers this rate (200 to 1000 ms in steps of 100, 2000 to 5000
    // in steps of 1000): the main timer runs the list update every rate / 100 ticks, so any other
    // value would give a period of zero ticks or one that the menu cannot show.
    static bool IsOfferedUpdateRate(int32_t milliseconds);

    quorvPrefsLayout(wxMutex* lock, quorvSettingsFolderRef folder);
    // Writes the file.
    ~quorvPrefsLayout() override;

    // The file is reached only through the settings folder.
    quorvSettingsPartFile m_file;
    // -1 in any of the four: start maximised. A maximised window stores 0, 0, -1, -1.
    int32_t m_frameX;
    int32_t m_frameY;
    int32_t m_frameWidth;
    int32_t m_frameHeight;
    // Sash position over splitter size, 0 to 1.
    double m_mainSashRatio;
    double m_messagesSashRatio;
    double m_detailsSashRatio;
    double m_devicesSashRatio;
    // Indexed by quorvLayoutPanel.
    bool m_panelHidden[QUORV_PANEL_COUNT];
    // Detached window x, y, width, height per panel; -1 = never detached.
    int32_t m_panelRect[QUORV_PANEL_COUNT][4];
    // Milliseconds.
    int32_t m_updateRate;
    // By list column and tree column; entries that belong to no column are kept as they are.
    bool m_messageColumns[kColumnCount];
    bool m_deviceColumns[kColumnCount];
    bool m_autoDelete;
    // Seconds.
    int32_t m_inactivityDuration;
    wxString m_openDir;
    wxString m_saveDir;

private:
    void SetDefaults();
    void Read();
    void Write() const;
};
