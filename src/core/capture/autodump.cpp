#include "core/capture/autodump.h"

#include "core/base/log.h"
#include "core/base/model.h"
#include "core/capture/pcap_file.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_memory.h"
#include "core/base/temp_folder.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <cstring>
#include <string>

namespace
{
// The objects a capture thread uses are created once and never destroyed: a detached thread may
// still finish a frame while the process exits and runs the destructors of static objects.
struct DumpState
{
    // The path of the open (or next) dump file.
    wxString path;
    // Every frame is written through at once.
    quorvPcapFileWriter writer{0};
};

DumpState& Dump()
{
    static DumpState* state = new DumpState;
    return *state;
}

// The model lock the dump was opened under. Closing takes it when the interface list is gone (at
// shut-down a capture thread may still be finishing a frame); PcapTerminate forgets it. Atomic
// because PcapCloseAutoDump reads it before it holds the lock.
std::atomic<wxMutex*> g_dumpLock{nullptr};
// A failed write is logged once until a write succeeds again.
bool g_writeFailing = false;

// What the user was last told about a dump file that could not be opened, and the line not yet
// handed to the GUI. The GUI takes it without the model lock (the capture thread may hold that
// for a whole frame), so it has a lock of its own; never destroyed, like the dump state.
struct DumpNotice
{
    std::mutex lock;
    std::string told;
    wxString pending;
};

DumpNotice& Notice()
{
    static DumpNotice* notice = new DumpNotice;
    return *notice;
}

void NoteOpenFailure(const std::string& path, const std::string& reason)
{
    const std::string key = path + '\n' + reason;
    DumpNotice& notice = Notice();
    std::lock_guard<std::mutex> locker(notice.lock);
    if (notice.told == key)
        return;
    notice.told = key;
    notice.pending = wxString::Format("Automatic dump file %s could not be opened: %s",
                                      wxString(path.c_str()), wxString(reason.c_str()));
    LogMessage(QUORV_LOG_ERROR, "Automatic dump file %s could not be opened: %s", path.c_str(),
               reason.c_str());
}

// Opened, or closed by the user's own doing: a later failure is news again.
void ForgetOpenFailure()
{
    DumpNotice& notice = Notice();
    std::lock_guard<std::mutex> locker(notice.lock);
    notice.told.clear();
}

void CloseDumpFile()
{
    Dump().writer.Close();
    g_writeFailing = false;
}

void OpenDumpFile()
{
    wxCharBuffer pathBytes = Dump().path.mb_str();
    if (!pathBytes.data() || !*pathBytes.data())
        return;
    const std::string path = pathBytes.data();

    // A file directly in the program's temporary folder (the default one) is opened through the
    // folder held since start, never by its name: the name may have been renamed and replaced by
    // a link since. That folder was found the user's own when it was opened; whatever stands at
    // the file's name now, in it or in a folder the user chose, is judged by the file check.
    const quorvTempFolderRef temp = quorvGetProgramTempFolder();
    const bool inTemp = !temp->Path().empty() && quorvParentOf(path) == temp->Path();
    if (inTemp && !temp->IsOpen())
    {
        NoteOpenFailure(path, temp->Refusal());
        return;
    }
    // Elsewhere the folder is reached from "/" as any name a person chose, so that another user's
    // link on the way never leads the dump into a folder of someone else's.
    std::string name = quorvNameOf(path);
    quorvOwnFolder chosen;
    if (!inTemp)
    {
        chosen = quorvOwnFolder::OpenChosenParent(path, name, false);
        if (!chosen.IsOpen())
        {
            NoteOpenFailure(path, chosen.Refusal());
            return;
        }
    }
    quorvPcapFileWriter& writer = Dump().writer;
    const bool opened = writer.OpenOwn(name.c_str(), inTemp ? temp->Fd() : chosen.Fd());
    if (opened)
    {
        ForgetOpenFailure();
        return;
    }
    const int error = errno;
    char reason[128];
    NoteOpenFailure(path, !writer.GetRefusal().empty() ? writer.GetRefusal()
                          : error == ELOOP             ? std::string("it is a symbolic link")
                                           : std::string(strerror_r(error, reason, sizeof(reason))));
}
} // namespace

void PcapUpdateAutoDump()
{
    quorvPrefs* prefs = GetPreferences();
    PcapUpdateAutoDump(prefs ? prefs->GetMemory() : nullptr);
}

void PcapUpdateAutoDump(quorvPrefsMemory* memory)
{
    // The caller holds the model lock, so the close needs no lock of its own; a capture thread
    // that finishes a frame at shut-down must not look at the interface list PcapTerminate empties.
    if (!memory)
    {
        CloseDumpFile();
        return;
    }
    quorvLocker locker(memory->GetLock());
    if (!memory->m_autoDump)
    {
        CloseDumpFile();
        return;
    }
    g_dumpLock = memory->GetLock();
    if (memory->m_dumpFile != Dump().path)
    {
        CloseDumpFile();
        Dump().path = memory->m_dumpFile;
    }
    if (!Dump().writer.IsOpen())
        OpenDumpFile();
}

void PcapWriteAutoDump(const struct pcap_pkthdr* header, const uint8_t* bytes)
{
    if (!header)
        return;
    quorvLocker locker(g_dumpLock.load());
    if (!Dump().writer.IsOpen())
        return;
    if (Dump().writer.WriteRecord(header->ts.tv_sec, header->ts.tv_usec, bytes, header->caplen, header->len))
    {
        g_writeFailing = false;
        return;
    }
    if (!g_writeFailing)
    {
        g_writeFailing = true;
        char reason[128];
        LogMessage(QUORV_LOG_ERROR, "Automatic dump could not be written: %s",
                   strerror_r(Dump().writer.GetError(), reason, sizeof(reason)));
    }
}

void PcapCloseAutoDump()
{
    // The model lock through the interface list, which is there from start to PcapTerminate: a
    // close must wait for a capture thread that is opening or writing the dump even when no dump
    // has been opened since the last close.
    const int32_t fileIndex = PcapGetFileInterfaceIndex();
    quorvPcapIntf* fileIntf = fileIndex < 0 ? nullptr : PcapGetInterface(uint32_t(fileIndex));
    quorvLocker locker(fileIntf ? fileIntf->GetLock() : g_dumpLock.load());
    CloseDumpFile();
    ForgetOpenFailure();
}

wxString PcapTakeAutoDumpNotice()
{
    DumpNotice& notice = Notice();
    std::lock_guard<std::mutex> locker(notice.lock);
    wxString text;
    text.swap(notice.pending);
    return text;
}

void PcapReleaseAutoDump()
{
    PcapCloseAutoDump();
    // Forgotten so that a later close never takes a lock that has gone with its owner.
    g_dumpLock = nullptr;
}

bool PcapIsAutoDumpOpen()
{
    quorvLocker locker(g_dumpLock.load());
    return Dump().writer.IsOpen();
}
