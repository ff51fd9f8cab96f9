/*
 * Decides which interfaces, protocols, domains, message types and devices pass the user's filters,
 * and keeps those choices between runs. The constructor fills the lists through Read, the
 * destructor saves them through Write, and in between the Is...Selected methods search them. The
 * first four lists hold what is let through, so removing a value blocks it; the device list counts
 * only while its switch is on. The lists are shared under the model lock, which each public method
 * takes for itself before touching them. Read and Write must agree on the order of the lines and
 * on the four-character stride of the items.
 */
#include "core/settings/prefs_filters.h"
#include "core/wire/byteorder.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_scan.h"
#include "core/base/types.h"
#include "core/base/log.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

namespace
{
const std::vector<int32_t> kAllProtocols = {QUORV_PROTOCOL_IPV4, QUORV_PROTOCOL_IPV6,
                                            QUORV_PROTOCOL_IEEE8023};
// Holds the same twelve values that IsValidMessageType accepts; the two must change together, or a
// type could be on by default and yet be dropped when the file is read back.
const std::vector<int32_t> kAllMessageTypes = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13};
// A device entry with this port number, written as 65534 in the file, stands for every port of its
// clock in IsDeviceSelected.
const uint16_t kWholeClock = 0xFFFE;
// Every list item is written as "%03d ": a fixed four-character stride.
const size_t kItemStride = 4;
// The longest list line read; the longest the writer prints, every domain, is 1024 characters.
const size_t kMaxListLineChars = 2047;

std::vector<uint8_t> AllDomains()
{
    std::vector<uint8_t> all;
    // The counter is wider than the element: a uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int32_t d = 0; d <= 255; ++d)
        all.push_back(static_cast<uint8_t>(d));
    return all;
}

bool IsValidProtocol(int32_t value)
{
    // Takes everything between the two ends as a protocol, so it depends on the order of the
    // enumerators.
    return value >= QUORV_PROTOCOL_IPV4 && value <= QUORV_PROTOCOL_IEEE8023;
}

bool IsValidDomain(int32_t value)
{
    return value >= 0 && value <= 255;
}

bool IsValidMessageType(int32_t value)
{
    return value >= 0 && value <= 13 && value != 4 && value != 5;
}

// The device filter switch as the writer prints it.
bool IsValidSwitch(int32_t value)
{
    return value == 0 || value == 1;
}

// The items of one list line, each a number of at most three characters at a four-character
// stride. Parsing ends at the first item that does not parse and at the end of the line's text.
std::vector<int32_t> ParseItems(const std::string& line)
{
    std::vector<int32_t> items;
    // "000 001 012 " is read at positions 0, 4 and 8 and gives 0, 1 and 12. The position separates
    // the items, not the blank, so a hand-edited line must keep the three-digit padding.
    for (size_t pos = 0; pos < line.size(); pos += kItemStride)
    {
        quorvLineScanner scan(line, pos);
        int32_t value;
        if (!scan.ReadInt32(value, 3))
            break;
        items.push_back(value);
    }
    return items;
}

// "0x%02X%02X%02X%02X%02X%02X%02X%02X:%05u"; leading blanks are tolerated, as in hand-edited
// files.
bool ParseDeviceLine(const std::string& line, PtpPortIdentity& identity)
{
    quorvLineScanner scan(line);
    scan.SkipSpace();
    return scan.ReadPortIdentity(identity);
}

// The items of list line index. False when the line cannot be read: the file ends before it, it
// is longer than any list the writer prints, or it holds text of which no item reads.
bool ReadListLine(const std::vector<std::string>& lines, size_t index, std::vector<int32_t>& items)
{
    if (index >= lines.size() || lines[index].size() > kMaxListLineChars)
        return false;
    items = ParseItems(lines[index]);
    // A blank line gives no items and still counts as read, as an empty list. "abc" gives none
    // either but fails, while "001 x" succeeds with the single item 1.
    return !items.empty() || quorvLineScanner(lines[index]).RestIsBlank();
}

template <typename T, typename V> void RemoveFirst(std::vector<T>& list, V value)
{
    // Erases one occurrence at most; a value that is not in the list changes nothing. The cast
    // compares in the element's own type, which is uint8_t for the domains.
    auto it = std::find(list.begin(), list.end(), static_cast<T>(value));
    if (it != list.end())
        list.erase(it);
}
} // namespace

