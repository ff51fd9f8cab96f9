// Frames per second through the store's part of the packet path: create a message (reserve and
// copy into the current block), append it to the store, drop the creator's reference, all under
// the model lock as the packet handler holds it. Per memory mode, one million frames into a new
// store (the process's memory is fresh) and then one million more into the same store (its memory
// is reused). Optional argument: a prefix of the mode names to run.
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <wx/init.h>

namespace
{
double StoreFrames(quorvMsgList* store, const std::vector<uint8_t>& frame, int frames)
{
    wxMutex* lock = store->GetLock();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
    {
        quorvLocker locker(lock);
        quorvMsg* message = new quorvMsg(lock, store->m_count + 1, nullptr, nullptr, store->m_memoryManager,
                                         frame.data(), uint32_t(frame.size()), {1700000000, i % 1000000});
        message->m_messageType = QUORV_MSG_SYNC;
        store->Add(message);
        message->Release();
    }
    return frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    const std::string only = argc > 1 ? argv[1] : "";
    wxMutex lock(wxMUTEX_RECURSIVE);
    std::vector<uint8_t> frame(90, 0x5A); // a typical Sync over UDP/IPv4
    const int frames = 1000000;
    const struct
    {
        const char* name;
        quorvMemoryLimits limits;
    } modes[] = {
        {"count 100000", {QUORV_MEMORY_MODE_COUNT, 100000, 900, 16}},
        {"blocks 16   ", {QUORV_MEMORY_MODE_USAGE, 100000, 900, 16}},
        {"unbounded   ", {QUORV_MEMORY_MODE_USAGE, 100000, 900, 4096}},
    };
    for (const auto& mode : modes)
    {
        if (std::string(mode.name).compare(0, only.size(), only) != 0)
            continue;
        quorvMsgList* store = new quorvMsgList(&lock, mode.limits);
        const double cold = StoreFrames(store, frame, frames);
        const size_t stored = store->GetSize();
        const double warm = StoreFrames(store, frame, frames);
        auto clearStart = std::chrono::steady_clock::now();
        store->Release();
        const double clearMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clearStart).count();
        printf("%s: %5.2f M frames/s fresh memory, %5.2f M frames/s reused, %7zu stored, freed in %5.1f ms\n",
               mode.name, cold / 1e6, warm / 1e6, stored, clearMs);
    }
    return 0;
}
