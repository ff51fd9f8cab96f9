// One captured frame and everything the dissector learned from it.
//
// A message owns no separately allocated records: its slice of a memory block holds the frame as
// captured followed by an equally long copy area, which holds the host-order copy of each record
// at the frame offset of its layer. The message keeps only those offsets, 16 bits each, which is
// why only a frame's first QUORV_MSG_MAX_LENGTH bytes are dissected. Other parts of the core read the
// fields and the record accessors without a lock of their own while they hold the model lock, so
// they are public.
#pragma once

#include "core/base/model.h"
#include "core/store/capture_time.h"
#include "core/wire/field_view.h"
#include "core/wire/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

class quorvDev;
// The dissector sees no more of a frame than this, as if a snap length had cut it there; the
// message still keeps and saves the whole frame. No PTP message comes near it.
constexpr uint32_t QUORV_MSG_MAX_LENGTH = 65535;
// Bytes of an AUTHENTICATION TLV's integrity check value.
constexpr size_t QUORV_MSG_ICV_SIZE = 16;

class quorvPcapIntf;
class quorvMemoryBlock;
class quorvMemoryManager;

// A model object handed to a message, seen both as its own type (for the readers of the message)
// and as its quorvClass part (for the reference count). The conversion happens where the caller
// knows the complete type, so this header needs only the forward declarations.
template <typename T> struct quorvModelArg
{
    quorvModelArg(std::nullptr_t) {}
    template <typename U, typename = std::enable_if_t<std::is_same_v<U, T>>>
    quorvModelArg(U* object) : object(object), base(object)
    {
    }

    T* object = nullptr;
    quorvClass* base = nullptr;
};

// The parts of a trailer a monitoring tap appended (quorvMsg::m_trailerParts). At most one of the
// portstamps is present.
enum : uint8_t
{
    QUORV_TRAILER_CRC = 1,
    QUORV_TRAILER_PORTSTAMP8 = 2,
    QUORV_TRAILER_PORTSTAMP16 = 4,
    QUORV_TRAILER_TIMESTAMP = 8,
};

class quorvMsg : public quorvClass
{
public:
    // Reserves twice the frame length in the manager's current block and copies the frame into
    // the first half. Takes references on the interface and the device.
    quorvMsg(wxMutex* lock, uint64_t number, quorvModelArg<quorvPcapIntf> intf, quorvModelArg<quorvDev> dev,
             quorvMemoryManager* memoryManager, const uint8_t* frameBytes, uint32_t length,
             quorvCaptureTime captureTime);
    ~quorvMsg() override;

    // Messages live in a pool of their own (msg.cpp).
    static void* operator new(size_t size);
    static void operator delete(void* place, size_t size);
    // Makes the pool's next chunk ready when the pool has none in reserve and the slots at hand
    // might not hold that many more messages, its page faults taken: for a thread about to make
    // that many messages, called without the model lock.
    static void PreparePool(size_t messages);

    // 1 for a PTP message, -1 without frame bytes, -11 for anything that is not a valid PTP frame.
    int32_t Dissect();

    uint64_t GetNumber() const { return Locked(m_number); }
    int32_t GetMessageType() const { return Locked(m_messageType); }
    uint32_t GetLength() const { return Locked(m_length); }
    EthernetHeader* GetEthernet() const { return LockedRecord<EthernetHeader>(m_ethernetAt); }
    Ipv4Header* GetIpv4() const { return LockedRecord<Ipv4Header>(m_ipv4At); }
    Ipv6Header* GetIpv6() const { return LockedRecord<Ipv6Header>(m_ipv6At); }
    UdpHeader* GetUdp() const { return LockedRecord<UdpHeader>(m_udpAt); }
    PtpTimestamp* GetTimestamp() const { return LockedRecord<PtpTimestamp>(m_timestampAt); }
    PtpTlv* GetTlv(uint32_t index) const;

