#include "core/store/msglist.h"

#include "core/wire/byteorder.h"
#include "core/model/dev.h"
#include "core/store/msg.h"
#include "core/wire/field_view.h"
#include "core/base/types.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

bool FirstManagementId(const quorvMsg* message, uint16_t& managementId)
{
    bool found = false;
    message->ForEachTlv(
        [&](uint16_t tlvType, const quorvFieldView& value)
        {
            // An error response puts MANAGEMENT_ERROR_STATUS first: managementErrorId, then the
            // managementId of the request it answers.
            const uint32_t offset = tlvType == QUORV_TLV_MANAGEMENT_ERROR_STATUS ? 2 : 0;
            const std::optional<uint16_t> id = value.U16(offset);
            if ((tlvType == QUORV_TLV_MANAGEMENT || tlvType == QUORV_TLV_MANAGEMENT_ERROR_STATUS) && id)
            {
                managementId = *id;
                found = true;
            }
            return false; // only the first TLV counts
        });
    return found;
}

namespace
{

constexpr uint32_t ASSOCIATED_MAX_CANDIDATES = 100;

bool AllOnes(const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] != 0xFF)
            return false;
    return true;
}

// Both absent, or both present with equal bytes.
bool RecordsEqual(const void* a, const void* b, size_t size)
{
    if (!a || !b)
        return a == b;
    return std::memcmp(a, b, size) == 0;
}

bool SameNetworkAddresses(const quorvMsg* a, const quorvMsg* b)
{
    if (a->GetIpv4() && b->GetIpv4())
        return a->GetIpv4()->sourceAddress == b->GetIpv4()->sourceAddress &&
               a->GetIpv4()->destinationAddress == b->GetIpv4()->destinationAddress;
    if (a->GetIpv6() && b->GetIpv6())
        return std::memcmp(a->GetIpv6()->sourceAddress, b->GetIpv6()->sourceAddress, 16) == 0 &&
               std::memcmp(a->GetIpv6()->destinationAddress, b->GetIpv6()->destinationAddress, 16) == 0;
    return !a->GetIpv4() && !b->GetIpv4() && !a->GetIpv6() && !b->GetIpv6();
}

bool SameVersion1Message(const quorvMsg* a, const quorvMsg* b)
{
    if (!a->GetPtpV1Header() || !b->GetPtpV1Header() ||
        std::memcmp(a->GetPtpV1Header(), b->GetPtpV1Header(), sizeof(PtpV1Header)) != 0)
        return false;
    switch (a->GetPtpV1Header()->control)
    {
    case 0: // Sync
        return RecordsEqual(a->GetV1SyncBody(), b->GetV1SyncBody(), sizeof(PtpV1SyncBody));
    case 2: // Follow_Up
        return RecordsEqual(a->GetV1FollowUpBody(), b->GetV1FollowUpBody(), sizeof(PtpV1FollowUpBody));
    case 3: // Delay_Resp
        return RecordsEqual(a->GetV1DelayRespBody(), b->GetV1DelayRespBody(), sizeof(PtpV1DelayRespBody));
    default: // Delay_Req: the header decides
        return true;
    }
}

// correctionField is left out, so that a message seen before and after a transparent clock
// that corrected it counts as a duplicate. After the header, the copy area holds the host-order
// copies of body, TLVs and trailer, and zero where nothing was copied.
bool SameVersion2Message(const quorvMsg* a, const quorvMsg* b)
{
    // Record pointers are set by the dissector, but a query must never read beyond the message's
    // own bytes whatever they hold: the headers are checked against the copy areas' ends.
    const uint16_t headerAtA = a->RecordOffset(a->GetPtpHeader());
    const uint16_t headerAtB = b->RecordOffset(b->GetPtpHeader());
    // With equal lengths, headers at different frame offsets leave different amounts of bytes
    // after them: such frames are not the same message, and no comparison runs past either one.
    if (!headerAtA || headerAtA != headerAtB)
        return false;
    const uint32_t headerA = headerAtA - 1u;
    const uint8_t* bytesA = reinterpret_cast<const uint8_t*>(a->GetPtpHeader());
    const uint8_t* bytesB = reinterpret_cast<const uint8_t*>(b->GetPtpHeader());
    const size_t correctionAt = offsetof(PtpHeader, correctionField);
    const size_t afterCorrection = correctionAt + sizeof(int64_t);
    return std::memcmp(bytesA, bytesB, correctionAt) == 0 &&
           std::memcmp(bytesA + afterCorrection, bytesB + afterCorrection,
                       sizeof(PtpHeader) - afterCorrection) == 0 &&
           std::memcmp(bytesA + sizeof(PtpHeader), bytesB + sizeof(PtpHeader),
                       a->m_length - headerA - sizeof(PtpHeader)) == 0;
}

