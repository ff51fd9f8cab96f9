// The symmetric keys with which authentication TLVs are verified (HMAC-SHA256), selected by the
// pair (security parameter pointer, key id) that a TLV carries. Read from "keys.txt" when the
// list is created and written back, readable by the user only, when its last reference is
// dropped. Key bytes are secrets: nothing here writes them anywhere but to that file.
#pragma once

#include "core/base/model.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_folder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <wx/string.h>

class quorvPrefsKey : public quorvClass
{
public:
    static const size_t kKeySize = 32;

    quorvPrefsKey(wxMutex* lock, uint8_t spp, uint32_t keyId, const uint8_t* key);

    uint8_t m_spp;
    uint32_t m_keyId;
    uint8_t m_key[kKeySize];
};

// A key as the user enters it, before it joins a list.
struct quorvKeyEntry
{
    uint8_t spp;
    uint32_t keyId;
    uint8_t key[quorvPrefsKey::kKeySize];
};

class quorvPrefsKeyList : public quorvClass
{
public:
    quorvPrefsKeyList(wxMutex* lock, quorvSettingsFolderRef folder);
    // Writes the file and releases every key.
    ~quorvPrefsKeyList() override;

    // Inserts a copy of the kKeySize bytes after every key whose pair is not greater, so keys with
    // an equal pair stay in the order they were added.
    void AddKey(uint8_t spp, uint32_t keyId, const uint8_t* key);
    void Clear();
    // Puts entries (in any order) in place of the whole list in one step: a capture thread
    // verifying a message meanwhile finds the old list or the new one, never one half built.
    void Replace(const std::vector<quorvKeyEntry>& entries);
    // The first key with this pair, or null. The pointer is only safe while the caller holds the
    // model lock from before the call until it is done with the bytes: Clear frees keys under it.
    const uint8_t* FindKey(uint8_t spp, uint32_t keyId) const;

    // The file is reached only through the settings folder.
    quorvSettingsPartFile m_file;
    // Ascending by SPP, then key id, both unsigned; the list holds one reference on each key.
    std::vector<quorvPrefsKey*> m_keys;
};

// One line of a key file: "SPP; key id; hexadecimal key".
struct quorvKeyLine
{
    uint8_t spp;
    uint32_t keyId;
    // At most 64 characters: the first blank-free word of the third field.
    std::string keyText;
    // The two numbers as the line writes them, set whenever the line has all three fields, also
    // when a number does not fit, so that a refused line can be named as written.
    int64_t writtenSpp = 0;
    int64_t writtenKeyId = 0;
};

// Parses a line of "keys.txt" or of a key file the user imports. Each number is decimal with an
// optional sign and must fit its field: SPP 0 to 255, key id -2^31 to 2^32 - 1, a negative key id
// standing for its 32-bit two's complement (-1 is 4294967295, as key files have always written
// it). A line without all three fields gives false; so does one with a number outside its field,
// which also sets *outOfRange when given.
bool ParseKeyLine(const std::string& line, quorvKeyLine& key, bool* outOfRange = nullptr);

// Every line of a key file the user imports that parses, in file order. Lines refused for a number
// outside its field go to *refused when given. False when the file cannot be read.
bool ReadKeyFile(const wxString& path, std::vector<quorvKeyLine>& keys,
                 std::vector<quorvKeyLine>* refused = nullptr);