// The interface index has to be set before Read runs, since both the default interface list and
// the check of saved interfaces use it.
quorvPrefsFilters::quorvPrefsFilters(wxMutex* lock, quorvSettingsFolderRef folder, int32_t fileInterfaceIndex)
    : quorvClass(QUORV_CLASS_PREFS_FILTERS, lock), m_file(folder, "filters.tvx"), m_deviceFilterOn(0),
      m_fileInterfaceIndex(fileInterfaceIndex)
{
    Read();
}

quorvPrefsFilters::~quorvPrefsFilters()
{
    // Write takes no lock of its own, so it is taken here and held until the file is committed.
    quorvLocker lock(m_lock);
    Write();
}

std::vector<int32_t> quorvPrefsFilters::AllInterfaces() const
{
    // With a file interface index of 3 the live interfaces are 0, 1 and 2; with 0 the list is
    // empty.
    std::vector<int32_t> all;
    for (int32_t i = 0; i < m_fileInterfaceIndex; ++i)
        all.push_back(i);
    return all;
}

void quorvPrefsFilters::Read()
{
    quorvLocker lock(m_lock);
    // The defaults go in first, so each early return and each unreadable line below leaves a
    // complete filter that lets everything through.
    m_interfaces = AllInterfaces();
    m_protocols = kAllProtocols;
    m_domains = AllDomains();
    m_messageTypes = kAllMessageTypes;
    m_devices.clear();
    m_deviceFilterOn = 0;

    std::vector<std::string> lines;
    if (m_file.LoadLines(lines) != quorvSettingsSource::Read)
        return;
    // Gives lines past the end as empty text. The static string lets it return a reference that
    // outlives the call.
    auto line = [&lines](size_t i) -> const std::string&
    {
        static const std::string empty;
        return i < lines.size() ? lines[i] : empty;
    };
    // Saved indexes are checked against this run's interfaces: with three live ones, a saved 5 is
    // dropped, and so is 3, the capture-file interface itself.
    auto isLiveInterface = [this](int32_t index) { return index >= 0 && index < m_fileInterfaceIndex; };
    const std::string path = quorvToLocal(m_file.m_path);

    size_t firstDeviceLine;
    // The writer puts only blanks between list items, so a comma followed by a blank can mark the
    // older form.
    if (line(0).find(", ") != std::string::npos)
    {
        // The older form: one line of single choices, where an out-of-range value means "all".
        int32_t v[5];
        if (!quorvLineScanner(line(0)).ReadInt32List(v, 5))
        {
            LogMessage(QUORV_LOG_WARNING,
                       "Settings file %s: line 1 could not be read; every filter keeps its default",
                       path.c_str());
            return;
        }
        // A valid value replaces the whole default list with a list of one. A fourth number of 11
        // leaves only message type 11, while 4 is not a valid type and leaves all twelve.
        if (isLiveInterface(v[0]))
            m_interfaces = {v[0]};
        if (IsValidProtocol(v[1]))
            m_protocols = {v[1]};
        if (IsValidDomain(v[2]))
            m_domains = {static_cast<uint8_t>(v[2])};
        if (IsValidMessageType(v[3]))
            m_messageTypes = {v[3]};
        if (IsValidSwitch(v[4]))
            m_deviceFilterOn = static_cast<uint8_t>(v[4]);
        firstDeviceLine = 1;
    }
    else
    {
        // A list line that cannot be read leaves its filter at the default; an empty line is an
        // empty list, as the writer prints it.
        auto readList = [&](size_t index, auto& list, auto keep)
        {
            std::vector<int32_t> items;
            if (!ReadListLine(lines, index, items))
            {
                LogMessage(QUORV_LOG_WARNING,
                           "Settings file %s: line %u could not be read; its filter keeps its default",
                           path.c_str(), static_cast<unsigned>(index + 1));
                return;
            }
            // The default is cleared only once the line has been read. Values that fail the check
            // are dropped singly, so "000 004 011 " gives message types 0 and 11, and a line of
            // nothing but invalid values gives an empty list, not the default.
            list.clear();
            // The check comes before the cast to the element type: a domain of 256 is dropped
            // here, where the cast alone would turn it into domain 0.
            for (int32_t value : items)
                if (keep(value))
                    list.push_back(static_cast<typename std::decay_t<decltype(list)>::value_type>(value));
        };
        // These indexes follow the order in which Write prints the lists.
        readList(0, m_interfaces, isLiveInterface);
        readList(1, m_protocols, IsValidProtocol);
        readList(2, m_domains, IsValidDomain);
        readList(3, m_messageTypes, IsValidMessageType);
        int32_t flag;
        if (quorvLineScanner(line(4)).ReadInt32(flag) && IsValidSwitch(flag))
            m_deviceFilterOn = static_cast<uint8_t>(flag);
        else
            LogMessage(QUORV_LOG_WARNING,
                       "Settings file %s: line 5 could not be read; the device filter is off", path.c_str());
        firstDeviceLine = 5;
    }

    // With the switch off the device lines are ignored and m_devices stays empty, which matches
    // Write leaving them out.
    if (m_deviceFilterOn == 0)
        return;
    // Each device line is an entry of its own: one that does not parse costs only itself.
    for (size_t i = firstDeviceLine; i < lines.size(); ++i)
    {
        PtpPortIdentity identity;
        if (ParseDeviceLine(lines[i], identity))
            m_devices.emplace_back(new PtpPortIdentity(identity));
    }
}

