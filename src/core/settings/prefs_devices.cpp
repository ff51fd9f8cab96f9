#include "core/settings/prefs_devices.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_scan.h"

#include <cstring>

quorvPrefsDev::quorvPrefsDev(wxMutex* lock, const PtpPortIdentity& portIdentity, const wxString& vendorName,
                             const wxString& deviceName, const wxString& managementAddress,
                             const wxString& imageFile, int64_t backgroundColour, int64_t textColour,
                             int32_t deviceType, bool illegalMasterCheck)
    : quorvClass(QUORV_CLASS_PREFS_DEV, lock), m_portIdentity(portIdentity), m_vendorName(vendorName),
      m_deviceName(deviceName), m_managementAddress(managementAddress), m_imageFile(imageFile),
      m_backgroundColour(backgroundColour), m_textColour(textColour), m_deviceType(deviceType),
      m_illegalMasterCheck(illegalMasterCheck)
{
}

quorvPrefsDevList::quorvPrefsDevList(wxMutex* lock, const wxString& prefsDir)
    : quorvClass(QUORV_CLASS_PREFS_DEV_LIST, lock), m_path(wxString::Format("%s%s", prefsDir, "devices.tvx"))
{
    std::vector<std::string> lines;
    if (!quorvReadSettingsLines(m_path, lines))
        return;
    quorvLocker locker(m_lock);

    size_t next = 0;
    // The lines of a record after its identity line; past the end of the file they are empty.
    auto field = [&lines, &next]() -> const std::string&
    {
        static const std::string none;
        return next < lines.size() ? lines[next++] : none;
    };
    while (next < lines.size())
    {
        // Anything before an identity line is skipped: a damaged record costs only itself.
        PtpPortIdentity identity;
        if (!quorvLineScanner(lines[next++]).ReadPortIdentity(identity))
            continue;

        // Whole lines are read and then cut, so a long text never spills into the next field. They
        // are converted in the user's locale: under the C locale every non-ASCII name would be lost.
        wxString vendor = quorvFromLocalCut(field(), kMaxVendorBytes);
        wxString device = quorvFromLocalCut(field(), kMaxDeviceNameBytes);
        wxString address = quorvFromLocalCut(field(), kMaxAddressBytes);
        wxString image = quorvFromLocalCut(field(), kMaxImageBytes);

        int64_t background = quorvPrefsDev::kDefaultBackgroundColour;
        quorvLineScanner(field()).ReadInt64(background);

        // Older files end a record with the text colour alone, or with the colour and the type;
        // the missing values mean "detect the type" and "check for illegal masters". A value that
        // does not parse counts as missing, and so do the values after it.
        int64_t textColour = quorvPrefsDev::kDefaultTextColour;
        int32_t type = QUORV_TYPE_UNKNOWN;
        int32_t flag = 1;
        quorvLineScanner last(field());
        if (last.ReadInt64(textColour) && last.Expect(',') && last.ReadInt32(type) && last.Expect(','))
            last.ReadInt32(flag);

        m_devices.push_back(new quorvPrefsDev(m_lock, identity, vendor, device, address, image, background,
                                              textColour, type, flag > 0));
    }
}

quorvPrefsDevList::~quorvPrefsDevList()
{
    quorvSettingsWriter writer;
    std::vector<quorvPrefsDev*> devices;
    {
        quorvLocker locker(m_lock);
        devices.swap(m_devices);
        for (const quorvPrefsDev* dev : devices)
        {
            const uint8_t* id = dev->m_portIdentity.clockIdentity;
            writer.Printf(
                "0x%02X%02X%02X%02X%02X%02X%02X%02X:%05u\n", static_cast<unsigned>(id[0]),
                static_cast<unsigned>(id[1]), static_cast<unsigned>(id[2]), static_cast<unsigned>(id[3]),
                static_cast<unsigned>(id[4]), static_cast<unsigned>(id[5]), static_cast<unsigned>(id[6]),
                static_cast<unsigned>(id[7]), static_cast<unsigned>(dev->m_portIdentity.portNumber));
            writer.Printf("%s\n", quorvToLocalLine(dev->m_vendorName).c_str());
            writer.Printf("%s\n", quorvToLocalLine(dev->m_deviceName).c_str());
            writer.Printf("%s\n", quorvToLocalLine(dev->m_managementAddress).c_str());
            writer.Printf("%s\n", quorvToLocalLine(dev->m_imageFile).c_str());
            writer.Printf("%ld\n", static_cast<long>(dev->m_backgroundColour));
            writer.Printf("%ld, %d, %d\n", static_cast<long>(dev->m_textColour),
                          static_cast<int>(dev->m_deviceType), dev->m_illegalMasterCheck ? 1 : 0);
        }
    }
    writer.Commit(m_path);
    for (quorvPrefsDev* dev : devices)
        dev->Release();
}

quorvPrefsDev* quorvPrefsDevList::FindDevice(const PtpPortIdentity& portIdentity) const
{
    quorvLocker locker(m_lock);
    for (quorvPrefsDev* dev : m_devices)
    {
        if (dev->m_portIdentity.portNumber == portIdentity.portNumber &&
            memcmp(dev->m_portIdentity.clockIdentity, portIdentity.clockIdentity, 8) == 0)
            return dev;
    }
    return nullptr;
}

void quorvPrefsDevList::AddDevice(quorvPrefsDev* device)
{
    if (!device)
        return;
    quorvLocker locker(m_lock);
    m_devices.push_back(device);
    device->AddRef();
}
