#include "core/capture/pcap_intf.h"

#include "core/capture/autodump.h"
#include "core/capture/capture.h"
#include "core/base/log.h"
#include "core/capture/pcap_api.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cassert>
#include <cstring>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/utils.h>

namespace
{
// Created once and never destroyed: capture threads look the list up (through the file interface
// index) until they end, which may be after the process began to exit.
std::vector<quorvPcapIntf*>& Interfaces()
{
    static std::vector<quorvPcapIntf*>* interfaces = new std::vector<quorvPcapIntf*>;
    return *interfaces;
}
// The size of the list less one, kept by whatever changes the list: the packet handler asks for
// it for every frame.
std::atomic<int32_t> g_fileIndex{-1};

void NoteListSize()
{
    g_fileIndex.store(static_cast<int32_t>(Interfaces().size()) - 1, std::memory_order_relaxed);
}

// The live interfaces point into it, so it lives until PcapTerminate.
pcap_if_t* g_devices = nullptr;
bool g_paused = false;

// How often and how long Close looks for the capture thread to leave its loop.
constexpr int kCloseWaitSteps = 1000;
constexpr unsigned long kCloseWaitStepMs = 1;
constexpr int kReadTimeoutMs = 10;

// The filter's parts after an EtherType at offset type: PTP over Ethernet, HSR, or UDP port 319
// or 320 (source or destination) over IPv6 without extension headers or over IPv4 in a first or
// only fragment. Reading a field past caplen ends the filter, not admitted, as a load out of
// bounds does in libpcap's interpreter, so the checks go in the order the compiled program makes;
// such an end is told apart (cutOff), since a frame the file holds cut short ends there.
constexpr uint16_t kEtherPtp = 0x88F7;
constexpr uint16_t kEtherHsr = 0x892F;
constexpr uint16_t kEtherIpv4 = 0x0800;
constexpr uint16_t kEtherIpv6 = 0x86DD;
constexpr uint8_t kIpUdp = 17;

using FilterAnswer = quorvFileFilterAnswer;
// Neither PTP, HSR nor IP: the caller may look for a VLAN tag. Never returned to the callers.
constexpr FilterAnswer kNotIp = FilterAnswer(-1);

inline uint16_t Load16(const uint8_t* bytes, uint32_t offset)
{
    return uint16_t(bytes[offset] << 8 | bytes[offset + 1]);
}

inline bool IsPtpPort(uint16_t port)
{
    return port == 319 || port == 320;
}

// The UDP ports at offset ports: the source port is read first, the destination port only when
// the source port is not a PTP port.
inline FilterAnswer UdpPorts(const uint8_t* bytes, uint32_t caplen, uint32_t ports)
{
    if (uint64_t(ports) + 2 > caplen)
        return FilterAnswer::cutOff;
    if (IsPtpPort(Load16(bytes, ports)))
        return FilterAnswer::admitted;
    if (uint64_t(ports) + 4 > caplen)
        return FilterAnswer::cutOff;
    return IsPtpPort(Load16(bytes, ports + 2)) ? FilterAnswer::admitted : FilterAnswer::refused;
}

// Made part of both its callers: the filter runs for every frame read from a file, and a call
// costs it about as much as the checks themselves.
[[gnu::always_inline]] inline FilterAnswer AfterEtherType(const uint8_t* bytes, uint32_t caplen, uint32_t type)
{
    if (type + 2 > caplen)
        return FilterAnswer::cutOff;
    const uint32_t ip = type + 2;
    switch (Load16(bytes, type))
    {
    case kEtherPtp:
    case kEtherHsr:
        return FilterAnswer::admitted;
    case kEtherIpv6:
        if (ip + 7 > caplen)
            return FilterAnswer::cutOff;
        if (bytes[ip + 6] != kIpUdp)
            return FilterAnswer::refused;
        return UdpPorts(bytes, caplen, ip + 40);
    case kEtherIpv4:
    {
        if (ip + 10 > caplen)
            return FilterAnswer::cutOff;
        if (bytes[ip + 9] != kIpUdp || (Load16(bytes, ip + 6) & 0x1FFF) != 0)
            return FilterAnswer::refused;
        const uint32_t headerLength = uint32_t(bytes[ip] & 0x0F) * 4;
        return UdpPorts(bytes, caplen, ip + headerLength);
    }
    default:
        return kNotIp;
    }
}
} // namespace

