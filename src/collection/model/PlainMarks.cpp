/*
 * Copies each view into owned strings, so the marks outlive the shared text.
 */
#include "collection/model/PlainMarks.h"

std::vector<Mark> PlainMarks::toMarks() const {
    std::vector<Mark> marks(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        marks[i].title.assign(items[i].title);
        marks[i].url.assign(items[i].url);
        marks[i].source = source;
    }
    return marks;
}
