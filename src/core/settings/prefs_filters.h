// The filter settings: which capture interfaces are captured and which protocols, PTP domains,
// message types and devices are shown. Read from "filters.tvx" when the part is created and
// written back when its last reference is dropped.
//
// Capture interfaces are kept as their index in the process-wide interface list, which is also
// how the file names them. The part does not know the list itself: it is given the index of the
// capture-file pseudo-interface (the number of live interfaces, which come before it), and the
// caller maps an index to its interface (PcapGetInterface) and an interface to its index (m_index).
#pragma once

#include "core/base/model.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_folder.h"
#include "core/wire/records.h"

#include <cstdint>
#include <memory>
#include <vector>
#include <wx/string.h>

class quorvPrefsFilters : public quorvClass
{
public:
    // fileInterfaceIndex is PcapGetFileInterfaceIndex(): indexes 0 up to
    // it are the live interfaces, the ones the defaults select and a file may name.
    quorvPrefsFilters(wxMutex* lock, quorvSettingsFolderRef folder, int32_t fileInterfaceIndex);
    // Writes the file.
    ~quorvPrefsFilters() override;

    int32_t GetInterfaceCount() const;
    int32_t GetProtocolCount() const;
    int32_t GetDomainCount() const;
    int32_t GetMessageTypeCount() const;

    // The interface index at that position, -1 past the end.
    int32_t GetInterface(uint32_t index) const;
    // The caller keeps the index below the count for these three; past the end they give -1,
    // 0 and -1.
    int32_t GetProtocol(uint32_t index) const;
    uint8_t GetDomain(uint32_t index) const;
    int32_t GetMessageType(uint32_t index) const;
    // Null past the end; the record stays owned by the part.
    const PtpPortIdentity* GetDevice(uint32_t index) const;

    // A negative interface index (no interface) does nothing.
    void RemoveInterface(int32_t interfaceIndex);
    void RemoveProtocol(int32_t protocol);
    void RemoveDomain(uint8_t domain);
    void RemoveMessageType(int32_t messageType);

    void AddDevice(const PtpPortIdentity& identity);
    // Removes every entry that the identity matches, port number 0xFFFF on either side matching
    // any port.
    void RemoveDevice(const PtpPortIdentity& identity);

    // A negative index (a message without interface) and the capture-file pseudo-interface are
    // always selected: the filter chooses what is captured live, not what a file holds.
    bool IsInterfaceSelected(int32_t interfaceIndex) const;
    // QUORV_PROTOCOL_ALL passes.
    bool IsProtocolSelected(int32_t protocol) const;
    // -1 is a message without a domain and passes; otherwise the low eight bits are compared.
    bool IsDomainSelected(int16_t domain) const;
    // QUORV_MSG_ALL passes.
    bool IsMessageTypeSelected(int32_t messageType) const;
    // Everything passes while the device filter is off. An entry with port number 0xFFFE stands
    // for a whole clock; 0xFFFF on either side matches any port of the clock.
    bool IsDeviceSelected(const PtpPortIdentity& identity) const;

    // The main window, the domain filter dialog and the device tree edit these directly, under
    // the model lock: they empty a list, append entries and switch the device filter.
    // The file is reached only through the settings folder.
    quorvSettingsPartFile m_file;
    std::vector<int32_t> m_interfaces;
    std::vector<int32_t> m_protocols;
    std::vector<uint8_t> m_domains;
    std::vector<int32_t> m_messageTypes;
    uint8_t m_deviceFilterOn;
    std::vector<std::unique_ptr<PtpPortIdentity>> m_devices;

private:
    // Every live interface, in index order.
    std::vector<int32_t> AllInterfaces() const;
    void Read();
    void Write() const;

    int32_t m_fileInterfaceIndex;
};
