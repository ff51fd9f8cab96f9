// The message store: the stored messages, oldest first, with the running message counter, the
// counters per message type and the memory manager that keeps the messages' bytes.
//
// The store holds one reference on each stored message. A removed message lives on only while a
// row or view still holds its own reference. Indexes count from 0 at the oldest stored message.
#pragma once

#include "core/memory.h"
#include "core/model.h"

#include <cstddef>
#include <cstdint>
#include <deque>

class quorvMsg;

class quorvMsgList : public quorvClass
{
public:
    explicit quorvMsgList(wxMutex* lock, const quorvMemoryLimits& limits = quorvMemoryLimits());
    ~quorvMsgList() override;

    // Appends a message at the newest end with a reference of the store's own; null is ignored.
    virtual void Add(quorvMsg* message);
    // Releases every stored message, zeroes the counters and empties the manager's block list.
    virtual void Clear();
    // Unlinks the message at the index and releases the store's reference; counters stay.
    virtual void RemoveAt(uint32_t index);

    // Number of stored messages.
    size_t GetSize() const;

    // A deque: appending and dropping the oldest are constant time, and the views read by index.
    std::deque<quorvMsg*> m_messages;
    int32_t m_count = 0; // messages added since the last Clear; a new message is numbered m_count + 1
    int32_t m_announceCount = 0;
    int32_t m_syncCount = 0;
    int32_t m_followUpCount = 0;
    int32_t m_requestCount = 0;
    int32_t m_responseCount = 0;
    int32_t m_signallingCount = 0;
    int32_t m_managementCount = 0;
    int32_t m_otherCount = 0;
    quorvMemoryManager* m_memoryManager;
};
