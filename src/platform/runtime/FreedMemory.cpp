#include "platform/runtime/FreedMemory.h"

#include "platform/runtime/Dispatch.h"

#include <malloc.h>

void FreedMemory::returnToSystem(void (*done)()) {
    Dispatch::global([done] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        if (done)
            done();
    });
}
