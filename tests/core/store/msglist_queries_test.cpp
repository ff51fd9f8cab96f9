#include "core/store/msglist.h"

#include "core/model/dev.h"
#include "core/store/msg.h"
#include "core/base/types.h"
#include "core/store_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// Devices that only lend their pointers: the store compares device pointers only. A message holds
// a reference on its device, so they are real ones, kept for the process's life.
quorvDev* FakeDevice(int index)
{
    static wxMutex lock(wxMUTEX_RECURSIVE);
    static quorvDev* devices[16] = {};
    if (!devices[index])
    {
        const PtpPortIdentity identity = {{0, 0, 0, 0xFF, 0xFE, 0, 0, uint8_t(index)}, 1};
        devices[index] = new quorvDev(&lock, identity, nullptr, true);
    }
    return devices[index];
}

PtpPortIdentity Identity(uint8_t clock, uint16_t port)
{
    PtpPortIdentity identity;
    std::memset(identity.clockIdentity, clock, sizeof identity.clockIdentity);
    identity.portNumber = port;
    return identity;
}

// What a test message carries. The records are written into the copy area in host order, as
// the dissector leaves them.
struct MsgSpec
{
    int32_t type = QUORV_MSG_SYNC;
    uint8_t clock = 1;
    uint16_t port = 1;
    uint16_t sequenceId = 0;
    int64_t correction = 0;
    uint32_t ipv4Source = 0; // non-zero: an IPv4 and UDP header precede PTP
    bool vlan = false;
    PtpPortIdentity requesting = Identity(0x77, 1); // types 2, 3, 9 and 10
    PtpPortIdentity target = Identity(0x77, 1);     // Signaling target or management body target
    uint8_t action = 0;
    int managementId = -1; // >= 0: a first MANAGEMENT TLV with this id
    uint16_t managementLength = 2;
    // The first TLV is MANAGEMENT_ERROR_STATUS (value as on the wire: managementErrorId, then
    // managementId); managementLength then has to be at least 4.
    bool errorStatus = false;
    uint8_t bodyByte = 0;  // written into the first body byte after the header
    uint32_t trailing = 0; // extra frame bytes after the PTP message
    quorvDev* device = nullptr;
};

class MsgListQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorvMemoryLimits limits;
        limits.mode = QUORV_MEMORY_MODE_COUNT;
        limits.maxMessages = 1000000;
        m_store = new quorvMsgList(&m_lock, limits);
    }
    void TearDown() override { m_store->Release(); }

    // A new message with one reference, held by the caller.
    quorvMsg* Build(const MsgSpec& spec)
    {
        uint32_t header = sizeof(EthernetHeader) + (spec.vlan ? sizeof(VlanTag) : 0);
        if (spec.ipv4Source)
            header += sizeof(Ipv4Header) + sizeof(UdpHeader);
        uint32_t body = 0;
        switch (spec.type)
        {
        case QUORV_MSG_PDELAY_REQ:
        case QUORV_MSG_PDELAY_RESP:
        case QUORV_MSG_DELAY_RESP:
        case QUORV_MSG_PDELAY_RESP_FOLLOW_UP:
            body = sizeof(PtpTimestamp) + sizeof(PtpPortIdentity);
            break;
        case QUORV_MSG_ANNOUNCE:
            body = sizeof(PtpTimestamp) + sizeof(PtpAnnounceBody);
            break;
        case QUORV_MSG_SIGNALING:
            body = sizeof(PtpPortIdentity);
            break;
        case QUORV_MSG_MANAGEMENT:
            body = sizeof(PtpManagementBody);
            break;
        default:
            body = sizeof(PtpTimestamp);
            break;
        }
        const uint32_t tlvAt = header + sizeof(PtpHeader) + body;
        const uint32_t tlvBytes = spec.managementId >= 0 ? PTP_TLV_HEADER_SIZE + spec.managementLength : 0;
        const uint32_t length = tlvAt + tlvBytes + spec.trailing;

        quorvMsg* m = quorvtest::NewMessage(*m_store, length, {0, 0}, spec.type);
        EXPECT_NE(m->m_data, nullptr);
        uint8_t* copy = m->m_data + length;

        uint32_t at = 0;
        m->m_ethernetAt = m->RecordOffset(reinterpret_cast<EthernetHeader*>(copy));
        at += sizeof(EthernetHeader);
        if (spec.vlan)
        {
            m->m_vlanAt = m->RecordOffset(reinterpret_cast<VlanTag*>(copy + at));
            at += sizeof(VlanTag);
        }
        if (spec.ipv4Source)
        {
            m->m_ipv4At = m->RecordOffset(reinterpret_cast<Ipv4Header*>(copy + at));
            m->GetIpv4()->sourceAddress = spec.ipv4Source;
            m->GetIpv4()->destinationAddress = 0xE0000181;
            m->m_udpAt = m->RecordOffset(reinterpret_cast<UdpHeader*>(copy + at + sizeof(Ipv4Header)));
            at += sizeof(Ipv4Header) + sizeof(UdpHeader);
        }
        PtpHeader* ptp = reinterpret_cast<PtpHeader*>(copy + at);
        ptp->majorSdoIdMessageType = uint8_t(spec.type & 0x0F);
        ptp->version = 2;
        ptp->messageLength = uint16_t(sizeof(PtpHeader) + body + tlvBytes);
        ptp->correctionField = spec.correction;
        ptp->sourcePortIdentity = Identity(spec.clock, spec.port);
        ptp->sequenceId = spec.sequenceId;
        m->m_ptpHeaderAt = m->RecordOffset(ptp);
        m->m_sourcePortIdentity = ptp->sourcePortIdentity;
        at += sizeof(PtpHeader);
        copy[at] = spec.bodyByte;

        switch (spec.type)
        {
        case QUORV_MSG_PDELAY_REQ:
        case QUORV_MSG_PDELAY_RESP:
        case QUORV_MSG_DELAY_RESP:
        case QUORV_MSG_PDELAY_RESP_FOLLOW_UP:
            m->m_timestampAt = m->RecordOffset(reinterpret_cast<PtpTimestamp*>(copy + at));
            m->m_requestingPortIdentityAt =
                m->RecordOffset(reinterpret_cast<PtpPortIdentity*>(copy + at + sizeof(PtpTimestamp)));
            *m->GetRequestingPortIdentity() = spec.requesting;
            break;
        case QUORV_MSG_ANNOUNCE:
            m->m_timestampAt = m->RecordOffset(reinterpret_cast<PtpTimestamp*>(copy + at));
            m->m_announceBodyAt =
                m->RecordOffset(reinterpret_cast<PtpAnnounceBody*>(copy + at + sizeof(PtpTimestamp)));
            break;
        case QUORV_MSG_SIGNALING:
            m->m_targetPortIdentityAt = m->RecordOffset(reinterpret_cast<PtpPortIdentity*>(copy + at));
            *m->GetTargetPortIdentity() = spec.target;
            break;
        case QUORV_MSG_MANAGEMENT:
            m->m_managementBodyAt = m->RecordOffset(reinterpret_cast<PtpManagementBody*>(copy + at));
            m->GetManagementBody()->targetPortIdentity = spec.target;
            m->GetManagementBody()->actionField = spec.action;
            break;
        default:
            m->m_timestampAt = m->RecordOffset(reinterpret_cast<PtpTimestamp*>(copy + at));
            break;
        }
        if (spec.managementId >= 0)
        {
            PtpTlv* tlv = reinterpret_cast<PtpTlv*>(copy + tlvAt);
            tlv->tlvType = spec.errorStatus ? QUORV_TLV_MANAGEMENT_ERROR_STATUS : QUORV_TLV_MANAGEMENT;
            tlv->lengthField = spec.managementLength;
            uint8_t* value = copy + tlvAt + PTP_TLV_HEADER_SIZE;
            if (spec.errorStatus && spec.managementLength >= 4)
            {
                const uint8_t wire[] = {0x00, 0x02, uint8_t(spec.managementId >> 8),
                                        uint8_t(spec.managementId)};
                std::memcpy(value, wire, sizeof wire);
            }
            else if (!spec.errorStatus && spec.managementLength >= 2)
            {
                const uint16_t id = uint16_t(spec.managementId);
                std::memcpy(copy + tlvAt + PTP_TLV_HEADER_SIZE, &id, 2);
            }
            m->m_tlvAt = m->RecordOffset(tlv, PTP_TLV_HEADER_SIZE);
            m->m_tlvCount = 1;
        }
        if (spec.device)
            m->SetDevice(spec.device);
        return m;
    }

    // Builds the message, stores it and gives up the builder's reference.
    quorvMsg* Add(const MsgSpec& spec)
    {
        quorvMsg* m = Build(spec);
        m_store->Add(m);
        m->Release();
        return m;
    }

    // Stores count Sync messages with sequence ids that no test looks for.
    void AddFillers(int count, uint16_t firstSequenceId = 30000)
    {
        for (int i = 0; i < count; ++i)
        {
            MsgSpec filler;
            filler.sequenceId = uint16_t(firstSequenceId + i);
            filler.clock = 0x99;
            Add(filler);
        }
    }

    // Stores count Sync messages, each with a reference of the caller's own.
    std::vector<quorvMsg*> AddHeld(int count)
    {
        std::vector<quorvMsg*> held;
        for (int i = 0; i < count; ++i)
        {
            quorvMsg* m = Add(MsgSpec());
            m->AddRef();
            held.push_back(m);
        }
        return held;
    }

    // A removed message has lost the store's reference; a stored one still has it. Releases the
    // caller's references.
    void ExpectStoreReferences(const std::vector<quorvMsg*>& held, const std::string& what)
    {
        for (quorvMsg* m : held)
        {
            const bool stored = IndexOf(m) >= 0;
            EXPECT_EQ(m->GetRefCount(), stored ? 2 : 1) << what << ", message " << m->m_number;
            m->Release();
        }
    }

    std::vector<int32_t> StoredNumbers()
    {
        std::vector<int32_t> numbers;
        for (quorvMsg* m : m_store->m_messages)
            numbers.push_back(m->m_number);
        return numbers;
    }

    int IndexOf(const quorvMsg* m)
    {
        for (size_t i = 0; i < m_store->m_messages.size(); ++i)
            if (m_store->m_messages[i] == m)
                return int(i);
        return -1;
    }

    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvMsgList* m_store = nullptr;
};

