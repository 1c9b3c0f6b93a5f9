#include "collection/importers/BookmarksImporter.h"

#include "platform/runtime/Dispatch.h"

#include <new>

void BookmarksImporter::readOnPool(std::function<std::optional<Marks>()> read,
                                   Completion completion) {
    Dispatch::global([read = std::move(read), completion = std::move(completion)] {
        std::optional<Marks> marks;
        try {
            marks = read();
        } catch (const std::bad_alloc&) {
            // A source too large for the memory there is gives nothing.
            marks = Marks{};
        }
        completion(std::move(marks));
    });
}
