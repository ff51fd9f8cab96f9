#include "core/model/net.h"

#include "core/base/clock.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/base/ids.h"
#include "core/store/msg.h"
#include "core/base/types.h"
#include "core/fake_devices.h"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

using namespace quorvtest;

namespace
{
// The window that watches a network: records what each notice carried when it was handled.
class RecordingOwner : public wxEvtHandler
{
public:
    struct Seen
    {
        quorvNet* net;
        quorvDev* bestMaster;
        quorvNetNotice notice;
        int32_t netReferences;
    };

    RecordingOwner() { Bind(quorvEVT_NETWORK, &RecordingOwner::OnNetwork, this, ID_NETWORK_EVENT); }

    // Handles every queued notice; returns how many there were.
    size_t Deliver()
    {
        m_seen.clear();
        while (Pending())
            ProcessPendingEvents();
        return m_seen.size();
    }

    // ProcessPendingEvents must not be called on an empty queue.
    bool Pending() const { return m_pendingEvents && !m_pendingEvents->IsEmpty(); }

    std::vector<Seen> m_seen;

private:
    void OnNetwork(quorvNetEvent& event)
    {
        m_seen.push_back(
            {event.GetNet(), event.GetBestMaster(), event.GetNotice(), event.GetNet()->GetRefCount()});
    }
};

class NetTest : public ::testing::Test
{
protected:
    NetTest() : m_net(NewNet(&m_owner)) {}
    ~NetTest() override
    {
        m_owner.Deliver();
        SetMasters(m_net, {});
        m_net->Release();
    }

    quorvNet* NewNet(wxEvtHandler* owner)
    {
        return new quorvNet(&m_lock, NET_VERSION, NET_PROTOCOL, NET_SDO_ID, NET_DOMAIN, NET_VLAN, owner);
    }

    // As the device timer refills a network before it evaluates it.
    static void SetMasters(quorvNet* net, std::initializer_list<quorvDev*> masters)
    {
        quorvLocker locker(net->GetLock());
        for (quorvDev* master : net->m_masters)
            master->Release();
        net->m_masters.clear();
        for (quorvDev* master : masters)
        {
            master->AddRef();
            net->m_masters.push_back(master);
        }
    }

    bool Changed(int32_t entry) const { return m_net->m_issueChanged[entry] != 0; }
    bool Issue(int32_t entry) const { return m_net->m_issues[entry] != 0; }

