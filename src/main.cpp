#include "interface/app/AppDelegate.h"
#include "interface/app/LaunchArguments.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/files/FileManager.h"
#include "platform/runtime/DescriptorLimit.h"
#include "platform/runtime/FreedMemory.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

int main(int argc, char* argv[]) {
    // The start page server sizes its connection cap from the limit; the
    // rest of the program needs descriptors of its own beside it.
    DescriptorLimit::raiseToHardLimit();
    // A refresh frees as much as the index holds; that memory goes back.
    FreedMemory::returnPromptly();

    // Claimed before anything heavy: a second start hands its arguments to the
    // running copy and is done at once.
    SingleInstance instance;
    std::string error;
    switch (instance.claim(std::vector<std::string>(argv + 1, argv + argc), std::chrono::seconds(3),
                           &error)) {
    case SingleInstance::Claim::Forwarded:
        return 0;
    case SingleInstance::Claim::Failed:
        if (!SingleInstance::socketPath().empty()) {
            std::fprintf(stderr, "quillmote: another copy is running but does not answer: %s\n",
                         error.c_str());
            return 1;
        }
        // No private folder for the socket: run, without the single instance.
        std::fprintf(stderr, "quillmote: %s; running without the single-instance check\n",
                     error.c_str());
        break;
    case SingleInstance::Claim::Running:
        break;
    }

    // Settings are written into $XDG_CONFIG_HOME, which a new account may not
    // have yet: made as the base-directory rules ask, for the owner alone.
    const std::string config = FileManager::configHomeDirectory();
    if (!FileManager::isDirectory(config) && FileManager::createDirectory(config))
        ::chmod(config.c_str(), 0700);

    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillmote");
    QApplication::setOrganizationDomain("pebblewright.com");
    // A tray application stays running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the delegate makes its windows, so that the reading goes on meanwhile.
    AppDelegate::startReadingMarks();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    LaunchArguments arguments(delegate);
    std::vector<std::string> own;
    for (const QString& argument : QApplication::arguments().mid(1))
        own.push_back(argument.toStdString());
    arguments.launched(own);
    instance.serve([&arguments](const std::vector<std::string>& received) {
        arguments.startedAgain(received);
    });
    return QApplication::exec();
}
