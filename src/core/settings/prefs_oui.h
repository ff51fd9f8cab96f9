// The vendor list by OUI, read from "oui.txt" beside the executable (a copy of the IEEE registry's
// text listing). It is only read, never written.
#pragma once

#include "core/base/model.h"

#include <cstdint>
#include <vector>
#include <wx/string.h>

class quorvPrefsOui : public quorvClass
{
public:
    quorvPrefsOui(wxMutex* lock, const uint8_t oui[3], const wxString& vendor);

    uint8_t m_oui[3];
    wxString m_vendor; // the first word of the company name, at most 31 characters
};

class quorvPrefsOuiList : public quorvClass
{
public:
    // Longest vendor word kept, in bytes.
    static constexpr size_t kMaxVendorBytes = 31;
    // Largest listing read. The IEEE registry's text listing is some 5 to 6 MiB and grows by a
    // few hundred kilobytes a year, so it gets far more room than a settings file.
    static constexpr size_t kMaxFileBytes = 32 * 1024 * 1024;

    // Reads "oui.txt" from the executable's folder.
    explicit quorvPrefsOuiList(wxMutex* lock);
    // Reads the listing at path.
    quorvPrefsOuiList(wxMutex* lock, const wxString& path);
    // Releases every entry; writes nothing.
    ~quorvPrefsOuiList() override;

    // The first entry in file order whose OUI equals the first three bytes at address (a MAC
    // address or a clock identity). No reference is taken.
    quorvPrefsOui* FindByMac(const uint8_t* address) const;

    std::vector<quorvPrefsOui*> m_entries; // in file order; the list holds each creation reference

private:
    void Read(const wxString& path);
};
