#pragma once

#include "collection/index/Bookmarks.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The URLs remembered from the clipboard as the search window lists them in
// Memory mode. Each URL is lower-cased once, when it comes in, and kept in
// one buffer, so that a keystroke searches that buffer and copies no mark:
// the rows it answers share the list.
class MemoryMarks {
public:
    using Mark = ::Mark;

    MemoryMarks& operator=(std::vector<Mark> marks);
    void clear();
    void push_back(Mark mark);

    std::size_t size() const { return marks->size(); }
    bool empty() const { return marks->empty(); }
    const Mark& operator[](std::size_t i) const { return (*marks)[i]; }
    std::vector<Mark>::const_iterator begin() const { return marks->begin(); }
    std::vector<Mark>::const_iterator end() const { return marks->end(); }

    // Every mark, in list order.
    MarkRows all() const;
    // The marks whose lower-cased URL holds the lower-cased query (fuzzy:
    // its characters in order), in list order: what
    // JumpWindowController::filterMemoryMarks answers for the same list.
    MarkRows filter(const std::string& query, bool fuzzy) const;

private:
    // Adds the folded URL of the last mark of the list.
    void foldLast();
    std::vector<std::uint32_t> keptSubstring(const std::string& wanted) const;
    std::vector<std::uint32_t> keptFuzzy(const std::string& wanted) const;
    std::string_view foldedUrl(std::size_t i) const {
        return std::string_view(folded).substr(starts[i], starts[i + 1] - starts[i] - 1);
    }

    // Shared with the rows handed out: changed only when no rows hold it.
    std::shared_ptr<std::vector<Mark>> marks = std::make_shared<std::vector<Mark>>();
    // Every URL lower-cased, each followed by a NUL byte.
    std::string folded;
    // Where each folded URL starts, and one more: the end of the buffer.
    std::vector<std::size_t> starts{0};
    // Whether a folded URL is ASCII without a NUL or a CR LF pair: every byte
    // is a character of its own, and a byte search is the whole rule.
    std::vector<bool> simple;
};