TEST_F(MsgListQueries, RemoveRange)
{
    const struct
    {
        uint32_t first, last;
        std::vector<int32_t> remaining;
    } cases[] = {
        {0, 5, {1, 2, 3, 4, 5}}, // last equal to the count: nothing
        {0, 9, {1, 2, 3, 4, 5}},
        {2, 2, {1, 2, 3, 4, 5}},
        {3, 1, {1, 2, 3, 4, 5}}, // first beyond last: nothing
        {0, 4, {5}},
        {1, 3, {1, 4, 5}},
        {0, 1, {2, 3, 4, 5}},
    };
    for (const auto& c : cases)
    {
        m_store->Clear();
        const std::vector<quorvMsg*> held = AddHeld(5);
        m_store->RemoveRange(c.first, c.last);
        EXPECT_EQ(StoredNumbers(), c.remaining) << c.first << ".." << c.last;
        // Counters count additions: removals leave them.
        EXPECT_EQ(m_store->m_count, 5);
        EXPECT_EQ(m_store->m_syncCount, 5);
        ExpectStoreReferences(held, std::to_string(c.first) + ".." + std::to_string(c.last));
    }
}

// Removing the oldest in a run is removing them one by one: the newest stay, each removed
// message loses the store's reference, the counters stay. The store is larger than the batches
// the run is unlinked in.
TEST_F(MsgListQueries, RemoveOldest)
{
    const struct
    {
        uint32_t count;
        size_t remaining;
    } cases[] = {{0, 600}, {1, 599}, {256, 344}, {300, 300}, {595, 5}, {600, 0}, {900, 0}};
    for (const auto& c : cases)
    {
        m_store->Clear();
        const std::vector<quorvMsg*> held = AddHeld(600);
        m_store->RemoveOldest(c.count);
        ASSERT_EQ(m_store->GetSize(), c.remaining) << c.count;
        if (c.remaining)
        {
            EXPECT_EQ(m_store->GetAt(0)->m_number, uint64_t(601 - c.remaining)) << c.count;
        }
        EXPECT_EQ(m_store->m_count, 600);
        EXPECT_EQ(m_store->m_syncCount, 600);
        ExpectStoreReferences(held, "the " + std::to_string(c.count) + " oldest");
    }
}

TEST_F(MsgListQueries, GetAtAndGetNodeAt)
{
    EXPECT_EQ(m_store->GetAt(0), nullptr);
    EXPECT_TRUE(m_store->GetNodeAt(0) == m_store->m_messages.end());
    for (int i = 0; i < 4; ++i)
        Add(MsgSpec());
    EXPECT_EQ(m_store->GetAt(0)->m_number, 1);
    EXPECT_EQ(m_store->GetAt(3)->m_number, 4);
    EXPECT_EQ(m_store->GetAt(4), nullptr);
    quorvMsgList::Position position = m_store->GetNodeAt(2);
    EXPECT_EQ((*position)->m_number, 3);
    EXPECT_EQ((*++position)->m_number, 4);
    EXPECT_TRUE(m_store->GetNodeAt(4) == m_store->m_messages.end());
    EXPECT_TRUE(m_store->GetNodeAt(0xFFFFFFFF) == m_store->m_messages.end());
}