quorvFileFilterAnswer PcapFileFilterAnswer(const uint8_t* bytes, uint32_t caplen)
{
    constexpr uint32_t kEtherType = 12;
    constexpr uint32_t kVlanTag = 4;
    const FilterAnswer untagged = AfterEtherType(bytes, caplen, kEtherType);
    if (untagged != kNotIp)
        return untagged;
    // One VLAN tag (802.1Q, 802.1ad or the older 0x9100) and the same filter behind it.
    const uint16_t tag = Load16(bytes, kEtherType);
    if (tag != 0x8100 && tag != 0x88A8 && tag != 0x9100)
        return FilterAnswer::refused;
    const FilterAnswer tagged = AfterEtherType(bytes, caplen, kEtherType + kVlanTag);
    return tagged == kNotIp ? FilterAnswer::refused : tagged;
}

bool PcapFileFilterAdmits(const uint8_t* bytes, uint32_t caplen)
{
    return PcapFileFilterAnswer(bytes, caplen) == quorvFileFilterAnswer::admitted;
}

namespace
{
const char* Utf8(const wxString& text, wxScopedCharBuffer& keep)
{
    keep = text.utf8_str();
    return keep.data() ? keep.data() : "";
}

int32_t MapActivation(int status)
{
    if (status >= 0)
        return QUORV_RESULT_SUCCESS; // positive values are warnings; the handle works
    switch (status)
    {
    case PCAP_ERROR:
        return QUORV_RESULT_PCAP_ERROR;
    case PCAP_ERROR_ACTIVATED:
        return QUORV_RESULT_INVALID_FD;
    case PCAP_ERROR_NO_SUCH_DEVICE:
        return QUORV_RESULT_NO_SUCH_DEVICE;
    case PCAP_ERROR_RFMON_NOTSUP:
        return QUORV_RESULT_NOT_SUPPORTED;
    case PCAP_ERROR_PERM_DENIED:
    case PCAP_ERROR_PROMISC_PERM_DENIED:
        return QUORV_RESULT_PERMISSION_DENIED;
    case PCAP_ERROR_IFACE_NOT_UP:
        return QUORV_RESULT_INTERFACE_DOWN;
    default:
        return QUORV_RESULT_UNKNOWN;
    }
}

bool HasIpAddress(const pcap_if_t* device)
{
    for (const pcap_addr_t* a = device->addresses; a; a = a->next)
        if (a->addr && (a->addr->sa_family == AF_INET || a->addr->sa_family == AF_INET6))
            return true;
    return false;
}

void CopyHandleError(pcap_t* pcap)
{
    PcapSetErrorText(PcapApi().geterr(pcap));
}

// libpcap's words for a failed activation: the status's own text, and the handle's where that
// adds the cause ("You don't have permission ... (socket: Operation not permitted)").
void CopyActivationError(pcap_t* pcap, int status)
{
    if (status == PCAP_ERROR)
    {
        CopyHandleError(pcap);
        return;
    }
    const std::string statusText = pcap_statustostr(status);
    const char* handleText = PcapApi().geterr(pcap);
    if (!handleText || !*handleText || statusText == handleText)
        PcapSetErrorText(statusText.c_str());
    else
        PcapSetErrorText((statusText + " (" + handleText + ")").c_str());
}

// The closing line of a handle operation: the result's text on failure, else the success line.
void LogHandleOutcome(const char* operation, const char* device, int32_t result)
{
    if (ResultFailed(result))
    {
        wxScopedCharBuffer text;
        LogMessage(QUORV_LOG_ERROR, "PCAP handle %s: %s", operation, Utf8(ResultToText(result), text));
    }
    else
        LogMessage(QUORV_LOG_INFO, "PCAP handle %s for %s successful", operation, device);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// quorvPcapHandle

quorvPcapHandle::quorvPcapHandle(wxMutex* lock, const char* deviceName, int32_t index)
    : quorvClass(QUORV_CLASS_PCAP_HANDLE, lock), m_deviceName(deviceName ? deviceName : ""), m_index(index)
{
}

quorvPcapHandle::~quorvPcapHandle()
{
    if (m_pcap)
        PcapApi().close(m_pcap);
    for (pcap_t* pcap : m_handedOver)
        PcapApi().close(pcap);
}

void quorvPcapHandle::LockModel() const
{
    if (m_lock)
        m_lock->Lock();
}

void quorvPcapHandle::UnlockModel() const
{
    if (m_lock)
        m_lock->Unlock();
}

int32_t quorvPcapHandle::Prepare()
{
    LogMessage(QUORV_LOG_DEBUG, "PCAP handle preparation for %s started", GetDeviceName());

    bool keep;
    {
        quorvLocker lock(m_lock);
        keep = m_pcap && m_fresh;
    }
    int32_t result = QUORV_RESULT_SUCCESS;
    if (!keep)
    {
        // A handle that failed to activate, or ran a capture, is replaced; libpcap needs
        // pcap_close for it either way.
        Close();
        // Made without the model lock and published under it: until then no other thread knows it.
        char errorBuffer[PCAP_ERRBUF_SIZE] = "";
        pcap_t* pcap = PcapApi().create(GetDeviceName(), errorBuffer);
        if (!pcap)
        {
            PcapSetErrorText(errorBuffer);
            result = QUORV_RESULT_PCAP_ERROR;
        }
        else
        {
            // Warnings only: the thread's error text stays that of its last failure.
            if (PcapApi().setPromisc(pcap, 1) != 0)
                LogMessage(QUORV_LOG_WARNING, "Promiscuous mode could not be set: %s",
                           PcapApi().geterr(pcap));
            if (PcapApi().setTimeout(pcap, kReadTimeoutMs) != 0)
                LogMessage(QUORV_LOG_WARNING, "Timeout could not be set: %s", PcapApi().geterr(pcap));
        }
        quorvLocker lock(m_lock);
        m_active = false;
        m_pcap = pcap;
        m_fresh = pcap != nullptr;
    }

    LogHandleOutcome("preparation", GetDeviceName(), result);
    return result;
}

int32_t quorvPcapHandle::Activate(const std::function<bool()>& wanted)
{
    LogMessage(QUORV_LOG_DEBUG, "PCAP handle activation for %s started", GetDeviceName());

    pcap_t* pcap = nullptr;
    {
        quorvLocker lock(m_lock);
        // Closed before the capture thread came to activate it, being read or activated by another
        // thread, or no longer wanted.
        if (m_pcap && !m_running && (!wanted || wanted()))
        {
            pcap = m_pcap;
            m_fresh = false;
            // Close waits for the activation as for a reading thread, and hands the handle over
            // to this thread when it takes too long.
            m_running = true;
            m_activating = true;
        }
    }
    if (!pcap)
    {
        LogHandleOutcome("activation", GetDeviceName(), QUORV_RESULT_INVALID_FD);
        return QUORV_RESULT_INVALID_FD;
    }

    // Opening the device and attaching the filter take a while; the model lock stays free meanwhile,
    // and no other thread touches the handle until it is published below.
    const int status = PcapApi().activate(pcap);
    int32_t result = MapActivation(status);
    if (ResultFailed(result))
        CopyActivationError(pcap, status);
    if (ResultSucceeded(result))
    {
        struct bpf_program program;
        if (PcapApi().compile(pcap, &program, QUORV_CAPTURE_FILTER, 1, PCAP_NETMASK_UNKNOWN) != 0)
        {
            CopyHandleError(pcap);
            result = QUORV_RESULT_PCAP_ERROR;
        }
        else
        {
            if (PcapApi().setfilter(pcap, &program) != 0)
            {
                CopyHandleError(pcap);
                result = QUORV_RESULT_PCAP_ERROR;
            }
            // libpcap keeps its own copy of an installed program.
            PcapApi().freecode(&program);
        }
    }

    {
        quorvLocker lock(m_lock);
        m_activating = false;
        auto handedOver = std::find(m_handedOver.begin(), m_handedOver.end(), pcap);
        if (handedOver != m_handedOver.end())
        {
            // Close gave up waiting and left the handle to this thread.
            m_handedOver.erase(handedOver);
            PcapApi().close(pcap);
            result = QUORV_RESULT_INVALID_FD;
        }
        else
        {
            m_running = false;
            if (m_closing || (wanted && !wanted()))
                result = QUORV_RESULT_INVALID_FD;
            else if (ResultSucceeded(result))
                m_active = true;
        }
    }

    LogHandleOutcome("activation", GetDeviceName(), result);
    return result;
}

void quorvPcapHandle::Close()
{
    LockModel();
    if (!m_pcap)
    {
        UnlockModel();
        return;
    }
    // The wait below lets the lock go once; a caller that holds it too keeps it held, and the
    // thread could never finish. Every caller closes without the lock.
    assert(!(m_running && (quorvLocker::IsHeld(m_lock) || PcapHoldsMessageListLock(m_lock))) &&
           "quorvPcapHandle::Close needs a caller that does not hold the model lock");
    if (m_running && (quorvLocker::IsHeld(m_lock) || PcapHoldsMessageListLock(m_lock)))
        LogMessage(QUORV_LOG_ERROR, "PCAP handle for %s closed under the model lock", GetDeviceName());
    m_active = false;
    m_closing = true;
    // A handle still being activated has no loop to break; libpcap would race with the activation.
    if (!m_activating)
        PcapApi().breakloop(m_pcap);
    // A file's thread that has read everything sleeps until it is woken.
    PcapWakeCaptureThreads();

    // The lock is let go while sleeping: the thread needs it to finish its frame and leave.
    for (int step = 0; step < kCloseWaitSteps && m_running; ++step)
    {
        UnlockModel();
        wxMilliSleep(kCloseWaitStepMs);
        LockModel();
    }

    pcap_t* pcap = m_pcap;
    m_pcap = nullptr;
    m_fresh = false;
    m_closing = false;
    if (m_running)
    {
        // The thread is still inside libpcap with this handle; freeing it now would pull it from
        // under the thread. The thread closes it when it leaves its loop.
        m_handedOver.push_back(pcap);
        m_running = false;
        LogMessage(QUORV_LOG_WARNING, "PCAP handle for %s still in use, closed by its capture thread",
                   GetDeviceName());
    }
    else
    {
        PcapApi().close(pcap);
        LogMessage(QUORV_LOG_INFO, "PCAP handle for %s closed", GetDeviceName());
    }
    UnlockModel();
}

void quorvPcapHandle::AttachCaptureFile(pcap_t* pcap)
{
    Close();
    quorvLocker lock(m_lock);
    m_pcap = pcap;
    m_fresh = false;
    m_active = pcap != nullptr;
}

pcap_t* quorvPcapHandle::EnterCaptureLoop()
{
    quorvLocker lock(m_lock);
    if (!m_active || !m_pcap || m_running)
        return nullptr;
    m_running = true;
    return m_pcap;
}

bool quorvPcapHandle::ContinueCaptureLoop(pcap_t* pcap)
{
    quorvLocker lock(m_lock);
    return pcap && m_active && m_pcap == pcap;
}

void quorvPcapHandle::LeaveCaptureLoop(pcap_t* pcap)
{
    quorvLocker lock(m_lock);
    auto handedOver = std::find(m_handedOver.begin(), m_handedOver.end(), pcap);
    if (handedOver != m_handedOver.end())
    {
        m_handedOver.erase(handedOver);
        PcapApi().close(pcap);
        LogMessage(QUORV_LOG_INFO, "PCAP handle for %s closed", GetDeviceName());
    }
    else if (pcap && pcap == m_pcap)
        m_running = false;
}

bool quorvPcapHandle::IsRunning() const
{
    quorvLocker lock(m_lock);
    return m_running && !m_activating;
}

// ---------------------------------------------------------------------------------------------
// quorvPcapIntf

quorvPcapIntf::quorvPcapIntf(wxMutex* lock, int32_t index, pcap_if_t* device)
    : quorvClass(QUORV_CLASS_PCAP_INTF, lock), m_index(index), m_pcapIf(device),
      m_name(device->name, wxConvLibc), m_handle(new quorvPcapHandle(lock, device->name, index))
{
}

quorvPcapIntf::quorvPcapIntf(wxMutex* lock, int32_t index)
    : quorvClass(QUORV_CLASS_PCAP_INTF, lock), m_index(index), m_pcapIf(nullptr),
      m_name(QUORV_FILE_INTERFACE_NAME), m_handle(new quorvPcapHandle(lock, QUORV_FILE_INTERFACE_NAME, index))
{
}

quorvPcapIntf::~quorvPcapIntf()
{
    quorvReleaseAndClear(m_handle);
    if (m_multicastSocket >= 0)
        close(m_multicastSocket);
}

int32_t quorvPcapIntf::JoinMulticastGroups()
{
    std::vector<uint32_t> addresses;
    int32_t index;
    {
        quorvLocker lock(m_lock);
        addresses = m_ipv4Addresses;
        index = m_index;
    }
    if (addresses.empty())
        return -1;
    // The joins send IGMP reports and may wait on the kernel: they run without the model lock.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;

    // Both captures' sockets bind the same port while they overlap.
    int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));