    // The other records, null when absent; the caller holds the model lock.
    VlanTag* GetVlan() const { return Record<VlanTag>(m_vlanAt); }
    HsrTag* GetHsr() const { return Record<HsrTag>(m_hsrAt); }
    PtpHeader* GetPtpHeader() const { return Record<PtpHeader>(m_ptpHeaderAt); }
    PtpV1Header* GetPtpV1Header() const { return Record<PtpV1Header>(m_ptpV1HeaderAt); }
    PtpV1SyncBody* GetV1SyncBody() const { return Record<PtpV1SyncBody>(m_v1SyncBodyAt); }
    PtpV1FollowUpBody* GetV1FollowUpBody() const { return Record<PtpV1FollowUpBody>(m_v1FollowUpBodyAt); }
    PtpV1DelayRespBody* GetV1DelayRespBody() const { return Record<PtpV1DelayRespBody>(m_v1DelayRespBodyAt); }
    PtpAnnounceBody* GetAnnounceBody() const { return Record<PtpAnnounceBody>(m_announceBodyAt); }
    PtpPortIdentity* GetRequestingPortIdentity() const
    {
        return Record<PtpPortIdentity>(m_requestingPortIdentityAt);
    }
    PtpPortIdentity* GetTargetPortIdentity() const { return Record<PtpPortIdentity>(m_targetPortIdentityAt); }
    PtpManagementBody* GetManagementBody() const { return Record<PtpManagementBody>(m_managementBodyAt); }
    uint32_t GetTlvCount() const { return m_tlvCount; }
    // The TLVs in one pass, first to last: visit(tlvType, value) for each until it returns false.
    // The walk ends at a TLV whose value does not lie wholly in the copy area.
    void ForEachTlv(const std::function<bool(uint16_t tlvType, const quorvFieldView& value)>& visit) const;
    VssTimestamp* GetTrailerTimestamp() const { return Record<VssTimestamp>(TrailerTimestampAt()); }
    uint8_t* GetTrailerPortstamp8() const { return Record<uint8_t>(TrailerPortstamp8At()); }
    // Host order; unaligned, read through memcpy.
    uint16_t* GetTrailerPortstamp16() const { return Record<uint16_t>(TrailerPortstamp16At()); }
    // As on the wire.
    uint8_t (*GetTrailerCrc() const)[4] { return Record<uint8_t[4]>(TrailerCrcAt()); }
    // The trailer parts' offset fields (frame offset + 1, 0 when absent), as for the other records.
    // The parts lie at the very end of the dissected bytes, time stamp, portstamp, CRC, each
    // ending where the next present one starts, so which of them are present gives their places.
    uint16_t TrailerCrcAt() const
    {
        return m_trailerParts & QUORV_TRAILER_CRC ? uint16_t(DissectedLength() - 4 + 1) : 0;
    }
    uint16_t TrailerPortstamp8At() const
    {
        return m_trailerParts & QUORV_TRAILER_PORTSTAMP8 ? uint16_t(PortstampEnd() - 1 + 1) : 0;
    }
    uint16_t TrailerPortstamp16At() const
    {
        return m_trailerParts & QUORV_TRAILER_PORTSTAMP16 ? uint16_t(PortstampEnd() - 2 + 1) : 0;
    }
    uint16_t TrailerTimestampAt() const
    {
        if (!(m_trailerParts & QUORV_TRAILER_TIMESTAMP))
            return 0;
        const uint32_t portstamp = m_trailerParts & QUORV_TRAILER_PORTSTAMP8    ? 1
                                   : m_trailerParts & QUORV_TRAILER_PORTSTAMP16 ? 2
                                                                                : 0;
        return uint16_t(PortstampEnd() - portstamp - sizeof(VssTimestamp) + 1);
    }
    // The bytes the dissector looks at: the frame's first QUORV_MSG_MAX_LENGTH at most.
    uint32_t DissectedLength() const
    {
        return m_length < QUORV_MSG_MAX_LENGTH ? m_length : QUORV_MSG_MAX_LENGTH;
    }

    // The offset field value for a record in this message's copy area (its copy-area offset + 1):
    // 0 for null, for anything that is not wholly inside the copy area and for an offset that a
    // 16-bit field cannot hold. Readers check record pointers with it before they use them as
    // offsets.
    uint16_t RecordOffset(const void* record, size_t size) const;
    template <typename T> uint16_t RecordOffset(const T* record) const
    {
        return RecordOffset(record, sizeof(T));
    }
    // 1 for version 1 and for messages without a PTP header, else the whole version byte
    // (0x02 for 2.0, 0x12 for 2.1).
    int32_t GetVersion() const;
    uint16_t GetSdoId() const;
    // -1 without a PTP header or with a version 1 subdomain that is not one of the four names.
    int32_t GetDomain() const;
    // The same values for a caller that holds the model lock: the device model reads them for
    // every frame, where taking the lock again for each of them is a cost of its own.
    int32_t GetVersionUnlocked() const
    {
        const PtpHeader* header = GetPtpHeader();
        return m_ptpV1HeaderAt || !header ? 1 : header->version;
    }
    uint16_t GetSdoIdUnlocked() const
    {
        // Only PTP 2.1 carries an sdoId; in 2.0 these bits are transportSpecific and reserved.
        const PtpHeader* header = GetPtpHeader();
        if (m_ptpV1HeaderAt || !header || header->version <= 2)
            return 0;
        return uint16_t(((header->majorSdoIdMessageType >> 4) << 8) | header->minorSdoId);
    }
    int32_t GetDomainUnlocked() const
    {
        if (const PtpHeader* header = GetPtpHeader())
            return header->domainNumber;
        return GetV1Domain();
    }
    EthernetHeader* GetEthernetUnlocked() const { return Record<EthernetHeader>(m_ethernetAt); }
    Ipv4Header* GetIpv4Unlocked() const { return Record<Ipv4Header>(m_ipv4At); }
    Ipv6Header* GetIpv6Unlocked() const { return Record<Ipv6Header>(m_ipv6At); }
    // -1 without a PTP header.
    int32_t GetSequenceId() const;
    // True without UDP, for a field of 0 over IPv4 (not computed), for a datagram the capture cut
    // short (it cannot be verified) and when the field matches the computed checksum, 0xFFFF
    // standing for a computed 0. A field of 0 over IPv6 is wrong, cut or not.
    bool IsUdpChecksumOk() const;
    // True when the dissected bytes hold less of the UDP datagram than its length field says, as
    // when a snapshot length cut the frame: its checksum can be neither good nor bad.
    bool IsUdpDatagramCut() const;
    // Holds a reference of its own on the new device and drops the one on the previous device.
    // Inline: the packet handler sets the device of every message.
    void SetDevice(quorvModelArg<quorvDev> device)
    {
        quorvLocker locker(m_lock);
        // Reference the new device before letting go of the old one: they may be the same.
        if (device.base)
            device.base->AddRef();
        quorvDev* previous = m_dev;
        m_dev = device.object;
        if (previous)
            ReleaseDevice(previous);
    }
    // The first 16 bytes of the HMAC-SHA256 the dissector computed for the AUTHENTICATION TLV; all
    // zero when it computed none. Few messages carry one, so the value is kept beside the message
    // rather than in it, where every stored message would pay for it.
    std::array<uint8_t, QUORV_MSG_ICV_SIZE> GetIcv() const;
    // For the dissector: the computed value, or null when there is none.
    void SetIcv(const uint8_t* icv);