bool IsSameMessage(const quorvMsg* message, const quorvMsg* candidate)
{
    if (candidate->m_length != message->m_length)
        return false;
    // The sender's identity lies in the compared header, and the message type follows from the
    // compared bytes: a difference in either settles it at once, as it does for nearly every
    // candidate.
    if (candidate->m_messageType != message->m_messageType ||
        memcmp(&candidate->m_sourcePortIdentity, &message->m_sourcePortIdentity, sizeof(PtpPortIdentity)) !=
            0)
        return false;
    if (!SameNetworkAddresses(candidate, message))
        return false;
    const int32_t version = message->GetVersion();
    if (candidate->GetVersion() != version)
        return false;
    return version == 1 ? SameVersion1Message(candidate, message) : SameVersion2Message(candidate, message);
}

} // namespace

void quorvMsgList::TakeLatestOf(quorvDev* device)
{
    // A device names a store only while that store holds messages of it, so the store named is
    // alive; from now on it has to search for this device.
    if (device->m_latestStore)
        device->m_latestStore->m_latestLost = true;
    device->m_latestStore = this;
    std::fill(std::begin(device->m_latest), std::end(device->m_latest), nullptr);
    // A device that names no store has no other message here, unless its entries were taken away
    // from this store before.
    if (!m_latestLost)
        return;
    for (size_t i = m_messages.size(); i-- > 0;)
    {
        quorvMsg* candidate = m_messages[i];
        const int32_t type = candidate->m_messageType;
        if (candidate->m_dev == device && type >= 0 && type < QUORV_DEV_LATEST_TYPES && !device->m_latest[type])
            device->m_latest[type] = candidate;
    }
}

void quorvMsgList::ForgetDeviceLatest(quorvDev* device)
{
    device->m_latestStore = nullptr;
    std::fill(std::begin(device->m_latest), std::end(device->m_latest), nullptr);
}

quorvMsg* quorvMsgList::FindOlder(int32_t messageType, const quorvDev* device, uint32_t searchEnd) const
{
    for (uint32_t i = searchEnd; i-- > 0;)
    {
        quorvMsg* candidate = m_messages[i];
        if (candidate->m_messageType == messageType && (!device || candidate->m_dev == device))
            return candidate;
    }
    return nullptr;
}

void quorvMsgList::ForgetLatest(const quorvMsg* message, uint32_t searchEnd)
{
    const int32_t type = message->m_messageType;
    if (type < 0 || type >= QUORV_DEV_LATEST_TYPES)
        return;
    // When it was the newest of its kind, any other lies before it. The store loses its oldest
    // messages, where nothing lies before, so these walks are short.
    quorvMsg*& any = m_latestAny[size_t(type)];
    if (any == message)
        any = FindOlder(type, nullptr, searchEnd);
    quorvDev* device = message->m_dev;
    if (!device || device->m_latestStore != this || device->m_latest[type] != message)
        return;
    quorvMsg* older = FindOlder(type, device, searchEnd);
    device->m_latest[type] = older;
    // With its last message here gone, the device names no store.
    if (!older && std::all_of(std::begin(device->m_latest), std::end(device->m_latest),
                              [](const quorvMsg* m) { return !m; }))
        device->m_latestStore = nullptr;
}

void quorvMsgList::RemoveRange(uint32_t first, uint32_t last)
{
    quorvLocker locker(m_lock);
    if (last >= m_messages.size() || first >= last)
        return;
    for (uint32_t i = first; i < last; ++i)
        ForgetLatest(m_messages[i], first);
    // Unlink first: releasing a message returns its bytes, which may reach back into the store.
    std::deque<quorvMsg*> removed(m_messages.begin() + first, m_messages.begin() + last);
    const bool recent = last + DUPLICATE_CANDIDATES > m_messages.size();
    m_messages.erase(m_messages.begin() + first, m_messages.begin() + last);
    if (recent)
        RefillRecent();
    for (quorvMsg* message : removed)
        message->Release();
}

