// One PTP device as learned from captured traffic: a port, keyed by its port identity, or a clock
// entry (port number 0xFFFE) that groups the ports sharing one clock identity.
//
// The packet handler creates and updates devices on the capture threads; the device timer ages
// their states in the GUI thread; the views read the fields directly. Every field is read and
// written under the model lock, and every operation holds it for its whole run. A port holds a
// reference on its master and on its clock entry; since links come from traffic they can form
// cycles, so whoever drops the last outside references (the device list when it is cleared) cuts
// them first with ClearLinks.
//
// A new device takes its names, colours, hand-set type and illegal-master switch from the device
// settings (FindDevicePrefs), or, without an entry, its vendor name from the OUI of its clock
// identity (FindVendorByMac). Without a settings object it has neither.
#pragma once

#include "core/base/model.h"
#include "core/store/capture_time.h"
#include "core/wire/records.h"

#include <cstdint>
#include <wx/string.h>

class quorvMsg;
class quorvMsgList;
struct quorvFrameRecords;
class quorvPcapIntf;
class wxBitmap;

// Port number of a clock entry.
constexpr uint16_t QUORV_CLOCK_ENTRY_PORT = 0xFFFE;
// Port number that stands for every port of a clock (grandmaster placeholders, look-ups).
constexpr uint16_t QUORV_ALL_PORTS = 0xFFFF;

// Number of message types a device counts (quorvMessageType 0 to 13).
constexpr int32_t QUORV_DEV_MESSAGE_TYPES = 14;
// Message types whose newest stored message a device keeps (quorvMessageType 0 to 15).
constexpr int32_t QUORV_DEV_LATEST_TYPES = 16;

class quorvDev : public quorvLastSeenClass
{
public:
    // A port from the first message that comes from it (isSender) or names it.
    quorvDev(wxMutex* lock, const PtpPortIdentity& portIdentity, quorvMsg* message, bool isSender);
    // The clock entry for the clock identity of the given port, sharing its lock.
    explicit quorvDev(quorvDev* port);
    ~quorvDev() override;

    // Refreshes the device from a message it sent (isSender) or that names it. A clock entry keeps
    // its port number, and a header port number of 0xFFFE or 0xFFFF is never taken over: a frame
    // must not turn a port into a clock entry or a clock entry into a port.
    void UpdateFromMessage(quorvMsg* message, bool isSender);
    // UpdateFromMessage, SetMaster and SetDetectedType for a caller that holds the model lock: the
    // packet handler makes one or more of these calls for nearly every frame.
    void UpdateFromMessageUnlocked(quorvMsg* message, bool isSender);
    // The same with the message's records as its dissection found them (DissectFrame): the packet
    // handler's form, for a message that is not null.
    void UpdateFromMessageUnlocked(quorvMsg* message, bool isSender, const quorvFrameRecords& records)
    {
        if (isSender)
            UpdateFromOwnMessage(message, records);
        else
            UpdateFromNamingMessage(message, records);
    }
    void SetMasterUnlocked(quorvDev* master)
    {
        // Nearly every call confirms the master a stand-alone port has already: that is done here,
        // with the same tests the change makes first (a device is not its own master, nor a clock
        // entry the master of its own ports).
        if (!m_clock && master == m_master && master != this && (!master || master->m_clock != this))
        {
            if (m_masterConfirmations <= 3)
                ++m_masterConfirmations;
            return;
        }
        ChangeMasterUnlocked(master);
    }
    void SetDetectedTypeUnlocked(int32_t type);

    // Stores the data and passes it up the master chain, counting stepsRemoved down towards the
    // grandmaster (never below 0); stops where the chain comes back to a device it has already
    // passed.
    void SetAnnounceData(const PtpAnnounceBody& announce);
    // Sets and clears leap61, leap59 and twoStep from a version 1 flags field (wire order).
    void SetFlagsFromV1(const uint8_t flags[2]);
    void SetOriginTimestamp(const PtpTimestamp& timestamp);
    void SetOriginTimestampFromV1(const PtpV1Timestamp& timestamp);

