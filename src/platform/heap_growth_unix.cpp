#include "heap_growth.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void grow_heap_in_large_steps() {
#if defined(__GLIBC__)
    // Also what stays reserved when freed memory is handed back, so handing back is as rare.
    mallopt(M_TOP_PAD, 4 * 1024 * 1024);
#endif
}

} // namespace platform
