#include "platform/runtime/FreedMemory.h"

#include "platform/runtime/Dispatch.h"

#include <malloc.h>

void FreedMemory::returnPromptly() {
#ifdef __GLIBC__
    // Setting either bound fixes both: they no longer follow the blocks freed.
    constexpr int bound = 256 * 1024;
    mallopt(M_MMAP_THRESHOLD, bound);
    mallopt(M_TRIM_THRESHOLD, bound);
#endif
}

void FreedMemory::returnToSystem(void (*done)()) {
    Dispatch::global([done] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        if (done)
            done();
    });
}
