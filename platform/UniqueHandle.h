// Owners for Win32 handles: each closes its handle exactly once, when it goes.
#pragma once

#include <utility>

namespace UniqueHandleDetail
{
    // Closing is done in the .cpp so that this header needs no <windows.h>.
    void closeKernelHandle (void* handle) noexcept;   // CloseHandle
    void freeModule (void* module) noexcept;          // through the Modules seam
    void closeRegistryKey (void* key) noexcept;       // RegCloseKey
    void closeFindHandle (void* handle) noexcept;     // FindClose
    bool isInvalidKernelHandle (void* handle) noexcept;   // null or INVALID_HANDLE_VALUE
}

// Move-only owner of one handle. `Traits` says how it is closed and what "none" is.
template <typename Traits>
class BasicUniqueHandle
{
public:
    BasicUniqueHandle() noexcept = default;
    explicit BasicUniqueHandle (void* h) noexcept : handle (Traits::isNone (h) ? nullptr : h) {}
    ~BasicUniqueHandle() { reset(); }

    BasicUniqueHandle (BasicUniqueHandle&& other) noexcept : handle (std::exchange (other.handle, nullptr)) {}
    BasicUniqueHandle& operator= (BasicUniqueHandle&& other) noexcept
    {
        if (this != &other)
            reset (std::exchange (other.handle, nullptr));
        return *this;
    }
    BasicUniqueHandle (const BasicUniqueHandle&) = delete;
    BasicUniqueHandle& operator= (const BasicUniqueHandle&) = delete;

    void* get() const noexcept { return handle; }
    explicit operator bool() const noexcept { return handle != nullptr; }

    void reset (void* h = nullptr) noexcept
    {
        if (handle != nullptr)
            Traits::close (handle);
        handle = Traits::isNone (h) ? nullptr : h;
    }

    void* release() noexcept { return std::exchange (handle, nullptr); }

private:
    void* handle = nullptr;
};

struct KernelHandleTraits
{
    static bool isNone (void* h) noexcept { return UniqueHandleDetail::isInvalidKernelHandle (h); }
    static void close (void* h) noexcept { UniqueHandleDetail::closeKernelHandle (h); }
};
struct ModuleTraits
{
    static bool isNone (void* h) noexcept { return h == nullptr; }
    static void close (void* h) noexcept { UniqueHandleDetail::freeModule (h); }
};
struct RegistryKeyTraits
{
    static bool isNone (void* h) noexcept { return h == nullptr; }
    static void close (void* h) noexcept { UniqueHandleDetail::closeRegistryKey (h); }
};
struct FindHandleTraits
{
    static bool isNone (void* h) noexcept { return UniqueHandleDetail::isInvalidKernelHandle (h); }
    static void close (void* h) noexcept { UniqueHandleDetail::closeFindHandle (h); }
};

// Files, folders, events, processes, threads, mappings: CreateFileW and friends.
// INVALID_HANDLE_VALUE counts as no handle, so a failed CreateFileW gives an empty one.
using UniqueHandle = BasicUniqueHandle<KernelHandleTraits>;
using UniqueModule = BasicUniqueHandle<ModuleTraits>;
using UniqueRegistryKey = BasicUniqueHandle<RegistryKeyTraits>;
using UniqueFindHandle = BasicUniqueHandle<FindHandleTraits>;
