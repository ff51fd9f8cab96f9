// Display texts for raw bytes, PTP identities, network addresses, TimeInterval values and the
// PTP version byte. Pure functions: they read only their arguments and return a new string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <wx/string.h>

#include "core/wire/records.h"

// Two lower-case hexadecimal digits per byte, no separators; empty for a count of 0.
wxString BytesToHexText(const uint8_t* bytes, size_t count);

// "0x" and the eight bytes of a clock identity (wire order) in upper-case hexadecimal.
wxString ClockIdentityToText(const uint8_t* clockIdentity);

// The clock identity text, then ":%05u" of the port number unless it is 0xFFFE (a clock) or
// 0xFFFF (all ports).
wxString PortIdentityToText(const PtpPortIdentity& identity);

// "AA:BB:CC:DD:EE:FF"; "Unknown" when all six bytes are 0.
wxString MacAddressToText(const uint8_t* mac);

// Dotted decimal of a host-order address; "Unknown" for 0.
wxString Ipv4AddressToText(uint32_t address);

// inet_ntop's form of a wire-order address; "Unknown" when all 16 bytes are 0.
wxString Ipv6AddressToText(const uint8_t* address);

// A TimeInterval (nanoseconds x 2^16) as nanoseconds with three truncated decimals and " ns".
wxString TimeIntervalToText(const int64_t& interval);

// A length: "1 byte", else "%llu bytes" (also "0 bytes").
wxString ByteCountText(uint64_t count);

// "PTPv2", "PTPv2.1": versionPTP in the low nibble, minorVersionPTP in the high nibble; any
// higher bits are ignored.
wxString VersionToText(uint32_t version);
// "v2", "v2.1".
wxString VersionToShortText(uint32_t version);
