#pragma once

#include "collection/importers/BookmarksImporter.h"
#include "platform/files/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Reads one Chromium-family profile's "Bookmarks" JSON file. Chrome, Brave and
// Edge share this reading and differ only in the source they stamp on marks.
class ChromiumImporter : public BookmarksImporter,
                         public std::enable_shared_from_this<ChromiumImporter> {
public:
    ChromiumImporter(std::string file, Mark::Source kind) : path(std::move(file)), source(kind) {}

    // Reads the file on the global pool and calls the completion there. The
    // work holds the importer weakly: when an owner let it go before the work
    // ran, the completion gets no list.
    void getBookmarks(Completion completion) override;
    bool givesPlainMarks() const override { return true; }
    void getPlainBookmarks(PlainCompletion completion) override;
    std::vector<std::string> sourceFiles() const override { return {path}; }

    // The marks of a whole file's bytes: the roots "other", "bookmark_bar" and
    // "synced" in that order, each walked breadth-first. nullopt when the bytes
    // are no JSON or hold no "roots" object.
    static std::optional<Marks> marksFromJson(std::string_view bytes, Mark::Source source);
    static std::optional<PlainMarks> plainMarksFromJson(std::string_view bytes,
                                                        Mark::Source source);
    // The whole read of one file, as the worker runs it; nullopt when the file
    // cannot be read (anything but a regular file, one over maxFileBytes(),
    // or more than the memory there is) or its bytes give no list. A file
    // refused for its size is named on standard error, once.
    static std::optional<Marks> readFile(const std::string& path, Mark::Source source);
    static std::optional<PlainMarks> readPlainFile(const std::string& path, Mark::Source source);

    // A larger file is not read: reading one takes up to about four times
    // its size at the peak (the bytes, the outline of its structure, the
    // marks and what the index makes of them), so the bound is a quarter of
    // the machine's memory, and never less than 512 MiB.
    static std::size_t maxFileBytes();
    // From this size on, memory for the marks' batch is made ready while
    // the file is read.
    static constexpr std::int64_t reserveFrom = std::int64_t{8} << 20;

    // The file path of the profile's bookmarks file.
    std::string path;
    const Mark::Source source;

private:
    // readPlainFile, the file's size told by its identity taken just before.
    static std::optional<PlainMarks> readPlainFile(const std::string& path, Mark::Source source,
                                                   const std::optional<FileIdentity>& file);
};
