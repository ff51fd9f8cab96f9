// The one settings object: it owns every settings part and knows the program's two folders, the
// per-user settings folder and the images folder beside the executable. Each part reads its file
// when the object is created at start-up and writes it when the part's last reference goes at
// shut-down; nothing is saved in between.
#pragma once

#include "core/base/model.h"
#include "core/settings/settings_folder.h"
#include "core/wire/records.h"

#include <cstdint>
#include <wx/string.h>

class quorvPrefsFilters;
class quorvPrefsLayout;
class quorvPrefsColouring;
class quorvPrefsOuiList;
class quorvPrefsOui;
class quorvPrefsDevList;
class quorvPrefsDev;
class quorvPrefsMemory;
class quorvPrefsNotif;
class quorvPrefsKeyList;

class quorvPrefs : public quorvClass
{
public:
    // fileInterfaceIndex: see CreatePreferences.
    quorvPrefs(wxMutex* lock, int32_t fileInterfaceIndex);
    // Releases the parts; each one that nobody else holds writes its file.
    ~quorvPrefs() override;

    // The part pointers never change after construction, so they stay valid after the lock is
    // released for as long as the settings object lives. No reference is taken.
    quorvPrefsFilters* GetFilters() const;
    quorvPrefsLayout* GetLayout() const;
    quorvPrefsColouring* GetColouring() const;
    quorvPrefsOuiList* GetOuiList() const;
    quorvPrefsDevList* GetDevList() const;
    quorvPrefsMemory* GetMemory() const;
    quorvPrefsNotif* GetNotif() const;
    quorvPrefsKeyList* GetKeyList() const;
    wxString GetImagesDir() const;
    // Whether a picture may be saved into the images folder: it is a folder of the running user's
    // in a folder of theirs.
    bool CanSaveImages() const;
    // Why the user's settings are not kept this run (the settings folder is not theirs), as the
    // line the event log shows at start; empty when they are kept.
    wxString GetSettingsNotice() const;

private:
    template <typename T> T ReadLocked(const T& field) const
    {
        quorvLocker locker(m_lock);
        return field;
    }

    // Every settings file is reached through it.
    quorvSettingsFolderRef m_folder;
    wxString m_settingsNotice;
    // Declared before m_imagesDir, whose making sets it.
    bool m_imagesWritable = false;
    // Ends with "/".
    wxString m_imagesDir;
    quorvPrefsFilters* m_filters;
    quorvPrefsLayout* m_layout;
    quorvPrefsColouring* m_colouring;
    quorvPrefsOuiList* m_ouiList;
    quorvPrefsDevList* m_devList;
    quorvPrefsMemory* m_memory;
    quorvPrefsNotif* m_notif;
    quorvPrefsKeyList* m_keyList;
};

// Creates the global settings object. The filters file names capture interfaces by their index
// in the interface list, so the main frame calls this right after PcapInitialize: the index of
// the capture-file pseudo-interface (PcapGetFileInterfaceIndex()) is the number of live
// interfaces. The second form takes that index from the caller instead of the list.
void CreatePreferences(wxMutex* lock);
void CreatePreferences(wxMutex* lock, int32_t fileInterfaceIndex);
// The global settings object, or null before CreatePreferences and after ReleasePreferences. No
// reference is taken; a holder that keeps the pointer takes its own.
quorvPrefs* GetPreferences();
// Drops the creation reference and forgets the object, so a late GetPreferences gives null rather
// than a pointer that another holder's release may free at any moment.
void ReleasePreferences();

// The settings of that exact port identity, or null (also without a settings object). Callable
// from the capture threads. No reference is taken.
quorvPrefsDev* FindDevicePrefs(const PtpPortIdentity& portIdentity);
// The vendor whose OUI equals the first three bytes at address (a clock identity or MAC address),
// or null. No reference is taken.
quorvPrefsOui* FindVendorByMac(const uint8_t* address);

// "images/" beside the executable at exePath; relative when exePath is empty. Opened as
// quorvOwnFolder decides: made (0755 whatever the umask) when missing in a folder of the running
// user's, one of theirs that others may write into narrowed to 0755. writable (when given) is set
// to whether pictures may be saved there.
wxString MakeImagesFolder(const wxString& exePath, bool* writable = nullptr);
