// Builds messages the way the packet handler does: numbered after the store's counter, bytes
// reserved through the store's memory manager.
#pragma once

#include "core/store/memory.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"

#include <cstdint>
#include <vector>

namespace quorvtest
{
// A frame of the given length whose bytes are 0, 1, 2, ... (mod 251).
inline quorvMsg* NewMessage(quorvMsgList& store, uint32_t length, quorvCaptureTime time = {0, 0},
                            int32_t messageType = -1)
{
    std::vector<uint8_t> frame(length);
    for (uint32_t i = 0; i < length; ++i)
        frame[i] = uint8_t(i % 251);
    quorvMsg* message = new quorvMsg(store.GetLock(), store.m_count + 1, nullptr, nullptr,
                                     store.m_memoryManager, frame.data(), length, time);
    message->m_messageType = messageType;
    return message;
}

// Creates a message, appends it and gives up the creator's reference: the store is its only
// holder afterwards.
inline quorvMsg* StoreMessage(quorvMsgList& store, uint32_t length, quorvCaptureTime time = {0, 0},
                              int32_t messageType = -1)
{
    quorvMsg* message = NewMessage(store, length, time, messageType);
    store.Add(message);
    message->Release();
    return message;
}

inline quorvMemoryLimits Limits(int32_t mode, uint32_t maxMessages = 100000, uint32_t maxAgeSeconds = 900,
                                uint32_t maxBlocks = 16)
{
    quorvMemoryLimits limits;
    limits.mode = mode;
    limits.maxMessages = maxMessages;
    limits.maxAgeSeconds = maxAgeSeconds;
    limits.maxBlocks = maxBlocks;
    return limits;
}
} // namespace quorvtest
