// The automatic dump: while it is switched on in the memory settings, every live frame is written,
// as libpcap delivered it and flushed at once, to the dump file named there, so that the traffic
// survives the store dropping old messages.
//
// The dump file is opened lazily by the first live frame after the dump was switched on, after
// its path changed, or after any PcapCloseAutoDump; opening replaces an older file. Since the main
// frame closes the dump at every start of a live capture and when it opens a capture file, the
// file holds the frames of the most recent live capture. All state is guarded by the model lock.
#pragma once

#include <cstdint>
#include <pcap/pcap.h>
#include <wx/string.h>

class quorvPrefsMemory;

// Brings the dump file in line with m_autoDump and m_dumpFile of the settings object's memory part.
// Called by the packet handler for every live frame, before PcapWriteAutoDump, under the model
// lock. Closes the file when the dump is off (or there are no settings); switches to a changed
// path; opens the file when none is open. A file that cannot be opened (missing folder, no
// permission, the program's temporary folder not opened as this user's at start, a symbolic link
// at the path or anything but a regular file of this user's with one name, quorvOwnFileRefusal)
// only means no dump and the next frame tries again; the user is told once
// (PcapTakeAutoDumpNotice).
void PcapUpdateAutoDump();
// The same for the given memory settings part (null: no settings).
void PcapUpdateAutoDump(quorvPrefsMemory* memory);

// Writes one frame with its libpcap record header (capture time, captured length, wire length)
// to the open dump file and flushes it. Does nothing while no dump file is open. A write that
// fails leaves the file as it was before the frame, so it stays readable.
void PcapWriteAutoDump(const struct pcap_pkthdr* header, const uint8_t* bytes);

// Closes the dump file when one is open, under the model lock (taken through the interface list,
// or, once that is gone, the lock the dump was opened under). The dump path is kept: the next live
// frame opens the file again, emptied. Called at the start of a live capture, when a capture file
// is opened and when the memory settings are applied.
void PcapCloseAutoDump();
// PcapCloseAutoDump, then forgets the lock the dump was opened under, which may go with the
// interface list. Called by PcapTerminate after it emptied the list.
void PcapReleaseAutoDump();

// The line for the event log when the dump file could not be opened, with its path and the
// reason, handed over once; empty when there is nothing new. The same path failing for the same
// reason is told again only after the dump was opened or closed (settings applied, a new capture).
// Called by the GUI's timer; any thread.
wxString PcapTakeAutoDumpNotice();
// True while a dump file is open. Under the model lock.
bool PcapIsAutoDumpOpen();
