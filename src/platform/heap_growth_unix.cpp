#include "heap_growth.h"

// Any C library header defines __GLIBC__ where glibc is the C library; on its own, the compiler
// does not.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void grow_heap_in_large_steps() {
#if defined(__GLIBC__)
    // Also what stays reserved when freed memory is handed back, so handing back is as rare.
    mallopt(M_TOP_PAD, heap_growth_step);
#endif
}

} // namespace platform
