// Showing the TLVs of a message in header and TLV field panels, the way the details view does:
// one panel per TLV as a notebook page, every group but the header hidden, the TLV's groups shown
// and filled, the panel laid out, and the page drawn. Messages of 1, 3 and 16 TLVs are shown
// first in new panels, then again over the panels that exist (reused, their groups changing from
// message to message). Needs a display (run it under xvfb-run with GDK_BACKEND=x11).
//   details_bench [ROUNDS] [small]
#include "controls/controls.h"
#include "controls/x11_backend.h"
#include "details/header_tlv_panel.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

using GroupSizer = wxBoxSizer* quorvHeaderTlvPanel::*;
using Value = quorvLabel* quorvHeaderTlvPanel::*;

// What one TLV needs of a panel: the groups to show and the value labels to write.
struct Tlv
{
    std::vector<GroupSizer> groups;
    std::vector<Value> values;
};

const Tlv kParentDataSet = {
    {&quorvHeaderTlvPanel::m_managementIdSizer, &quorvHeaderTlvPanel::m_parentDataSetSizer},
    {&quorvHeaderTlvPanel::m_managementIdManagementIdValue,
     &quorvHeaderTlvPanel::m_parentDataSetParentPortIdentityValue,
     &quorvHeaderTlvPanel::m_parentDataSetGrandmasterIdentityValue,
     &quorvHeaderTlvPanel::m_parentDataSetGrandmasterPriority1Value}};
const Tlv kPowerProfile = {
    {&quorvHeaderTlvPanel::m_organizationExtensionSizer, &quorvHeaderTlvPanel::m_powerProfile2011Sizer},
    {&quorvHeaderTlvPanel::m_organizationExtensionOrganizationIdValue,
     &quorvHeaderTlvPanel::m_powerProfile2011GrandmasterIdValue,
     &quorvHeaderTlvPanel::m_powerProfile2011NetworkTimeInaccuracyValue}};
const Tlv kPathTrace = {
    {&quorvHeaderTlvPanel::m_pathTraceSizer},
    {&quorvHeaderTlvPanel::m_pathTraceClockId1Value, &quorvHeaderTlvPanel::m_pathTraceClockId2Value}};
const Tlv kAuthentication = {
    {&quorvHeaderTlvPanel::m_authenticationSizer},
    {&quorvHeaderTlvPanel::m_authenticationKeyIdValue, &quorvHeaderTlvPanel::m_authenticationIcvValue}};
const Tlv kMonitoring = {{&quorvHeaderTlvPanel::m_monitoringResponseSizer},
                         {&quorvHeaderTlvPanel::m_monitoringResponsePortStateValue,
                          &quorvHeaderTlvPanel::m_monitoringResponseOffsetFromMasterValue,
                          &quorvHeaderTlvPanel::m_monitoringResponseLastSyncTimestampNanosecondsValue}};
const Tlv kGeneric = {{&quorvHeaderTlvPanel::m_genericValueSizer},
                      {&quorvHeaderTlvPanel::m_genericValueValueValue}};

const std::vector<GroupSizer> kAllGroups = {
#define BENCH_GROUP(group, orientation) &quorvHeaderTlvPanel::m_##group##Sizer,
#define BENCH_NONE(...)
    QUORV_HEADER_TLV_ROWS(BENCH_GROUP, BENCH_NONE, BENCH_NONE, BENCH_NONE)
#undef BENCH_GROUP
#undef BENCH_NONE
};

std::vector<Tlv> Message(size_t tlvs, size_t shift)
{
    const Tlv kinds[] = {kParentDataSet, kPowerProfile, kPathTrace, kAuthentication, kMonitoring, kGeneric};
    std::vector<Tlv> message;
    for (size_t i = 0; i < tlvs; ++i)
        message.push_back(kinds[(i + shift) % 6]);
    return message;
}

// The part of the details view's work on one panel that does not depend on how it was made.
struct Split
{
    double destroy = 0, create = 0, groups = 0, fill = 0, layout = 0, page = 0, draw = 0;
    double Total() const { return destroy + create + groups + fill + layout + page + draw; }
};

void Fill(quorvHeaderTlvPanel* panel, const Tlv& tlv, unsigned serial, Split& split)
{
    wxStopWatch watch;
    panel->m_tlvHeaderTypeValue->SetText("ORGANIZATION_EXTENSION (0x0003)");
    panel->m_tlvHeaderLengthValue->SetNumber(serial);
    for (GroupSizer group : kAllGroups)
        if (group != &quorvHeaderTlvPanel::m_tlvHeaderSizer)
            (panel->*group)->ShowItems(false);
    for (GroupSizer group : tlv.groups)
        panel->ShowGroup(panel->*group);
    split.groups += watch.TimeInMicro().ToDouble() / 1000;
    watch.Start();
    for (Value value : tlv.values)
        (panel->*value)->SetNumber(serial);
    split.fill += watch.TimeInMicro().ToDouble() / 1000;
    watch.Start();
    panel->Layout();
    split.layout += watch.TimeInMicro().ToDouble() / 1000;
}

