#pragma once

#include "interface/search/JumpWindowController.h"

#include <optional>
#include <string>
#include <vector>

class AppDelegate;

// What the program is started with, the first time or again while it runs:
// each start page link ("quillmote://" and a digest) opens its template's
// window once the index has its marks; "--browser" or "--memory" opens the
// search window in that mode, as the two global shortcuts do; starting again
// with neither is the reopen (the search window in the mode last used).
class LaunchArguments {
public:
    explicit LaunchArguments(AppDelegate& app) : delegate(app) {}

    // The arguments of this process's own start: only its links count.
    void launched(const std::vector<std::string>& arguments);
    // The arguments of a later start, handed over by the single instance.
    void startedAgain(const std::vector<std::string>& arguments);

    static bool isLink(const std::string& argument);
    static constexpr const char* browserOption = "--browser";
    static constexpr const char* memoryOption = "--memory";
    // The mode the last of those options asks for, if any.
    static std::optional<JumpWindowController::Mode>
    requestedMode(const std::vector<std::string>& arguments);

private:
    // Opens the links once the index's running refresh (the first one at
    // start-up) has delivered; true when there was one.
    bool openLinks(const std::vector<std::string>& arguments);

    AppDelegate& delegate;
};
