#pragma once

// The clock that animations run on: seconds since an arbitrary start, never
// going backwards (the monotonic clock), so begin times and frames agree.
class MediaClock {
public:
    static double now();
};
