#include "core/base/model.h"

#include <gtest/gtest.h>
#include <wx/event.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> g_deleted{0};
std::atomic<bool> g_lockFreeAtDelete{false};

class Probe : public quorvClass
{
public:
    explicit Probe(wxMutex* lock) : quorvClass(QUORV_CLASS_DEV, lock) {}
    ~Probe() override
    {
        ++g_deleted;
        // The destructor must run after Release let go of the lock: another thread can take it.
        if (m_lock)
        {
            std::atomic<bool> taken{false};
            std::thread other(
                [&]
                {
                    if (m_lock->TryLock() == wxMUTEX_NO_ERROR)
                    {
                        taken = true;
                        m_lock->Unlock();
                    }
                });
            other.join();
            g_lockFreeAtDelete = taken.load();
        }
    }
};

// A toolkit event handler first and a model object second, as the memory manager is.
class HandlerProbe : public wxEvtHandler, public quorvClass
{
public:
    explicit HandlerProbe(wxMutex* lock) : quorvClass(QUORV_CLASS_MEMORY_MANAGER, lock), m_payload(4096, 7) {}
    ~HandlerProbe() override { ++g_deleted; }
    std::vector<char> m_payload;
};
} // namespace

TEST(ModelObject, ReleaseToZeroFromAnotherThreadDeletesOnceAfterUnlock)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    g_deleted = 0;
    g_lockFreeAtDelete = false;
    Probe* probe = new Probe(&lock);
    probe->AddRef();
    EXPECT_EQ(probe->GetRefCount(), 2);
    probe->Release();
    std::thread([probe] { probe->Release(); }).join();
    EXPECT_EQ(g_deleted.load(), 1);
    EXPECT_TRUE(g_lockFreeAtDelete.load());
}

TEST(ModelObject, SecondaryBaseFreesWholeThroughBasePointer)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    g_deleted = 0;
    quorvClass* object = new HandlerProbe(&lock);
    EXPECT_EQ(object->GetClassId(), QUORV_CLASS_MEMORY_MANAGER);
    object->Release();
    EXPECT_EQ(g_deleted.load(), 1);
}

TEST(ModelObject, ConcurrentAddRefReleaseBalance)
{
    wxMutex lock(wxMUTEX_RECURSIVE);
    g_deleted = 0;
    Probe* probe = new Probe(&lock);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [probe]
            {
                for (int i = 0; i < 100000; ++i)
                {
                    probe->AddRef();
                    probe->Release();
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(probe->GetRefCount(), 1);
    EXPECT_EQ(g_deleted.load(), 0);
    probe->Release();
    EXPECT_EQ(g_deleted.load(), 1);
}

TEST(ModelObject, NullLockAndRecursiveRelease)
{
    g_deleted = 0;
    Probe* unlocked = new Probe(nullptr);
    unlocked->AddRef();
    EXPECT_EQ(unlocked->GetRefCount(), 2);
    unlocked->Release();
    unlocked->Release();
    EXPECT_EQ(g_deleted.load(), 1);

    // Releasing while the caller already holds the model lock must not block.
    wxMutex lock(wxMUTEX_RECURSIVE);
    Probe* probe = new Probe(&lock);
    probe->AddRef();
    {
        quorvLocker held(&lock);
        probe->Release();
        EXPECT_EQ(probe->GetRefCount(), 1);
    }
    probe->Release();
    EXPECT_EQ(g_deleted.load(), 2);
}

namespace
{
// Whether another thread finds the mutex free.
bool FreeForOthers(wxMutex& lock)
{
    bool free = false;
    std::thread other(
        [&]
        {
            free = lock.TryLock() == wxMUTEX_NO_ERROR;
            if (free)
                lock.Unlock();
        });
    other.join();
    return free;
}
} // namespace

// Nested holders on one thread lock the mutex once; the mutex stays held until the outermost
// holder ends, whatever lies between.
TEST(ModelLocker, MutexHeldUntilTheOutermostHolderEnds)
{
    wxMutex model(wxMUTEX_RECURSIVE);
    wxMutex other(wxMUTEX_RECURSIVE);
    {
        quorvLocker outer(&model);
        {
            quorvLocker inner(&model);
            quorvLocker none(nullptr);
            {
                quorvLocker second(&other);
                quorvLocker innermost(&model);
                EXPECT_FALSE(FreeForOthers(other));
            }
            EXPECT_TRUE(FreeForOthers(other));
        }
        EXPECT_FALSE(FreeForOthers(model));
        // A plain lock and unlock inside a holder leave the mutex held.
        model.Lock();
        model.Unlock();
        EXPECT_FALSE(FreeForOthers(model));
    }
    EXPECT_TRUE(FreeForOthers(model));

    // Afterwards a holder on the other mutex is the outermost one of its own. The mutex inside
    // it is a third one: taking the model mutex there would invert the order above, which the
    // thread sanitizer rightly reports as a possible deadlock.
    wxMutex third(wxMUTEX_RECURSIVE);
    {
        quorvLocker first(&other);
        {
            quorvLocker inner1(&third);
            quorvLocker inner2(&third);
        }
        EXPECT_TRUE(FreeForOthers(third));
        EXPECT_FALSE(FreeForOthers(other));
    }
    EXPECT_TRUE(FreeForOthers(other));
}
