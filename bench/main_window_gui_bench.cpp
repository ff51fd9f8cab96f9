// The main window's own costs, run on demand under an X server (xvfb-run -a -s "-screen 0
// 1920x1080x24"):
//   event log: 100,000 lines added one by one (the list drawn once at the end), then a filter
//              rebuild over them;
//   main tick: the 50 ticks of one cycle with 1,000,000 stored messages and 5,000 devices, without
//              the message list panel's own update (that panel is not part of the frame yet).
// Settings and the log go to a fresh temporary folder.
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"

#include "controls/subpanel.h"
#include "core/base/types.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

void Pump()
{
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

void BenchEventLog(quorvMainFrame* frame)
{
    quorvEventLogPanel* log = frame->m_eventLog;
    const int lines = 100000;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < lines; ++i)
        log->AddEvent(wxString::Format("Device %d changed its state to MASTER", i), nullptr, *wxWHITE);
    const double addMs = Ms(start);
    const Clock::time_point drawn = Clock::now();
    log->Refresh();
    log->Update();
    Pump();
    const double drawMs = Ms(drawn);

    const Clock::time_point rebuilt = Clock::now();
    log->m_filterText->SetValue("77");
    const double filterMs = Ms(rebuilt);
    const long matching = log->m_list->GetItemCount();
    const Clock::time_point emptied = Clock::now();
    log->m_filterText->SetValue(wxEmptyString);
    const double emptyMs = Ms(emptied);
    printf("event log: %d lines added in %.1f ms (first drawing %.1f ms); rebuild for \"77\" %.1f ms "
           "(%ld rows), back to all %.1f ms\n",
           lines, addMs, drawMs, filterMs, matching, emptyMs);
    log->Clear();
}

void BenchTick(quorvMainFrame* frame)
{
    frame->m_mainTimer.Stop();
    quorvMsgList* store = frame->m_messageList;
    wxMutex* lock = store->GetLock();
    {
        quorvLocker locker(lock);
        store->m_memoryManager->SetMode(QUORV_MEMORY_MODE_USAGE);
        store->m_memoryManager->SetMaxBlocks(4096);
    }
    std::vector<uint8_t> bytes(90, 0x5A);
    for (int i = 0; i < 1000000; ++i)
    {
        quorvLocker locker(lock);
        quorvMsg* message = new quorvMsg(lock, store->m_count + 1, nullptr, nullptr, store->m_memoryManager,
                                         bytes.data(), uint32_t(bytes.size()), {1700000000, i % 1000000});
        message->m_messageType = QUORV_MSG_SYNC;
        store->Add(message);
        message->Release();
    }
    for (int i = 0; i < 5000; ++i)
    {
        PtpPortIdentity identity = {};
        identity.clockIdentity[6] = static_cast<uint8_t>(i >> 8);
        identity.clockIdentity[7] = static_cast<uint8_t>(i);
        identity.portNumber = 1;
        quorvDev* device = new quorvDev(lock, identity, nullptr, true);
        device->m_state = i % 3 == 0 ? QUORV_STATE_MASTER : QUORV_STATE_SLAVE;
        frame->m_deviceList->AddDevice(device);
        device->Release();
    }
    wxTimerEvent tick(frame->m_mainTimer);
    std::vector<double> times(51, 0.0);
    const int cycles = 20;
    for (int cycle = 0; cycle < cycles; ++cycle)
        for (int n = 1; n <= 50; ++n)
        {
            const Clock::time_point start = Clock::now();
            frame->OnTimer(tick);
            const double ms = Ms(start);
            const int number = frame->m_tickCounter == 0 ? 50 : frame->m_tickCounter;
            times[number] = std::max(times[number], ms);
            (void)n;
        }
    Pump();
    double worst = 0;
    int worstTick = 0;
    for (int n = 1; n <= 50; ++n)
        if (times[n] > worst)
            worst = times[n], worstTick = n;
    printf("main tick (%zu messages, %zu devices, %d cycles): slowest tick %d at %.3f ms; tick 1 %.3f, "
           "2 %.3f, 10 %.3f, 25 %.3f, 50 %.3f ms\n",
           store->GetSize(), frame->m_deviceList->m_devices.size(), cycles, worstTick, worst, times[1],
           times[2], times[10], times[25], times[50]);
}
} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    char folder[] = "/tmp/quorvbench.XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    setenv("HOME", folder, 1);
    setenv("TMPDIR", folder, 1);
    setenv("GDK_BACKEND", "x11", 1);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    {
        // A file name lets the frame start also where no capture interface exists; nothing opens it.
        auto* frame =
            new quorvMainFrame(nullptr, "bench.pcap", ID_MAIN_FRAME, "Quorvane", wxDefaultPosition,
                               wxSize(1920, 1080), wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        frame->Show();
        for (int i = 0; i < 50; ++i)
            Pump();
        BenchEventLog(frame);
        BenchTick(frame);
        frame->Destroy();
        Pump();
    }
    wxEntryCleanup();
    return 0;
}
