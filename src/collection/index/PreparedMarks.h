#pragma once

#include "collection/index/MarkIndex.h"

// A delivery's marks made ready for the index, under a name that headers can
// declare ahead (a nested class cannot be).
struct PreparedMarks : MarkIndex::Batch {
    using MarkIndex::Batch::Batch;
};
