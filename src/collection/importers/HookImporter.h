#pragma once

#include "collection/importers/BookmarksImporter.h"
#include "platform/desktop/AppleScript.h"

#include <memory>
#include <string>
#include <string_view>

// Asks the Hook application, through AppleScript, for the names and addresses
// of all its bookmarks and delivers them as marks of the source Hook.
class HookImporter : public BookmarksImporter {
public:
    // Runs the script on the global pool, which waits for the answer and
    // calls the completion.
    void getBookmarks(Completion completion) override;

    // The compiled script, made on first use; nullptr when no script can be made.
    AppleScript* scriptGetBookmarks();
    // The marks of one run of a new compiled script, as the worker gets them.
    static Marks askHook();

    // The marks of Hook's answer: names joined by "(((===)))", then "[[===]]",
    // then the addresses joined the same way. Empty for an answer of any
    // other shape.
    static Marks marksFromAnswer(std::string_view answer);

    // Plain characters, never destroyed: a read still running on the pool
    // while the process ends may be using it.
    static const char* const scriptSource;

private:
    std::unique_ptr<AppleScript> script;
};