    // A stand-alone port shows a new master from its third consecutive confirmation on; a clock
    // entry at once. A port attached to a clock entry passes the master on to the clock entry.
    // A device is never made its own master, nor a clock entry the master of one of its ports
    // (they are the same clock): such a call is ignored.
    void SetMaster(quorvDev* master);
    // No reference is added.
    quorvDev* GetMaster() const;
    // The same for a caller that holds the model lock: the packet handler asks for every frame.
    quorvDev* GetMasterUnlocked() const
    {
        const bool shown = m_portIdentity.portNumber == QUORV_CLOCK_ENTRY_PORT || m_clock ||
                           m_masterConfirmations >= 3;
        return shown ? m_master : nullptr;
    }
    // Makes this port a port of the clock entry; nothing when it already has one.
    void AttachToClock(quorvDev* clock);
    // Drops the master and clock-entry references so that cycles among devices cannot keep each
    // other alive. For the device list before it releases its devices.
    void ClearLinks();
    // Drops only the master reference and its confirmations; the clock entry stays, since a
    // port's display name still needs it. For the device list when it removes the device.
    void DropMaster();

    void SetDetectedType(int32_t type);
    void SetType(int32_t type);
    void ClearTypeHandSet();
    void SetState(int32_t state);

    // Count one message in the rate record at now (wall-clock milliseconds), or reset the record
    // when now is null.
    void UpdateAnnounceRate(const int64_t* now);
    void UpdateSyncRate(const int64_t* now);
    void UpdateDelayReqRate(const int64_t* now);
    void UpdateManagementRate(const int64_t* now);

    // Recomputes m_profile from the device's own fields and from the organization extension TLVs
    // of the newest Announce and Management message it sent. The first form reads the running
    // capture's store; the second the given one (null: no store, so no messages).
    void DetectProfile();
    void DetectProfile(quorvMsgList* store);
    // Milliseconds from the device's last origin time, taken as UTC, to the day a leap second it
    // announces takes effect: 1 April, 1 July, 1 September or 1 January, by the origin's month.
    // 0 when no leap second is announced.
    int64_t GetTimeToLeapSecond() const;
    // The device's own switch, overruled (off) for the ITU-T G.8275.1 profile and for unicast
    // devices, where foreign masters are normal.
    bool IsIllegalMasterCheckOn() const;

    // The name every view shows for the device.
    wxString GetDisplayName() const;
    // The device's picture at 128 x 128 pixels, or 64 x 64 when small: its image file, else its
    // vendor's logo, else the default device picture. An image file that does not load is
    // forgotten, and so is one that is gone unless a vendor logo stands in for it. Defined in the
    // devices library (src/devices/dev_bitmap.cpp), since it needs the GUI toolkit; GUI thread only.
    wxBitmap GetBitmap(bool small);

    int32_t GetState() const { return Locked(m_state); }
    int32_t GetVersion() const { return Locked(m_version); }
    int32_t GetType() const { return Locked(m_type); }
    // 0 for an index outside 0 to 13.
    uint64_t GetMessageCount(int32_t index) const;
    PtpPortIdentity* GetPortIdentity();
    double GetSyncInterval() const { return Locked(m_syncInterval); }
    bool IsClockEntry() const;

    int32_t m_state = 0;   // quorvDeviceState
    int32_t m_version = 0; // 1, or the version 2 header's version byte (0x02, 0x12)
    PtpPortIdentity m_portIdentity = {};
    wxString m_address;
    wxString m_vendorName;
    wxString m_deviceName;
    wxString m_managementAddress;
    wxString m_imageFile;
    int64_t m_backgroundColour = 0xFFFFFF;
    int64_t m_textColour = 0x525252;
    bool m_typeHandSet = false;
    int32_t m_type = -1;                  // quorvDeviceType
    quorvPcapIntf* m_interface = nullptr; // one reference
    int32_t m_interfaceHold = 0;
    bool m_multipleInterfaces = false;
    bool m_isSender = false;
    int32_t m_protocol = 0; // quorvProtocol
    int16_t m_sdoId = -1;
    int16_t m_domain = -1;
    int16_t m_vlanId = -1;
    int32_t m_delayMechanism = 0; // quorvDelayMechanism
    uint8_t m_transportSpecific = 0;
    int32_t m_profile = 0; // quorvProfile
    // Octet 0: 0x01 alternateMaster, 0x02 twoStep, 0x04 unicastFlag; octet 1: 0x01 leap61,
    // 0x02 leap59, 0x04 currentUtcOffsetValid, 0x08 ptpTimescale, 0x10 timeTraceable,
    // 0x20 frequencyTraceable.
    uint8_t m_flagField[2] = {};
    bool m_hasAnnounceData = false;
    PtpAnnounceBody m_announceData = {};
    PtpTimestamp m_originTimestamp = {};
    bool m_illegalMasterCheck = true;
    quorvDev* m_master = nullptr; // one reference
    uint8_t m_masterConfirmations = 0;
    quorvDev* m_clock = nullptr; // one reference; always null for a clock entry
    void* m_treeNode = nullptr;  // the device's tree row; no reference
    // Messages sent, by type; wide enough never to wrap, as the store's counters.
    uint64_t m_messageCount[QUORV_DEV_MESSAGE_TYPES] = {};

