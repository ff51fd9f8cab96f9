// Capture interfaces and their libpcap handles.
//
// At start the capture layer lists the machine's usable network devices once: one quorvPcapIntf
// per live device, in libpcap's order, and as the last entry the pseudo-interface "Capture File"
// through which capture files are read. The filter settings store interfaces by their index in
// this list, so the list never changes between PcapInitialize and PcapTerminate.
//
// Each interface owns one quorvPcapHandle. The GUI thread prepares and closes handles; a capture
// thread activates a live handle and reads from it. The two sides coordinate through the model
// lock and the handle's flags, following the contract below.
//
// Capture-thread contract
// -----------------------
// A capture thread reads from a handle only between EnterCaptureLoop and LeaveCaptureLoop:
//
//     pcap_t* pcap = handle->EnterCaptureLoop();      // null: nothing to read, end the thread
//     while (pcap && handle->ContinueCaptureLoop(pcap))
//         pcap_loop(pcap, 1, handler, user);           // the lock is NOT held here
//     if (pcap)
//         handle->LeaveCaptureLoop(pcap);             // last use of pcap by this thread
//
// - The thread uses only the pcap_t that EnterCaptureLoop gave it, never a fresh read of the
//   handle: the handle may meanwhile have been closed and prepared again.
// - Close clears the active flag, breaks libpcap's loop and waits up to 1000 x 1 ms for the thread
//   to leave. A thread that has not left by then keeps its pcap_t: Close hands the close over to
//   it, and LeaveCaptureLoop closes it. Close therefore never frees a pcap_t a thread still reads.
// - After such a hand-over the handle is free again: it can be prepared, activated and read by a
//   new thread while the old one is still finishing with the handed-over pcap_t.
// - Only one thread at a time is inside the loop of a handle; a second EnterCaptureLoop gets null.
// - A capture thread holds its own reference on its interface (and through it on the handle) for
//   as long as it runs, so that a handed-over pcap_t can still be closed after PcapTerminate.
// - Close, Prepare, AttachCaptureFile and PcapTerminate are called without holding the model
//   lock: a held level would keep the thread from finishing its frame and leaving the loop.
#pragma once

#include "core/base/model.h"
#include "core/base/result.h"

#include <cstdint>
#include <functional>
#include <pcap/pcap.h>
#include <string>
#include <vector>
#include <wx/string.h>

// One filter for live handles and capture files alike: PTP over Ethernet (0x88F7), HSR-tagged
// frames (0x892F) and PTP over UDP (ports 319 event, 320 general), plain or inside one VLAN tag.
constexpr char QUORV_CAPTURE_FILTER[] =
    "ether proto 0x88f7 or ether proto 0x892f or udp portrange 319-320 or "
    "(vlan && (ether proto 0x88f7 or ether proto 0x892f or udp portrange 319-320))";

// Whether QUORV_CAPTURE_FILTER, compiled for a capture file of Ethernet frames, admits a record
// of caplen bytes: the same answer as libpcap's interpreter gives, a record too short for a field
// the filter reads included (not admitted). Capture files are filtered in user space, frame by
// frame, where this costs under a third of interpreting the compiled program.
bool PcapFileFilterAdmits(const uint8_t* bytes, uint32_t caplen);

// The same filter's answer, with a refusal that came only because the record ends before a field
// the filter reads told apart (cutOff): a frame the file holds cut short ("editcap -s 20") is
// refused there whatever it was on the wire. A decided answer does not change with more bytes.
enum class quorvFileFilterAnswer
{
    admitted,
    refused,
    cutOff,
};
quorvFileFilterAnswer PcapFileFilterAnswer(const uint8_t* bytes, uint32_t caplen);

// The membership socket of interface i is bound to this port + i.
constexpr uint16_t QUORV_MULTICAST_PORT_BASE = 31812;
// PTP primary group and PTP peer-delay group.
constexpr char QUORV_PTP_PRIMARY_GROUP[] = "224.0.1.129";
constexpr char QUORV_PTP_PDELAY_GROUP[] = "224.0.0.107";

constexpr char QUORV_FILE_INTERFACE_NAME[] = "Capture File";

class quorvPcapHandle : public quorvClass
{
public:
    // The device name is copied: the handle may outlive libpcap's device list.
    quorvPcapHandle(wxMutex* lock, const char* deviceName, int32_t index);
    // Closes what is still open: once the last reference is gone no thread can read it.
    ~quorvPcapHandle() override;

