/*
 * Reads the steady clock as seconds in a double, so successive readings never decrease.
 */
#include "platform/animation/MediaClock.h"

#include <chrono>

double MediaClock::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
