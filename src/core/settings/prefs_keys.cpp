/*
 * Turns lines of key text into a sorted list of keys, answers lookups in it and writes it back as
 * text. The settings file and a file named by path go through the same parser; the list's
 * constructor then converts each accepted line to bytes and adds it, while ReadKeyFile only hands
 * the parsed lines back. Each key is created with the list's own mutex. Clearing and replacing
 * swap the vector under that lock and release the old keys afterwards.
 */
#include "core/settings/prefs_keys.h"
#include "core/texts/texts.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_scan.h"

#include <algorithm>
#include <cstring>

namespace
{
// Two hexadecimal digits for each of the kKeySize bytes: 2 * 32 = 64.
const size_t kKeyTextLength = 64;

// The key id only breaks ties, so (1, 900) comes before (2, 5). Equal pairs give false both ways,
// the strict order that std::upper_bound needs.
bool PairLess(uint8_t sppA, uint32_t idA, uint8_t sppB, uint32_t idB)
{
    return sppA < sppB || (sppA == sppB && idA < idB);
}
} // namespace

quorvPrefsKey::quorvPrefsKey(wxMutex* lock, uint8_t spp, uint32_t keyId, const uint8_t* key)
    : quorvClass(QUORV_CLASS_PREFS_KEY, lock), m_spp(spp), m_keyId(keyId)
{
    memcpy(m_key, key, kKeySize);
}

bool ParseKeyLine(const std::string& line, quorvKeyLine& key, bool* outOfRange)
{
    if (outOfRange)
        *outOfRange = false;
    quorvLineScanner scan(line);
    int64_t spp;
    int64_t keyId;
    std::string text;
    // Nothing is stored in key until the whole pattern has matched, so a malformed line leaves it
    // as it was.
    if (!scan.ReadInt64(spp) || !scan.Expect(';') || !scan.ReadInt64(keyId) || !scan.Expect(';') ||
        !scan.ReadWord(text, kKeyTextLength))
        return false;
    key.writtenSpp = spp;
    key.writtenKeyId = keyId;
    // A number outside its field would otherwise wrap and file the key under another pair.
    if (!quorvInRange(spp, 0, UINT8_MAX) || !quorvInRange(keyId, INT32_MIN, UINT32_MAX))
    {
        // Only the written numbers are filled in by now; spp, keyId and keyText are not, so a
        // refused entry may be read only through writtenSpp and writtenKeyId.
        if (outOfRange)
            *outOfRange = true;
        return false;
    }
    key.spp = static_cast<uint8_t>(spp);
    key.keyId = static_cast<uint32_t>(keyId);
    key.keyText = text;
    return true;
}

namespace
{
void ParseKeyLines(const std::vector<std::string>& lines, std::vector<quorvKeyLine>& keys,
                   std::vector<quorvKeyLine>* refused)
{
    keys.clear();
    if (refused)
        refused->clear();
    for (const std::string& line : lines)
    {
        quorvKeyLine key;
        bool outOfRange = false;
        if (ParseKeyLine(line, key, &outOfRange))
            keys.push_back(key);
        else if (outOfRange && refused)
            refused->push_back(key);
    }
}
} // namespace

bool ReadKeyFile(const wxString& path, std::vector<quorvKeyLine>& keys, std::vector<quorvKeyLine>* refused)
{
    std::vector<std::string> lines;
    const bool read = quorvLoadOutsideFileLines(path, lines) == quorvSettingsSource::Read;
    // Runs after a failed load too, so both output lists always lose their old contents.
    ParseKeyLines(lines, keys, refused);
    return read;
}

quorvPrefsKeyList::quorvPrefsKeyList(wxMutex* lock, quorvSettingsFolderRef folder)
    : quorvClass(QUORV_CLASS_PREFS_KEY_LIST, lock), m_file(folder, "keys.txt")
{
    std::vector<std::string> lines;
    m_file.LoadLines(lines);
    std::vector<quorvKeyLine> keys;
    ParseKeyLines(lines, keys, nullptr);
    for (const quorvKeyLine& line : keys)
    {
        uint8_t bytes[quorvPrefsKey::kKeySize];
        HexTextToBytes(wxString(line.keyText), bytes, sizeof(bytes));
        AddKey(line.spp, line.keyId, bytes);
    }
}

quorvPrefsKeyList::~quorvPrefsKeyList()
{
    quorvSettingsWriter out;
    {
        // The lock covers building the text but not the file write. Clear must come last, as it
        // empties the list written here.
        quorvLocker lock(m_lock);
        for (quorvPrefsKey* key : m_keys)
        {
            quorvLocker keyLock(key->GetLock());
            // Printed unsigned: a key id read as -1 is written as 4294967295, which ParseKeyLine
            // accepts and maps to the same value.
            out.Printf("%u; %u; ", static_cast<unsigned>(key->m_spp), static_cast<unsigned>(key->m_keyId));
            for (uint8_t byte : key->m_key)
                out.Printf("%02x", static_cast<unsigned>(byte));
            out.Printf("\n");
        }
    }
    m_file.Commit(out);
    Clear();
}

void quorvPrefsKeyList::AddKey(uint8_t spp, uint32_t keyId, const uint8_t* key)
{
    quorvLocker lock(m_lock);
    // The nullptr is a dummy search value; the comparison takes the pair from its captures. Adding
    // (1, 7) to (1, 7), (2, 3) inserts at position 1, behind its equal.
    auto position = std::upper_bound(m_keys.begin(), m_keys.end(), nullptr,
                                     [spp, keyId](std::nullptr_t, quorvPrefsKey* existing)
                                     {
                                         quorvLocker keyLock(existing->GetLock());
                                         return PairLess(spp, keyId, existing->m_spp, existing->m_keyId);
                                     });
    m_keys.insert(position, new quorvPrefsKey(m_lock, spp, keyId, key));
}

void quorvPrefsKeyList::Clear()
{
    std::vector<quorvPrefsKey*> keys;
    {
        // A thread still using bytes from FindKey under this lock holds up the swap, and so the
        // release of its key.
        quorvLocker lock(m_lock);
        keys.swap(m_keys);
    }
    for (quorvPrefsKey* key : keys)
        key->Release();
}

void quorvPrefsKeyList::Replace(const std::vector<quorvKeyEntry>& entries)
{
    // Built aside: nobody else sees the new keys until they are swapped in, so building takes no
    // lock and the hold below is only the swap.
    std::vector<quorvPrefsKey*> keys;
    keys.reserve(entries.size());
    for (const quorvKeyEntry& entry : entries)
    {
        auto position =
            std::upper_bound(keys.begin(), keys.end(), entry,
                             [](const quorvKeyEntry& e, const quorvPrefsKey* existing)
                             { return PairLess(e.spp, e.keyId, existing->m_spp, existing->m_keyId); });
        keys.insert(position, new quorvPrefsKey(m_lock, entry.spp, entry.keyId, entry.key));
    }
    {
        quorvLocker lock(m_lock);
        // From here keys holds the old list, which is released once the lock is gone.
        keys.swap(m_keys);
    }
    for (quorvPrefsKey* key : keys)
        key->Release();
}

const uint8_t* quorvPrefsKeyList::FindKey(uint8_t spp, uint32_t keyId) const
{
    quorvLocker lock(m_lock);
    // Stops at the first match, so of several keys with an equal pair the one added earliest is
    // used.
    for (quorvPrefsKey* key : m_keys)
    {
        quorvLocker keyLock(key->GetLock());
        if (key->m_spp == spp && key->m_keyId == keyId)
            return key->m_key;
    }
    return nullptr;
}
