#include "platform/heap_arenas.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

void limitHeapArenas()
{
#if defined(M_ARENA_MAX)
    // The other threads allocate little and rarely at the same moment as the UI thread, so the
    // shared arena's lock costs nothing measurable.
    mallopt(M_ARENA_MAX, 1);
#endif
}
