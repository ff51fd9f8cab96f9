// What the user set for single devices (names, image, colours, type, illegal-master check), kept
// in "devices.tvx" in the settings folder.
#pragma once

#include "core/base/model.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_folder.h"
#include "core/wire/records.h"
#include "core/base/types.h"

#include <cstdint>
#include <vector>
#include <wx/string.h>

// The settings of one port identity. Fields are read and changed in place under the model lock.
class quorvPrefsDev : public quorvClass
{
public:
    // What a device record starts with when nothing else is known.
    static constexpr int64_t kDefaultBackgroundColour = 0xFFFFFF;
    static constexpr int64_t kDefaultTextColour = 0x525252;

    quorvPrefsDev(wxMutex* lock, const PtpPortIdentity& portIdentity, const wxString& vendorName,
                  const wxString& deviceName, const wxString& managementAddress, const wxString& imageFile,
                  int64_t backgroundColour, int64_t textColour, int32_t deviceType, bool illegalMasterCheck);

    PtpPortIdentity m_portIdentity;
    wxString m_vendorName;
    wxString m_deviceName;
    wxString m_managementAddress;
    wxString m_imageFile; // full path; empty means no image
    int64_t m_backgroundColour;
    int64_t m_textColour;
    int32_t m_deviceType; // quorvDeviceType, or -1 to detect it
    bool m_illegalMasterCheck;
};

class quorvPrefsDevList : public quorvClass
{
public:
    // Longest texts taken from the file: the names and the address in characters, as many as the
    // device preferences dialog accepts, so that whatever it took comes back whole; the image
    // path in bytes.
    static constexpr size_t kMaxVendorChars = 32;
    static constexpr size_t kMaxDeviceNameChars = 32;
    static constexpr size_t kMaxAddressChars = 256;
    static constexpr size_t kMaxImageBytes = 4095;

    // Reads "devices.tvx" in the settings folder.
    quorvPrefsDevList(wxMutex* lock, quorvSettingsFolderRef folder);
    // Writes the file and releases every entry.
    ~quorvPrefsDevList() override;

    // The first entry whose clock identity and port number both equal the argument's. The match is
    // exact: 0xFFFF is an ordinary port number here, not "all ports". No reference is taken.
    quorvPrefsDev* FindDevice(const PtpPortIdentity& portIdentity) const;
    // Appends the entry and takes a reference of the list's own; the caller keeps its reference.
    void AddDevice(quorvPrefsDev* device);

    // The file is reached only through the settings folder.
    quorvSettingsPartFile m_file;
    std::vector<quorvPrefsDev*> m_devices; // the list holds one reference on each
};
