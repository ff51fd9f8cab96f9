// Reading a capture file of 1,000,000 frames from 2,000 ports into the device list panel while it
// is shown (run under Xvfb): the reading thread adds the devices and their notices while the GUI
// thread rebuilds the tree, runs the panel's one-second timer and, as the main window does, the
// tree redraw and list update every 200 ms. A 100 ms timer measures how long the GUI stood still: the
// longest gap between two of its ticks.
//
// The file: 20 domains (UDP/IPv4) of a grandmaster and 99 slaves each; per round of 125 ms every
// grandmaster sends a Sync (and an Announce every eighth round) and every slave a Delay_Req.
#include "../tests/core/synthetic_capture.h"
#include "core/base/result.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "core/settings/prefs.h"
#include "core/store/msglist.h"
#include "device_panel_bench.h"
#include "file_read_bench.h"
#include "gui_bench.h"

#include <chrono>
#include <cstdio>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/timer.h>

namespace
{
constexpr int kDomains = 20;
constexpr int kPortsPerDomain = 100;

uint64_t WriteFile(FILE* file, uint64_t frames)
{
    using namespace quorvsynth;
    Writer writer(file, frames);
    Generator generator(writer, 1);
    std::vector<Port> ports;
    for (int d = 0; d < kDomains; ++d)
        for (int host = 1; host <= kPortsPerDomain; ++host)
            ports.push_back(MakePort(uint8_t(d), uint8_t(host), 1));
    const uint64_t start = 1797071107ull * 1000000;
    std::vector<uint16_t> sequence(ports.size(), 0);
    for (uint64_t round = 0; writer.Frames() < frames; ++round)
        for (int d = 0; d < kDomains; ++d)
        {
            const Domain domain = {uint8_t(d), UDP4, -1};
            const uint64_t time = start + round * 125000 + uint64_t(d) * 1000;
            const Port& grandmaster = ports[size_t(d * kPortsPerDomain)];
            if (round % 8 == 0)
                generator.Send(time, domain, grandmaster, ANNOUNCE, uint16_t(round / 8),
                               AnnounceBody(grandmaster, 128, 6, 0), 0, 0x08, 0);
            generator.Send(time, domain, grandmaster, SYNC, uint16_t(round), TimestampBody(time), 0, 0, -3);
            for (int host = 1; host < kPortsPerDomain; ++host)
            {
                const size_t index = size_t(d * kPortsPerDomain + host);
                generator.Send(time + uint64_t(host), domain, ports[index], DELAY_REQ, sequence[index]++,
                               TimestampBody(time), 0, 0, 0x7F);
            }
        }
    return writer.Frames();
}
} // namespace

int main(int argc, char** argv)
{
    const uint64_t frames = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1000000;
    // The empty file that reserves the name goes with the capture beside it.
    const wxString reserved = wxFileName::CreateTempFileName("quorvload");
    const wxString path = reserved + ".pcap";
    FILE* file = fopen(path.utf8_str(), "wb");
    if (!file)
        return 1;
    const uint64_t written = WriteFile(file, frames);
    fclose(file);
    if (!BenchStartToolkit(argc, argv))
    {
        wxRemoveFile(path);
        wxRemoveFile(reserved);
        return 1;
    }
    bool readWhole = false;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        wxMutex lock(wxMUTEX_RECURSIVE);
        quorvtest::UseFakeDevices({});
        PcapInitialize(&lock);
        CreatePreferences(&lock, PcapGetFileInterfaceIndex());
        auto* frame = new wxFrame(nullptr, wxID_ANY, "device load bench", wxPoint(0, 0), wxSize(1400, 900));
        wxTheApp->SetTopWindow(frame);
        quorvDeviceListPanel* panel = BenchDevicePanel(&lock, frame);
        auto* store = new quorvMsgList(&lock);
        BenchPump(frame);

        using Clock = std::chrono::steady_clock;
        Clock::time_point lastTick = Clock::now();
        double longestGap = 0;
        wxTimer probe;
        probe.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       const Clock::time_point now = Clock::now();
                       longestGap = std::max(
                           longestGap, std::chrono::duration<double, std::milli>(now - lastTick).count());
                       lastTick = now;
                   });
        wxTimer refresh;
        refresh.Bind(wxEVT_TIMER,
                     [&](wxTimerEvent&)
                     {
                         panel->UpdateList();
                         panel->RedrawTree();
                     });

        const uint32_t rebuildsBefore = panel->m_rebuildCount;
        const Clock::time_point start = Clock::now();
        const bool opened = PcapOpenCaptureFile(path, store, panel) == QUORV_RESULT_SUCCESS;
        if (!opened)
            std::fprintf(stderr, "cannot open %s\n", (const char*)path.utf8_str());
        lastTick = Clock::now();
        probe.Start(100);
        refresh.Start(200);
        // Until the file's read has ended and its notices are handled, then one more second of
        // ticks.
        Clock::time_point readAt{};
        while (opened && (readAt == Clock::time_point{} ? Clock::now() - start < kBenchFileReadDeadline
                                                        : Clock::now() - readAt < std::chrono::seconds(1)))
        {
            if (wxTheApp->Pending())
                wxTheApp->Dispatch();
            else
            {
                wxTheApp->ProcessPendingEvents();
                wxTheApp->ProcessIdle();
                wxMilliSleep(1);
            }
            if (readAt == Clock::time_point{} && BenchFileReadEnded())
                readAt = Clock::now();
        }
        probe.Stop();
        refresh.Stop();
        readWhole = opened && BenchReportFileRead(readAt != Clock::time_point{});
        const double loadMs = std::chrono::duration<double, std::milli>(readAt - start).count();
        size_t devices = 0;
        size_t messages = 0;
        {
            quorvLocker locker(&lock);
            devices = panel->m_devices.size();
            messages = store->m_messages.size();
        }
        if (readWhole)
            std::printf("%llu frames, %zu devices listed, %zu messages stored: read in %.0f ms; longest GUI "
                        "stall %.0f ms (target 250 ms); tree rebuilds %u\n",
                        (unsigned long long)written, devices, messages, loadMs, longestGap,
                        panel->m_rebuildCount - rebuildsBefore);
        PcapStopCapture();
        delete frame;
        wxTheApp->ProcessPendingEvents();
        {
            quorvLocker locker(&lock);
            store->Clear();
        }
        store->Release();
        ReleasePreferences();
        PcapTerminate();
    }
    wxRemoveFile(path);
    wxRemoveFile(reserved);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return readWhole ? 0 : 1;
}