void quorvPrefsFilters::Write() const
{
    // Interfaces 0 and 2 become "000 002 ". An empty list still prints its line end, because Read
    // finds each list by its line number and the devices from the sixth line on.
    quorvSettingsWriter out;
    for (int32_t value : m_interfaces)
        out.Printf("%03d ", static_cast<int>(value));
    out.Printf("\n");
    for (int32_t value : m_protocols)
        out.Printf("%03d ", static_cast<int>(value));
    out.Printf("\n");
    for (uint8_t value : m_domains)
        out.Printf("%03d ", static_cast<int>(value));
    out.Printf("\n");
    for (int32_t value : m_messageTypes)
        out.Printf("%03d ", static_cast<int>(value));
    out.Printf("\n");
    out.Printf("%d\n", static_cast<int>(m_deviceFilterOn));
    // With the filter off the entries are not kept: the next start begins with an empty list.
    if (m_deviceFilterOn != 0)
        for (const auto& device : m_devices)
        {
            const uint8_t* c = device->clockIdentity;
            out.Printf("0x%02X%02X%02X%02X%02X%02X%02X%02X:%05u\n", static_cast<unsigned>(c[0]),
                       static_cast<unsigned>(c[1]), static_cast<unsigned>(c[2]), static_cast<unsigned>(c[3]),
                       static_cast<unsigned>(c[4]), static_cast<unsigned>(c[5]), static_cast<unsigned>(c[6]),
                       static_cast<unsigned>(c[7]), static_cast<unsigned>(device->portNumber));
        }
    m_file.Commit(out);
}

int32_t quorvPrefsFilters::GetInterfaceCount() const
{
    // The lock is released on return, so the count can be out of date by the time an item is
    // fetched. The getters below therefore check the index again and return a fallback value past
    // the end.
    quorvLocker lock(m_lock);
    return static_cast<int32_t>(m_interfaces.size());
}

int32_t quorvPrefsFilters::GetProtocolCount() const
{
    quorvLocker lock(m_lock);
    return static_cast<int32_t>(m_protocols.size());
}

int32_t quorvPrefsFilters::GetDomainCount() const
{
    quorvLocker lock(m_lock);
    return static_cast<int32_t>(m_domains.size());
}

int32_t quorvPrefsFilters::GetMessageTypeCount() const
{
    quorvLocker lock(m_lock);
    return static_cast<int32_t>(m_messageTypes.size());
}

int32_t quorvPrefsFilters::GetInterface(uint32_t index) const
{
    quorvLocker lock(m_lock);
    return index < m_interfaces.size() ? m_interfaces[index] : -1;
}

int32_t quorvPrefsFilters::GetProtocol(uint32_t index) const
{
    quorvLocker lock(m_lock);
    return index < m_protocols.size() ? m_protocols[index] : -1;
}

uint8_t quorvPrefsFilters::GetDomain(uint32_t index) const
{
    quorvLocker lock(m_lock);
    // The fallback 0 is also a real domain, so a caller must bound the index by GetDomainCount to
    // tell the two apart.
    return index < m_domains.size() ? m_domains[index] : 0;
}

int32_t quorvPrefsFilters::GetMessageType(uint32_t index) const
{
    quorvLocker lock(m_lock);
    return index < m_messageTypes.size() ? m_messageTypes[index] : -1;
}

