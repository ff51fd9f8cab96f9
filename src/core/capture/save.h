// Saving the stored messages to a capture file, all of them or those that pass the lists of the
// save-filtered dialog.
#pragma once

#include "core/wire/records.h"

#include <cstdint>
#include <vector>
#include <wx/string.h>

class quorvMsgList;
class quorvPcapIntf;

// Writes the first count messages of the store, oldest first, to a classic pcap file at path
// (Ethernet, snap length 65535), replacing any file there; a path a person named, so what another
// user placed there (a link of theirs, a FIFO, a device, a second name) is refused and left as it
// is (quorvOpenChosenFile). Each list narrows the selection: a null
// list passes every message, an empty one passes none, otherwise a message passes when
// - interfaces: its interface is one of the entries;
// - protocols: its quorvProtocol equals an entry;
// - domains: its domain number (255 for a message without one) equals an entry;
// - messageTypes: its quorvMessageType equals an entry;
// - portIdentities: its source port identity matches an entry, port number 0xFFFF matching every
//   port of the clock.
// Each record carries the message's capture time, its stored length as both captured and wire
// length, and its stored bytes. Holds the model lock (the store's) throughout, so the store does
// not change during the save.
// 1 when every record reached the file; -13 when the chosen name was not opened, with the refusal
// naming what it is about ("<path> is a FIFO", "<path> cannot be opened: <reason>") as its text;
// -5 when the file could not be written, with "<path>: <reason>" in the error buffer. Either way
// the line "Capture could not be saved: <text>" goes to the log.
int32_t PcapSaveCapture(quorvMsgList* store, const wxString& path, int64_t count,
                        const std::vector<quorvPcapIntf*>* interfaces = nullptr,
                        const std::vector<int32_t>* protocols = nullptr,
                        const std::vector<int16_t>* domains = nullptr,
                        const std::vector<int32_t>* messageTypes = nullptr,
                        const std::vector<PtpPortIdentity*>* portIdentities = nullptr);
