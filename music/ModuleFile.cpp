/*
 * Lets a reader treat a block of memory as a file. setModuleMemory names the block and
 * setModuleFileOps fills the shared table, which starts empty. The reader then works through the
 * table: open makes a handle object with its own position, and the other operations cast the
 * opaque pointer back to it.
 */
#include "music/ModuleFile.h"

#include <cstring>
#include <new>

namespace xm
{
    namespace
    {
        ModuleFileOps operations;
        const uint8_t* moduleData = nullptr;
        size_t moduleSize = 0;

        void* openMemory (const char*)
        {
            auto* file = new (std::nothrow) MemoryModuleFile();
            if (file == nullptr)
                return nullptr;
            // Copied at opening, so a later setModuleMemory does not change files already open.
            file->data = moduleData;
            file->size = moduleData != nullptr ? moduleSize : 0;
            file->position = 0;
            return file;
        }

        void closeMemory (void* handle)
        {
            delete static_cast<MemoryModuleFile*> (handle);
        }

        size_t readMemory (void* destination, size_t count, void* handle)
        {
            auto& file = *static_cast<MemoryModuleFile*> (handle);
            // position never exceeds size, so the difference cannot wrap. With size 100 and
            // position 90, a request for 20 gives 10.
            if (count > file.size - file.position)
                count = file.size - file.position;
            // An empty file may have a null data pointer, which memcpy must not get.
            if (count > 0)
                std::memcpy (destination, file.data + file.position, count);
            file.position += count;
            return count;
        }

        void seekMemory (void* handle, int64_t offset, int origin)
        {
            auto& file = *static_cast<MemoryModuleFile*> (handle);
            int64_t base;
            switch (origin)
            {
                case 0: base = 0; break;
                case 1: base = (int64_t) file.position; break;
                case 2: base = (int64_t) file.size; break;
                default: return;
            }
            // Before the start means the start; beyond the end, the end.
            const auto target = offset < 0 && -offset > base ? 0 : base + offset;
            // From position 30 of 100, offset -50 gives 0 and +90 gives 100; readMemory relies on
            // this range.
            file.position = target > (int64_t) file.size ? file.size : (size_t) target;
        }

        int64_t tellMemory (void* handle)
        {
            return (int64_t) static_cast<MemoryModuleFile*> (handle)->position;
        }
    }

    ModuleFileOps& moduleFileOps() noexcept
    {
        return operations;
    }

    void setModuleFileOps() noexcept
    {
        operations.open = openMemory;
        operations.close = closeMemory;
        operations.read = readMemory;
        operations.seek = seekMemory;
        operations.tell = tellMemory;
    }

    void setModuleMemory (const void* data, size_t size) noexcept
    {
        // Only the pointer is kept, so the block must outlive the files opened on it.
        moduleData = static_cast<const uint8_t*> (data);
        moduleSize = size;
    }
}