const PtpPortIdentity* quorvPrefsFilters::GetDevice(uint32_t index) const
{
    quorvLocker lock(m_lock);
    // The list keeps ownership. The pointer survives later additions, since each identity is
    // allocated by itself, but not the removal of its entry.
    return index < m_devices.size() ? m_devices[index].get() : nullptr;
}

void quorvPrefsFilters::RemoveInterface(int32_t interfaceIndex)
{
    if (interfaceIndex < 0)
        return;
    quorvLocker lock(m_lock);
    RemoveFirst(m_interfaces, interfaceIndex);
}

void quorvPrefsFilters::RemoveProtocol(int32_t protocol)
{
    quorvLocker lock(m_lock);
    RemoveFirst(m_protocols, protocol);
}

void quorvPrefsFilters::RemoveDomain(uint8_t domain)
{
    quorvLocker lock(m_lock);
    RemoveFirst(m_domains, domain);
}

void quorvPrefsFilters::RemoveMessageType(int32_t messageType)
{
    quorvLocker lock(m_lock);
    RemoveFirst(m_messageTypes, messageType);
}

void quorvPrefsFilters::AddDevice(const PtpPortIdentity& identity)
{
    // The copy is made before the lock is taken, to keep the locked part short. If memory runs out
    // the list stays as it was and the caller is not told. Equal identities are not merged, and
    // the device switch is not touched.
    PtpPortIdentity* copy = new (std::nothrow) PtpPortIdentity(identity);
    if (!copy)
        return;
    quorvLocker lock(m_lock);
    m_devices.emplace_back(copy);
}

void quorvPrefsFilters::RemoveDevice(const PtpPortIdentity& identity)
{
    quorvLocker lock(m_lock);
    // Unlike RemoveFirst this drops each entry that matches: remove_if moves the kept ones to the
    // front and erase frees the rest, along with the identities they own.
    m_devices.erase(std::remove_if(m_devices.begin(), m_devices.end(),
                                   [&identity](const std::unique_ptr<PtpPortIdentity>& entry)
                                   { return PortIdentityMatches(&identity, entry.get()); }),
                    m_devices.end());
}

bool quorvPrefsFilters::IsInterfaceSelected(int32_t interfaceIndex) const
{
    // The capture-file interface is never in m_interfaces, so without this test everything read
    // from a file would be filtered out. A negative index passes too.
    if (interfaceIndex < 0 || interfaceIndex == m_fileInterfaceIndex)
        return true;
    quorvLocker lock(m_lock);
    return std::find(m_interfaces.begin(), m_interfaces.end(), interfaceIndex) != m_interfaces.end();
}

bool quorvPrefsFilters::IsProtocolSelected(int32_t protocol) const
{
    // Passes even when the user has removed every protocol.
    if (protocol == QUORV_PROTOCOL_ALL)
        return true;
    quorvLocker lock(m_lock);
    return std::find(m_protocols.begin(), m_protocols.end(), protocol) != m_protocols.end();
}

bool quorvPrefsFilters::IsDomainSelected(int16_t domain) const
{
    // Has to come before the masking below, which would turn -1 into 255, an ordinary domain.
    if (domain == -1)
        return true;
    // Only the low byte is compared, so 261 is looked up as domain 5.
    uint8_t low = static_cast<uint8_t>(domain & 0xFF);
    quorvLocker lock(m_lock);
    return std::find(m_domains.begin(), m_domains.end(), low) != m_domains.end();
}

bool quorvPrefsFilters::IsMessageTypeSelected(int32_t messageType) const
{
    if (messageType == QUORV_MSG_ALL)
        return true;
    quorvLocker lock(m_lock);
    return std::find(m_messageTypes.begin(), m_messageTypes.end(), messageType) != m_messageTypes.end();
}

bool quorvPrefsFilters::IsDeviceSelected(const PtpPortIdentity& identity) const
{
    quorvLocker lock(m_lock);
    // With the switch off every device passes, whatever entries the list holds.
    if (m_deviceFilterOn == 0)
        return true;
    for (const auto& entry : m_devices)
    {
        // Only the clock identity is compared here: one such entry lets through ports 1 and 2 of
        // its clock alike.
        if (entry->portNumber == kWholeClock)
        {
            if (memcmp(entry->clockIdentity, identity.clockIdentity, sizeof(identity.clockIdentity)) == 0)
                return true;
        }
        else if (PortIdentityMatches(&identity, entry.get()))
            return true;
    }
    // Reached when the switch is on and no entry matched, so an empty list then blocks every
    // device.
    return false;
}
