// The device timer asks the store, every second and for every device, for the device's newest
// Announce and Management messages. This measures those calls on a full store, and for
// comparison the walk through the store that answers the same question without the index.
#include "core/model/dev.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/base/types.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

constexpr int SOURCES = 200;
constexpr int MESSAGES = 500000;
constexpr int ROUNDS = 50;

quorvMsg* WalkForLatest(const quorvMsgList& store, int32_t type, const quorvDev* device)
{
    for (auto it = store.m_messages.rbegin(); it != store.m_messages.rend(); ++it)
        if ((*it)->m_messageType == type && (*it)->m_dev == device)
            return *it;
    return nullptr;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    wxMutex lock(wxMUTEX_RECURSIVE);
    quorvMemoryLimits limits;
    limits.mode = QUORV_MEMORY_MODE_COUNT;
    limits.maxMessages = MESSAGES;
    quorvMsgList* store = new quorvMsgList(&lock, limits);

    // Per source and second: 8 Sync, 8 Follow_Up, 2 Delay_Req, 2 Delay_Resp, 1 Announce, and a
    // Management message now and then (every 7th round, only from every 5th source).
    // A message holds a reference on its device: real devices, of which only the pointers matter.
    wxMutex deviceLock(wxMUTEX_RECURSIVE);
    std::vector<quorvDev*> devices;
    for (int source = 0; source < SOURCES; ++source)
    {
        const PtpPortIdentity identity = {{0, 0, 0, 0xFF, 0xFE, 0, uint8_t(source >> 8), uint8_t(source)}, 1};
        devices.push_back(new quorvDev(&deviceLock, identity, nullptr, true));
    }
    const int32_t pattern[] = {0, 8, 0, 8, 1, 9, 0, 8, 0, 8, 11, 0, 8, 0, 8, 1, 9, 0, 8, 0, 8};
    std::vector<uint8_t> frame(64, 0);
    const auto fillStart = std::chrono::steady_clock::now();
    int added = 0;
    for (int round = 0; added < MESSAGES; ++round)
        for (int32_t type : pattern)
            for (int source = 0; source < SOURCES && added < MESSAGES; ++source)
            {
                int32_t t = type;
                if (type == 11 && round % 7 == 3 && source % 5 == 0)
                    t = QUORV_MSG_MANAGEMENT;
                quorvMsg* m =
                    new quorvMsg(&lock, store->m_count + 1, nullptr, nullptr, store->m_memoryManager,
                                 frame.data(), uint32_t(frame.size()), quorvCaptureTime{0, 0});
                m->m_messageType = t;
                m->SetDevice(devices[source]);
                store->Add(m);
                m->Release();
                ++added;
            }
    const double fillSeconds = Seconds(fillStart);

    // At the limit every Add first drops the oldest message, which may take an index entry.
    constexpr int STEADY = 100000;
    const auto steadyStart = std::chrono::steady_clock::now();
    for (int i = 0; i < STEADY; ++i)
    {
        quorvMsg* m = new quorvMsg(&lock, store->m_count + 1, nullptr, nullptr, store->m_memoryManager,
                                   frame.data(), uint32_t(frame.size()), quorvCaptureTime{0, 0});
        m->m_messageType = pattern[(i / SOURCES) % (sizeof pattern / sizeof pattern[0])];
        m->SetDevice(devices[i % SOURCES]);
        store->Add(m);
        m->Release();
    }
    const double steadySeconds = Seconds(steadyStart);

    // One device timer tick: two look-ups per device.
    std::vector<double> ticks;
    size_t found = 0;
    for (int round = 0; round < ROUNDS; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int source = 0; source < SOURCES; ++source)
        {
            const quorvDev* device = devices[source];
            found += store->FindLatest(QUORV_MSG_ANNOUNCE, device) != nullptr;
            found += store->FindLatest(QUORV_MSG_MANAGEMENT, device) != nullptr;
        }
        ticks.push_back(Seconds(start));
    }
    std::sort(ticks.begin(), ticks.end());

    // The same tick answered by walking the store, checked against the index.
    const auto walkStart = std::chrono::steady_clock::now();
    size_t mismatches = 0;
    for (int source = 0; source < SOURCES; ++source)
    {
        const quorvDev* device = devices[source];
        for (int32_t type : {QUORV_MSG_ANNOUNCE, QUORV_MSG_MANAGEMENT})
            mismatches += WalkForLatest(*store, type, device) != store->FindLatest(type, device);
    }
    const double walkSeconds = Seconds(walkStart);

    printf("store: %zu messages from %d sources, filled in %.0f ms (%.0f ns per Add)\n", store->GetSize(),
           SOURCES, fillSeconds * 1e3, fillSeconds * 1e9 / MESSAGES);
    printf("at the limit: %.0f ns per Add, the oldest message dropped each time\n",
           steadySeconds * 1e9 / STEADY);
    printf("FindLatest, %d devices x 2 per tick: median %.3f ms, worst %.3f ms over %d ticks (%zu found)\n",
           SOURCES, ticks[ticks.size() / 2] * 1e3, ticks.back() * 1e3, ROUNDS, found / ROUNDS);
    printf("the same tick walking the store: %.1f ms; results differing from the walk: %zu\n",
           walkSeconds * 1e3, mismatches);
    store->Release();
    for (quorvDev* device : devices)
        device->Release();
    return mismatches == 0 && ticks.back() < 0.005 ? 0 : 1;
}