    // Bytes a frame of the given length occupies in its block: the frame and its copy area. Never
    // 0, so that a block's in-use count cannot reach 0 while an empty frame still points into it.
    static uint64_t SliceSize(uint32_t length) { return length ? 2 * uint64_t(length) : 2; }

    // In an order that leaves no padding: every stored frame has one, and a store holds hundreds
    // of thousands. The enumerations are stored in a byte each; their values
    // all fit.
    uint64_t m_number;
    quorvPcapIntf* m_intf = nullptr;
    quorvDev* m_dev = nullptr;
    quorvCaptureTime m_captureTime;
    quorvMemoryBlock* m_block = nullptr; // no reference: the block counts bytes, not holders
    uint8_t* m_data = nullptr;           // the frame; its copy area follows at m_data + m_length
    uint32_t m_length;                   // captured length
    PtpPortIdentity m_sourcePortIdentity = {};
    uint16_t m_udpChecksum = 0; // over the dissected bytes, in the order of UdpHeader::checksum
    // The TLVs follow each other without a gap: how many (the first one's offset is below).
    uint16_t m_tlvCount = 0;
    int8_t m_messageType = -1; // quorvMessageType
    uint8_t m_protocol = 0;    // quorvProtocol
    uint8_t m_authResult = 0;  // quorvAuthResult
    bool m_isDuplicate = false;
    // The trailer parts the dissector found (QUORV_TRAILER_ bits); their places follow from them
    // (TrailerCrcAt and the others).
    uint8_t m_trailerParts = 0;
    // Records: their frame offset + 1, 0 when absent (the Ethernet header is at offset 0). They
    // lie at the front of the frame, each at a place its layers below bound:
    // Ethernet, one VLAN tag and one HSR tag take 24 bytes at most, an IPv4 header 60, UDP 8, so
    // a PTP header starts at 92 at most and the furthest body record, an Announce body or a
    // requesting port identity, at 136; the TLVs start at 156 at most (92 + 34 + 30). A byte holds each.
    uint8_t m_ethernetAt = 0;
    uint8_t m_vlanAt = 0;
    uint8_t m_hsrAt = 0;
    uint8_t m_ipv4At = 0;
    uint8_t m_ipv6At = 0;
    uint8_t m_udpAt = 0;
    uint8_t m_ptpHeaderAt = 0;
    uint8_t m_ptpV1HeaderAt = 0;
    uint8_t m_v1SyncBodyAt = 0;
    uint8_t m_v1FollowUpBodyAt = 0;
    uint8_t m_v1DelayRespBodyAt = 0;
    uint8_t m_timestampAt = 0;
    uint8_t m_announceBodyAt = 0;
    uint8_t m_requestingPortIdentityAt = 0;
    uint8_t m_targetPortIdentityAt = 0;
    uint8_t m_managementBodyAt = 0;
    uint8_t m_tlvAt = 0;

private:
    // Where the portstamp ends: before the CRC, or at the end of the dissected bytes.
    uint32_t PortstampEnd() const { return DissectedLength() - (m_trailerParts & QUORV_TRAILER_CRC ? 4 : 0); }
    // Drops the reference on a device the message held (where quorvDev is a complete type).
    static void ReleaseDevice(quorvDev* device);
    // GetDomain without a version 2 header.
    int32_t GetV1Domain() const;
    template <typename T> T* LockedRecord(uint16_t at) const
    {
        quorvLocker locker(m_lock);
        return Record<T>(at);
    }
    // A record of the copy area from its offset field; null when absent or not wholly inside.
    template <typename T> T* Record(uint16_t at) const
    {
        if (!at || !m_data || uint32_t(at - 1) + sizeof(T) > m_length)
            return nullptr;
        return reinterpret_cast<T*>(m_data + m_length + (at - 1));
    }
};
