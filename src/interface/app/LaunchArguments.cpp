/*
 * Routes start-up and relaunch arguments. Scheme links go to the delegate's template window,
 * deferred until the bookmarks index stops refreshing. Otherwise a mode option opens the search
 * window, and a relaunch with neither option reopens it. Within one argument list, links always
 * win over the options.
 */
#include "interface/app/LaunchArguments.h"

#include "collection/index/Bookmarks.h"
#include "interface/app/AppDelegate.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

// The index is looked at this often while it refreshes, for at most a minute.
constexpr int pollMs = 20;
// 3000 polls of 20 ms make the one-minute cap.
constexpr int maximumPolls = 60000 / pollMs;

// Runs work at once when the index is idle and otherwise re-checks every pollMs. After
// maximumPolls it runs work anyway. The timer is bound to context, so a destroyed context drops
// the pending call.
void whenIndexReady(QObject* context, std::function<void()> work, int polls = 0) {
    if (!Bookmarks::shared().isRefreshing() || polls >= maximumPolls) {
        work();
        return;
    }
    QTimer::singleShot(pollMs, context, [context, work = std::move(work), polls]() mutable {
        whenIndexReady(context, std::move(work), polls + 1);
    });
}

} // namespace

bool LaunchArguments::isLink(const std::string& argument) {
    static const std::string scheme = "quillmote:";
    return argument.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), argument.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

bool LaunchArguments::openLinks(const std::vector<std::string>& arguments) {
    std::vector<std::string> links;
    std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(links), isLink);
    if (links.empty())
        return false;
    // Checked again when the work runs, which may be up to a minute later.
    QPointer<AppDelegate> target(&delegate);
    whenIndexReady(&delegate, [target, links] {
        if (target)
            for (const std::string& link : links)
                target->openTemplateLink(link);
    });
    return true;
}

std::optional<JumpWindowController::Mode>
LaunchArguments::requestedMode(const std::vector<std::string>& arguments) {
    // Each recognised option overwrites the previous one, so {"--memory", "--browser"} yields
    // Browser; other arguments are ignored.
    std::optional<JumpWindowController::Mode> mode;
    for (const std::string& argument : arguments) {
        if (argument == browserOption)
            mode = JumpWindowController::Mode::Browser;
        else if (argument == memoryOption)
            mode = JumpWindowController::Mode::Memory;
    }
    return mode;
}

void LaunchArguments::launched(const std::vector<std::string>& arguments) {
    if (!openLinks(arguments))
        if (auto mode = requestedMode(arguments))
            delegate.openJumpWindow(*mode);
}

void LaunchArguments::startedAgain(const std::vector<std::string>& arguments) {
    if (openLinks(arguments))
        return;
    // What a global shortcut does, for desktops where a program cannot bind
    // one (Wayland): the desktop's own shortcut runs the command.
    if (auto mode = requestedMode(arguments))
        delegate.openJumpWindow(*mode);
    else
        delegate.applicationShouldHandleReopen();
}
