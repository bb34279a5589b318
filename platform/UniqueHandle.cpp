/*
 * The closing functions for each kind of handle, and the test for an empty one.
 */
#include "platform/UniqueHandle.h"
#include "platform/Modules.h"

#include <windows.h>

void UniqueHandleDetail::closeKernelHandle (void* handle) noexcept { CloseHandle (handle); }
// Goes through the seam, so a fake that loaded the module also unloads it.
void UniqueHandleDetail::freeModule (void* module) noexcept { Modules::get().unload (module); }
void UniqueHandleDetail::closeRegistryKey (void* key) noexcept { RegCloseKey (static_cast<HKEY> (key)); }
void UniqueHandleDetail::closeFindHandle (void* handle) noexcept { FindClose (handle); }

bool UniqueHandleDetail::isInvalidKernelHandle (void* handle) noexcept
{
    // CreateFileW fails with INVALID_HANDLE_VALUE, other calls with null.
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}
