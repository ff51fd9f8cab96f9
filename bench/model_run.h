// The model a core benchmark loads a file into: the capture layer and the settings, and a store and
// a device list under one model lock. Memory limits come from the options after the file:
//   --count N, --blocks N, and where allowed --age SECONDS; without one, the settings' own.
// Everything is emptied and let go when the run ends, on every way out of main.
#pragma once

#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/store/msglist.h"

#include <cstdlib>
#include <string>
#include <wx/thread.h>

// Empties the store and the device list under the model lock and lets go of both.
inline void ReleaseModel(wxMutex& lock, quorvDevList* devices, quorvMsgList* store)
{
    {
        wxMutexLocker locker(lock);
        devices->Clear();
        store->Clear();
    }
    devices->Release();
    store->Release();
}

class quorvModelRun
{
public:
    // After wxInitializer; argv[1] is the file.
    quorvModelRun(int argc, char** argv, bool ageAllowed)
    {
        PcapInitialize(&lock);
        CreatePreferences(&lock, PcapGetFileInterfaceIndex());
        option = argc > 3 ? argv[2] : "";
        const uint32_t value = argc > 3 ? uint32_t(strtoul(argv[3], nullptr, 10)) : 0;
        quorvMemoryLimits limits;
        bool limited = true;
        if (option == "--count")
        {
            limits.mode = QUORV_MEMORY_MODE_COUNT;
            limits.maxMessages = value;
        }
        else if (option == "--blocks")
            limits.maxBlocks = value;
        else if (option == "--age" && ageAllowed)
        {
            limits.mode = QUORV_MEMORY_MODE_AGE;
            limits.maxAgeSeconds = value;
        }
        else
            limited = false;
        store = limited ? new quorvMsgList(&lock, limits) : new quorvMsgList(&lock);
        devices = new quorvDevList(&lock);
    }
    ~quorvModelRun()
    {
        ReleaseModel(lock, devices, store);
        ReleasePreferences();
        PcapTerminate();
    }
    quorvModelRun(const quorvModelRun&) = delete;
    quorvModelRun& operator=(const quorvModelRun&) = delete;

    wxMutex lock{wxMUTEX_RECURSIVE};
    // The memory option given, empty for none.
    std::string option;
    quorvMsgList* store = nullptr;
    quorvDevList* devices = nullptr;
};
