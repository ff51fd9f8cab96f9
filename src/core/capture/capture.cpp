#include "core/capture/capture.h"

#include "core/base/clock.h"
#include "core/model/devlist.h"
#include "core/model/handler.h"
#include "core/base/log.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/capture/pcap_records.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "core/base/result.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <pthread.h>
#include <vector>

struct quorvCaptureThread
{
    quorvPcapIntf* intf; // one reference, so that the thread can finish after PcapTerminate
    wxMutex* lock;
    uint64_t generation;
    quorvPacketHandler handler;
    bool file;
    // A file's capture filter, applied by the thread itself so that it also sees the records the
    // filter drops: those cut to the file's snapshot length are reported. Owned by the thread.
    // Frames are tested by PcapFileFilterAnswer, which answers as this program does at under a
    // third of the interpreter's cost; the program, compiled when the file was opened, says that
    // libpcap takes the filter for this file.
    struct bpf_program program;
    bool hasProgram;
    uint32_t snapshot;
};

namespace
{
// The capture globals. The GUI thread changes them under the model lock; a capture thread reads
// them only under that lock, after checking that its generation is still current.
quorvPrefsFilters* g_filters = nullptr;
quorvMsgList* g_store = nullptr;
quorvDevList* g_devices = nullptr;
// Moves on with every start and stop.
uint64_t g_generation = 0;
// Set by a live start, cleared by the stop.
bool g_live = false;
// Live frames read while capture was paused, and so dropped; only ever grows.
uint64_t g_pausedFrames = 0;
// How the file thread of the current generation has read its file so far.
struct FileOutcome
{
    bool ended = false;
    // Records read, whatever the capture filter said of them, and those it admitted.
    uint64_t read = 0;
    uint64_t frames = 0;
    uint64_t cutFrames = 0;
    // Frames the file itself holds shorter than they were on the wire (their captured length is
    // below their length: "tcpdump -s", "editcap -s"), and of which no message was made.
    uint64_t shortFramesLost = 0;
    uint32_t snapshot = 0;
    // libpcap's text when the read broke off; empty when the file was read to its end.
    std::string readError;
};
// Never destroyed, like the other objects a detached thread may still use while the process exits.
FileOutcome& g_fileOutcome = *new FileOutcome;
// Read by threads when they start, so installing one affects only later captures.
quorvPacketHandler g_handler = PcapPacketHandler;

// Wakes threads that wait at the end of their file, and counts the threads. Taken after the
// model lock, never before it. Created once and never destroyed: a detached capture thread may
// still wait or count itself out while the process exits.
std::mutex& SyncMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
std::condition_variable& Wake()
{
    static std::condition_variable* wake = new std::condition_variable;
    return *wake;
}
uint64_t g_wakeCount = 0;
int32_t g_threadCount = 0;

// What PcapLockMessageList locked in this thread, so that the unlock matches it even when a
// capture started or stopped in between.
thread_local std::vector<wxMutex*> t_lockedStores;

// A live thread whose interface keeps failing asks again after this pause.
constexpr auto kErrorWait = std::chrono::milliseconds(10);

quorvPcapIntf* FileInterface()
{
    int32_t index = PcapGetFileInterfaceIndex();
    return index < 0 ? nullptr : PcapGetInterface(uint32_t(index));
}

// The model lock, reached through the pseudo-interface that exists for the interface list's life.
wxMutex* ModelLock()
{
    quorvPcapIntf* file = FileInterface();
    return file ? file->GetLock() : nullptr;
}

uint64_t WakeCount()
{
    std::lock_guard<std::mutex> guard(SyncMutex());
    return g_wakeCount;
}

void WakeThreads()
{
    std::lock_guard<std::mutex> guard(SyncMutex());
    ++g_wakeCount;
    Wake().notify_all();
}

void WaitForWake(uint64_t seen, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(SyncMutex());
    Wake().wait_for(guard, timeout, [seen] { return g_wakeCount != seen; });
}

void WaitForWake(uint64_t seen)
{
    std::unique_lock<std::mutex> guard(SyncMutex());
    Wake().wait(guard, [seen] { return g_wakeCount != seen; });
}

bool CaptureHeld(wxMutex* lock)
{
    quorvLocker locker(lock);
    return g_filters || g_store || g_devices;
}

// Ends every thread of the current generation before any handle is closed under them.
void NextGeneration(wxMutex* lock)
{
    {
        quorvLocker locker(lock);
        ++g_generation;
        g_fileOutcome = FileOutcome();
    }
    WakeThreads();
}

// Stores the capture's objects, one reference each. Under the model lock.
void HoldCapture(quorvPrefsFilters* filters, quorvMsgList* store, quorvDevList* devices)
{
    g_filters = filters;
    if (g_filters)
        g_filters->AddRef();
    g_store = store;
    if (g_store)
        g_store->AddRef();
    g_devices = devices;
    if (g_devices)
        g_devices->AddRef();
}

quorvPrefsFilters* CurrentFilterSettings()
{
    quorvPrefs* prefs = GetPreferences();
    return prefs ? prefs->GetFilters() : nullptr;
}

void* ThreadEntry(void* arg)
{
    return CaptureThreadMain(static_cast<quorvCaptureThread*>(arg));
}

void FreeThread(quorvCaptureThread* thread)
{
    if (thread->hasProgram)
        PcapApi().freecode(&thread->program);
    delete thread;
}

// Starts a detached capture thread for the interface with the current generation. Under the model
// lock. A thread that cannot be created is logged and otherwise left out. A file thread takes over
// the file's compiled filter in any case.
bool StartThread(quorvPcapIntf* intf, const struct bpf_program* fileProgram = nullptr, uint32_t snapshot = 0)
{
    quorvCaptureThread* thread =
        new quorvCaptureThread{intf, intf->GetLock(),        g_generation, g_handler, fileProgram != nullptr,
                               {},   fileProgram != nullptr, snapshot};
    if (fileProgram)
        thread->program = *fileProgram;
    intf->AddRef();
    {
        std::lock_guard<std::mutex> guard(SyncMutex());
        ++g_threadCount;
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    int error = pthread_create(&id, &attributes, ThreadEntry, thread);
    pthread_attr_destroy(&attributes);
    if (error == 0)
        return true;

    LogMessage(QUORV_LOG_ERROR, "Capture thread could not be created: error %d", error);
    intf->Release();
    FreeThread(thread);
    std::lock_guard<std::mutex> guard(SyncMutex());
    --g_threadCount;
    return false;
}

// The dissector reads Ethernet frames only: anything else would be read as garbage. Gives the
// text that names a foreign link type.
bool IsEthernet(int linkType, char* linkTypeText, size_t size)
{
    if (linkType == DLT_EN10MB)
        return true;
    const char* name = pcap_datalink_val_to_name(linkType);
    const char* description = pcap_datalink_val_to_description(linkType);
    if (name)
        snprintf(linkTypeText, size, "%s (%s)", name, description ? description : name);
    else
        snprintf(linkTypeText, size, "%d", linkType);
    return false;
}

std::mutex& FailureMutex()
{
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

std::vector<quorvInterfaceFailure>& Failures()
{
    static std::vector<quorvInterfaceFailure>& failures = *new std::vector<quorvInterfaceFailure>;
    return failures;
}

void ReportFailure(const std::string& name, const wxString& text, bool whileReading)
{
    std::lock_guard<std::mutex> guard(FailureMutex());
    std::vector<quorvInterfaceFailure>& failures = Failures();
    if (failures.size() >= QUORV_INTERFACE_FAILURES_KEPT)
        failures.erase(failures.begin());
    failures.push_back({wxString::FromUTF8(name.c_str()), text, whileReading});
}

bool IsCurrent(const quorvCaptureThread* thread)
{
    return thread->generation == g_generation;
}

// Joins the multicast groups, activates a live handle and enters its capture loop. Called without
// the model lock: the joins and libpcap's activation take a while, and the window waits for every
// lock the model takes. membership receives the thread's own multicast socket, -1 without one.
pcap_t* EnterLiveCapture(quorvCaptureThread* thread, quorvPcapHandle* handle, int32_t& membership)
{
    quorvPcapIntf* intf = thread->intf;
    std::string name;
    {
        quorvLocker locker(thread->lock);
        name = intf->m_name.utf8_str().data();
    }
    membership = intf->JoinMulticastGroups();
    const int32_t activation = handle->Activate([thread] { return IsCurrent(thread); });
    const bool activated = ResultSucceeded(activation);
    // Activate leaves libpcap's words in this thread's text area; a handle that was not there to
    // activate has only the status.
    const wxString failure = activated                               ? wxString()
                             : activation == QUORV_RESULT_INVALID_FD ? ResultToText(activation)
                                                                     : wxString(PcapGetErrorBuffer());

    quorvLocker locker(thread->lock);
    // Stopped or replaced meanwhile: the stop has dealt with the handle, or is about to.
    if (!IsCurrent(thread))
        return nullptr;
    // Once libpcap has activated the handle it knows the link type, even when the capture filter
    // then failed (it does for most foreign link types, which have no VLAN tags).
    pcap_t* pcap = handle->GetPcap();
    const int linkType = pcap ? pcap_datalink(pcap) : -1;
    char linkTypeText[128];
    if (linkType >= 0 && !IsEthernet(linkType, linkTypeText, sizeof(linkTypeText)))
    {
        LogMessage(QUORV_LOG_ERROR, "Live capture on %s refused: link type %s is not Ethernet", name.c_str(),
                   linkTypeText);
        LogMessage(QUORV_LOG_ERROR, "Live capture could not be started");
        ReportFailure(name, wxString::Format("link type %s is not Ethernet", linkTypeText), false);
        return nullptr;
    }
    if (!activated)
    {
        LogMessage(QUORV_LOG_ERROR, "Live capture could not be started");
        ReportFailure(name, failure, false);
        return nullptr;
    }
    LogMessage(QUORV_LOG_INFO, "Live capture on %s started", name.c_str());
    return handle->EnterCaptureLoop();
}

// The capture of this thread goes on: its generation is current and its handle still open.
// Under the model lock.
bool Continues(quorvCaptureThread* thread, quorvPcapHandle* handle, pcap_t* pcap)
{
    return IsCurrent(thread) && handle->ContinueCaptureLoop(pcap);
}

// A file thread that has read everything sleeps until its capture is stopped: every stop (a new
// generation, a closed handle) wakes it, so it sleeps without looking again now and then, and a
// loaded file costs no CPU time.
void RestUntilStopped(quorvCaptureThread* thread, quorvPcapHandle* handle, pcap_t* pcap)
{
    for (;;)
    {
        const uint64_t seen = WakeCount();
        {
            quorvLocker locker(thread->lock);
            if (!Continues(thread, handle, pcap))
                return;
        }
        WaitForWake(seen);
    }
}

// Frames of a file, copied out of libpcap's buffer (which the next read reuses) so that a batch
// of them is handed on under one hold of the model lock instead of one hold a frame: a thread
// that takes the lock a million times in a row keeps the window waiting for it.
// Frames a batch holds at most, and the bytes after which it is full anyway.
constexpr size_t kBatchFrames = 256;
constexpr size_t kBatchBytes = 256 * 1024;

struct FileBatch
{
    // The byte store only grows, so that once it has the size the frames need, a frame costs
    // one plain copy.
    void Add(const struct pcap_pkthdr& header, const u_char* frame)
    {
        headers[count] = header;
        AddWithHeader(frame);
    }
    // The reader writes a header field by field, and the struct copy of Add would read it back
    // in wider pieces than it was written in, which stalls every frame: the reader writes it into
    // NextHeader, and these add the frame that goes with it.
    struct pcap_pkthdr& NextHeader() { return headers[count]; }
    void AddWithHeader(const u_char* frame)
    {
        const uint32_t caplen = headers[count].caplen;
        if (used + caplen > bytes.size())
            bytes.resize(std::max(2 * bytes.size(), used + caplen));
        offsets[count] = used;
        memcpy(bytes.data() + used, frame, caplen);
        used += caplen;
        ++count;
    }
    // A frame of a file that stays where the reader has it until the batch has been handed on:
    // only its place is kept. A batch holds such frames or copies, never both.
    void AddInPlaceWithHeader(const u_char* frame)
    {
        if (!count)
            inPlace = frame;
        offsets[count] = size_t(frame - inPlace);
        used += headers[count].caplen;
        ++count;
    }
    bool IsFull() const { return count == kBatchFrames || used >= kBatchBytes; }
    void Clear()
    {
        count = 0;
        used = 0;
        inPlace = nullptr;
    }
    const u_char* Frame(size_t index) const { return (inPlace ? inPlace : bytes.data()) + offsets[index]; }

    struct pcap_pkthdr headers[kBatchFrames];
    size_t offsets[kBatchFrames];
    size_t count = 0;
    std::vector<u_char> bytes = std::vector<u_char>(kBatchBytes + 65536);
    size_t used = 0;
    // The first frame kept in place, from which the others' offsets count; null for copies.
    const u_char* inPlace = nullptr;
};
// The longest hold of the model lock while a batch is handed on; the lock is then left free for
// a moment, so that a waiting thread gets it even on a machine whose cores are all busy.
constexpr auto kLongestHold = std::chrono::milliseconds(2);
constexpr auto kFreeAfterHold = std::chrono::microseconds(100);

// Reads frames without the lock until the batch is full. Returns the status of the last read:
// 1 when the batch filled up (or the reader has to move the frames it holds to read on), else
// what ended it (after the frames read before it).
int ReadFileBatch(quorvPcapRecordReader& reader, FileBatch& batch)
{
    batch.Clear();
    while (!batch.IsFull())
    {
        const u_char* bytes = nullptr;
        const int status = reader.Next(batch.NextHeader(), bytes, batch.count == 0);
        if (status == quorvPcapRecordReader::MOVE_NEEDED)
            return 1;
        if (status != 1)
            return status;
        // The reader hands the file to libpcap only while the batch is empty.
        if (reader.FramesStay())
            batch.AddInPlaceWithHeader(bytes);
        else
            batch.AddWithHeader(bytes);
    }
    return 1;
}

// The store's next block and the messages' next chunk, made ready without the lock when the
// store has none in reserve: their page faults would otherwise come while the lock is held
// (milliseconds for a block on a virtual machine). The block's storage goes to the store with the
// first hold of the lock; should no hold come, it is given back.
class PreparedStorage
{
public:
    // frames: how many the holds that follow may store.
    PreparedStorage(bool wanted, size_t frames)
        : m_storage(wanted ? quorvMemoryManager::PrepareStorage() : nullptr)
    {
        quorvMsg::PreparePool(frames);
    }
    ~PreparedStorage() { quorvMemoryManager::DiscardStorage(m_storage); }
    PreparedStorage(const PreparedStorage&) = delete;
    PreparedStorage& operator=(const PreparedStorage&) = delete;

    // Model lock held.
    void HandToStore()
    {
        if (!m_storage)
            return;
        if (g_store)
            g_store->m_memoryManager->OfferStorage(m_storage);
        else
            quorvMemoryManager::DiscardStorage(m_storage);
        m_storage = nullptr;
    }

private:
    uint8_t* m_storage;
};

// Whether the store would take storage made ahead. Model lock held.
bool StoreWantsStorage()
{
    return g_store && g_store->m_memoryManager->WantsStorage();
}

// Hands a file's batch on in holds of at most kLongestHold. Returns false once the capture has
// been stopped: the rest of the batch is dropped, as the frames not read yet are.
bool HandOnFileBatch(quorvCaptureThread* thread, quorvPcapHandle* handle, pcap_t* pcap,
                     const FileBatch& batch)
{
    u_char* user = reinterpret_cast<u_char*>(thread->intf);
    // A batch that came out empty (the file ended, or its next record is unreadable) stores
    // nothing and needs no storage.
    bool wantsStorage = false;
    if (batch.count)
    {
        quorvLocker locker(thread->lock);
        wantsStorage = StoreWantsStorage();
    }
    PreparedStorage storage(wantsStorage, batch.count);
    for (size_t next = 0; next < batch.count;)
    {
        {
            quorvLocker locker(thread->lock);
            storage.HandToStore();
            if (!Continues(thread, handle, pcap))
                return false;
            const auto start = std::chrono::steady_clock::now();
            // A hold lasts kLongestHold at most: one reading of the wall clock serves its frames.
            quorvClockRun run;
            while (next < batch.count)
            {
                const struct pcap_pkthdr& header = batch.headers[next];
                const u_char* bytes = batch.Frame(next);
                ++next;
                ++g_fileOutcome.read;
                // libpcap cuts a record to the file's snapshot length without a word.
                if (header.len > thread->snapshot)
                    ++g_fileOutcome.cutFrames;
                // A frame already cut to the snapshot length is counted above.
                const bool heldShort = header.caplen < header.len && header.len <= thread->snapshot;
                if (thread->hasProgram)
                {
                    const quorvFileFilterAnswer answer = PcapFileFilterAnswer(bytes, header.caplen);
                    if (answer != quorvFileFilterAnswer::admitted)
                    {
                        // Cut before the filter could tell what it was ("editcap -s 20"): no
                        // message can come of it, whatever it was on the wire.
                        g_fileOutcome.shortFramesLost += heldShort && answer == quorvFileFilterAnswer::cutOff;
                        continue;
                    }
                }
                ++g_fileOutcome.frames;
                const bool cutShort = heldShort && g_store;
                const uint64_t stored = cutShort ? g_store->m_count : 0;
                thread->handler(user, &header, bytes);
                if (cutShort)
                    g_fileOutcome.shortFramesLost += g_store->m_count == stored;
                if (next % 16 == 0 && std::chrono::steady_clock::now() - start >= kLongestHold)
                    break;
            }
        }
        if (next < batch.count)
            std::this_thread::sleep_for(kFreeAfterHold);
    }
    return true;
}

// Copies one live frame into the batch; libpcap hands no more than the count it was asked for.
void AddToBatch(u_char* user, const struct pcap_pkthdr* header, const u_char* bytes)
{
    FileBatch& batch = *reinterpret_cast<FileBatch*>(user);
    if (batch.count < kBatchFrames)
        batch.Add(*header, bytes);
}

// Live frames come in batches too, of what the kernel holds when libpcap is asked (at most
// kBatchFrames), so that the model lock is taken once a batch and not once a frame: a capture
// thread that waits for the lock once a frame falls behind the wire while the window holds it.
// libpcap is asked outside the lock, and waits up to the read timeout when nothing is there.
// Returns pcap_dispatch's status.
int ReadLiveBatch(pcap_t* pcap, FileBatch& batch)
{
    batch.Clear();
    return pcap_dispatch(pcap, int(kBatchFrames), AddToBatch, reinterpret_cast<u_char*>(&batch));
}

// Hands a live batch on under one hold of the model lock, in holds of at most kLongestHold.
// Frames that come while capture is paused are dropped. Returns false once the capture has been
// stopped: the rest of the batch is dropped then. wantsStorage says whether the store will want
// storage made ahead, as the last hold found it; the hold asks again, so that the lock is taken
// once a batch.
bool HandOnLiveBatch(quorvCaptureThread* thread, quorvPcapHandle* handle, pcap_t* pcap,
                     const FileBatch& batch, bool& wantsStorage)
{
    u_char* user = reinterpret_cast<u_char*>(thread->intf);
    PreparedStorage storage(wantsStorage, batch.count);
    for (size_t next = 0; next < batch.count;)
    {
        {
            quorvLocker locker(thread->lock);
            storage.HandToStore();
            if (!Continues(thread, handle, pcap))
                return false;
            if (PcapPauseFlag())
            {
                g_pausedFrames += batch.count - next;
                return true;
            }
            const auto start = std::chrono::steady_clock::now();
            quorvClockRun run;
            while (next < batch.count)
            {
                thread->handler(user, &batch.headers[next], batch.Frame(next));
                ++next;
                if (next % 16 == 0 && std::chrono::steady_clock::now() - start >= kLongestHold)
                    break;
            }
            wantsStorage = StoreWantsStorage();
        }
        if (next < batch.count)
            std::this_thread::sleep_for(kFreeAfterHold);
    }
    return true;
}

// Ends the store's block trim under way, a chunk per hold of the model lock. False once the capture
// has been stopped.
bool EndStoreTrim(quorvCaptureThread* thread, quorvPcapHandle* handle, pcap_t* pcap)
{
    for (;;)
    {
        {
            quorvLocker locker(thread->lock);
            if (!Continues(thread, handle, pcap))
                return false;
            quorvMemoryManager* manager = g_store ? g_store->m_memoryManager : nullptr;
            if (!manager || !manager->ContinueTrim(manager->m_trimChunk))
                return true;
        }
        std::this_thread::sleep_for(kFreeAfterHold);
    }
}

// Reads until the capture is stopped. Frames are handed on under the model lock, after the stop
// check, so no frame reaches a store once a stop or a new start has moved the generation on.
void CaptureLoop(quorvCaptureThread* thread, quorvPcapHandle* handle, pcap_t* pcap)
{
    bool reportedError = false;
    // A live capture's store has no block in reserve at first.
    bool wantsStorage = !thread->file;
    FileBatch batch;
    std::unique_ptr<quorvPcapRecordReader> reader;
    if (thread->file)
        reader = std::make_unique<quorvPcapRecordReader>(pcap);
    for (;;)
    {
        int status;
        if (thread->file)
        {
            status = ReadFileBatch(*reader, batch);
            if (!HandOnFileBatch(thread, handle, pcap, batch))
                return;
            if (status == 1)
                continue;
        }
        else
        {
            status = ReadLiveBatch(pcap, batch);
            if (batch.count)
            {
                if (!HandOnLiveBatch(thread, handle, pcap, batch, wantsStorage))
                    return;
                if (status > 0)
                {
                    reportedError = false;
                    continue;
                }
            }
        }
        // The last frames of a file may have left a block trim under way: the file counts as read
        // once it is done.
        if (thread->file && !EndStoreTrim(thread, handle, pcap))
            return;
        {
            quorvLocker locker(thread->lock);
            if (!Continues(thread, handle, pcap))
                return;
            // While no frames come, a block trim under way goes on.
            if (g_store)
                g_store->m_memoryManager->ContinueTrim(g_store->m_memoryManager->m_trimChunk);
            if (status == 0 || (status == PCAP_ERROR_BREAK && !thread->file))
                continue; // read timeout, or a break whose stop the next check sees
            if (status == PCAP_ERROR && !reportedError)
            {
                const std::string name(thread->intf->m_name.utf8_str().data());
                LogMessage(QUORV_LOG_ERROR, "Capture read error on %s: %s", name.c_str(), pcap_geterr(pcap));
                if (!thread->file)
                    ReportFailure(name, wxString(pcap_geterr(pcap)), true);
                reportedError = true;
            }
            // A file ends at its last frame or at its first unreadable record.
            if (thread->file)
            {
                g_fileOutcome.ended = true;
                g_fileOutcome.snapshot = thread->snapshot;
                if (status == PCAP_ERROR)
                    g_fileOutcome.readError = pcap_geterr(pcap);
                else if (status != PCAP_ERROR_BREAK)
                    g_fileOutcome.readError = "read ended with libpcap status " + std::to_string(status);
            }
        }
        if (thread->file)
        {
            RestUntilStopped(thread, handle, pcap);
            return;
        }
        // A live interface that keeps failing is asked again after a pause, not in a tight loop.
        WaitForWake(WakeCount(), kErrorWait);
    }
}
} // namespace

void PcapWakeCaptureThreads()
{
    WakeThreads();
}

std::vector<quorvInterfaceFailure> PcapTakeInterfaceFailures()
{
    std::lock_guard<std::mutex> guard(FailureMutex());
    std::vector<quorvInterfaceFailure> taken;
    taken.swap(Failures());
    return taken;
}

// Here rather than with PcapHandleFrame: it reads the current store and device list straight
// from their variables and hands the frame on without a frame of its own.
void PcapPacketHandler(u_char* user, const struct pcap_pkthdr* header, const u_char* bytes)
{
    PcapHandleFrame(reinterpret_cast<quorvPcapIntf*>(user), header, bytes, g_store, g_devices);
}

void PcapSetPacketHandler(quorvPacketHandler handler)
{
    quorvLocker locker(ModelLock());
    g_handler = handler ? handler : PcapPacketHandler;
}

void* CaptureThreadMain(quorvCaptureThread* thread)
{
    quorvPcapIntf* intf = thread->intf;
    // The interface keeps its handle for its life, and the thread holds the interface.
    quorvPcapHandle* handle = intf->m_handle;
    bool current;
    {
        quorvLocker locker(thread->lock);
        current = IsCurrent(thread) && handle;
    }
    // A thread that comes up after its capture was stopped or replaced leaves the handle alone.
    pcap_t* pcap = nullptr;
    int32_t membership = -1;
    if (current && thread->file)
    {
        quorvLocker locker(thread->lock);
        if (IsCurrent(thread))
            pcap = handle->EnterCaptureLoop();
    }
    else if (current)
        pcap = EnterLiveCapture(thread, handle, membership);

    if (pcap)
    {
        CaptureLoop(thread, handle, pcap);
        handle->LeaveCaptureLoop(pcap);
        if (!thread->file)
            LogMessage(QUORV_LOG_INFO, "Live capture on %s stopped",
                       wxString(intf->m_name).utf8_str().data());
    }
    // By now the next capture may have started on this interface and joined with a socket of its
    // own, which must keep the groups.
    intf->CloseMulticastSocket(membership);

    intf->Release();
    FreeThread(thread);
    std::lock_guard<std::mutex> guard(SyncMutex());
    --g_threadCount;
    return nullptr;
}

void PcapStartLiveCapture(quorvMsgList* store, quorvDevList* devices)
{
    if (CaptureHeld(ModelLock()))
        PcapStopCapture();

    quorvPrefsFilters* filters = CurrentFilterSettings();
    wxMutex* lock = filters ? filters->GetLock() : ModelLock();
    // The filters' interface list is read under the lock while the threads are started.
    quorvLocker locker(lock);
    HoldCapture(filters, store, devices);
    ++g_generation;
    g_live = true;
    g_fileOutcome = FileOutcome();

    const int32_t fileIndex = PcapGetFileInterfaceIndex();
    // The list may name an interface twice: one thread per handle, since a second one would only
    // find the handle activated already and log a capture that could not be started.
    std::vector<int32_t> started;
    for (int32_t i = 0; filters && i < filters->GetInterfaceCount(); ++i)
    {
        int32_t index = filters->GetInterface(uint32_t(i));
        quorvPcapIntf* intf = index < 0 ? nullptr : PcapGetInterface(uint32_t(index));
        if (!intf || index == fileIndex || std::find(started.begin(), started.end(), index) != started.end())
            continue;
        started.push_back(index);
        StartThread(intf);
    }
}

int32_t PcapOpenCaptureFile(const wxString& path, quorvMsgList* store, quorvDevList* devices)
{
    quorvPcapIntf* fileIntf = FileInterface();
    pcap_t* pcap = nullptr;
    // "-" would make libpcap read standard input.
    const wxString openPath = path == "-" ? wxString("./-") : path;
    const wxScopedCharBuffer nativePath = openPath.mb_str();
    char errorBuffer[PCAP_ERRBUF_SIZE] = "";

    if (!fileIntf)
        PcapSetErrorText("no capture interfaces");
    else if (!nativePath.data() || (nativePath.length() == 0 && !openPath.empty()))
        PcapSetErrorText("the path cannot be converted to the system's encoding");
    else if (!(pcap = pcap_open_offline(nativePath.data(), errorBuffer)))
        PcapSetErrorText(errorBuffer);

    struct bpf_program program;
    if (pcap)
    {
        char linkType[128];
        if (!IsEthernet(pcap_datalink(pcap), linkType, sizeof(linkType)))
        {
            char text[QUORV_PCAP_ERRBUF_SIZE];
            snprintf(text, sizeof(text), "link type %s is not supported: only Ethernet captures can be read",
                     linkType);
            PcapSetErrorText(text);
            PcapApi().close(pcap);
            pcap = nullptr;
        }
        else if (PcapApi().compile(pcap, &program, QUORV_CAPTURE_FILTER, 1, PCAP_NETMASK_UNKNOWN) != 0)
        {
            PcapSetErrorText(PcapApi().geterr(pcap));
            PcapApi().close(pcap);
            pcap = nullptr;
        }
    }
    if (!pcap)
    {
        LogMessage(QUORV_LOG_ERROR, "Capture could not be opened: %s", PcapGetErrorBuffer());
        return QUORV_RESULT_PCAP_ERROR;
    }
    const uint32_t snapshot = uint32_t(std::max(pcap_snapshot(pcap), 0));

    // The file is good: only now does the capture that runs give way to it.
    wxMutex* lock = fileIntf->GetLock();
    if (CaptureHeld(lock) || fileIntf->m_handle->IsActive())
        PcapStopCapture();

    {
        quorvLocker locker(lock);
        ++g_generation;
        g_fileOutcome = FileOutcome();
        HoldCapture(CurrentFilterSettings(), store, devices);
        fileIntf->m_name = path.AfterLast('/');
    }
    fileIntf->m_handle->AttachCaptureFile(pcap);

    bool started;
    {
        quorvLocker locker(lock);
        started = StartThread(fileIntf, &program, snapshot);
    }
    if (!started)
    {
        PcapStopCapture();
        return QUORV_RESULT_UNKNOWN;
    }
    return QUORV_RESULT_SUCCESS;
}

void PcapStopCapture()
{
    wxMutex* lock = ModelLock();
    NextGeneration(lock);
    {
        quorvLocker locker(lock);
        g_live = false;
    }

    const int32_t fileIndex = PcapGetFileInterfaceIndex();
    for (int32_t i = 0; i <= fileIndex; ++i)
    {
        quorvPcapHandle* handle = PcapGetInterface(uint32_t(i))->m_handle;
        if (handle->IsActive())
            handle->Close();
        if (i != fileIndex)
            handle->Prepare();
    }

    quorvPrefsFilters* filters;
    quorvMsgList* store;
    quorvDevList* devices;
    {
        quorvLocker locker(lock);
        filters = g_filters;
        store = g_store;
        devices = g_devices;
        g_filters = nullptr;
        g_store = nullptr;
        g_devices = nullptr;
    }
    quorvReleaseAndClear(filters);
    quorvReleaseAndClear(store);
    quorvReleaseAndClear(devices);
}

bool PcapIsLiveCapture()
{
    quorvLocker locker(ModelLock());
    return g_live;
}

bool PcapIsPaused()
{
    quorvLocker locker(ModelLock());
    return PcapPauseFlag();
}

void PcapTogglePause()
{
    quorvLocker locker(ModelLock());
    PcapPauseFlag() = !PcapPauseFlag();
}

uint64_t PcapCountPausedFrames()
{
    quorvLocker locker(ModelLock());
    return g_pausedFrames;
}

void PcapLockMessageList()
{
    wxMutex* lock = nullptr;
    {
        quorvLocker locker(ModelLock());
        lock = g_store ? g_store->GetLock() : nullptr;
    }
    if (lock)
        lock->Lock();
    t_lockedStores.push_back(lock);
}

quorvMsgList* PcapGetMessageList()
{
    return g_store;
}

void PcapUnlockMessageList()
{
    if (t_lockedStores.empty())
        return;
    wxMutex* lock = t_lockedStores.back();
    t_lockedStores.pop_back();
    if (lock)
        lock->Unlock();
}

bool PcapHoldsMessageListLock(const wxMutex* lock)
{
    return lock && std::find(t_lockedStores.begin(), t_lockedStores.end(), lock) != t_lockedStores.end();
}

quorvDevList* PcapGetCurrentDevList()
{
    return g_devices;
}

namespace
{
std::string FrameCountText(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}
} // namespace

bool PcapIsCaptureFileRead()
{
    quorvLocker locker(ModelLock());
    return g_fileOutcome.ended && g_fileOutcome.readError.empty() && g_fileOutcome.cutFrames == 0;
}

quorvCaptureFileOutcome PcapGetCaptureFileOutcome()
{
    FileOutcome outcome;
    {
        quorvLocker locker(ModelLock());
        outcome = g_fileOutcome;
    }
    quorvCaptureFileOutcome result;
    result.ended = outcome.ended;
    result.endedEarly = outcome.ended && !outcome.readError.empty();
    result.read = outcome.read;
    result.frames = outcome.frames;
    std::string text = outcome.readError;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    if (outcome.ended && outcome.cutFrames > 0)
        add(FrameCountText(outcome.cutFrames) + " longer than the file's snapshot length of " +
            std::to_string(outcome.snapshot) + (outcome.cutFrames == 1 ? " bytes was" : " bytes were") +
            " cut to it");
    if (outcome.ended && outcome.shortFramesLost > 0)
        add(FrameCountText(outcome.shortFramesLost) + " cut short when captured gave no message");
    if (!text.empty())
    {
        result.status = QUORV_RESULT_PCAP_ERROR;
        result.text = wxString::FromUTF8(text.c_str());
    }
    return result;
}

int32_t PcapCountCaptureThreads()
{
    std::lock_guard<std::mutex> guard(SyncMutex());
    return g_threadCount;
}
