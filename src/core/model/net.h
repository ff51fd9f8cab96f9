// One PTP network: the ports that share PTP version, transport, sdoId, domain and VLAN, the best
// master among them and the issues the master monitor and the event log report.
//
// The packet handler creates networks on the capture threads and counts their duplicate messages;
// once a second the device timer refills the masters and slaves and evaluates each network in the
// GUI thread. Every field is read and written under the model lock, which the network shares with
// its devices.
#pragma once

#include "core/base/model.h"
#include "core/store/capture_time.h"
#include "core/wire/records.h"
#include "core/base/types.h"

#include <cstdint>
#include <vector>
#include <wx/event.h>

class quorvDev;

class quorvNet : public quorvLastSeenClass
{
public:
    // owner receives the network's notices; null until the device timer adopts the network.
    quorvNet(wxMutex* lock, int32_t version, int32_t protocol, int16_t sdoId, int16_t domain, int16_t vlanId,
             wxEvtHandler* owner);
    ~quorvNet() override;

    // Chooses the best master among m_masters, derives the issue entries and, when an entry
    // changed, queues one quorvNetEvent to the owner.
    void Evaluate();
    // With isDuplicate: restarts the countdown at 10, remembering number when a new duplicate
    // period begins. Without: counts one evaluation down.
    void CountDuplicate(bool isDuplicate, uint64_t number);
    // No reference is added.
    quorvDev* GetBestMaster() const { return Locked(m_bestMaster); }
    bool HasKey(int32_t version, int32_t protocol, int16_t sdoId, int16_t domain, int16_t vlanId) const;
    // The device has left the device list: it is no longer a master or slave of this network, and a
    // best master that leaves is replaced, with a changeover, at the next evaluation.
    void ForgetDevice(quorvDev* device);
    // The text by which the views name the network: version, transport, domain (with the sdoId
    // from version 2.1 on) and VLAN.
    wxString GetLabel() const;

    bool m_hadMaster = false;
    wxEvtHandler* m_owner; // not owned
    int32_t m_version;
    int32_t m_protocol; // quorvProtocol
    int16_t m_sdoId;
    int16_t m_domain;
    int16_t m_vlanId;                 // -1 untagged
    quorvDev* m_bestMaster = nullptr; // one reference
    std::vector<quorvDev*> m_masters; // one reference each
    std::vector<quorvDev*> m_slaves;  // one reference each
    PtpAnnounceBody m_bestMasterData = {};
    int32_t m_duplicateCountdown = 0;
    uint64_t m_firstDuplicate = 0;
    uint8_t m_issues[QUORV_NOTIF_EVENT_COUNT] = {};       // indexed by quorvNotifEvent
    uint8_t m_issueChanged[QUORV_NOTIF_EVENT_COUNT] = {}; // entries the last evaluation changed

private:
    // The best master was removed from the model since the last evaluation.
    bool m_bestMasterRemoved = false;
};

// What one evaluation found, as it was when its notice was queued: a later evaluation changes the
// network's own entries before the notice is handled.
struct quorvNetNotice
{
    uint8_t issues[QUORV_NOTIF_EVENT_COUNT] = {};
    uint8_t issueChanged[QUORV_NOTIF_EVENT_COUNT] = {};
    uint64_t firstDuplicate = 0;
    PtpAnnounceBody bestMasterData = {}; // the best master's announce data; zero without one
};

// ID_NETWORK_EVENT: the notice of one evaluation. It propagates up the window chain like a command
// event. The event owns one reference on its network and one on the best master of the
// evaluation; a copy (Clone) takes its own, and deleting the event releases them, so a receiver
// that drops the event or passes a clone on releases nothing itself. It also carries the network's
// last-seen time as the evaluation found it, which the event log stamps its lines with: the
// window may handle the event long after, when the network has been seen again.
class quorvNetEvent : public wxEvent
{
public:
    // Under the model lock: copies the network's entries.
    explicit quorvNetEvent(quorvNet* net);
    quorvNetEvent(const quorvNetEvent& other);
    quorvNetEvent& operator=(const quorvNetEvent&) = delete;
    ~quorvNetEvent() override;

    wxEvent* Clone() const override;

    quorvNet* GetNet() const { return m_net; }
    // The best master after the evaluation; null when it had none.
    quorvDev* GetBestMaster() const { return m_bestMaster; }
    const quorvNetNotice& GetNotice() const { return m_notice; }
    // Milliseconds since the epoch (UTC).
    int64_t GetTime() const { return m_timeMs; }

private:
    quorvNet* m_net;
    quorvDev* m_bestMaster;
    quorvNetNotice m_notice;
    int64_t m_timeMs;
};

wxDECLARE_EVENT(quorvEVT_NETWORK, quorvNetEvent);

typedef void (wxEvtHandler::*quorvNetEventFunction)(quorvNetEvent&);
#define quorvNetEventHandler(func) wxEVENT_HANDLER_CAST(quorvNetEventFunction, func)
#define EVT_QUORV_NETWORK(id, func) wx__DECLARE_EVT1(quorvEVT_NETWORK, id, quorvNetEventHandler(func))