quorvMsg* quorvMsgList::GetAt(uint32_t index) const
{
    quorvLocker locker(m_lock);
    return index < m_messages.size() ? m_messages[index] : nullptr;
}

quorvMsgList::Position quorvMsgList::GetNodeAt(uint32_t index)
{
    quorvLocker locker(m_lock);
    return index < m_messages.size() ? m_messages.begin() + index : m_messages.end();
}

quorvMsg* quorvMsgList::FindLatest(int32_t messageType, const quorvDev* device) const
{
    quorvLocker locker(m_lock);
    // Dissected messages have a type from 0 to 15; others are only looked for the slow way.
    if (messageType < 0 || messageType >= QUORV_DEV_LATEST_TYPES)
        return FindOlder(messageType, device, uint32_t(m_messages.size()));
    if (!device)
        return m_latestAny[size_t(messageType)];
    if (device->m_latestStore == this)
        return device->m_latest[messageType];
    return m_latestLost ? FindOlder(messageType, device, uint32_t(m_messages.size())) : nullptr;
}

quorvMsg* quorvMsgList::FindAssociated(uint32_t startIndex, bool forward, int32_t version,
                                       int32_t messageType, const PtpPortIdentity* sourcePortIdentity,
                                       const PtpPortIdentity* targetPortIdentity, uint16_t sequenceId,
                                       uint8_t action, uint16_t managementId) const
{
    quorvLocker locker(m_lock);
    const size_t count = m_messages.size();
    // The end position when the index is not below the count: forward finds nothing from there,
    // backward starts with the newest message.
    size_t position = startIndex < count ? startIndex : count;
    for (uint32_t examined = 0; examined < ASSOCIATED_MAX_CANDIDATES; ++examined)
    {
        if (forward)
        {
            if (position + 1 >= count)
                return nullptr;
            ++position;
        }
        else
        {
            if (position == 0)
                return nullptr;
            --position;
        }
        const quorvMsg* candidate = m_messages[position];
        quorvLocker messageLocker(candidate->GetLock());

        if (candidate->GetVersion() != version || candidate->m_messageType != messageType)
            continue;
        if (sourcePortIdentity && !PortIdentityMatches(sourcePortIdentity, &candidate->m_sourcePortIdentity))
            continue;
        if (targetPortIdentity)
        {
            const PtpPortIdentity* requesting = candidate->GetRequestingPortIdentity();
            const PtpPortIdentity* target = candidate->GetTargetPortIdentity();
            if (requesting && !PortIdentityMatches(targetPortIdentity, requesting))
                continue;
            if (target && !PortIdentityMatches(targetPortIdentity, target))
                continue;
            if (candidate->m_messageType == QUORV_MSG_MANAGEMENT)
            {
                // A management target of all ones addresses every clock.
                const PtpManagementBody* body = candidate->GetManagementBody();
                if (!body || (!AllOnes(body->targetPortIdentity.clockIdentity, 8) &&
                              !PortIdentityMatches(targetPortIdentity, &body->targetPortIdentity)))
                    continue;
            }
            else if (!requesting && !target)
                continue;
        }
        if (sequenceId != 0xFFFF)
        {
            int32_t candidateSequenceId = -1;
            if (candidate->GetPtpV1Header())
                candidateSequenceId = candidate->GetPtpV1Header()->sequenceId;
            else if (candidate->GetPtpHeader())
                candidateSequenceId = candidate->GetPtpHeader()->sequenceId;
            if (candidateSequenceId != sequenceId)
                continue;
        }
        if (action != 0xFF && (!candidate->GetManagementBody() ||
                               (candidate->GetManagementBody()->actionField & 0x0F) != action))
            continue;
        if (managementId != 0xFFFF)
        {
            uint16_t candidateId;
            if (!candidate->GetManagementBody() || !FirstManagementId(candidate, candidateId) ||
                candidateId != managementId)
                continue;
        }
        return m_messages[position];
    }
    return nullptr;
}

