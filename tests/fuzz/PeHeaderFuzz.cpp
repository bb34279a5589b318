// libFuzzer target: any bytes through OutsideInputChecks::peHeader; a departure stops the run.
#include "OutsideInputChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto failure = OutsideInputChecks::peHeader (data, size);
    if (! failure.empty())
    {
        std::fprintf (stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
