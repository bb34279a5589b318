// The hook that lets tests put a fake behind one of the Win32 seams. Each seam
// class has a real Windows implementation used unless a test installs another.
#pragma once

#include <atomic>

template <typename Interface, typename WindowsImplementation>
class Seam
{
public:
    static Interface& get()
    {
        if (auto* fake = override().load())
            return *fake;
        static WindowsImplementation real;
        return real;
    }

    // Null restores the Windows implementation. Tests install fakes before any
    // thread uses the seam.
    static void setForTesting (Interface* fake) { override() = fake; }

    // Installs a fake for the lifetime of a test scope.
    class ScopedFake
    {
    public:
        explicit ScopedFake (Interface& fake) { setForTesting (&fake); }
        ~ScopedFake() { setForTesting (nullptr); }
        ScopedFake (const ScopedFake&) = delete;
        ScopedFake& operator= (const ScopedFake&) = delete;
    };

private:
    static std::atomic<Interface*>& override()
    {
        static std::atomic<Interface*> fake { nullptr };
        return fake;
    }
};
