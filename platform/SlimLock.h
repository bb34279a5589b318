// A lock and a condition variable on Win32's slim reader/writer lock and condition
// variable, which wait inside the process. The winpthreads ones behind std::mutex and
// std::condition_variable wait on kernel objects, a wineserver round trip each under
// Wine: between threads that hand each other every file of a scan that costs more
// than reading the files.
#pragma once

#include <mutex>

class SlimLock
{
public:
    SlimLock() = default;
    SlimLock (const SlimLock&) = delete;
    SlimLock& operator= (const SlimLock&) = delete;

    void lock() noexcept;
    void unlock() noexcept;
    bool try_lock() noexcept;

private:
    friend class SlimCondition;
    void* srw = nullptr;   // SRWLOCK_INIT
};

class SlimCondition
{
public:
    SlimCondition() = default;
    SlimCondition (const SlimCondition&) = delete;
    SlimCondition& operator= (const SlimCondition&) = delete;

    // The lock is held on entry and again on return; wake-ups may be spurious.
    void wait (std::unique_lock<SlimLock>& held) noexcept;

    template <typename Predicate>
    void wait (std::unique_lock<SlimLock>& held, Predicate isDone)
    {
        while (! isDone())
            wait (held);
    }

    void notify_one() noexcept;
    void notify_all() noexcept;

private:
    void* condition = nullptr;   // CONDITION_VARIABLE_INIT
};