    // Creates the libpcap handle of a live device (promiscuous, 10 ms read timeout), closing any
    // handle it replaces. A handle it created before and that was never activated is kept as it
    // is: libpcap 1.10.3 leaks a descriptor for each such handle it closes. 1, or -5 with
    // libpcap's text in the error buffer.
    int32_t Prepare();
    // Activates the prepared handle and installs QUORV_CAPTURE_FILTER. Capture thread. libpcap's
    // calls run without the model lock; the handle is taken and the outcome published under it.
    // wanted, when given, is asked under the lock at both ends; false gives -10 and leaves the
    // handle inactive, as does a Close that comes while libpcap works.
    // 1, -2, -4, -5, -8, -9, -10 (also when no handle is prepared or another thread uses it) or -12.
    int32_t Activate(const std::function<bool()>& wanted = nullptr);
    // Stops the capture loop and closes the libpcap handle (see the contract above).
    // Does nothing when no handle is open. Refused by an assertion when the caller holds the model
    // lock while a thread is inside the loop or activating: the thread could not leave.
    void Close();
    // Takes over an opened capture file (pseudo-interface), closing any handle it replaces. The
    // handle is active at once, so a close that comes before the reading thread has started is
    // not missed.
    void AttachCaptureFile(pcap_t* pcap);

    // Capture-thread side of the contract above.
    pcap_t* EnterCaptureLoop();
    bool ContinueCaptureLoop(pcap_t* pcap);
    void LeaveCaptureLoop(pcap_t* pcap);

    const char* GetDeviceName() const { return m_deviceName.c_str(); }
    int32_t GetIndex() const { return m_index; }
    // Each read under the model lock.
    pcap_t* GetPcap() const { return Locked(m_pcap); }
    bool IsActive() const { return Locked(m_active); }
    // A capture thread is inside the loop (not merely activating the handle).
    bool IsRunning() const;

private:
    void LockModel() const;
    void UnlockModel() const;

    const std::string m_deviceName;
    const int32_t m_index;
    pcap_t* m_pcap = nullptr;
    // The capture loop shall run.
    bool m_active = false;
    // A capture thread is inside its loop on m_pcap, or activating it.
    bool m_running = false;
    // A capture thread is activating m_pcap without the model lock.
    bool m_activating = false;
    // Close waits for the thread: an activation that ends meanwhile does not publish the handle.
    bool m_closing = false;
    // m_pcap was created by Prepare and not yet handed to pcap_activate.
    bool m_fresh = false;
    // Handles Close left to the threads still reading them.
    std::vector<pcap_t*> m_handedOver;
};

class quorvPcapIntf : public quorvClass
{
public:
    // A live interface for libpcap's device entry.
    quorvPcapIntf(wxMutex* lock, int32_t index, pcap_if_t* device);
    // The pseudo-interface "Capture File".
    quorvPcapIntf(wxMutex* lock, int32_t index);
    ~quorvPcapIntf() override;

    // Opens the UDP socket that holds the PTP multicast memberships on every IPv4 address, so
    // that the host announces them (IGMP) and multicast-filtering switches forward PTP traffic
    // to the interface. The socket is never read. Errors are ignored: capture runs without it.
    // Returns the socket, -1 when none was opened; it belongs to the caller, who closes it with
    // CloseMulticastSocket. A capture that is stopped and at once started again briefly has two
    // threads on the interface, each with a socket of its own: the kernel keeps a group joined
    // until the last socket that joined it is closed.
    int32_t JoinMulticastGroups();
    // Closes the socket JoinMulticastGroups gave the caller, and only that one.
    void CloseMulticastSocket(int32_t socket);

    // The fields are read by other parts of the program under the model lock.
    int32_t m_index;
    // Entry in libpcap's device list; null for the pseudo-interface and after PcapTerminate.
    pcap_if_t* m_pcapIf;
    // The device name; for the pseudo-interface "Capture File" or the open file's name.
    wxString m_name;
    // Its handle, of which the interface holds the only reference.
    quorvPcapHandle* m_handle;
    // The membership socket most recently opened; -1 once its owner has closed it.
    int32_t m_multicastSocket = -1;
    // IPv4 addresses in network byte order, in libpcap's order.
    std::vector<uint32_t> m_ipv4Addresses;
};

// Builds the interface list. 1; -5 when libpcap cannot list the devices or create a handle
// (the list is left empty); -7 when no usable live device exists (the list holds only the
// pseudo-interface).
int32_t PcapInitialize(wxMutex* lock);
// The entry at index, null past the end; no reference is added.
quorvPcapIntf* PcapGetInterface(uint32_t index);
// The pseudo-interface's index, which is also the number of live interfaces.
int32_t PcapGetFileInterfaceIndex();
// Closes every handle, releases the list, closes the automatic dump file and frees libpcap's
// device list.
void PcapTerminate();

// The pause flag of live capture: read and flipped under the model lock by capture control,
// cleared by PcapInitialize.
bool& PcapPauseFlag();
