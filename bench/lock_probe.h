// Another thread that takes the model lock every half millisecond, as the capture threads do,
// and notes the longest wait: how long the lock was held at a stretch by everyone else.
#pragma once

#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class quorvLockProbe
{
public:
    explicit quorvLockProbe(wxMutex* lock) : m_lock(lock), m_thread([this] { Run(); }) {}
    ~quorvLockProbe()
    {
        {
            std::lock_guard<std::mutex> guard(m_pauseMutex);
            m_stop = true;
        }
        m_resumed.notify_one();
        m_thread.join();
    }
    quorvLockProbe(const quorvLockProbe&) = delete;
    quorvLockProbe& operator=(const quorvLockProbe&) = delete;

    // The longest wait since the last call.
    double TakeMaxMs() { return double(m_maxMicro.exchange(0)) / 1000.0; }
    // While paused the probe takes no lock and sleeps until resumed: its two thousand turns a
    // second are the bench's, not the program's, and so would be even a few wake-ups a second in
    // an idle figure of a fraction of a percent.
    void Pause(bool paused)
    {
        {
            std::lock_guard<std::mutex> guard(m_pauseMutex);
            m_paused = paused;
        }
        m_resumed.notify_one();
    }
    // Forgets the waits so far, the one that may still run behind a hold of the bench's own too.
    void Reset()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        TakeMaxMs();
    }
    // How many waits lasted longer than 5 ms, and longer than 20 ms, since the start: on a busy
    // machine a holder loses the processor for that long now and then, while work that holds the
    // lock that long does it every time.
    long Over5Ms() const { return m_over5.load(); }
    long Over20Ms() const { return m_over20.load(); }

private:
    void Run()
    {
        while (!m_stop)
        {
            if (m_paused)
            {
                std::unique_lock<std::mutex> guard(m_pauseMutex);
                m_resumed.wait(guard, [this] { return !m_paused || m_stop; });
                continue;
            }
            const auto start = std::chrono::steady_clock::now();
            m_lock->Lock();
            const long long waited =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                    .count();
            m_lock->Unlock();
            long long seen = m_maxMicro.load();
            while (waited > seen && !m_maxMicro.compare_exchange_weak(seen, waited))
            {
            }
            m_over5 += waited > 5000 ? 1 : 0;
            m_over20 += waited > 20000 ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    wxMutex* m_lock;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_resumed;
    std::atomic<long long> m_maxMicro{0};
    std::atomic<long> m_over5{0};
    std::atomic<long> m_over20{0};
    std::thread m_thread;
};
