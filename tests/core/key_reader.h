// A capture thread's view of the key list while the list is rebuilt: it looks two keys up, each
// lookup under the model lock as the packet handler does, until stopped.
#pragma once

#include "core/base/model.h"
#include "core/settings/prefs_keys.h"

#include <atomic>
#include <thread>

namespace quorvtest
{
class KeyReader
{
public:
    struct Key
    {
        uint8_t spp;
        uint32_t keyId;
    };

    KeyReader(quorvPrefsKeyList* list, wxMutex* lock, Key a, Key b)
        : m_thread(
              [=]
              {
                  while (!m_stop)
                  {
                      quorvLocker locker(lock);
                      if (!list->FindKey(a.spp, a.keyId) || !list->FindKey(b.spp, b.keyId))
                          ++m_misses;
                      ++m_lookups;
                  }
              })
    {
    }
    ~KeyReader() { Stop(); }

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int Misses() const { return m_misses; }
    int Lookups() const { return m_lookups; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_misses{0}, m_lookups{0};
    std::thread m_thread;
};
} // namespace quorvtest
