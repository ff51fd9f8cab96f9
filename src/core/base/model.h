// The base of every model object: a class tag, an intrusive reference count and the one model lock.
//
// The capture threads and the GUI thread share every model object and serialise on a single
// recursive mutex. The count is a plain integer guarded by that mutex, not an atomic: the lock is
// what makes the model consistent, and the count goes with it.
#pragma once

#include <cstdint>
#include <mutex>
#include <wx/thread.h>

enum quorvClassId : int32_t
{
    QUORV_CLASS_DEV = 0,
    QUORV_CLASS_DEV_LIST = 1,
    QUORV_CLASS_MSG = 2,
    QUORV_CLASS_MSG_LIST = 3,
    QUORV_CLASS_NET = 4,
    QUORV_CLASS_PCAP_HANDLE = 5,
    QUORV_CLASS_PCAP_INTF = 6,
    QUORV_CLASS_PREFS = 7,
    QUORV_CLASS_PREFS_DEV = 8,
    QUORV_CLASS_PREFS_DEV_LIST = 9,
    QUORV_CLASS_PREFS_OUI = 10,
    QUORV_CLASS_PREFS_OUI_LIST = 11,
    QUORV_CLASS_PREFS_KEY = 12,
    QUORV_CLASS_PREFS_KEY_LIST = 13,
    QUORV_CLASS_PREFS_FILTERS = 14,
    QUORV_CLASS_PREFS_LAYOUT = 15,
    QUORV_CLASS_PREFS_COLOURING = 16,
    QUORV_CLASS_PREFS_MEMORY = 17,
    QUORV_CLASS_PREFS_NOTIF = 18,
    QUORV_CLASS_MEMORY_BLOCK = 19,
    QUORV_CLASS_MEMORY_MANAGER = 20,
};

// Holds the model lock for a scope; a null lock means the object does no locking.
//
// Model operations call each other, so one frame's handling takes the model lock dozens of times
// on a thread that already holds it. Only the outermost holder on a thread locks the mutex; the
// holders nested inside it, on the same thread and the same mutex, find it held and leave it
// alone, which saves the two locked instructions every nested lock and unlock of a recursive
// mutex costs. Holders are scoped, so they end in the reverse order of their start and the
// outermost one is the last to end.
class quorvLocker
{
public:
    // A null lock and the mutex this thread's outermost holder has locked both leave m_lock null,
    // found with one comparison: the nested holders are the many.
    explicit quorvLocker(wxMutex* lock) : m_lock(lock == t_held ? nullptr : lock)
    {
        if (!m_lock)
            return;
        m_lock->Lock();
        if (!t_held)
        {
            t_held = m_lock;
            m_outermost = true;
        }
    }
    // Takes the mutex only when no other thread holds it; Missed tells when another did.
    quorvLocker(wxMutex* lock, std::try_to_lock_t) : m_lock(lock)
    {
        if (!m_lock)
            return;
        if (t_held == m_lock || m_lock->TryLock() != wxMUTEX_NO_ERROR)
        {
            m_missed = t_held != m_lock;
            m_lock = nullptr;
            return;
        }
        if (!t_held)
        {
            t_held = m_lock;
            m_outermost = true;
        }
    }
    bool Missed() const { return m_missed; }
    ~quorvLocker()
    {
        if (!m_lock)
            return;
        if (m_outermost)
            t_held = nullptr;
        m_lock->Unlock();
    }
    // Whether a holder on this thread has the mutex locked.
    static bool IsHeld(const wxMutex* lock) { return lock && t_held == lock; }
    quorvLocker(const quorvLocker&) = delete;
    quorvLocker& operator=(const quorvLocker&) = delete;

private:
    wxMutex* m_lock;
    bool m_outermost = false;
    bool m_missed = false;
    // The mutex the outermost holder on this thread locked, if any.
    static inline thread_local wxMutex* t_held = nullptr;
};

class quorvClass
{
public:
    quorvClass(int32_t classId, wxMutex* lock) : m_classId(classId), m_refCount(1), m_lock(lock) {}
    virtual ~quorvClass() = default;

    quorvClass(const quorvClass&) = delete;
    quorvClass& operator=(const quorvClass&) = delete;

    void AddRef()
    {
        quorvLocker lock(m_lock);
        ++m_refCount;
    }

    // Deletes the object when the count reaches 0, after the lock is released: the lock is not
    // owned by the object, and a destructor that releases further objects takes it again itself.
    void Release()
    {
        int32_t count;
        {
            quorvLocker lock(m_lock);
            count = --m_refCount;
        }
        if (count == 0)
            delete this;
    }

    int32_t GetClassId() const { return m_classId; }
    int32_t GetRefCount() const
    {
        quorvLocker lock(m_lock);
        return m_refCount;
    }
    wxMutex* GetLock() const { return m_lock; }

protected:
    // The shape of every plain getter of a model object: a copy of one field taken while the
    // model lock is held.
    template <typename T> T Locked(const T& field) const
    {
        quorvLocker lock(m_lock);
        return field;
    }

    int32_t m_classId;
    int32_t m_refCount;
    wxMutex* m_lock;
};

// Releases a model object held in a pointer and clears the pointer.
template <typename T> inline void quorvReleaseAndClear(T*& object)
{
    if (object)
    {
        T* held = object;
        object = nullptr;
        held->Release();
    }
}