    wxMutex m_lock{wxMUTEX_RECURSIVE};
    RecordingOwner m_owner;
    quorvtest::DeviceMaker m_make{&m_lock};
    quorvNet* m_net;
};

// The compared fields in the order the evaluation compares them. Each setter takes a 16-bit value;
// the 8-byte identities take its high byte into their first byte and its low byte into their last,
// so that a comparison of the identities as little-endian numbers gives the wrong order.
struct ComparedField
{
    const char* name;
    void (*set)(quorvDev* device, uint32_t value);
};

void SetIdentity(uint8_t* identity, uint32_t value)
{
    memset(identity, 0, 8);
    identity[0] = uint8_t(value >> 8);
    identity[7] = uint8_t(value);
}

const ComparedField COMPARED_FIELDS[] = {
    {"priority1", [](quorvDev* d, uint32_t v) { d->m_announceData.grandmasterPriority1 = uint8_t(v); }},
    {"clockClass",
     [](quorvDev* d, uint32_t v) { d->m_announceData.grandmasterClockQuality.clockClass = uint8_t(v); }},
    {"clockAccuracy",
     [](quorvDev* d, uint32_t v) { d->m_announceData.grandmasterClockQuality.clockAccuracy = uint8_t(v); }},
    {"offsetScaledLogVariance", [](quorvDev* d, uint32_t v)
     { d->m_announceData.grandmasterClockQuality.offsetScaledLogVariance = uint16_t(v); }},
    {"priority2", [](quorvDev* d, uint32_t v) { d->m_announceData.grandmasterPriority2 = uint8_t(v); }},
    {"grandmasterIdentity",
     [](quorvDev* d, uint32_t v) { SetIdentity(d->m_announceData.grandmasterIdentity, v); }},
    {"stepsRemoved", [](quorvDev* d, uint32_t v) { d->m_announceData.stepsRemoved = uint16_t(v); }},
    {"clockIdentity", [](quorvDev* d, uint32_t v) { SetIdentity(d->m_portIdentity.clockIdentity, v); }},
};
constexpr int32_t FIELD_COUNT = int32_t(sizeof(COMPARED_FIELDS) / sizeof(COMPARED_FIELDS[0]));

// Two masters equal up to field decider: the challenger is better there (0x7F against 0x80) and
// worse in every later field, or the other way round. Whichever is better at the deciding field
// wins, wherever it stands in the masters.
TEST_F(NetTest, EachComparedFieldDecidesInOrder)
{
    for (int32_t decider = 0; decider < FIELD_COUNT; ++decider)
        for (bool challengerBetter : {true, false})
            for (bool challengerFirst : {false, true})
            {
                SCOPED_TRACE(std::string(COMPARED_FIELDS[decider].name) +
                             (challengerBetter ? " better" : " worse") +
                             (challengerFirst ? ", listed first" : ", listed second"));
                quorvDev* incumbent = m_make.Master(1);
                quorvDev* challenger = m_make.Master(2);
                for (const ComparedField& field : COMPARED_FIELDS)
                {
                    field.set(incumbent, 0x80);
                    field.set(challenger, 0x80);
                }
                COMPARED_FIELDS[decider].set(challenger, challengerBetter ? 0x7F : 0x81);
                for (int32_t later = decider + 1; later < FIELD_COUNT; ++later)
                    COMPARED_FIELDS[later].set(challenger, challengerBetter ? 0xFF : 0x00);

                quorvNet* net = NewNet(nullptr);
                if (challengerFirst)
                    SetMasters(net, {challenger, incumbent});
                else
                    SetMasters(net, {incumbent, challenger});
                net->Evaluate();
                EXPECT_EQ(net->GetBestMaster(), challengerBetter ? challenger : incumbent);
                SetMasters(net, {});
                net->Release();
            }
}

// Values on which a signed, byte-wise or little-endian comparison picks the wrong master. The
// incumbent is listed first and becomes best master before the challenger is compared.
TEST_F(NetTest, ComparisonIsUnsignedAndInHostOrder)
{
    struct Case
    {
        const char* name;
        int32_t field;
        uint32_t incumbent;
        uint32_t challenger;
    };
    const Case cases[] = {
        {"priority1 200 against 100", 0, 200, 100},
        {"clockClass 248 against 6", 1, 248, 6},
        {"clockAccuracy 0xFE against 0x21", 2, 0xFE, 0x21},
        {"variance low byte larger", 3, 0x0100, 0x00FF},
        {"variance above 0x7FFF", 3, 0x8000, 0x7FFF},
        {"priority2 255 against 1", 4, 255, 1},
        {"grandmaster identity first byte decides", 5, 0x0100, 0x00FF},
        {"stepsRemoved low byte larger", 6, 0x0100, 0x00FF},
        {"clock identity first byte decides", 7, 0x0100, 0x00FF},
        {"clock identity byte above 0x7F", 7, 0x0080, 0x007F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvDev* incumbent = m_make.Master(1);
        quorvDev* challenger = m_make.Master(2);
        COMPARED_FIELDS[7].set(incumbent, 0x0200);
        COMPARED_FIELDS[7].set(challenger, 0x0200);
        COMPARED_FIELDS[c.field].set(incumbent, c.incumbent);
        COMPARED_FIELDS[c.field].set(challenger, c.challenger);
        quorvNet* net = NewNet(nullptr);
        SetMasters(net, {incumbent, challenger});
        net->Evaluate();
        EXPECT_EQ(net->GetBestMaster(), challenger);
        SetMasters(net, {});
        net->Release();
    }
}

TEST_F(NetTest, ClockIdentityBreaksATieInTheAnnounceData)
{
    quorvDev* higher = m_make.Master(9);
    quorvDev* lower = m_make.Master(3);
    SetMasters(m_net, {higher, lower});
    m_net->Evaluate();
    EXPECT_EQ(m_net->GetBestMaster(), lower);
    EXPECT_TRUE(Issue(QUORV_NET_MULTIPLE_MASTERS));

    // The winner is kept at the next evaluation: no changeover while nothing changes.
    m_net->Evaluate();
    EXPECT_EQ(m_net->GetBestMaster(), lower);
    EXPECT_FALSE(Issue(QUORV_NET_MASTER_CHANGEOVER));
}

// Two master ports of one boundary clock seen on a mirror port tie in every compared field.
TEST_F(NetTest, FullTieKeepsTheIncumbentWithoutChangeovers)
{
    quorvDev* first = m_make.Master(5, 1);
    quorvDev* second = m_make.Master(5, 2);
    SetMasters(m_net, {first, second});
    m_net->Evaluate();
    ASSERT_EQ(m_net->GetBestMaster(), first);
    EXPECT_EQ(m_owner.Deliver(), 1u); // multiple masters

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        // The device timer refills the masters in list order, which may put the incumbent last.
        if (i % 2)
            SetMasters(m_net, {second, first});
        else
            SetMasters(m_net, {first, second});
        m_net->Evaluate();
        EXPECT_EQ(m_net->GetBestMaster(), first);
        EXPECT_FALSE(Issue(QUORV_NET_MASTER_CHANGEOVER));
        EXPECT_EQ(m_owner.Deliver(), 0u);
    }
}

// The best master is not compared with itself: a lone master whose interval is not yet a number
// does not differ from its own interval.
TEST_F(NetTest, BestMasterIsNotMeasuredAgainstItself)
{
    quorvDev* master = m_make.Master(1);
    master->m_announceInterval = std::nan("");
    SetMasters(m_net, {master});
    m_net->Evaluate();
    EXPECT_EQ(m_net->GetBestMaster(), master);
    EXPECT_FALSE(Issue(QUORV_NET_DIVERSE_INTERVALS));
    m_net->Evaluate();
    EXPECT_FALSE(Issue(QUORV_NET_DIVERSE_INTERVALS));
    EXPECT_FALSE(Issue(QUORV_NET_MASTER_CHANGEOVER));
}

TEST_F(NetTest, BestMasterThatLeavesIsReplacedWithAChangeover)
{
    struct Case
    {
        const char* name;
        void (*leave)(quorvDev* device);
    };
    const Case cases[] = {
        {"becomes passive", [](quorvDev* d) { d->SetState(QUORV_STATE_PASSIVE); }},
        {"other version", [](quorvDev* d) { d->m_version = 0x12; }},
        {"other transport", [](quorvDev* d) { d->m_protocol = QUORV_PROTOCOL_IEEE8023; }},
        {"other sdoId", [](quorvDev* d) { d->m_sdoId = 0x100; }},
        {"other domain", [](quorvDev* d) { d->m_domain = 4; }},
        {"other VLAN", [](quorvDev* d) { d->m_vlanId = 10; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvNet* net = NewNet(&m_owner);
        quorvDev* best = m_make.Master(1);
        quorvDev* next = m_make.Master(2);
        SetMasters(net, {best, next});
        net->Evaluate();
        ASSERT_EQ(net->GetBestMaster(), best);
        m_owner.Deliver();

        c.leave(best);
        SetMasters(net, {next});
        net->Evaluate();
        EXPECT_EQ(net->GetBestMaster(), next);
        ASSERT_EQ(m_owner.Deliver(), 1u);
        const quorvNetNotice& notice = m_owner.m_seen[0].notice;
        EXPECT_TRUE(notice.issues[QUORV_NET_MASTER_CHANGEOVER]);
        EXPECT_TRUE(notice.issueChanged[QUORV_NET_MASTER_CHANGEOVER]);
        EXPECT_EQ(m_owner.m_seen[0].bestMaster, next);

        // The last master goes as well: a changeover to no best master.
        next->SetState(QUORV_STATE_PASSIVE);
        SetMasters(net, {});
        net->Evaluate();
        EXPECT_EQ(net->GetBestMaster(), nullptr);
        ASSERT_EQ(m_owner.Deliver(), 1u);
        EXPECT_TRUE(m_owner.m_seen[0].notice.issueChanged[QUORV_NET_MASTER_CHANGEOVER]);
        EXPECT_EQ(m_owner.m_seen[0].bestMaster, nullptr);
        net->Release();
    }
}

TEST_F(NetTest, RemovedBestMasterIsReplacedAtTheNextEvaluation)
{
    quorvDevList list(&m_lock);
    quorvDev* best = m_make.Master(1);
    quorvDev* next = m_make.Master(2);
    list.AddDevice(best);
    list.AddDevice(next);
    list.AddNet(m_net);
    SetMasters(m_net, {best, next});
    m_net->Evaluate();
    ASSERT_EQ(m_net->GetBestMaster(), best);
    m_owner.Deliver();

    list.RemoveDevice(best);
    EXPECT_EQ(m_net->GetBestMaster(), nullptr);
    EXPECT_EQ(m_net->m_masters, std::vector<quorvDev*>{next});
    EXPECT_EQ(best->GetRefCount(), 1);

    m_net->Evaluate();
    EXPECT_EQ(m_net->GetBestMaster(), next);
    EXPECT_TRUE(Issue(QUORV_NET_MASTER_CHANGEOVER));
    ASSERT_EQ(m_owner.Deliver(), 1u);
    EXPECT_TRUE(m_owner.m_seen[0].notice.issueChanged[QUORV_NET_MASTER_CHANGEOVER]);
    list.Clear();
}

// The interval and delay mechanism of the best master chosen before the comparison are the
// reference, even when a better master takes its place; a mechanism of 0 takes the next master's,
// and never differs itself.
TEST_F(NetTest, DiverseIntervalsAndDelayMechanisms)
{
    const double nan = std::nan("");
    struct Case
    {
        const char* name;
        std::vector<double> intervals;
        std::vector<int32_t> mechanisms;
        bool diverseIntervals;
        bool diverseMechanisms;
        // A master with better announce data than the others, which becomes best master on the way.
        size_t better = 0;
    };
    const Case cases[] = {
        {"all alike", {1, 1, 1}, {1, 1, 1}, false, false},
        {"one interval differs", {1, 1, 2}, {1, 1, 1}, true, false},
        {"best master's interval differs", {0.125, 1}, {1, 1}, true, false},
        {"interval not a number", {1, nan}, {1, 1}, true, false},
        {"best master's interval not a number", {nan, nan}, {1, 1}, true, false},
        {"E2E and P2P", {1, 1}, {1, 2}, false, true},
        {"unknown mechanism never differs", {1, 1, 1}, {1, 0, 1}, false, false},
        {"best master unknown takes the next", {1, 1, 1}, {0, 2, 1}, false, true},
        {"best master unknown, then unknown", {1, 1, 1}, {0, 0, 2}, false, false},
        {"a better master does not move the reference", {1, 1, 1}, {1, 0, 2}, false, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvNet* net = NewNet(nullptr);
        std::vector<quorvDev*> masters;
        for (size_t i = 0; i < c.intervals.size(); ++i)
        {
            // Ascending clock identities keep the first master best.
            quorvDev* master = m_make.Master(uint8_t(10 + i));
            master->m_announceInterval = c.intervals[i];
            master->m_delayMechanism = c.mechanisms[i];
            if (c.better != 0 && i == c.better)
                master->m_announceData.grandmasterPriority1 = 1;
            master->AddRef();
            net->m_masters.push_back(master);
        }
        net->Evaluate();
        EXPECT_EQ(net->GetBestMaster(), net->m_masters[c.better]);
        EXPECT_EQ(net->m_issues[QUORV_NET_DIVERSE_INTERVALS] != 0, c.diverseIntervals);
        EXPECT_EQ(net->m_issues[QUORV_NET_DIVERSE_DELAY_MECHANISMS] != 0, c.diverseMechanisms);
        SetMasters(net, {});
        net->Release();
    }
}

TEST_F(NetTest, QualityChangeOfTheKeptSoleBestMaster)
{
    struct Case
    {
        const char* name;
        void (*change)(PtpAnnounceBody& data);
        bool counts;
    };
    const Case cases[] = {
        {"priority1", [](PtpAnnounceBody& d) { d.grandmasterPriority1 = 1; }, true},
        {"clockClass", [](PtpAnnounceBody& d) { d.grandmasterClockQuality.clockClass = 6; }, true},
        {"clockAccuracy", [](PtpAnnounceBody& d) { d.grandmasterClockQuality.clockAccuracy = 0x21; }, true},
        {"variance", [](PtpAnnounceBody& d) { d.grandmasterClockQuality.offsetScaledLogVariance = 0x4E5D; },
         true},
        {"priority2", [](PtpAnnounceBody& d) { d.grandmasterPriority2 = 1; }, true},
        {"stepsRemoved", [](PtpAnnounceBody& d) { d.stepsRemoved = 1; }, true},
        {"currentUtcOffset", [](PtpAnnounceBody& d) { d.currentUtcOffset = 37; }, false},
        {"grandmasterIdentity", [](PtpAnnounceBody& d) { d.grandmasterIdentity[7] = 1; }, false},
        {"timeSource", [](PtpAnnounceBody& d) { d.timeSource = 0x20; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        quorvNet* net = NewNet(&m_owner);
        quorvDev* master = m_make.Master(1);
        SetMasters(net, {master});
        net->Evaluate();
        net->Evaluate();
        ASSERT_EQ(m_owner.Deliver(), 0u);

        c.change(master->m_announceData);
        net->Evaluate();
        EXPECT_EQ(net->m_issues[QUORV_NET_QUALITY_CHANGED] != 0, c.counts);
        EXPECT_EQ(net->m_issueChanged[QUORV_NET_QUALITY_CHANGED] != 0, c.counts);
        ASSERT_EQ(m_owner.Deliver(), c.counts ? 1u : 0u);
        if (c.counts)
        {
            EXPECT_EQ(memcmp(&m_owner.m_seen[0].notice.bestMasterData, &master->m_announceData,
                             sizeof(PtpAnnounceBody)),
                      0);
        }

        // An event entry: cleared by the next evaluation, and that is no news.
        net->Evaluate();
        EXPECT_FALSE(net->m_issues[QUORV_NET_QUALITY_CHANGED]);
        EXPECT_FALSE(net->m_issueChanged[QUORV_NET_QUALITY_CHANGED]);
        EXPECT_EQ(m_owner.Deliver(), 0u);
        SetMasters(net, {});
        net->Release();
    }
}

TEST_F(NetTest, QualityChangeIsNotLookedForBesideOtherMastersOrAChangeover)
{
    quorvDev* best = m_make.Master(1);
    quorvDev* other = m_make.Master(2);
    SetMasters(m_net, {best, other});
    m_net->Evaluate();
    best->m_announceData.grandmasterClockQuality.clockClass = 6;
    m_net->Evaluate();
    EXPECT_EQ(m_net->GetBestMaster(), best);
    EXPECT_FALSE(Issue(QUORV_NET_QUALITY_CHANGED));

    // The other master takes over with different data: a changeover, not a quality change.
    best->SetState(QUORV_STATE_PASSIVE);
    SetMasters(m_net, {other});
    m_net->Evaluate();
    EXPECT_EQ(m_net->GetBestMaster(), other);
    EXPECT_TRUE(Issue(QUORV_NET_MASTER_CHANGEOVER));
    EXPECT_FALSE(Issue(QUORV_NET_QUALITY_CHANGED));

    // The data compared next is the new best master's.
    m_net->Evaluate();
    EXPECT_FALSE(Issue(QUORV_NET_QUALITY_CHANGED));
}

TEST_F(NetTest, DuplicateCountdown)
{
    m_net->CountDuplicate(true, 42);
    for (int evaluation = 1; evaluation <= 9; ++evaluation)
    {
        SCOPED_TRACE(evaluation);
        m_net->Evaluate();
        EXPECT_TRUE(Issue(QUORV_NET_DUPLICATES));
        EXPECT_EQ(Changed(QUORV_NET_DUPLICATES), evaluation == 1);
        EXPECT_EQ(m_owner.Deliver(), evaluation == 1 ? 1u : 0u);
    }
    m_net->Evaluate();
    EXPECT_FALSE(Issue(QUORV_NET_DUPLICATES));
    EXPECT_TRUE(Changed(QUORV_NET_DUPLICATES));
    EXPECT_EQ(m_owner.Deliver(), 1u);
    EXPECT_EQ(m_net->m_duplicateCountdown, 0);

    // A duplicate during the countdown restarts it and keeps the first number of the period.
    m_net->CountDuplicate(true, 100);
    for (int evaluation = 1; evaluation <= 5; ++evaluation)
        m_net->Evaluate();
    m_net->CountDuplicate(true, 105);
    EXPECT_EQ(m_net->m_firstDuplicate, 100);
    for (int evaluation = 1; evaluation <= 9; ++evaluation)
    {
        m_net->Evaluate();
        EXPECT_TRUE(Issue(QUORV_NET_DUPLICATES));
    }
    m_net->Evaluate();
    EXPECT_FALSE(Issue(QUORV_NET_DUPLICATES));
}

TEST_F(NetTest, NoticeCarriesTheDuplicateNumber)
{
    m_net->CountDuplicate(true, 7);
    m_net->CountDuplicate(true, 8);
    m_net->Evaluate();
    ASSERT_EQ(m_owner.Deliver(), 1u);
    EXPECT_EQ(m_owner.m_seen[0].notice.firstDuplicate, 7);
    EXPECT_TRUE(m_owner.m_seen[0].notice.issues[QUORV_NET_DUPLICATES]);
}

TEST_F(NetTest, NetworkAtRestQueuesNothing)
{
    m_net->Evaluate();
    EXPECT_EQ(m_owner.Deliver(), 0u);
    EXPECT_EQ(m_net->GetBestMaster(), nullptr);
    for (int32_t i = 0; i < QUORV_NOTIF_EVENT_COUNT; ++i)
    {
        EXPECT_FALSE(Issue(i));
        EXPECT_FALSE(Changed(i));
    }
}

TEST_F(NetTest, FirstBestMasterIsChosenQuietly)
{
    quorvDev* master = m_make.Master(1);
    SetMasters(m_net, {master});
    m_net->Evaluate();
    EXPECT_EQ(m_net->GetBestMaster(), master);
    EXPECT_TRUE(Issue(QUORV_NET_MASTER_CHANGEOVER));
    EXPECT_TRUE(Changed(QUORV_NET_MASTER_CHANGEOVER));
    EXPECT_TRUE(m_net->m_hadMaster);
    EXPECT_EQ(m_owner.Deliver(), 0u);
}

TEST_F(NetTest, OneNoticePerEvaluationWithOneReference)
{
    quorvDev* best = m_make.Master(1);
    quorvDev* other = m_make.Master(2);
    SetMasters(m_net, {best, other});
    m_net->Evaluate();

    // Held by the test, the network (best master and masters) and the notice.
    EXPECT_EQ(m_net->GetRefCount(), 2);
    EXPECT_EQ(best->GetRefCount(), 4);
    ASSERT_EQ(m_owner.Deliver(), 1u);
    const RecordingOwner::Seen& seen = m_owner.m_seen[0];
    EXPECT_EQ(seen.net, m_net);
    EXPECT_EQ(seen.netReferences, 2);
    EXPECT_EQ(seen.bestMaster, best);
    EXPECT_TRUE(seen.notice.issueChanged[QUORV_NET_MULTIPLE_MASTERS]);
    EXPECT_TRUE(seen.notice.issueChanged[QUORV_NET_MASTER_CHANGEOVER]);
    // Handled and deleted: the notice's references are gone.
    EXPECT_EQ(m_net->GetRefCount(), 1);
    EXPECT_EQ(best->GetRefCount(), 3);

    m_net->Evaluate();
    EXPECT_EQ(m_owner.Deliver(), 0u);
}

// Both evaluations run before either notice is handled; each notice still shows its own changes.
TEST_F(NetTest, NoticeKeepsTheEntriesOfItsOwnEvaluation)
{
    quorvDev* best = m_make.Master(1);
    quorvDev* other = m_make.Master(2);
    SetMasters(m_net, {best, other});
    m_net->Evaluate();
    SetMasters(m_net, {best});
    m_net->CountDuplicate(true, 3);
    m_net->Evaluate();

    ASSERT_EQ(m_owner.Deliver(), 2u);
    const quorvNetNotice& first = m_owner.m_seen[0].notice;
    const quorvNetNotice& second = m_owner.m_seen[1].notice;
    EXPECT_TRUE(first.issues[QUORV_NET_MULTIPLE_MASTERS]);
    EXPECT_TRUE(first.issueChanged[QUORV_NET_MULTIPLE_MASTERS]);
    EXPECT_FALSE(first.issueChanged[QUORV_NET_DUPLICATES]);
    EXPECT_FALSE(second.issues[QUORV_NET_MULTIPLE_MASTERS]);
    EXPECT_TRUE(second.issueChanged[QUORV_NET_MULTIPLE_MASTERS]);
    EXPECT_TRUE(second.issueChanged[QUORV_NET_DUPLICATES]);
    EXPECT_FALSE(second.issueChanged[QUORV_NET_MASTER_CHANGEOVER]);
}

TEST_F(NetTest, WithoutOwnerNothingIsQueuedButTheEntriesChange)
{
    m_net->m_owner = nullptr;
    quorvDev* best = m_make.Master(1);
    quorvDev* other = m_make.Master(2);
    SetMasters(m_net, {best, other});
    m_net->Evaluate();
    EXPECT_TRUE(Issue(QUORV_NET_MULTIPLE_MASTERS));
    EXPECT_TRUE(Changed(QUORV_NET_MULTIPLE_MASTERS));
    EXPECT_EQ(m_net->GetRefCount(), 1);
    EXPECT_FALSE(m_owner.Pending());
}

// The device list panel passes a notice on as a clone; the clone holds references of its own and
// climbs the window chain like a command event.
TEST_F(NetTest, ClonedNoticeHoldsItsOwnReferences)
{
    quorvDev* best = m_make.Master(1);
    SetMasters(m_net, {best});
    m_net->Evaluate();
    const int32_t bestReferences = best->GetRefCount();
    {
        quorvNetEvent event(m_net);
        EXPECT_EQ(event.GetId(), ID_NETWORK_EVENT);
        EXPECT_EQ(event.GetEventType(), quorvEVT_NETWORK);
        EXPECT_TRUE(event.ShouldPropagate());
        wxEvent* clone = event.Clone();
        EXPECT_EQ(m_net->GetRefCount(), 3);
        EXPECT_EQ(best->GetRefCount(), bestReferences + 2);
        auto* copy = static_cast<quorvNetEvent*>(clone);
        EXPECT_EQ(copy->GetNet(), m_net);
        EXPECT_EQ(copy->GetBestMaster(), best);
        EXPECT_TRUE(copy->ShouldPropagate());
        delete clone;
    }
    {
        // The notice keeps the time the network was last seen when it was made, whenever the
        // window reports it and a copy of it.
        const quorvCaptureTime atEvaluation = {1700000000, 250000};
        m_net->SetLastSeen(&atEvaluation);
        quorvNetEvent event(m_net);
        const quorvCaptureTime later = {1700000031, 0};
        m_net->SetLastSeen(&later);
        EXPECT_EQ(event.GetTime(), 1700000000250LL);
        std::unique_ptr<wxEvent> clone(event.Clone());
        EXPECT_EQ(static_cast<quorvNetEvent*>(clone.get())->GetTime(), 1700000000250LL);
    }
    EXPECT_EQ(m_net->GetRefCount(), 1);
    EXPECT_EQ(best->GetRefCount(), bestReferences);
}

TEST_F(NetTest, LastSeen)
{
    const quorvCaptureTime time = {1700000000, 987654};
    m_net->SetLastSeen(&time);
    EXPECT_EQ(m_net->GetLastSeen(), 1700000000987LL);
    const quorvCaptureTime extreme = {std::numeric_limits<int64_t>::max(), 0};
    m_net->SetLastSeen(&extreme);
    EXPECT_EQ(m_net->GetLastSeen(), std::numeric_limits<int64_t>::max());
    ClockSetMilliseconds(1700000000123LL);
    m_net->SetLastSeen(nullptr);
    EXPECT_EQ(m_net->GetLastSeen(), 1700000000123LL);
    ClockUseSystemTime();
}
} // namespace
