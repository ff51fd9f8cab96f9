#include "core/capture/save.h"

#include "core/wire/byteorder.h"
#include "core/base/log.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/capture/pcap_file.h"
#include "core/base/result.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Large enough that a save of a full store needs few system calls.
constexpr size_t kSaveBufferSize = 1 << 20;

template <typename T, typename Match> bool Passes(const std::vector<T>* list, Match match)
{
    return !list || std::any_of(list->begin(), list->end(), match);
}

bool Selected(const quorvMsg* message, const std::vector<quorvPcapIntf*>* interfaces,
              const std::vector<int32_t>* protocols, const std::vector<int16_t>* domains,
              const std::vector<int32_t>* messageTypes, const std::vector<PtpPortIdentity*>* portIdentities)
{
    if (!Passes(interfaces, [message](const quorvPcapIntf* intf) { return intf == message->m_intf; }))
        return false;
    if (!Passes(protocols, [message](int32_t protocol) { return protocol == message->m_protocol; }))
        return false;
    if (domains)
    {
        const int32_t domain = message->GetDomain() & 0xFF;
        if (!Passes(domains, [domain](int16_t entry) { return entry == domain; }))
            return false;
    }
    if (!Passes(messageTypes, [message](int32_t type) { return type == message->m_messageType; }))
        return false;
    return Passes(portIdentities, [message](const PtpPortIdentity* entry)
                  { return PortIdentityMatches(entry, &message->m_sourcePortIdentity); });
}

// The file could not be made or written: worded as libpcap words its own file errors, and told as
// one, for that is what a save's status text has always been.
int32_t SaveFailed(const char* path, int error)
{
    char text[QUORV_PCAP_ERRBUF_SIZE];
    snprintf(text, sizeof(text), "%s: %s", path, strerror(error));
    PcapSetErrorText(text);
    LogMessage(QUORV_LOG_ERROR, "Capture could not be saved: %s", text);
    return QUORV_RESULT_PCAP_ERROR;
}

// The chosen name was not opened: the refusal, naming what it is about, is the program's own text.
int32_t SaveRefused(const std::string& refusal)
{
    ResultSetRefusal(refusal);
    LogMessage(QUORV_LOG_ERROR, "Capture could not be saved: %s", refusal.c_str());
    return QUORV_RESULT_REFUSED;
}
} // namespace

int32_t PcapSaveCapture(quorvMsgList* store, const wxString& path, int64_t count,
                        const std::vector<quorvPcapIntf*>* interfaces, const std::vector<int32_t>* protocols,
                        const std::vector<int16_t>* domains, const std::vector<int32_t>* messageTypes,
                        const std::vector<PtpPortIdentity*>* portIdentities)
{
    quorvLocker locker(store ? store->GetLock() : nullptr);

    wxCharBuffer pathBytes = path.mb_str();
    const char* file = pathBytes.data() ? pathBytes.data() : "";
    if (!pathBytes.data() || !*file)
        return SaveFailed(file, pathBytes.data() ? ENOENT : EILSEQ);

    quorvPcapFileWriter writer(kSaveBufferSize);
    if (!writer.OpenChosen(file))
        return writer.GetRefusal().empty() ? SaveFailed(file, errno) : SaveRefused(writer.GetRefusal());

    if (store && count > 0)
    {
        // One walk over the store's own sequence, without a look-up per index: capture waits for
        // the lock for as long as the save runs.
        int64_t left = count;
        for (auto it = store->m_messages.begin(); it != store->m_messages.end() && left > 0; ++it, --left)
        {
            const quorvMsg* message = *it;
            if (!Selected(message, interfaces, protocols, domains, messageTypes, portIdentities))
                continue;
            if (!writer.WriteRecord(message->m_captureTime.seconds, message->m_captureTime.microseconds,
                                    message->m_data, message->m_length, message->m_length))
                break;
        }
    }

    if (!writer.Close())
        return SaveFailed(file, writer.GetError());
    LogMessage(QUORV_LOG_INFO, "Capture successfully saved to \"%s\"",
               static_cast<const char*>(path.utf8_str()));
    return QUORV_RESULT_SUCCESS;
}
