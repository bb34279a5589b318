// The reader's file interface: a table of five operations, with one implementation
// over a block of memory (the locked resource of the about tune).
#pragma once

#include <cstddef>
#include <cstdint>

namespace xm
{
    struct ModuleFileOps
    {
        void* (*open) (const char* name) = nullptr;
        void (*close) (void* handle) = nullptr;
        size_t (*read) (void* destination, size_t count, void* handle) = nullptr;
        void (*seek) (void* handle, int64_t offset, int origin) = nullptr;   // 0 start, 1 current, 2 end
        int64_t (*tell) (void* handle) = nullptr;

        bool isComplete() const noexcept { return open && close && read && seek && tell; }
    };

    ModuleFileOps& moduleFileOps() noexcept;

    // Registers the memory operations.
    void setModuleFileOps() noexcept;

    // The block that opening a memory module file reads; not owned.
    void setModuleMemory (const void* data, size_t size) noexcept;

    struct MemoryModuleFile
    {
        size_t size = 0;
        size_t position = 0;
        const uint8_t* data = nullptr;
    };
}