// The newest stored message of the type (and device), found the slow way.
quorvMsg* WalkForLatest(const quorvMsgList* store, int32_t type, const quorvDev* device)
{
    for (auto it = store->m_messages.rbegin(); it != store->m_messages.rend(); ++it)
        if ((*it)->m_messageType == type && (!device || (*it)->m_dev == device))
            return *it;
    return nullptr;
}

TEST_F(MsgListQueries, FindLatestAgreesWithAWalkThroughEveryChange)
{
    const int32_t types[] = {QUORV_MSG_SYNC, QUORV_MSG_ANNOUNCE, QUORV_MSG_MANAGEMENT, QUORV_MSG_FOLLOW_UP};
    std::mt19937 random(7);
    auto checkAll = [&](int step)
    {
        for (int32_t type : types)
        {
            ASSERT_EQ(m_store->FindLatest(type, nullptr), WalkForLatest(m_store, type, nullptr))
                << "step " << step << ", type " << type;
            for (int d = 0; d < 4; ++d)
                ASSERT_EQ(m_store->FindLatest(type, FakeDevice(d)),
                          WalkForLatest(m_store, type, FakeDevice(d)))
                    << "step " << step << ", type " << type << ", device " << d;
        }
    };
    for (int step = 0; step < 3000; ++step)
    {
        const uint32_t size = uint32_t(m_store->GetSize());
        const uint32_t action = random() % 100;
        if (action < 60 || size == 0)
        {
            MsgSpec spec;
            spec.type = types[random() % 4];
            const int d = int(random() % 5);
            spec.device = d < 4 ? FakeDevice(d) : nullptr; // some messages without a device
            Add(spec);
        }
        else if (action < 80)
            m_store->RemoveAt(0);
        else if (action < 90)
            m_store->RemoveAt(random() % size);
        else if (action < 99)
        {
            const uint32_t first = random() % size;
            m_store->RemoveRange(first, first + random() % (size - first));
        }
        else
            m_store->Clear();
        checkAll(step);
    }
    EXPECT_EQ(m_store->FindLatest(QUORV_MSG_SIGNALING, nullptr), nullptr);
}

// Runs of the oldest, of every length up to more than are stored, leave the newest-message
// entries as a walk through what is left finds them.
TEST_F(MsgListQueries, FindLatestAgreesWithAWalkAfterRunsOfTheOldestGo)
{
    const int32_t types[] = {QUORV_MSG_SYNC, QUORV_MSG_ANNOUNCE, QUORV_MSG_MANAGEMENT, QUORV_MSG_FOLLOW_UP};
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round)
    {
        const int added = int(random() % 700);
        for (int i = 0; i < added; ++i)
        {
            MsgSpec spec;
            spec.type = types[random() % 4];
            const int d = int(random() % 5);
            spec.device = d < 4 ? FakeDevice(d) : nullptr;
            Add(spec);
        }
        const uint32_t size = uint32_t(m_store->GetSize());
        const uint32_t run = uint32_t(random() % (size + 20));
        m_store->RemoveOldest(run);
        for (int32_t type : types)
        {
            ASSERT_EQ(m_store->FindLatest(type, nullptr), WalkForLatest(m_store, type, nullptr))
                << "round " << round << ", type " << type;
            for (int d = 0; d < 4; ++d)
                ASSERT_EQ(m_store->FindLatest(type, FakeDevice(d)), WalkForLatest(m_store, type, FakeDevice(d)))
                    << "round " << round << ", type " << type << ", device " << d;
        }
    }
}

// Two stores holding messages of the same devices take the devices' newest-message entries from
// each other; each still answers as a walk through its own messages does, also once the other
// one is gone.
TEST_F(MsgListQueries, FindLatestAgreesWithAWalkWhenStoresShareDevices)
{
    const int32_t types[] = {QUORV_MSG_SYNC, QUORV_MSG_ANNOUNCE, QUORV_MSG_MANAGEMENT};
    quorvMsgList* other = new quorvMsgList(&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT, 1000000));
    auto check = [&](quorvMsgList* store, int step)
    {
        for (int32_t type : types)
            for (int d = 0; d < 4; ++d)
                ASSERT_EQ(store->FindLatest(type, FakeDevice(d)), WalkForLatest(store, type, FakeDevice(d)))
                    << "step " << step << ", type " << type << ", device " << d
                    << (store == m_store ? " (first store)" : " (second store)");
    };
    std::mt19937 random(11);
    for (int step = 0; step < 2000; ++step)
    {
        quorvMsgList* store = random() % 2 ? m_store : other;
        const uint32_t size = uint32_t(store->GetSize());
        const uint32_t action = random() % 100;
        if (action < 65 || size == 0)
        {
            quorvMsg* m = quorvtest::NewMessage(*store, 60, {0, 0}, types[random() % 3]);
            m->SetDevice(FakeDevice(int(random() % 4)));
            store->Add(m);
            m->Release();
        }
        else if (action < 85)
            store->RemoveAt(0);
        else if (action < 97)
            store->RemoveAt(random() % size);
        else
            store->Clear();
        check(m_store, step);
        check(other, step);
        if (HasFatalFailure())
            break;
    }
    other->Release();
    check(m_store, -1);
}

