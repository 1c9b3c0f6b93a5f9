#pragma once

#include "collection/model/Mark.h"
#include "platform/runtime/LargePages.h"

#include <memory>
#include <string_view>
#include <vector>

// Marks of one source that carry nothing but a title and a URL, as views into
// text the list keeps alive: a large file's marks handed over without a
// string of their own each.
struct PlainMarks {
    struct Item {
        std::string_view title;
        std::string_view url;
    };

    Mark::Source source = Mark::Source::Custom;
    // Read, handed to the index and freed within one refresh.
    std::vector<Item, WorkingPages<Item>> items;
    // What the views point into.
    std::shared_ptr<const void> text;

    std::size_t size() const { return items.size(); }
    // The same marks, each with copies of its texts.
    std::vector<Mark> toMarks() const;
};
