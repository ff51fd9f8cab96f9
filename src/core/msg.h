// One captured frame and everything the dissector learned from it.
//
// A message owns no separately allocated records: its slice of a memory block holds the frame as
// captured followed by an equally long copy area, and the record pointers point into that copy
// area at the frame offsets of their layers. Other parts of the core read the fields directly
// while they hold the model lock, so they are public.
#pragma once

#include "core/model.h"
#include "core/records.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

class quorvDev;
class quorvPcapIntf;
class quorvMemoryBlock;
class quorvMemoryManager;

// Capture time as the pcap record header gives it (UTC).
struct quorvCaptureTime
{
    int64_t seconds;
    int64_t microseconds;
};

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

class quorvMsg : public quorvClass
{
public:
    // Reserves twice the frame length in the manager's current block and copies the frame into
    // the first half. Takes references on the interface and the device.
    quorvMsg(wxMutex* lock, int32_t number, quorvModelArg<quorvPcapIntf> intf, quorvModelArg<quorvDev> dev,
             quorvMemoryManager* memoryManager, const uint8_t* frameBytes, uint32_t length,
             quorvCaptureTime captureTime);
    ~quorvMsg() override;

    // 1 for a PTP message, -1 without frame bytes, -11 for anything that is not a valid PTP frame.
    int32_t Dissect();

    int32_t GetNumber() const;
    int32_t GetMessageType() const;
    uint32_t GetLength() const;
    EthernetHeader* GetEthernet() const;
    Ipv4Header* GetIpv4() const;
    Ipv6Header* GetIpv6() const;
    UdpHeader* GetUdp() const;
    PtpTimestamp* GetTimestamp() const;
    PtpTlv* GetTlv(uint32_t index) const;
    // 1 for version 1 and for messages without a PTP header, else the whole version byte
    // (0x02 for 2.0, 0x12 for 2.1).
    int32_t GetVersion() const;
    uint16_t GetSdoId() const;
    // -1 without a PTP header or with a version 1 subdomain that is not one of the four names.
    int32_t GetDomain() const;
    // -1 without a PTP header.
    int32_t GetSequenceId() const;
    // True without UDP, for a field of 0 over IPv4 (not computed), and when the field matches the
    // computed checksum, 0xFFFF standing for a computed 0.
    bool IsUdpChecksumOk() const;
    // Holds a reference of its own on the new device and drops the one on the previous device.
    void SetDevice(quorvModelArg<quorvDev> device);

    // Bytes a frame of the given length occupies in its block: the frame and its copy area. Never
    // 0, so that a block's in-use count cannot reach 0 while an empty frame still points into it.
    static uint64_t SliceSize(uint32_t length) { return length ? 2 * uint64_t(length) : 2; }

    int32_t m_number;
    bool m_isDuplicate = false;
    uint32_t m_udpChecksum = 0; // in the order of the converted UdpHeader::checksum
    int32_t m_authResult = 0;   // quorvAuthResult
    uint8_t m_icv[16] = {};
    int32_t m_messageType = -1; // quorvMessageType
    quorvPcapIntf* m_intf = nullptr;
    int32_t m_protocol = 0; // quorvProtocol
    PtpPortIdentity m_sourcePortIdentity = {};
    EthernetHeader* m_ethernet = nullptr;
    VlanTag* m_vlan = nullptr;
    HsrTag* m_hsr = nullptr;
    Ipv4Header* m_ipv4 = nullptr;
    Ipv6Header* m_ipv6 = nullptr;
    UdpHeader* m_udp = nullptr;
    PtpHeader* m_ptpHeader = nullptr;
    PtpV1Header* m_ptpV1Header = nullptr;
    PtpV1SyncBody* m_v1SyncBody = nullptr;
    PtpV1FollowUpBody* m_v1FollowUpBody = nullptr;
    PtpV1DelayRespBody* m_v1DelayRespBody = nullptr;
    PtpTimestamp* m_timestamp = nullptr;
    PtpAnnounceBody* m_announceBody = nullptr;
    PtpPortIdentity* m_requestingPortIdentity = nullptr;
    PtpPortIdentity* m_targetPortIdentity = nullptr;
    PtpManagementBody* m_managementBody = nullptr;
    std::vector<PtpTlv*> m_tlvs;
    VssTimestamp* m_trailerTimestamp = nullptr;
    uint8_t* m_trailerPortstamp8 = nullptr;
    uint16_t* m_trailerPortstamp16 = nullptr; // host order; unaligned, read through memcpy
    uint8_t (*m_trailerCrc)[4] = nullptr;     // as on the wire
    quorvDev* m_dev = nullptr;
    quorvCaptureTime m_captureTime;
    quorvMemoryBlock* m_block = nullptr; // no reference: the block counts bytes, not holders
    uint8_t* m_data = nullptr;           // the frame; its copy area follows at m_data + m_length
    uint32_t m_length;                   // captured length

private:
    quorvClass* m_intfObject = nullptr;
    quorvClass* m_devObject = nullptr;
};