    // Rate records: the messages of one kind counted in the current wall-clock second, and the
    // interval and text of the last second before it in which any were counted. The counts are
    // 32 bits wide: a monitoring station polling many ports sends hundreds of requests a second.
    int64_t m_announceTime = 0;
    uint32_t m_announceCount = 0;
    double m_announceInterval = 0;
    wxString m_announceRateText;
    int64_t m_syncTime = 0;
    uint32_t m_syncCount = 0;
    double m_syncInterval = 0;
    wxString m_syncRateText;
    int64_t m_delayReqTime = 0;
    uint32_t m_delayReqCount = 0;
    double m_delayReqInterval = 0;
    wxString m_delayReqRateText;
    int64_t m_managementTime = 0;
    uint32_t m_managementCount = 0;
    double m_managementInterval = 0;

    int64_t m_lastActivity = 0; // wall clock, milliseconds since the epoch

    // The newest message of each type the device sent that m_latestStore holds, kept by that store
    // (quorvMsgList::FindLatest), so that finding it takes neither a search nor a table look-up
    // per frame. No references: the store changes an entry before its message leaves it.
    quorvMsgList* m_latestStore = nullptr;
    quorvMsg* m_latest[QUORV_DEV_LATEST_TYPES] = {};

    // Where quorvDevList::FindNetOfDevice last found the device's network in the list's
    // m_networks, tried first by the next search.
    size_t m_netAt = 0;

private:
    // The address m_address was made from: the transport, then the address bytes as on the wire.
    uint8_t m_addressSource[17] = {};

    // UpdateFromMessageUnlocked's two cases, apart: a message that names the device is a third of
    // the calls, and its update, without a sender's work, needs none of the registers saved that
    // that work does.
    void UpdateFromOwnMessage(quorvMsg* message, const quorvFrameRecords& records);
    void UpdateFromNamingMessage(quorvMsg* message, const quorvFrameRecords& records);
    // SetMasterUnlocked past its common case: a port of a clock entry, or a master other than the
    // one the device has.
    void ChangeMasterUnlocked(quorvDev* master);
    // Copies the device settings of the identity; false when there are none.
    bool ApplySettings(const PtpPortIdentity& identity);
    void ForgetAnnounceData();
    void ResetRates();
    // Both run for every frame, and are made part of their callers (dev.cpp). records: the
    // message's own.
    void SetAddressFrom(const quorvMsg* message, const quorvFrameRecords& records);
    // Delay mechanism, sdoId, domain and VLAN from any message that concerns the device.
    void TakeTrafficFields(const quorvMsg* message, const quorvFrameRecords& records);
};

// The grandmaster data of a version 1 Sync as version 2 announces it.
PtpAnnounceBody AnnounceFromV1(const PtpV1SyncBody& body);

// True when each of the three newest messages of the store (all of them when it holds fewer)
// carries the unicastFlag; a version 1 message never does. True for an empty store and for none.
// The first form reads the running capture's store.
bool IsRecentTrafficUnicast();
bool IsRecentTrafficUnicast(const quorvMsgList* store);

// Interval in seconds of a rate record that counted count messages in its last second, and its
// text ("%u/s" rounded to a power of two, or "1/%us" for one message every few seconds). last and
// now are the times of the record's previous and current message in milliseconds.
double FormatMessageRate(uint32_t count, const int64_t* last, const int64_t* now, wxString* text);
