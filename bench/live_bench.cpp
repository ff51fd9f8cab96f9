// Captures live the way the program does (PcapStartLiveCapture on the interfaces the filter
// settings select, the capture threads, the packet handler, the message store and the device
// model) and reports how many frames were stored. Run it only inside a network namespace of its
// own (bench/live_compare.sh makes one), never on this machine's interfaces.
//
//     live_bench [--idle MS] [--deadline S] [--hold MS]
//
// It prints "capturing" once capture runs, then waits until frames have come and then none for
// --idle milliseconds (default 2000), or --deadline seconds in all (default 120), and prints
// "stored N". --hold MS holds the model lock that long once, right after the first frame was
// stored, as a window busy with a long refill would: the frames of that time wait in the kernel.
#include "core/capture/capture.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "live_watch.h"
#include "model_run.h"
#include "run_folder.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <wx/init.h>

int main(int argc, char** argv)
{
    quorvLiveOptions options;
    if (!ParseLiveOptions(argc, argv, QUORV_LIVE_HOLD, options))
        return 2;
    const quorvRunFolder folder("quorv_live_bench");
    if (!folder.IsOk())
        return 1;

    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;
    wxMutex lock(wxMUTEX_RECURSIVE);
    if (PcapInitialize(&lock) != 1)
    {
        fprintf(stderr, "no capture interface\n");
        return 1;
    }
    CreatePreferences(&lock, PcapGetFileInterfaceIndex());
    quorvMsgList* store = new quorvMsgList(&lock);
    quorvDevList* devices = new quorvDevList(&lock);
    PcapStartLiveCapture(store, devices);
    quorvLiveWatch watch(options);
    while (!AnyHandleActive() && quorvLiveWatch::Clock::now() < watch.Deadline())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    printf("capturing\n");
    fflush(stdout);

    bool held = options.holdMs == 0;
    for (;;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t stored = StoredCount(&lock, store);
        if (!held && stored > 0)
        {
            wxMutexLocker locker(lock);
            std::this_thread::sleep_for(std::chrono::milliseconds(options.holdMs));
            held = true;
        }
        if (watch.Over(stored))
            break;
    }
    PcapStopCapture();
    printf("stored %llu\n", (unsigned long long)StoredCount(&lock, store));

    ReleaseModel(lock, devices, store);
    ReleasePreferences();
    while (PcapCountCaptureThreads() > 0 && quorvLiveWatch::Clock::now() < watch.Deadline() + std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PcapTerminate();
    return 0;
}