    struct sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(QUORV_MULTICAST_PORT_BASE + index));
    local.sin_addr.s_addr = addresses.front();
    bind(fd, reinterpret_cast<const struct sockaddr*>(&local), sizeof(local));

    unsigned char loop = 1;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop));

    const char* const groups[] = {QUORV_PTP_PRIMARY_GROUP, QUORV_PTP_PDELAY_GROUP};
    for (uint32_t address : addresses)
        for (const char* group : groups)
        {
            struct ip_mreq membership;
            memset(&membership, 0, sizeof(membership));
            membership.imr_multiaddr.s_addr = inet_addr(group);
            membership.imr_interface.s_addr = address;
            setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership));
        }

    // A socket recorded here may still belong to the thread of the previous capture, which
    // closes it itself: closing it here would let that thread close this one instead.
    quorvLocker lock(m_lock);
    m_multicastSocket = fd;
    return fd;
}

void quorvPcapIntf::CloseMulticastSocket(int32_t socket)
{
    if (socket < 0)
        return;
    quorvLocker lock(m_lock);
    close(socket);
    if (m_multicastSocket == socket)
        m_multicastSocket = -1;
}

// ---------------------------------------------------------------------------------------------
// The interface list

int32_t PcapInitialize(wxMutex* lock)
{
    LogMessage(QUORV_LOG_DEBUG, "PCAP initialization started");
    if (!Interfaces().empty() || g_devices)
        PcapTerminate();

    int32_t result = QUORV_RESULT_SUCCESS;
    g_devices = nullptr;
    char errorBuffer[PCAP_ERRBUF_SIZE] = "";
    if (PcapApi().findalldevs(&g_devices, errorBuffer) != 0)
    {
        PcapSetErrorText(errorBuffer);
        g_devices = nullptr;
        result = QUORV_RESULT_PCAP_ERROR;
    }

    for (pcap_if_t* device = g_devices; device && ResultSucceeded(result); device = device->next)
    {
        if ((device->flags & PCAP_IF_LOOPBACK) || !device->name || !HasIpAddress(device))
            continue;
        quorvPcapIntf* intf = new quorvPcapIntf(lock, static_cast<int32_t>(Interfaces().size()), device);
        Interfaces().push_back(intf);
        NoteListSize();
        result = intf->m_handle->Prepare();

        quorvLocker locker(lock);
        for (const pcap_addr_t* a = device->addresses; a; a = a->next)
            if (a->addr && a->addr->sa_family == AF_INET)
            {
                struct sockaddr_in address;
                memcpy(&address, a->addr, sizeof(address));
                intf->m_ipv4Addresses.push_back(address.sin_addr.s_addr);
            }
    }

    if (ResultSucceeded(result))
    {
        if (Interfaces().empty())
            result = QUORV_RESULT_NO_INTERFACE;
        Interfaces().push_back(new quorvPcapIntf(lock, static_cast<int32_t>(Interfaces().size())));
        NoteListSize();
    }

    if (ResultFailed(result))
    {
        wxScopedCharBuffer text;
        LogMessage(QUORV_LOG_ERROR, "PCAP initialization: %s", Utf8(ResultToText(result), text));
        if (result != QUORV_RESULT_NO_INTERFACE)
            PcapTerminate();
    }
    else
        LogMessage(QUORV_LOG_INFO, "PCAP initialization successful");

    g_paused = false;
    return result;
}

quorvPcapIntf* PcapGetInterface(uint32_t index)
{
    return index < Interfaces().size() ? Interfaces()[index] : nullptr;
}

int32_t PcapGetFileInterfaceIndex()
{
    return g_fileIndex.load(std::memory_order_relaxed);
}

void PcapTerminate()
{
    LogMessage(QUORV_LOG_DEBUG, "PCAP termination started");
    while (!Interfaces().empty())
    {
        quorvPcapIntf* intf = Interfaces().front();
        // Active or not: a prepared handle, or one whose activation failed, needs pcap_close too.
        if (intf->m_handle)
            intf->m_handle->Close();
        {
            // A capture thread may keep the interface past this point; its device entry goes below.
            quorvLocker lock(intf->GetLock());
            intf->m_pcapIf = nullptr;
        }
        Interfaces().erase(Interfaces().begin());
        NoteListSize();
        intf->Release();
    }
    PcapReleaseAutoDump();
    if (g_devices)
    {
        PcapApi().freealldevs(g_devices);
        g_devices = nullptr;
    }
    LogMessage(QUORV_LOG_INFO, "PCAP termination completed");
}

bool& PcapPauseFlag()
{
    return g_paused;
}