// Draws what changed and runs the queued work, as the event loop would before the user sees it.
void Draw(wxWindow* frame, Split& split)
{
    wxStopWatch watch;
    frame->Update();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    split.draw += watch.TimeInMicro().ToDouble() / 1000;
}

void Report(const char* what, size_t tlvs, std::vector<Split>& runs)
{
    std::sort(runs.begin(), runs.end(), [](const Split& a, const Split& b) { return a.Total() < b.Total(); });
    const Split& m = runs[runs.size() / 2];
    std::printf("%-16s %2zu TLVs: median %7.1f ms (destroy %5.1f, create %6.1f, groups %5.1f, fill %5.1f, "
                "layout %4.1f, page %4.1f, draw %5.1f); best %7.1f, worst %7.1f\n",
                what, tlvs, m.Total(), m.destroy, m.create, m.groups, m.fill, m.layout, m.page, m.draw,
                runs.front().Total(), runs.back().Total());
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool smallFont = argc > 2 && std::strcmp(argv[2], "small") == 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    quorvForceX11Backend();
    wxApp::SetInstance(new BenchApp);
    int toolkitArgc = 1; // the toolkit would refuse the bench's own arguments
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "details_bench: the toolkit does not start (no display?)\n");
        return 1;
    }
    // Yield expects an active loop, as in the running program.
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "details bench", wxPoint(40, 40), wxSize(520, 600));
    auto* notebook = new quorvNotebook(frame, 18000);
    frame->Show();
    for (int i = 0; i < 50; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    std::printf("font: Arial %d pt; %d rounds per figure\n", smallFont ? 7 : 8, rounds);

    const size_t sizes[] = {1, 3, 16};
    // New panels for every message: the old ones are destroyed first, as the details view does.
    for (size_t tlvs : sizes)
    {
        std::vector<Split> runs;
        for (int round = 0; round < rounds; ++round)
        {
            // The previous message's panels go first, as in the details view.
            Split split;
            wxStopWatch destroying;
            notebook->DeleteAllPages();
            split.destroy = destroying.TimeInMicro().ToDouble() / 1000;
            unsigned serial = 0;
            for (const Tlv& tlv : Message(tlvs, round))
            {
                wxStopWatch watch;
                auto* panel = new quorvHeaderTlvPanel(notebook, smallFont);
                split.create += watch.TimeInMicro().ToDouble() / 1000;
                Fill(panel, tlv, ++serial, split);
                watch.Start();
                notebook->AddPage(panel, "TLV", serial == 1);
                split.page += watch.TimeInMicro().ToDouble() / 1000;
            }
            Draw(frame, split);
            runs.push_back(split);
        }
        Report("new panels", tlvs, runs);
    }

    // Panels kept: a message takes as many of them as it has TLVs; pages it does not need are
    // taken out of the notebook (not destroyed), missing ones put back.
    notebook->DeleteAllPages();
    std::vector<quorvHeaderTlvPanel*> pool;
    for (size_t i = 0; i < 16; ++i)
    {
        pool.push_back(new quorvHeaderTlvPanel(notebook, smallFont));
        pool.back()->Hide();
    }
    {
        Split ignored;
        Draw(frame, ignored);
    }
    size_t shift = 0;
    for (size_t tlvs : sizes)
    {
        std::vector<Split> runs;
        for (int round = 0; round < rounds; ++round)
        {
            Split split;
            wxStopWatch watch;
            while (notebook->GetPageCount() > tlvs)
            {
                wxWindow* page = notebook->GetPage(notebook->GetPageCount() - 1);
                notebook->RemovePage(notebook->GetPageCount() - 1);
                page->Hide();
            }
            split.page += watch.TimeInMicro().ToDouble() / 1000;
            unsigned serial = 0;
            // Each round shows other groups on the same panels.
            for (const Tlv& tlv : Message(tlvs, ++shift))
            {
                quorvHeaderTlvPanel* panel = pool[serial];
                Fill(panel, tlv, ++serial, split);
                watch.Start();
                if (notebook->GetPageCount() < serial)
                    notebook->AddPage(panel, "TLV", false);
                split.page += watch.TimeInMicro().ToDouble() / 1000;
            }
            watch.Start();
            notebook->SetSelection(0);
            split.page += watch.TimeInMicro().ToDouble() / 1000;
            Draw(frame, split);
            runs.push_back(split);
        }
        Report("existing panels", tlvs, runs);
    }

    // The kept panels are the notebook's children, pages or not: they go with the frame.
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
