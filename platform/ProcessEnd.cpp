#include "platform/ProcessEnd.h"

#include <windows.h>

void ProcessEnd::now (unsigned int exitCode)
{
    TerminateProcess (GetCurrentProcess(), exitCode);
    for (;;)   // TerminateProcess of the own process does not return
        Sleep (INFINITE);
}
