#include "core/settings/prefs_devices.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_scan.h"

#include <algorithm>
#include <climits>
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

namespace
{
// A record is its identity line and six more: vendor, device name, address, image, background
// colour, and the text colour with the type and the check flag.
constexpr size_t kRecordLines = 7;
constexpr int64_t kMaxColour = 0xFFFFFF;

bool IsIdentityLine(const std::string& line)
{
    PtpPortIdentity identity;
    return quorvLineScanner(line).ReadPortIdentity(identity);
}

// Whether the two number lines of a record read cleanly: "%ld", then "%ld" with up to two
// ", %d" after it (older files end a record early).
bool NumbersReadCleanly(const std::string& background, const std::string& last)
{
    int64_t colour;
    int32_t value;
    quorvLineScanner first(background);
    if (!first.ReadInt64(colour) || !first.RestIsBlank())
        return false;
    quorvLineScanner second(last);
    if (!second.ReadInt64(colour))
        return false;
    for (int i = 0; i < 2 && second.Expect(','); ++i)
        if (!second.ReadInt32(value))
            return false;
    return second.RestIsBlank();
}

// The first maxChars characters of a line. No character takes more than MB_LEN_MAX bytes, so the
// byte cut before the conversion never shortens a text that fits.
wxString FromLocalCutChars(const std::string& line, size_t maxChars)
{
    return quorvFromLocalCut(line, maxChars * MB_LEN_MAX).Left(maxChars);
}
} // namespace

quorvPrefsDevList::quorvPrefsDevList(wxMutex* lock, quorvSettingsFolderRef folder)
    : quorvClass(QUORV_CLASS_PREFS_DEV_LIST, lock), m_file(folder, "devices.tvx")
{
    std::vector<std::string> lines;
    if (m_file.LoadLines(lines) != quorvSettingsSource::Read)
        return;
    quorvLocker locker(m_lock);

    // The lines of a record; past the end of the file they are empty.
    auto line = [&lines](size_t i) -> const std::string&
    {
        static const std::string none;
        return i < lines.size() ? lines[i] : none;
    };
    size_t next = 0;
    while (next < lines.size())
    {
        // Anything before an identity line is skipped.
        const size_t first = next++;
        PtpPortIdentity identity;
        if (!quorvLineScanner(lines[first]).ReadPortIdentity(identity))
            continue;

        // A record that lost lines takes the next record's identity line among its own, and its
        // number lines no longer read. It is dropped and reading resumes at that identity line, so
        // a damaged record costs only itself. A name that merely looks like an identity does not
        // split an intact record: its numbers still read.
        const size_t end = std::min(first + kRecordLines, lines.size());
        size_t intruder = first + 1;
        while (intruder < end && !IsIdentityLine(lines[intruder]))
            ++intruder;
        if (intruder < end && !NumbersReadCleanly(line(first + 5), line(first + 6)))
        {
            next = intruder;
            continue;
        }
        next = first + kRecordLines;

        // Whole lines are read and then cut, so a long text never spills into the next field. They
        // are converted in the user's locale: under the C locale every non-ASCII name would be lost.
        wxString vendor = FromLocalCutChars(line(first + 1), kMaxVendorChars);
        wxString device = FromLocalCutChars(line(first + 2), kMaxDeviceNameChars);
        wxString address = FromLocalCutChars(line(first + 3), kMaxAddressChars);
        wxString image = quorvFromLocalCut(line(first + 4), kMaxImageBytes);

        // Colours are RGB values in 24 bits and the type a quorvDeviceType; a value outside its
        // range keeps the default like one that does not parse.
        int64_t value;
        int64_t background = quorvPrefsDev::kDefaultBackgroundColour;
        if (quorvLineScanner(line(first + 5)).ReadInt64(value) && quorvInRange(value, 0, kMaxColour))
            background = value;

        // Older files end a record with the text colour alone, or with the colour and the type;
        // the missing values mean "detect the type" and "check for illegal masters". A value that
        // does not parse counts as missing, and so do the values after it.
        int64_t textColour = quorvPrefsDev::kDefaultTextColour;
        int32_t type = QUORV_TYPE_UNKNOWN;
        int32_t flag = 1;
        int32_t number;
        quorvLineScanner last(line(first + 6));
        if (last.ReadInt64(value))
        {
            if (quorvInRange(value, 0, kMaxColour))
                textColour = value;
            if (last.Expect(',') && last.ReadInt32(number))
            {
                if (quorvInRange(number, QUORV_TYPE_UNKNOWN, QUORV_TYPE_MONITOR))
                    type = number;
                if (last.Expect(','))
                    last.ReadInt32(flag);
            }
        }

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
    m_file.Commit(writer);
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
