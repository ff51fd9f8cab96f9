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
#include "core/capture/pcap_intf.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/store/msglist.h"
#include "run_folder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <wx/init.h>

namespace
{
bool AnyHandleActive()
{
    for (int32_t i = 0; i < PcapGetFileInterfaceIndex(); ++i)
        if (PcapGetInterface(uint32_t(i))->m_handle->IsActive())
            return true;
    return false;
}

uint64_t Stored(wxMutex& lock, quorvMsgList* store)
{
    wxMutexLocker locker(lock);
    return store->m_count;
}
} // namespace

int main(int argc, char** argv)
{
    long idleMs = 2000;
    long deadlineS = 120;
    long holdMs = 0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const long value = strtol(argv[i + 1], nullptr, 10);
        if (option == "--idle")
            idleMs = value;
        else if (option == "--deadline")
            deadlineS = value;
        else if (option == "--hold")
            holdMs = value;
        else
        {
            fprintf(stderr, "usage: %s [--idle MS] [--deadline S] [--hold MS]\n", argv[0]);
            return 2;
        }
    }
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
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(deadlineS);
    // The capture threads activate their handles after the start; frames sent before that are
    // not the capture path's to lose.
    while (!AnyHandleActive() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    printf("capturing\n");
    fflush(stdout);

    uint64_t last = 0;
    auto lastChange = Clock::now();
    bool held = holdMs == 0;
    while (Clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t stored = Stored(lock, store);
        if (stored != last)
        {
            last = stored;
            lastChange = Clock::now();
        }
        if (!held && stored > 0)
        {
            wxMutexLocker locker(lock);
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            held = true;
        }
        if (last > 0 && Clock::now() - lastChange >= std::chrono::milliseconds(idleMs))
            break;
    }
    PcapStopCapture();
    printf("stored %llu\n", (unsigned long long)Stored(lock, store));

    {
        wxMutexLocker locker(lock);
        devices->Clear();
        store->Clear();
    }
    devices->Release();
    store->Release();
    ReleasePreferences();
    while (PcapCountCaptureThreads() > 0 && Clock::now() < deadline + std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PcapTerminate();
    return 0;
}
