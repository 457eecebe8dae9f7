// The fuzz targets' one assertion: a broken property ends the run, so libFuzzer keeps the input.
#pragma once

#include <cstdlib>

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}
