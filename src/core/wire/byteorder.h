// Wire helpers and the host-order conversion of TLV values.
//
// PTP is big-endian on the wire. The dissector copies each record and TLV into the message's
// copy area and converts the copy in place, so every later reader sees plain integers.
//
// The fields turned are those host_fields.h names. A TLV value's field that would end beyond its
// lengthField is left as it is, and so is everything whose position depends on a length that lies
// beyond it: a short or malformed TLV is converted as far as it goes and never changes a byte
// outside its own value.
#pragma once

#include "core/wire/records.h"

#include <cstdint>

// The 48-bit big-endian number at bytes, sign-extended from bit 47; 0 for null.
int64_t ReadInt48(const uint8_t* bytes);
// Writes the low 48 bits of value big-endian into six bytes.
void WriteInt48(uint8_t* bytes, int64_t value);

// Equal clock identities and equal port numbers, port number 0xFFFF on either side matching any
// port. The clock identity has no wildcard. False when either side is null.
bool PortIdentityMatches(const PtpPortIdentity* a, const PtpPortIdentity* b);

// Reverses eight bytes in place.
void SwapBytes64(uint8_t* bytes);

// Turns the 4-byte TLV header and then, by tlvType, the value (lengthField bytes after the
// header). The caller guarantees that the header and lengthField value bytes are there.
void TlvToHostOrder(PtpTlv* tlv);
