/* The resource library has no code of its own: its entry point accepts every
   notification and reports success. Linked without the C runtime. */
#include <windows.h>

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void) instance;
    (void) reason;
    (void) reserved;
    return TRUE;
}
