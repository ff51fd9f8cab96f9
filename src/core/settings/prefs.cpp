#include "core/settings/prefs.h"
#include "core/base/log.h"
#include "core/base/temp_folder.h"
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

#include <sys/stat.h>

#include <wx/stdpaths.h>

namespace
{
quorvPrefs* g_prefs = nullptr;

void MakeFolder(const wxString& path)
{
    std::string bytes = quorvToLocal(path);
    struct stat st;
    if (!bytes.empty() && stat(bytes.c_str(), &st) != 0)
        mkdir(bytes.c_str(), 0777);
}

// The settings hold the keys that authentication is checked with: another user who could put
// names into these folders could replace them with keys of their own.
void MakePrivateFolder(const wxString& path)
{
    std::string bytes = quorvToLocal(path);
    // With a trailing "/" a link would be followed.
    while (bytes.size() > 1 && bytes.back() == '/')
        bytes.pop_back();
    mode_t before = 0;
    if (!bytes.empty() && quorvMakePrivateFolder(bytes.c_str(), S_IWGRP | S_IWOTH, &before))
        LogMessage(QUORV_LOG_WARNING,
                   "Settings folder %s could be written by other users (mode %04o): narrowed to %04o",
                   bytes.c_str(), static_cast<unsigned>(before), static_cast<unsigned>(before & 0700));
}
} // namespace

wxString MakePrefsFolder(const wxString& userDir)
{
    MakePrivateFolder(userDir);
    wxString folder = userDir;
    if (!folder.EndsWith("/") && !folder.EndsWith("\\"))
        folder += "/";
    folder += "preferences";
    MakePrivateFolder(folder);
    return folder + "/";
}

wxString MakeImagesFolder(const wxString& exePath)
{
    wxString folder;
    if (!exePath.empty())
        folder = exePath.BeforeLast('/') + "/";
    folder += "images";
    MakeFolder(folder);
    return folder + "/";
}

quorvPrefs::quorvPrefs(wxMutex* lock, int32_t fileInterfaceIndex)
    : quorvClass(QUORV_CLASS_PREFS, lock),
      m_prefsDir(MakePrefsFolder(wxStandardPaths::Get().GetUserLocalDataDir())),
      m_imagesDir(MakeImagesFolder(wxStandardPaths::Get().GetExecutablePath())),
      m_filters(new quorvPrefsFilters(lock, m_prefsDir, fileInterfaceIndex)),
      m_layout(new quorvPrefsLayout(lock, m_prefsDir)),
      m_colouring(new quorvPrefsColouring(lock, m_prefsDir)), m_ouiList(new quorvPrefsOuiList(lock)),
      m_devList(new quorvPrefsDevList(lock, m_prefsDir)), m_memory(new quorvPrefsMemory(lock, m_prefsDir)),
      m_notif(new quorvPrefsNotif(lock, m_prefsDir)), m_keyList(new quorvPrefsKeyList(lock, m_prefsDir))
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
