// Showing messages in the message details panel: SetMessage of a Sync, a Management message with
// one TLV, a Signaling message with three, a 1500-byte frame of 360 empty TLVs (pages for the
// first 16 only) and a 64 KiB frame (the grid's 4096 rows), each drawn before the clock stops.
// The first showing of a message with TLVs builds its pages; the figures after it reuse them.
// Needs a display (run it under xvfb-run with GDK_BACKEND=x11).
//   message_details_bench [ROUNDS]
#include "core/ptp_frame.h"
#include "core/wire/ethertypes.h"
#include "details/message_details_panel.h"
#include "gui_bench.h"

#include <wx/frame.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using quorvtest::PtpFrame;

namespace
{
std::vector<uint8_t> Sync()
{
    PtpFrame f;
    f.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp().PtpHeader(0).Timestamp().EndPtp().EndUdp();
    return f.Data();
}

std::vector<uint8_t> Management()
{
    PtpFrame f;
    f.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp(320).PtpHeader(0xD).PortIdentity(0xFF, 0xFFFF);
    f.U8(1).U8(1).U8(0).U8(0).Tlv(0x0001, {0x20, 0x02});
    f.EndPtp().EndUdp();
    return f.Data();
}

std::vector<uint8_t> Signaling(size_t tlvs, const std::vector<uint8_t>& value)
{
    PtpFrame f;
    f.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp(320).PtpHeader(0xC).PortIdentity(1, 1);
    for (size_t i = 0; i < tlvs; ++i)
        f.Tlv(0x0003, value);
    f.EndPtp().EndUdp();
    return f.Data();
}

std::vector<uint8_t> Large()
{
    std::vector<uint8_t> frame = Sync();
    frame.resize(65536, 0x5A);
    return frame;
}

double Show(quorvMessageDetailsPanel* panel, wxWindow* frame, quorvMsg* message)
{
    wxStopWatch watch;
    panel->SetMessage(message, true);
    // Sizes are given out in the event loop: drawing before it would draw the new tabs unsized.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    frame->Update();
    return watch.TimeInMicro().ToDouble() / 1000;
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The round count is ours, not the toolkit's.
    if (!BenchStartToolkit(1, argv))
        return 1;
    {
        quorvBenchViewSession session("details bench", wxSize(1200, 700));
        auto* panel = new quorvMessageDetailsPanel(session.m_frame);
        session.Settle();
        wxFrame* frame = session.m_frame;

        struct Case
        {
            const char* name;
            std::vector<uint8_t> frame;
        };
        const Case cases[] = {
            {"Sync", Sync()},
            {"Management, 1 TLV", Management()},
            {"Signaling, 3 TLVs", Signaling(3, {0x00, 0x80, 0xC2, 0x00, 0x00, 0x01})},
            {"360 empty TLVs", Signaling(360, {})},
            {"64 KiB frame", Large()},
        };
        std::vector<quorvMsg*> messages;
        for (const Case& c : cases)
            messages.push_back(session.Dissected(c.frame));
        std::printf("%d rounds per figure; pages for at most %u TLVs\n", rounds, QUORV_DETAILS_MAX_TLV_PAGES);
        for (size_t i = 0; i < messages.size(); ++i)
        {
            const double first = Show(panel, frame, messages[i]);
            std::vector<double> runs;
            for (int round = 0; round < rounds; ++round)
            {
                // Another message in between, as when the user moves through the list.
                Show(panel, frame, messages[0]);
                runs.push_back(Show(panel, frame, messages[i]));
            }
            std::sort(runs.begin(), runs.end());
            std::printf("%-20s first %7.1f ms, then median %7.1f ms (best %7.1f, worst %7.1f)\n",
                        cases[i].name, first, runs[runs.size() / 2], runs.front(), runs.back());
        }
        panel->SetMessage(nullptr, true);
    }
    BenchStopToolkit();
    return 0;
}
