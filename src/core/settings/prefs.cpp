#include "core/settings/prefs.h"
#include "core/base/log.h"
#include "core/base/own_folder.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs_colouring.h"
#include "core/settings/prefs_devices.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_keys.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/prefs_memory.h"
#include "core/settings/prefs_notif.h"
#include "core/settings/prefs_oui.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <wx/stdpaths.h>

namespace
{
quorvPrefs* g_prefs = nullptr;

// The event line for settings that are not kept. Run as root with another user's home (sudo -E),
// the folder is that user's: the way out is a run that has a settings folder of its own.
wxString NoticeFor(const quorvSettingsFolder& folder)
{
    if (folder.IsUsed())
        return wxString();
    wxString text = "Settings are not kept: " + folder.GetRefusal() + ".";
    if (geteuid() == 0)
        text += " To keep settings, run Quorvane as yourself after giving it the capture rights "
                "(setcap cap_net_raw+eip on the program), or with plain sudo, which keeps "
                "root's own settings.";
    return text;
}
} // namespace

wxString MakeImagesFolder(const wxString& exePath, bool* writable)
{
    wxString folder;
    if (!exePath.empty())
        folder = exePath.BeforeLast('/') + "/";
    folder += "images";
    // Device images are picked from here by the device preferences dialog: nobody but the owner
    // may put pictures there, whatever the umask of the run that made it, and a folder of another
    // user's (root running a user's build) is only read.
    const quorvOwnFolder::Rules rules = {0755, S_IWGRP | S_IWOTH};
    const std::string local = quorvToLocal(folder);
    const quorvOwnFolder images =
        local.empty()
            ? quorvOwnFolder()
            : quorvOwnFolder::OpenInside(quorvOwnFolder::OpenPlace(quorvParentOf(local)), "images", rules);
    if (writable)
        *writable = images.IsOpen();
    return folder + "/";
}

quorvPrefs::quorvPrefs(wxMutex* lock, int32_t fileInterfaceIndex)
    : quorvClass(QUORV_CLASS_PREFS, lock),
      m_folder(quorvSettingsFolder::OpenUserFolder(wxStandardPaths::Get().GetUserLocalDataDir())),
      m_settingsNotice(NoticeFor(*m_folder)),
      m_imagesDir(MakeImagesFolder(wxStandardPaths::Get().GetExecutablePath(), &m_imagesWritable)),
      m_filters(new quorvPrefsFilters(lock, m_folder, fileInterfaceIndex)),
      m_layout(new quorvPrefsLayout(lock, m_folder)), m_colouring(new quorvPrefsColouring(lock, m_folder)),
      m_ouiList(new quorvPrefsOuiList(lock)), m_devList(new quorvPrefsDevList(lock, m_folder)),
      m_memory(new quorvPrefsMemory(lock, m_folder)), m_notif(new quorvPrefsNotif(lock, m_folder)),
      m_keyList(new quorvPrefsKeyList(lock, m_folder))
{
}

quorvPrefs::~quorvPrefs()
{
    // A part still held elsewhere (the filters during a capture) writes its file when that holder
    // lets go.
    m_filters->Release();
    m_layout->Release();
    m_colouring->Release();
    m_ouiList->Release();
    m_devList->Release();
    m_memory->Release();
    m_notif->Release();
    m_keyList->Release();
}

quorvPrefsFilters* quorvPrefs::GetFilters() const
{
    return ReadLocked(m_filters);
}
quorvPrefsLayout* quorvPrefs::GetLayout() const
{
    return ReadLocked(m_layout);
}
quorvPrefsColouring* quorvPrefs::GetColouring() const
{
    return ReadLocked(m_colouring);
}
quorvPrefsOuiList* quorvPrefs::GetOuiList() const
{
    return ReadLocked(m_ouiList);
}
quorvPrefsDevList* quorvPrefs::GetDevList() const
{
    return ReadLocked(m_devList);
}
quorvPrefsMemory* quorvPrefs::GetMemory() const
{
    return ReadLocked(m_memory);
}
quorvPrefsNotif* quorvPrefs::GetNotif() const
{
    return ReadLocked(m_notif);
}
quorvPrefsKeyList* quorvPrefs::GetKeyList() const
{
    return ReadLocked(m_keyList);
}
wxString quorvPrefs::GetImagesDir() const
{
    return ReadLocked(m_imagesDir);
}
bool quorvPrefs::CanSaveImages() const
{
    return ReadLocked(m_imagesWritable);
}
wxString quorvPrefs::GetSettingsNotice() const
{
    return ReadLocked(m_settingsNotice);
}

void CreatePreferences(wxMutex* lock)
{
    CreatePreferences(lock, PcapGetFileInterfaceIndex());
}

void CreatePreferences(wxMutex* lock, int32_t fileInterfaceIndex)
{
    quorvReleaseAndClear(g_prefs);
    g_prefs = new quorvPrefs(lock, fileInterfaceIndex);
}

quorvPrefs* GetPreferences()
{
    return g_prefs;
}

void ReleasePreferences()
{
    quorvReleaseAndClear(g_prefs);
}

quorvPrefsDev* FindDevicePrefs(const PtpPortIdentity& portIdentity)
{
    quorvPrefs* prefs = g_prefs;
    return prefs ? prefs->GetDevList()->FindDevice(portIdentity) : nullptr;
}

quorvPrefsOui* FindVendorByMac(const uint8_t* address)
{
    quorvPrefs* prefs = g_prefs;
    return prefs ? prefs->GetOuiList()->FindByMac(address) : nullptr;
}
