#include "platform/Memory.h"

#include <cstdlib> // defines __GLIBC__ with the GNU C library
#ifdef __GLIBC__
#include <malloc.h>
#endif

void tuneMemoryAllocator()
{
#ifdef __GLIBC__
    // Both are needed: setting one turns off the library's own raising of the other.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024); // smaller blocks come from the heap
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024); // the heap's free top is kept up to this size
#endif
}
