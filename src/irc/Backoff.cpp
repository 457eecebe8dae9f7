// The retry delay: steady, then doubling to its ceiling, with a spread.
#include "irc/Backoff.h"

#include <algorithm>

uint32_t Backoff::Failed()
{
    if (failures_ < SteadyFailures + 32) // long past the ceiling; the count only has to stay in range
        ++failures_;
    uint32_t delay = baseMs_;
    for (int n = SteadyFailures; n < failures_ && delay < CeilingMs(); ++n)
        delay = std::min(delay * 2, CeilingMs());
    planned_ = delay;
    const uint32_t spread = SpreadMs();
    return delay + (random_ && spread > 0 ? random_(spread) % spread : 0);
}
