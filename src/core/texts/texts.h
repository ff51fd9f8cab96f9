// Display texts of the program's codes and of PTP and packet-layer field values, the parsers that
// turn some of them back into codes, and the digit filters of edit fields. Every function is pure
// and may be called from any thread; a code without a text gives "Unknown" unless noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <wx/string.h>

// Program codes and packet-layer fields.

// Both append " [v1]" when version is 1 and then " [hand-set]" when handSet is true.
wxString DeviceTypeToText(int32_t type, int32_t version, bool handSet);
wxString DeviceTypeToShortText(int32_t type, int32_t version, bool handSet);
wxString DeviceStateToText(int32_t state);
wxString ProtocolToText(int32_t protocol);
wxString DelayMechanismToText(uint8_t mechanism);
wxString ManagementActionToText(uint8_t action);
wxString EcnToText(uint8_t ecn);
wxString SynchronizationSourceToText(int32_t source);
// The empty text for an EtherType without a name.
wxString EtherTypeToText(uint16_t etherType);
wxString ExtensionTypeToText(uint8_t extension);
wxString V1MessageTypeToText(uint8_t control);
wxString V1MessageClassToText(int32_t messageClass);
// "Invalid" for anything but Ethernet.
wxString V1CommunicationTechnologyToText(uint8_t technology);
wxString VlanCfiToText(bool cfi);

// Both match the start of the text, case-sensitively, so texts with suffixes such as " [v1]"
// parse. TextToDeviceType gives -1 and TextToMessageType 14 when nothing matches.
int32_t TextToDeviceType(const wxString& text);
int32_t TextToMessageType(const wxString& text);

// PTP field values. Each reduces its argument to the field's width (8 or 16 bits) first.

wxString PriorityToText(uint32_t priority);
wxString DscpToText(uint32_t dscp);
wxString ClockAccuracyToText(uint32_t accuracy);
wxString TimeSourceToText(uint32_t timeSource);
wxString MessageTypeToText(int32_t messageType); // the whole value counts
wxString ProfileToText(uint32_t profile);
wxString PortStateToText(uint32_t portState);
// "Unknown TLV" for an unnamed type.
wxString TlvTypeToShortText(uint32_t tlvType);
wxString TlvTypeToText(uint32_t tlvType);
wxString ManagementIdToText(uint32_t managementId);
wxString WrMessageIdToText(uint32_t wrMessageId);

// "All" 0, "IPv4" 1, "IPv6" 2, "IEEE 802.3" 3, compared whole and with case; anything else 4.
int32_t TextToProtocol(const wxString& text);

// The version byte of a "PTPv2" or "PTPv2.1" text (minor version in the high nibble); 0 when the
// text does not start with "PTPv" and a number.
uint8_t ParseVersionText(const wxString& text);

// Fills count bytes from hexadecimal text, one byte per two characters; bytes past the end of
// the text are 0, and a pair that does not start with a hexadecimal digit gives 0.
void HexTextToBytes(wxString text, uint8_t* bytes, size_t count);

// Edit-field filters: drop every character that is not a (hexadecimal) digit and move the caret
// back by one for each one dropped before it.
void KeepDigits(wxString& text, long& caret);
void KeepHexDigits(wxString& text, long& caret);
