// The binary contract between Kestrix and its scan-engine plug-ins.
//
// A plug-in is a Windows DLL under <installation>\engines\ exporting, undecorated,
//     extern "C" bool scanFile(const char* utf8Path, PromptState* state);
// It returns true when it found the file infected and dealt with it (deleted it,
// or left it by the user's or the scan's choice), false otherwise. It may set
// deleteAll or ignoreAll (write 1) after its own prompt; it never clears them.
// It is called with the host's verdict lock held, one call at a time.
#pragma once

#include <cstddef>

#if defined(_WIN32)
 #define KX_ENGINE_CALL __cdecl
#else
 #define KX_ENGINE_CALL
#endif

extern "C" {

// The first two bytes of the host's settings record; the rest is the host's own.
struct KxEngineSettings
{
    bool beep;
    bool silentMode;
};

struct PromptState
{
    bool deleteAll = false;
    bool ignoreAll = false;
    const void* settings = nullptr;   // the host's ConfigStore, read as KxEngineSettings
};

typedef bool (KX_ENGINE_CALL* KxScanFileFunction) (const char* utf8Path, PromptState* state);

} // extern "C"

static_assert (sizeof (bool) == 1, "engine flags are single bytes");
static_assert (offsetof (PromptState, deleteAll) == 0, "deleteAll sits at offset 0");
static_assert (offsetof (PromptState, ignoreAll) == 1, "ignoreAll sits at offset 1");
static_assert (sizeof (void*) != 4 || offsetof (PromptState, settings) == 4, "32-bit layout");
static_assert (sizeof (void*) != 8 || offsetof (PromptState, settings) == 8, "64-bit layout");
static_assert (offsetof (KxEngineSettings, beep) == 0 && offsetof (KxEngineSettings, silentMode) == 1,
               "beep then silent_mode");
