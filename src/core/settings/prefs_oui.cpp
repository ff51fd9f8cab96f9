#include "core/settings/prefs_oui.h"
#include "core/settings/settings_file.h"
#include "core/base/chars.h"

#include <cstring>
#include <wx/stdpaths.h>

namespace
{
bool IsSpace(char c)
{
    return quorvIsCSpace(static_cast<unsigned char>(c));
}

int HexDigit(char c)
{
    return quorvHexDigitValue(static_cast<unsigned char>(c));
}

// One or two hexadecimal digits after optional white space, as "%02X" reads them.
bool ReadHexByte(const char*& p, const char* end, uint8_t& value)
{
    while (p < end && IsSpace(*p))
        ++p;
    int digits = 0;
    unsigned v = 0;
    while (digits < 2 && p < end && HexDigit(*p) >= 0)
    {
        v = v * 16 + static_cast<unsigned>(HexDigit(*p++));
        ++digits;
    }
    value = static_cast<uint8_t>(v);
    return digits > 0;
}

bool ReadLiteral(const char*& p, const char* end, const char* literal)
{
    size_t n = strlen(literal);
    if (static_cast<size_t>(end - p) < n || memcmp(p, literal, n) != 0)
        return false;
    p += n;
    return true;
}

// A registry line "XX-XX-XX <blanks>(hex)<blanks>Company name ...": the three bytes and the first
// word of the name. The listing has tens of thousands of lines and is read at every start, so it
// is parsed by hand rather than with a scanf per line.
bool ParseLine(const char* p, const char* end, uint8_t oui[3], const char*& word, size_t& wordLength)
{
    if (!ReadHexByte(p, end, oui[0]) || !ReadLiteral(p, end, "-") || !ReadHexByte(p, end, oui[1]) ||
        !ReadLiteral(p, end, "-") || !ReadHexByte(p, end, oui[2]))
        return false;
    while (p < end && IsSpace(*p))
        ++p;
    if (!ReadLiteral(p, end, "(hex)"))
        return false;
    while (p < end && IsSpace(*p))
        ++p;
    word = p;
    while (p < end && !IsSpace(*p))
        ++p;
    wordLength = static_cast<size_t>(p - word);
    return wordLength > 0;
}

wxString VendorText(const char* word, size_t length)
{
    size_t cut = length < quorvPrefsOuiList::kMaxVendorBytes ? length : quorvPrefsOuiList::kMaxVendorBytes;
    bool ascii = true;
    for (size_t i = 0; i < cut && ascii; ++i)
        ascii = static_cast<unsigned char>(word[i]) < 0x80;
    // Nearly every name is plain ASCII and needs no trip through the locale's converter.
    if (ascii)
        return wxString::FromAscii(word, cut);
    return quorvFromLocalCut(std::string(word, length), quorvPrefsOuiList::kMaxVendorBytes);
}
} // namespace

quorvPrefsOui::quorvPrefsOui(wxMutex* lock, const uint8_t oui[3], const wxString& vendor)
    : quorvClass(QUORV_CLASS_PREFS_OUI, lock), m_oui{oui[0], oui[1], oui[2]}, m_vendor(vendor)
{
}

quorvPrefsOuiList::quorvPrefsOuiList(wxMutex* lock) : quorvClass(QUORV_CLASS_PREFS_OUI_LIST, lock)
{
    wxString path = wxStandardPaths::Get().GetExecutablePath();
    if (!path.empty())
        path = path.BeforeLast('/') + "/";
    path += "oui.txt";
    Read(path);
}

quorvPrefsOuiList::quorvPrefsOuiList(wxMutex* lock, const wxString& path)
    : quorvClass(QUORV_CLASS_PREFS_OUI_LIST, lock)
{
    Read(path);
}

quorvPrefsOuiList::~quorvPrefsOuiList()
{
    std::vector<quorvPrefsOui*> entries;
    {
        quorvLocker locker(m_lock);
        entries.swap(m_entries);
    }
    for (quorvPrefsOui* entry : entries)
        entry->Release();
}

void quorvPrefsOuiList::Read(const wxString& path)
{
    std::string text;
    if (quorvLoadOutsideFileText(path, text, kMaxFileBytes) != quorvSettingsSource::Read)
        return;
    quorvLocker locker(m_lock);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end)
    {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd)
            lineEnd = end;
        uint8_t oui[3];
        const char* word = nullptr;
        size_t wordLength = 0;
        if (ParseLine(p, lineEnd, oui, word, wordLength))
            m_entries.push_back(new quorvPrefsOui(m_lock, oui, VendorText(word, wordLength)));
        p = lineEnd < end ? lineEnd + 1 : end;
    }
}

quorvPrefsOui* quorvPrefsOuiList::FindByMac(const uint8_t* address) const
{
    if (!address)
        return nullptr;
    quorvLocker locker(m_lock);
    // Entries share the list's lock, and their bytes never change after they are read.
    for (quorvPrefsOui* entry : m_entries)
    {
        if (entry->m_oui[0] == address[0] && entry->m_oui[1] == address[1] && entry->m_oui[2] == address[2])
            return entry;
    }
    return nullptr;
}