namespace
{
// FingerprintOf, made part of IsDuplicate, which the packet handler calls for every frame.
[[gnu::always_inline]] inline uint64_t Fingerprint(const quorvMsg* message)
{
    // Read straight from the records, under the model lock the callers hold: this runs for
    // every frame.
    const PtpV1Header* v1 = message->GetPtpV1Header();
    const PtpHeader* header = message->GetPtpHeader();
    const uint16_t sequenceId = header ? header->sequenceId : v1 ? v1->sequenceId : 0xFFFF;
    uint64_t clockIdentity;
    memcpy(&clockIdentity, message->m_sourcePortIdentity.clockIdentity, sizeof(clockIdentity));
    // The type and sequenceId lie in the compared header bytes too; together they tell apart
    // the messages a sender sends in a row, such as a Sync and its Follow_Up of the same length,
    // or a master's Delay_Resp to its slaves. Each is cut to 16 bits: two messages that differ
    // only beyond them cost a full comparison, nothing more.
    const uint64_t key = uint64_t(uint16_t(message->m_length)) << 48 |
                         uint64_t(uint16_t(message->m_messageType)) << 32 | uint64_t(sequenceId) << 16 |
                         message->m_sourcePortIdentity.portNumber;
    // A version 2 message's copy area is compared from the end of its header to the end of the
    // frame: its last 8 bytes tell apart, for instance, the Delay_Resp messages a master sends
    // to several slaves with one sequenceId.
    uint64_t tail = 0;
    if (!v1 && header && message->m_length >= message->m_ptpHeaderAt - 1u + sizeof(PtpHeader) + sizeof(tail))
        memcpy(&tail, message->m_data + 2 * size_t(message->m_length) - sizeof(tail), sizeof(tail));
    // Equal messages have equal fingerprints; the odd unequal pair that shares one costs a full
    // comparison. The multipliers (odd, from the golden ratio and a common hash finaliser) keep
    // the three parts from cancelling each other out.
    const uint64_t mixedClock = clockIdentity * 0x9E3779B97F4A7C15ull;
    return key ^ (mixedClock << 21 | mixedClock >> 43) ^ tail * 0xC2B2AE3D27D4EB4Full;
}
} // namespace

uint64_t quorvMsgList::FingerprintOf(const quorvMsg* message)
{
    return Fingerprint(message);
}

// Made part of IsDuplicate, its one caller, which the packet handler calls for every frame.
[[gnu::always_inline]] inline bool quorvMsgList::RecentInStep() const
{
    if (m_messages.empty())
        return m_recentCount == 0;
    const uint32_t newest = m_recentNext == 0 ? DUPLICATE_CANDIDATES - 1 : m_recentNext - 1;
    if (m_recentMessages[newest] != m_messages.back())
        return false;
    const size_t count = m_messages.size();
    return m_recentCount == (count < DUPLICATE_CANDIDATES ? count : DUPLICATE_CANDIDATES);
}

bool quorvMsgList::IsDuplicate(const quorvMsg* message) const
{
    if (!message)
        return false;
    quorvLocker locker(m_lock);
    if (!RecentInStep())
        return IsNewestDuplicate(message);
    // Only a candidate with the new message's fingerprint is compared in full, and the ring is
    // walked only when one of its fingerprints shares the new one's bucket: for nearly every
    // frame, this is all the check does.
    const uint64_t probe = Fingerprint(message);
    m_probedMessage = message;
    m_probedNumber = message->m_number;
    m_probedData = message->m_data;
    m_probedPrint = probe;
    return m_recentBuckets[RecentBucket(probe)] && IsRecentDuplicate(message, probe);
}

bool quorvMsgList::IsRecentDuplicate(const quorvMsg* message, uint64_t print) const
{
    for (uint32_t at = 0; at < m_recentCount; ++at)
    {
        if (m_recentPrints[at] != print)
            continue;
        const quorvMsg* candidate = m_recentMessages[at];
        quorvLocker messageLocker(candidate->GetLock() == m_lock ? nullptr : candidate->GetLock());
        if (IsSameMessage(message, candidate))
            return true;
    }
    return false;
}

bool quorvMsgList::IsNewestDuplicate(const quorvMsg* message) const
{
    const size_t count = m_messages.size();
    const size_t candidates = count < DUPLICATE_CANDIDATES ? count : DUPLICATE_CANDIDATES;
    // The candidates are walked with an iterator, and a candidate that shares the store's lock,
    // as every stored message does, is read under the lock held.
    auto newest = m_messages.rbegin();
    for (size_t i = 0; i < candidates; ++i, ++newest)
    {
        const quorvMsg* candidate = *newest;
        quorvLocker messageLocker(candidate->GetLock() == m_lock ? nullptr : candidate->GetLock());
        if (IsSameMessage(message, candidate))
            return true;
    }
    return false;
}
