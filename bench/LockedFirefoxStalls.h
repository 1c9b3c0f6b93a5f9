#pragma once

#include "StallMeter.h"

#include <vector>

// Refreshes of the real bookmark index while a Firefox profile's database is
// held under an exclusive lock, as a running Firefox holds it, with recent
// changes only in its write-ahead log: the longest main-thread stall of each
// refresh, from its start until its completion has run. Two profiles of the
// given number of bookmarks each. Works in a private
// home of its own and puts HOME, the XDG folders and the settings back after.
std::vector<StallMeter::Stall> measureLockedFirefoxRefreshes(int rounds, int bookmarks,
                                                             StallMeter& meter);