TEST_F(MsgListQueries, FindAssociatedWalksAtMostOneHundredMessages)
{
    MsgSpec followUp;
    followUp.type = QUORV_MSG_FOLLOW_UP;
    followUp.sequenceId = 42;
    const auto find = [&](uint32_t start, bool forward)
    {
        const PtpPortIdentity source = Identity(1, 1);
        return m_store->FindAssociated(start, forward, 2, QUORV_MSG_FOLLOW_UP, &source, nullptr, 42, 0xFF,
                                       0xFFFF);
    };

    quorvMsg* first = Add(followUp);
    quorvMsg* second = Add(followUp);
    // Forward from index 0 looks at index 1 first, never at the start itself.
    EXPECT_EQ(find(0, true), second);
    // Backward from the oldest and forward from the newest end at once.
    EXPECT_EQ(find(0, false), nullptr);
    EXPECT_EQ(find(1, true), nullptr);
    EXPECT_EQ(find(1, false), first);
    // From the end position a backward walk starts with the newest message.
    EXPECT_EQ(find(2, false), second);
    EXPECT_EQ(find(500, false), second);
    EXPECT_EQ(find(500, true), nullptr);

    m_store->Clear();
    AddFillers(100); // indexes 0..99
    quorvMsg* at100 = Add(followUp);
    AddFillers(49);
    quorvMsg* at150 = Add(followUp);
    EXPECT_EQ(find(0, true), at100);   // 100 steps away: the last one examined
    EXPECT_EQ(find(50, true), at100);  //  50 steps away
    EXPECT_EQ(find(101, true), at150); //  49 steps away
    m_store->RemoveAt(100);            // now only the one 150 steps from index 0 is left
    EXPECT_EQ(IndexOf(at150), 149);
    EXPECT_EQ(find(0, true), nullptr);
    EXPECT_EQ(find(49, true), at150);
    EXPECT_EQ(find(48, true), nullptr); // 101 steps away
}

