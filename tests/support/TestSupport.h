#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QPixmap;
class QWidget;

namespace TestSupport {

// Points HOME, the XDG folders and XDG_RUNTIME_DIR of this process at a
// private temporary folder, so tests never touch the real home.
void prepareProcessEnvironment();
void cleanUpProcessEnvironment();

// Pumps the event loop until condition holds; false when the timeout passed first.
bool runUntil(const std::function<bool()>& condition,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Polls condition without pumping the event loop, for tests whose main thread
// must stay busy; false when the timeout passed first.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Pumps the event loop until what is queued on the main queue now has run:
// whatever an earlier call queued there has happened by the time it returns.
bool drainMainQueue(std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Pumps the event loop and waits for the global worker pool until neither has
// work left: what an earlier call started on the two queues has happened.
bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(15));
// Pumps the event loop for the given time. Only for a window where the test
// shows that something does not happen and no later event marks its end.
void pump(std::chrono::milliseconds duration);

std::string fixture(const std::string& relativePath);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Takes the program's compiled resources away, as if none had shipped, and
// brings them back.
void withdrawResources();
void restoreResources();

// Saves what the X server shows of the window, with a margin of desktop
// around it, as a PNG; prints "saved PATH" (or "FAILED PATH").
bool saveScreenshot(QWidget* window, const std::string& path);
// The "OUTPUT_FOLDER/NAME_PREFIX" of a screenshot program's two arguments;
// nullopt, after printing how to call it, when they are missing.
std::optional<std::string> screenshotPrefix(int argc, char** argv);
// Saves shot as a PNG and prints "saved PATH" (or "FAILED PATH").
bool savePixmap(const QPixmap& shot, const std::string& path);

} // namespace TestSupport

// A test with a fresh home: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point at new
// empty folders, and the standard settings store is a new one persisted there.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string root;
    std::string home;
    std::string configHome;
    std::string dataHome;
};
