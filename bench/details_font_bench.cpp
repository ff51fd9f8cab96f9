// The details view's small-font switch while a message is shown: the call with the flag it already
// has, which the main window repeats on every size event, and a call that changes the size, which
// shows the message again with new TLV pages (the figure per TLV page is the difference between a
// Signaling message with three TLVs and one without). Each call is timed with the toolkit's work
// after it (queued events, the repaint). Needs a display (xvfb-run, GDK_BACKEND=x11).
//   details_font_bench [RUNS]
#include "core/ptp_frame.h"
#include "core/wire/ethertypes.h"
#include "details/message_details_panel.h"
#include "gui_bench.h"

#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using quorvtest::PtpFrame;

namespace
{
std::vector<uint8_t> Signaling(size_t tlvs)
{
    PtpFrame f;
    f.Ethernet(ETHERTYPE_IPV4).Ipv4().Udp(320).PtpHeader(0xC).PortIdentity(1, 1);
    for (size_t i = 0; i < tlvs; ++i)
        f.Tlv(0x0003, {0x00, 0x80, 0xC2, 0x00, 0x00, 0x01});
    f.EndPtp().EndUdp();
    return f.Data();
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The run count is ours, not the toolkit's.
    if (!BenchStartToolkit(1, argv))
        return 1;
    {
        quorvBenchViewSession session("details font bench", wxSize(1200, 700));
        auto* panel = new quorvMessageDetailsPanel(session.m_frame);
        session.Settle(20);
        wxFrame* frame = session.m_frame;

        double changed[2] = {};
        for (size_t tlvs : {size_t(0), size_t(3)})
        {
            const std::vector<uint8_t> bytes = Signaling(tlvs);
            panel->SetMessage(session.Dissected(bytes), false);
            panel->SetSmallFont(false);
            BenchPump(frame);
            const double same =
                BenchMedianMs(runs, frame, true, [&] { panel->SetSmallFont(panel->m_smallFont); });
            bool small = false;
            const double change = BenchMedianMs(runs, frame, true,
                                                [&]
                                                {
                                                    small = !small;
                                                    panel->SetSmallFont(small);
                                                });
            changed[tlvs ? 1 : 0] = change;
            std::printf("Signaling, %zu TLVs: flag unchanged %.3f ms, flag changed %.2f ms (median of %d)\n",
                        tlvs, same, change, runs);
            panel->SetMessage(nullptr, false);
        }
        std::printf("per TLV page of a size change: %.2f ms\n", (changed[1] - changed[0]) / 3);
    }
    BenchStopToolkit();
    return 0;
}