TEST_F(MsgListQueries, FindAssociatedCriteria)
{
    // Index 0 is where every search starts, forward.
    AddFillers(1);
    MsgSpec spec;
    spec.type = QUORV_MSG_PDELAY_RESP;
    spec.clock = 2;
    spec.port = 3;
    spec.sequenceId = 7;
    spec.requesting = Identity(0x44, 5);
    quorvMsg* pdelayResp = Add(spec);

    MsgSpec management;
    management.type = QUORV_MSG_MANAGEMENT;
    management.clock = 4;
    management.sequenceId = 9;
    management.action = 0x12; // high nibble reserved: action 2 (RESPONSE)
    management.target = Identity(0xFF, 0xFFFF);
    management.managementId = 0x2001;
    quorvMsg* toAll = Add(management);

    management.target = Identity(0x55, 1);
    management.sequenceId = 10;
    quorvMsg* toOne = Add(management);

    // A management id TLV whose value is too short to hold it.
    management.sequenceId = 11;
    management.managementLength = 0;
    Add(management);

    // An error response: MANAGEMENT_ERROR_STATUS names the request's managementId after its
    // managementErrorId.
    management.sequenceId = 12;
    management.managementLength = 8;
    management.errorStatus = true;
    management.managementId = 0x2004;
    quorvMsg* error = Add(management);

    const PtpPortIdentity wildcardSource = Identity(2, 0xFFFF);
    const PtpPortIdentity otherPort = Identity(2, 4);
    const PtpPortIdentity requester = Identity(0x44, 5);
    const PtpPortIdentity requesterAnyPort = Identity(0x44, 0xFFFF);
    const PtpPortIdentity stranger = Identity(0x66, 1);
    const PtpPortIdentity target = Identity(0x55, 1);
    const struct
    {
        const char* what;
        int32_t version, type;
        const PtpPortIdentity *source, *target;
        uint16_t sequenceId;
        uint8_t action;
        uint16_t managementId;
        quorvMsg* expected;
    } cases[] = {
        {"source port wildcard", 2, 3, &wildcardSource, nullptr, 7, 0xFF, 0xFFFF, pdelayResp},
        {"other source port", 2, 3, &otherPort, nullptr, 0xFFFF, 0xFF, 0xFFFF, nullptr},
        {"other version", 0x12, 3, nullptr, nullptr, 0xFFFF, 0xFF, 0xFFFF, nullptr},
        {"other sequence id", 2, 3, nullptr, nullptr, 8, 0xFF, 0xFFFF, nullptr},
        {"requesting identity", 2, 3, nullptr, &requester, 7, 0xFF, 0xFFFF, pdelayResp},
        {"requesting identity, any port", 2, 3, nullptr, &requesterAnyPort, 0xFFFF, 0xFF, 0xFFFF, pdelayResp},
        {"requesting identity differs", 2, 3, nullptr, &stranger, 0xFFFF, 0xFF, 0xFFFF, nullptr},
        {"all-ones target matches any", 2, 13, nullptr, &stranger, 0xFFFF, 0xFF, 0xFFFF, toAll},
        {"specific target", 2, 13, nullptr, &target, 10, 0xFF, 0xFFFF, toOne},
        {"specific target, other target", 2, 13, nullptr, &stranger, 10, 0xFF, 0xFFFF, nullptr},
        {"action in the low nibble", 2, 13, nullptr, nullptr, 0xFFFF, 2, 0xFFFF, toAll},
        {"other action", 2, 13, nullptr, nullptr, 0xFFFF, 1, 0xFFFF, nullptr},
        {"action needs a management body", 2, 3, nullptr, nullptr, 0xFFFF, 2, 0xFFFF, nullptr},
        {"management id", 2, 13, nullptr, nullptr, 0xFFFF, 2, 0x2001, toAll},
        {"other management id", 2, 13, nullptr, nullptr, 0xFFFF, 0xFF, 0x2002, nullptr},
        {"management id beyond a short TLV", 2, 13, nullptr, nullptr, 11, 0xFF, 0x0000, nullptr},
        {"management id of an error status", 2, 13, nullptr, nullptr, 0xFFFF, 0xFF, 0x2004, error},
        {"error id is no management id", 2, 13, nullptr, nullptr, 12, 0xFF, 0x0002, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_store->FindAssociated(0, true, c.version, c.type, c.source, c.target, c.sequenceId,
                                          c.action, c.managementId),
                  c.expected)
            << c.what;

    // A Sync has neither a requesting nor a target identity: a given target never matches it.
    const PtpPortIdentity fillerSource = Identity(0x99, 1);
    EXPECT_NE(m_store->FindAssociated(5, false, 2, 0, &fillerSource, nullptr, 0xFFFF, 0xFF, 0xFFFF), nullptr);
    EXPECT_EQ(m_store->FindAssociated(5, false, 2, 0, &fillerSource, &stranger, 0xFFFF, 0xFF, 0xFFFF),
              nullptr);
}

TEST_F(MsgListQueries, IsDuplicateLooksAtTheTenNewest)
{
    MsgSpec original;
    original.sequenceId = 5;
    original.ipv4Source = 0x0A000001;
    quorvMsg* probe = Build(original);
    EXPECT_FALSE(m_store->IsDuplicate(probe));

    Add(original);
    AddFillers(9);
    EXPECT_TRUE(m_store->IsDuplicate(probe)); // the 10th newest
    AddFillers(1, 40000);
    EXPECT_FALSE(m_store->IsDuplicate(probe)); // the 11th newest
    probe->Release();
}

// However often the candidates have turned over, each of the ten newest is found and the one
// before them is not: the candidates the check keeps track of must follow every message added,
// also messages that are alike but for their sequenceId, and a Clear or a removal in between.
TEST_F(MsgListQueries, IsDuplicateFindsEachOfTheTenNewestAfterManyMessages)
{
    const struct
    {
        const char* what;
        int stored;
        void (*between)(quorvMsgList&);
    } cases[] = {
        {"fewer than ten", 7, nullptr},
        {"exactly ten", 10, nullptr},
        {"eleven", 11, nullptr},
        {"the candidates turned over many times", 1000, nullptr},
        {"after a removal of the oldest", 300, [](quorvMsgList& s) { s.RemoveAt(0); }},
        {"after a removal among the newest", 300, [](quorvMsgList& s) { s.RemoveAt(uint32_t(s.GetSize() - 3)); }},
        {"after a run of the oldest, more than ten left", 300, [](quorvMsgList& s) { s.RemoveOldest(280); }},
        {"after a run of the oldest, fewer than ten left", 300, [](quorvMsgList& s) { s.RemoveOldest(294); }},
    };
    for (const auto& c : cases)
    {
        m_store->Clear();
        // A first round, cleared: what the store knew before must not count.
        for (int i = 0; i < 50; ++i)
        {
            MsgSpec spec;
            spec.sequenceId = uint16_t(50000 + i);
            Add(spec);
        }
        m_store->Clear();
        std::vector<uint16_t> sequenceIds;
        for (int i = 0; i < c.stored; ++i)
        {
            MsgSpec spec;
            spec.sequenceId = uint16_t(i * 7);
            Add(spec);
            sequenceIds.push_back(spec.sequenceId);
        }
        if (c.between)
        {
            // The message removed is no candidate any more: the ids follow the store.
            c.between(*m_store);
            sequenceIds.clear();
            for (const quorvMsg* m : m_store->m_messages)
                sequenceIds.push_back(uint16_t(m->GetSequenceId()));
        }
        const size_t count = sequenceIds.size();
        for (size_t back = 1; back <= count && back <= 11; ++back)
        {
            MsgSpec spec;
            spec.sequenceId = sequenceIds[count - back];
            quorvMsg* probe = Build(spec);
            EXPECT_EQ(m_store->IsDuplicate(probe), back <= 10) << c.what << ", number " << back << " from the newest";
            probe->Release();
        }
        MsgSpec stranger;
        stranger.sequenceId = 65535;
        quorvMsg* probe = Build(stranger);
        EXPECT_FALSE(m_store->IsDuplicate(probe)) << c.what;
        probe->Release();
    }
}

// The candidates are the newest stored messages whatever was removed before: a removed message
// is never matched, and one that moves up among the newest ten is.
TEST_F(MsgListQueries, IsDuplicateFollowsRemovals)
{
    MsgSpec original;
    original.sequenceId = 5;
    original.ipv4Source = 0x0A000001;
    const struct
    {
        const char* what;
        int fillersBefore;
        int fillersAfter;
        void (*remove)(quorvMsgList&);
        bool duplicate;
    } cases[] = {
        {"the oldest, which is the original", 0, 4, [](quorvMsgList& s) { s.RemoveAt(0); }, false},
        {"the original among the newest", 5, 4, [](quorvMsgList& s) { s.RemoveAt(5); }, false},
        {"the newest, not the original", 0, 4, [](quorvMsgList& s) { s.RemoveAt(4); }, true},
        {"a range over the original", 3, 8, [](quorvMsgList& s) { s.RemoveRange(2, 6); }, false},
        {"a newer one brings the 11th newest in", 0, 10, [](quorvMsgList& s) { s.RemoveAt(6); }, true},
        {"a range of newer ones brings it in", 0, 12, [](quorvMsgList& s) { s.RemoveRange(3, 6); }, true},
        {"an older one changes nothing", 2, 10, [](quorvMsgList& s) { s.RemoveAt(0); }, false},
        {"all but the newest", 3, 3, [](quorvMsgList& s) { s.RemoveRange(0, 6); }, false},
        {"a run of the oldest over the original", 2, 4, [](quorvMsgList& s) { s.RemoveOldest(3); }, false},
        {"a run of the oldest before the original", 2, 4, [](quorvMsgList& s) { s.RemoveOldest(2); }, true},
        {"a run of all of them and more", 2, 4, [](quorvMsgList& s) { s.RemoveOldest(9); }, false},
    };
    for (const auto& c : cases)
    {
        m_store->Clear();
        AddFillers(c.fillersBefore, 20000);
        Add(original);
        AddFillers(c.fillersAfter);
        c.remove(*m_store);
        quorvMsg* probe = Build(original);
        EXPECT_EQ(m_store->IsDuplicate(probe), c.duplicate) << c.what;
        probe->Release();
        // The next one added is a candidate at once.
        Add(original);
        probe = Build(original);
        EXPECT_TRUE(m_store->IsDuplicate(probe)) << c.what;
        probe->Release();
    }
}

TEST_F(MsgListQueries, IsDuplicateComparesTheMessage)
{
    MsgSpec original;
    original.sequenceId = 5;
    original.ipv4Source = 0x0A000001;
    original.bodyByte = 0x3C;
    Add(original);

    const struct
    {
        const char* what;
        void (*change)(MsgSpec&);
        bool duplicate;
    } cases[] = {
        {"the same message", [](MsgSpec&) {}, true},
        {"other correctionField", [](MsgSpec& s) { s.correction = 0x12345678; }, true},
        {"other device", [](MsgSpec& s) { s.device = FakeDevice(3); }, true},
        {"other sequenceId", [](MsgSpec& s) { s.sequenceId = 6; }, false},
        {"other source port", [](MsgSpec& s) { s.port = 2; }, false},
        {"other body byte", [](MsgSpec& s) { s.bodyByte = 0x3D; }, false},
        {"other IPv4 source", [](MsgSpec& s) { s.ipv4Source = 0x0A000002; }, false},
        {"longer frame", [](MsgSpec& s) { s.trailing = 4; }, false},
        // 4 bytes of VLAN tag in front, 4 bytes less behind: the same length, the header elsewhere.
        {"header at another offset",
         [](MsgSpec& s)
         {
             s.vlan = true;
             s.trailing = 0;
         },
         false},
    };
    for (const auto& c : cases)
    {
        MsgSpec spec = original;
        c.change(spec);
        quorvMsg* probe = Build(spec);
        EXPECT_EQ(m_store->IsDuplicate(probe), c.duplicate) << c.what;
        probe->Release();
    }
}

TEST_F(MsgListQueries, IsDuplicateNeverReadsPastEitherMessage)
{
    // The same length, but the stored message's PTP header lies 4 bytes further into its frame
    // (a VLAN tag), so it has 4 bytes less after the header than the probe.
    MsgSpec tagged;
    tagged.vlan = true;
    Add(tagged);
    MsgSpec plain;
    plain.trailing = 4;
    quorvMsg* probe = Build(plain);
    EXPECT_FALSE(m_store->IsDuplicate(probe));
    probe->Release();

    // And the other way round.
    m_store->Clear();
    Add(plain);
    probe = Build(tagged);
    EXPECT_FALSE(m_store->IsDuplicate(probe));
    probe->Release();
}

TEST_F(MsgListQueries, IsDuplicateOfVersion1Messages)
{
    // Version 1 messages: header and, by control, the body decide.
    const auto build = [&](uint8_t control, uint16_t sequenceId, uint8_t bodyByte)
    {
        const uint32_t bodySize = control == 2   ? sizeof(PtpV1FollowUpBody)
                                  : control == 3 ? sizeof(PtpV1DelayRespBody)
                                                 : sizeof(PtpV1SyncBody);
        const uint32_t length = sizeof(EthernetHeader) + sizeof(PtpV1Header) + bodySize;
        // Version 1 control 2 and 3 are stored as Follow_Up and Delay_Resp.
        const int32_t type = control == 2 ? 8 : control == 3 ? 9 : control;
        quorvMsg* m = quorvtest::NewMessage(*m_store, length, {0, 0}, type);
        uint8_t* copy = m->m_data + length;
        m->m_ethernetAt = m->RecordOffset(reinterpret_cast<EthernetHeader*>(copy));
        m->m_ptpV1HeaderAt = m->RecordOffset(reinterpret_cast<PtpV1Header*>(copy + sizeof(EthernetHeader)));
        m->GetPtpV1Header()->versionPtp = 1;
        m->GetPtpV1Header()->control = control;
        m->GetPtpV1Header()->sequenceId = sequenceId;
        uint8_t* body = copy + sizeof(EthernetHeader) + sizeof(PtpV1Header);
        body[bodySize - 1] = bodyByte;
        if (control == 2)
            m->m_v1FollowUpBodyAt = m->RecordOffset(reinterpret_cast<PtpV1FollowUpBody*>(body));
        else if (control == 3)
            m->m_v1DelayRespBodyAt = m->RecordOffset(reinterpret_cast<PtpV1DelayRespBody*>(body));
        else
            m->m_v1SyncBodyAt = m->RecordOffset(reinterpret_cast<PtpV1SyncBody*>(body));
        return m;
    };
    const struct
    {
        const char* what;
        uint8_t control;
        uint16_t sequenceId;
        uint8_t bodyByte;
        bool duplicate;
    } cases[] = {
        {"Sync, same", 0, 1, 0xAA, true},
        {"Sync, other body", 0, 1, 0xAB, false},
        {"Sync, other sequence", 0, 2, 0xAA, false},
        {"Delay_Req, other body", 1, 1, 0xAB, true},
        {"Follow_Up, other body", 2, 1, 0xAB, false},
        {"Delay_Resp, other body", 3, 1, 0xAB, false},
        {"Delay_Resp, same", 3, 1, 0xAA, true},
    };
    for (const auto& c : cases)
    {
        m_store->Clear();
        quorvMsg* stored = build(c.control, 1, 0xAA);
        m_store->Add(stored);
        stored->Release();
        quorvMsg* probe = build(c.control, c.sequenceId, c.bodyByte);
        EXPECT_EQ(m_store->IsDuplicate(probe), c.duplicate) << c.what;
        probe->Release();
    }
}

} // namespace
