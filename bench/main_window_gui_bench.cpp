// The main window's own costs, run on demand under an X server (xvfb-run -a -s "-screen 0
// 1920x1080x24"):
//   event log: 100,000 lines added one by one (the list drawn once at the end), then a filter
//              rebuild over them;
//   main tick: the 50 ticks of one cycle with 1,000,000 stored messages and 5,000 devices, without
//              the message list panel's own update (the panel left out of the tick), then with it:
//              its first update takes in every stored message, later ones only the new;
//   pause:     pausing live capture with 10,000 devices, until every device's state line is in the
//              event log.
// Settings and the log go to a fresh temporary folder.
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"

#include "controls/bitmap_button.h"
#include "controls/subpanel.h"
#include "core/capture/capture.h"
#include "messages/message_list_panel.h"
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
#include <string>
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
    // The slowest of each tick number over a few cycles.
    auto cycles = [&](int count, const char* what)
    {
        std::vector<double> times(51, 0.0);
        for (int cycle = 0; cycle < count; ++cycle)
            for (int n = 1; n <= 50; ++n)
            {
                const Clock::time_point start = Clock::now();
                frame->OnTimer(tick);
                const double ms = Ms(start);
                const int number = frame->m_tickCounter == 0 ? 50 : frame->m_tickCounter;
                times[number] = std::max(times[number], ms);
            }
        Pump();
        double worst = 0;
        int worstTick = 0;
        for (int n = 1; n <= 50; ++n)
            if (times[n] > worst)
                worst = times[n], worstTick = n;
        printf(
            "main tick %s (%zu messages, %zu devices, %d cycles): slowest tick %d at %.3f ms; tick 1 %.3f, "
            "2 %.3f, 10 %.3f, 25 %.3f, 50 %.3f ms\n",
            what, store->GetSize(), frame->m_deviceList->m_devices.size(), count, worstTick, worst, times[1],
            times[2], times[10], times[25], times[50]);
    };
    quorvMessageListPanel* listPanel = frame->m_messageListPanel;
    frame->m_messageListPanel = nullptr;
    cycles(20, "without the message list's update");
    frame->m_messageListPanel = listPanel;

    // The list's first update takes in the million messages; then each update only the new ones.
    // A rebuild of many rows goes on in slices, the event loop turning in between.
    const Clock::time_point first = Clock::now();
    listPanel->UpdateList();
    while (listPanel->m_updating && Clock::now() - first < std::chrono::minutes(2))
        wxTheApp->Yield(true);
    printf("message list: first update over %zu messages %.1f ms\n", store->GetSize(), Ms(first));
    cycles(20, "with the message list's update, nothing new");
    std::vector<double> withNew;
    for (int n = 0; n < 100; ++n)
    {
        for (int i = 0; i < 100; ++i)
        {
            quorvLocker locker(lock);
            quorvMsg* message =
                new quorvMsg(lock, store->m_count + 1, nullptr, nullptr, store->m_memoryManager, bytes.data(),
                             uint32_t(bytes.size()), {1700000001, i});
            message->m_messageType = QUORV_MSG_SYNC;
            store->Add(message);
            message->Release();
        }
        const Clock::time_point start = Clock::now();
        listPanel->UpdateList();
        withNew.push_back(Ms(start));
    }
    std::sort(withNew.begin(), withNew.end());
    printf("message list: update with 100 new messages: median %.3f ms, slowest %.3f ms\n",
           withNew[withNew.size() / 2], withNew.back());
}

// Pausing sets every device Unknown and reports each through the device list, whose notices reach
// the event log queued.
void BenchPause(quorvMainFrame* frame)
{
    frame->m_mainTimer.Stop();
    wxMutex* lock = frame->m_lock;
    {
        quorvLocker locker(lock);
        frame->m_deviceList->Clear();
    }
    const int devices = 10000;
    for (int i = 0; i < devices; ++i)
    {
        PtpPortIdentity identity = {};
        identity.clockIdentity[0] = 0x10;
        identity.clockIdentity[6] = static_cast<uint8_t>(i >> 8);
        identity.clockIdentity[7] = static_cast<uint8_t>(i);
        identity.portNumber = 1;
        quorvDev* device = new quorvDev(lock, identity, nullptr, true);
        device->m_state = i % 3 == 0 ? QUORV_STATE_MASTER : QUORV_STATE_SLAVE;
        frame->m_deviceList->AddDevice(device);
        device->Release();
    }
    for (int i = 0; i < 20; ++i)
        Pump();
    frame->m_eventLog->Clear();
    // Started with a file the button is disabled; the bench pauses as live capture would.
    frame->m_pauseButton->Enable(true);
    // The log was emptied: the pause's own line and one state line a device.
    auto stateLines = [frame] { return frame->m_eventLog->GetLineCount() - 1; };
    wxMouseEvent click(wxEVT_LEFT_UP);
    const Clock::time_point start = Clock::now();
    frame->OnPauseResume(click);
    double handlerMs = Ms(start);
    size_t shown = 0;
    while ((shown = stateLines()) < size_t(devices) && Ms(start) < 30000)
        Pump();
    const double allMs = Ms(start);
    printf("pause with %d devices: handler %.1f ms, all %zu state lines shown after %.1f ms\n", devices,
           handlerMs, shown, allMs);
    // Back to running without starting anything.
    if (PcapIsPaused())
        PcapTogglePause();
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
        // A capture file lets the frame start without live capture: an empty one, only its header.
        const std::string empty = std::string(folder) + "/bench.pcap";
        const uint8_t header[24] = {0xd4, 0xc3, 0xb2, 0xa1, 2,    0,    4, 0, 0, 0, 0, 0,
                                    0,    0,    0,    0,    0xff, 0xff, 0, 0, 1, 0, 0, 0};
        if (FILE* file = fopen(empty.c_str(), "wb"))
        {
            fwrite(header, 1, sizeof(header), file);
            fclose(file);
        }
        auto* frame = new quorvMainFrame(nullptr, wxString::FromUTF8(empty.c_str()), ID_MAIN_FRAME,
                                         "Quorvane", wxDefaultPosition, wxSize(1920, 1080),
                                         wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
        frame->Show();
        for (int i = 0; i < 50; ++i)
            Pump();
        BenchEventLog(frame);
        BenchTick(frame);
        BenchPause(frame);
        frame->Destroy();
        Pump();
    }
    wxEntryCleanup();
    return 0;
}
