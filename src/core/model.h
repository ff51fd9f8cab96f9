// The base of every model object: a class tag, an intrusive reference count and the one model lock.
//
// The capture threads and the GUI thread share every model object and serialise on a single
// recursive mutex. The count is a plain integer guarded by that mutex, not an atomic: the lock is
// what makes the model consistent, and the count goes with it.
#pragma once

#include <cstdint>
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
class quorvLocker
{
public:
    explicit quorvLocker(wxMutex* lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->Lock();
    }
    ~quorvLocker()
    {
        if (m_lock)
            m_lock->Unlock();
    }
    quorvLocker(const quorvLocker&) = delete;
    quorvLocker& operator=(const quorvLocker&) = delete;

private:
    wxMutex* m_lock;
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
