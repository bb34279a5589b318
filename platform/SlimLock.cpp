/*
 * Maps the lock and condition calls straight onto Win32, treating each class's single pointer
 * member as the system structure.
 */
#include "platform/SlimLock.h"

#include <windows.h>

// The casts below rely on these sizes; a larger structure would overwrite what follows the member.
static_assert (sizeof (SRWLOCK) == sizeof (void*), "SRWLOCK is one pointer");
static_assert (sizeof (CONDITION_VARIABLE) == sizeof (void*), "CONDITION_VARIABLE is one pointer");

namespace
{
    PSRWLOCK asSrw (void*& p) noexcept { return reinterpret_cast<PSRWLOCK> (&p); }
}

void SlimLock::lock() noexcept     { AcquireSRWLockExclusive (asSrw (srw)); }
void SlimLock::unlock() noexcept   { ReleaseSRWLockExclusive (asSrw (srw)); }
bool SlimLock::try_lock() noexcept { return TryAcquireSRWLockExclusive (asSrw (srw)) != 0; }

void SlimCondition::wait (std::unique_lock<SlimLock>& held) noexcept
{
    // Releases the lock while asleep and retakes it before returning. Flags 0 means exclusive
    // mode, matching lock().
    SleepConditionVariableSRW (reinterpret_cast<PCONDITION_VARIABLE> (&condition), asSrw (held.mutex()->srw), INFINITE, 0);
}

void SlimCondition::notify_one() noexcept { WakeConditionVariable (reinterpret_cast<PCONDITION_VARIABLE> (&condition)); }
void SlimCondition::notify_all() noexcept { WakeAllConditionVariable (reinterpret_cast<PCONDITION_VARIABLE> (&condition)); }
