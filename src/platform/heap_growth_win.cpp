#include "heap_growth.h"

namespace platform {

// The process heap commits memory from ranges it reserves ahead; nothing to set.
void grow_heap_in_large_steps() {}

} // namespace platform
