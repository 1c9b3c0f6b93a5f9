#include "platform/runtime/DescriptorLimit.h"

#include <sys/resource.h>

#include <limits>

namespace {

std::uint64_t asNumber(rlim_t value) {
    return value == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max()
                                  : static_cast<std::uint64_t>(value);
}

} // namespace

std::uint64_t DescriptorLimit::raiseToHardLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return current();
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // An unlimited hard limit is refused by the kernel above nr_open:
        // keep the soft limit then.
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    return current();
}

std::uint64_t DescriptorLimit::current() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return asNumber(limit.rlim_cur);
}
