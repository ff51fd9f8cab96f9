// Helpers of the frame dissector (quorvMsg::Dissect, dissect.cpp).
#pragma once

#include "core/wire/records.h"

#include <cstdint>

class quorvMsg;

// The records of a message that the device model reads for nearly every frame, in the message's
// copy area; null where the message has none. DissectFrame hands them on as it found them, each
// after its test that the record lies in the frame, which spares the handler and the device update
// finding them again through the message's accessors and their tests.
struct quorvFrameRecords
{
    const EthernetHeader* ethernet = nullptr;
    const VlanTag* vlan = nullptr;
    const Ipv4Header* ipv4 = nullptr;
    const Ipv6Header* ipv6 = nullptr;
    const PtpHeader* ptpHeader = nullptr;
    const PtpV1Header* ptpV1Header = nullptr;
    const PtpPortIdentity* requestingPortIdentity = nullptr;
};

// quorvMsg::Dissect for a caller that holds the model lock, which also sets records. They are only
// meaningful when the result is success.
int32_t DissectFrame(quorvMsg& message, quorvFrameRecords& records);

// The records of a dissected message, found through its accessors.
quorvFrameRecords FrameRecordsOf(const quorvMsg& message);

// quorvMsg::Dissect with the record copies placed in copyArea, which holds as many bytes as the
// frame, instead of right behind the frame. The fuzzer keeps frame and copies in allocations of
// their own this way, so that the sanitizers catch a read past the frame's end. The message keeps
// only the records' offsets, and its accessors read them behind its frame: the copies must be put
// there before they are read through the message.
int32_t DissectWithCopyArea(quorvMsg& message, uint8_t* copyArea);

// Adds the length div 2 16-bit words at data, read in the machine's byte order, and an odd last
// byte as the first byte of a word whose second byte is 0, to the running sum; a length of 0 or
// less adds nothing. Returns the one's complement of the sum folded to 16 bits, in the machine's
// order of the summed words: stored as it is, it gives the checksum bytes as they go on the wire
// (RFC 1071). The running sum is kept folded to 16 bits, ready for the next call.
uint16_t InternetChecksum(const uint8_t* data, int32_t length, uint32_t& sum);
