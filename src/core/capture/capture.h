// Capture control: which message store and device list the capture threads feed, the threads
// themselves (one per selected live interface, or one reading a capture file), pause and stop.
//
// One capture at a time. A start stores the filter settings part, the store and the device list
// in the capture globals, one reference each, and starts the threads; PcapStopCapture ends the
// threads and releases the three. Every start, live or from a file, is ended by exactly one
// PcapStopCapture before the next start and before PcapTerminate. A start that finds a capture
// still held ends it first, so that its references are not lost.
//
// Every capture thread reads with the capture generation it was started for. A stop or a new
// start moves the generation on under the model lock, and a thread checks it under the same lock
// before it touches its handle and before each frame it hands on: a thread that starts late, or
// whose frame arrives while a stop runs, drops out instead of reading a handle that was closed or
// replaced, or feeding a store that belongs to the next capture.
#pragma once

#include "core/base/model.h"
#include "core/base/result.h"

#include <cstdint>
#include <pcap/pcap.h>
#include <vector>
#include <wx/string.h>

class quorvDevList;
class quorvMsgList;

// The libpcap record handler the capture threads hand every frame to; user is the frame's
// quorvPcapIntf. The packet handler proper builds the model from the frame.
using quorvPacketHandler = void (*)(u_char* user, const struct pcap_pkthdr* header, const u_char* bytes);
void PcapPacketHandler(u_char* user, const struct pcap_pkthdr* header, const u_char* bytes);

// Installs the handler that threads started from now on use; null restores PcapPacketHandler.
// Meant for tests.
void PcapSetPacketHandler(quorvPacketHandler handler);

// Starts one capture thread per live interface selected in the settings object's filter part.
void PcapStartLiveCapture(quorvMsgList* store, quorvDevList* devices);

// Opens a pcap or pcapng file of Ethernet frames, installs the capture filter and starts the
// thread that reads it through the capture-file pseudo-interface, which takes the file's name.
// 1, or -5 with the reason in the calling thread's error text; on failure nothing changes. How the
// read itself goes is told by PcapGetCaptureFileOutcome.
int32_t PcapOpenCaptureFile(const wxString& path, quorvMsgList* store, quorvDevList* devices);

// Ends the capture: closes every active handle (each thread leaves its loop), prepares the live
// handles for the next capture and releases the capture globals. Nothing else with no capture.
void PcapStopCapture();

// True from PcapStartLiveCapture to the PcapStopCapture that ends it: a live capture is running, so
// devices that fall silent have stopped sending. A capture file is a finished recording, and its
// devices are never aged for silence.
bool PcapIsLiveCapture();

// Live frames are dropped while capture is paused; frames of a capture file never are.
bool PcapIsPaused();
void PcapTogglePause();
// Live frames read and dropped while capture was paused, since the program started: a count that
// only grows, so that whoever pauses can tell when the frames sent meanwhile have been dropped.
uint64_t PcapCountPausedFrames();

// Lock the current store's lock (the model lock) around PcapGetMessageList; both do nothing when
// no store is set. Calls nest.
void PcapLockMessageList();
quorvMsgList* PcapGetMessageList();
void PcapUnlockMessageList();

// Whether this thread holds lock through PcapLockMessageList.
bool PcapHoldsMessageListLock(const wxMutex* lock);

// The current device list, or null; no reference is added. Used like PcapGetMessageList.
quorvDevList* PcapGetCurrentDevList();

// True once the thread of the open capture file has read the whole file, handed every frame on and
// waits for the capture to be stopped; false while it reads, after a read that broke off, and
// without a file capture.
bool PcapIsCaptureFileRead();

// How the reading of the open capture file went.
struct quorvCaptureFileOutcome
{
    // The file's thread has stopped reading: at the file's end or at its first unreadable record.
    bool ended = false;
    // Frames read from the file so far, also those the capture filter drops: what other readers of
    // the file (tshark, tcpdump) count, and so where a read that broke off stopped.
    uint64_t read = 0;
    // Frames handed on so far (those the capture filter admits); they stay in the store whatever
    // the status.
    uint64_t frames = 0;
    // 1 while reading and for a file read whole; -5 once the read broke off (a cut or damaged
    // record, an unknown pcapng interface), or frames were longer than the file header's snapshot
    // length, which libpcap silently cuts them to, or frames the file holds cut short (captured
    // length below their length) gave no message.
    int32_t status = QUORV_RESULT_SUCCESS;
    // The read broke off before the file's end; the frames before the fault were read.
    bool endedEarly = false;
    // libpcap's words for the failure (ours for cut frames), without the "PCAP error - " prefix.
    // Empty on success.
    wxString text;
};
// The outcome of the current file capture; all zero and success without one.
quorvCaptureFileOutcome PcapGetCaptureFileOutcome();

// A live interface whose capture could not start, or whose reading broke off, as the window tells
// the user: the interface's name and libpcap's words for the failure.
struct quorvInterfaceFailure
{
    wxString name;
    wxString text;
    // false: the capture could not start; true: it ran and reading failed.
    bool whileReading = false;
};
// Takes the failures reported since the last call, oldest first. The capture threads report them;
// the window collects them on its timer. Only the newest QUORV_INTERFACE_FAILURES_KEPT are kept
// between two calls.
constexpr size_t QUORV_INTERFACE_FAILURES_KEPT = 64;
std::vector<quorvInterfaceFailure> PcapTakeInterfaceFailures();

// Wakes the capture threads that sleep at the end of their file, so that they look at once whether
// their capture still runs. Called by a handle that closes (with the model lock or without it).
void PcapWakeCaptureThreads();

// Capture threads that have not yet ended, the late ones of earlier captures included.
int32_t PcapCountCaptureThreads();

// The body of every capture thread; thread is the record its start prepared.
struct quorvCaptureThread;
void* CaptureThreadMain(quorvCaptureThread* thread);
