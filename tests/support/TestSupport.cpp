#include "support/TestSupport.h"

#include "platform/cloud/CloudQueue.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
std::string processRoot;
int sandboxCounter = 0;
} // namespace

// The macros declare the resources' functions at block scope, which must lie
// outside any namespace.
static void cleanUpCompiledResources() {
    Q_CLEANUP_RESOURCE(quillmote_resources);
}
static void initCompiledResources() {
    Q_INIT_RESOURCE(quillmote_resources);
}

namespace TestSupport {

void withdrawResources() {
    cleanUpCompiledResources();
}

void restoreResources() {
    initCompiledResources();
}

void prepareProcessEnvironment() {
    std::string tmpl = (fs::temp_directory_path() / "quillmote-test-XXXXXX").string();
    processRoot = mkdtemp(tmpl.data());
    for (const char* dir : {"home", "config", "data", "cache", "runtime"})
        fs::create_directories(fs::path(processRoot) / dir);
    fs::permissions(fs::path(processRoot) / "runtime", fs::perms::owner_all);
    setenv("HOME", (processRoot + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (processRoot + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (processRoot + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (processRoot + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (processRoot + "/runtime").c_str(), 1);
}

void cleanUpProcessEnvironment() {
    std::error_code ec;
    if (!processRoot.empty())
        fs::remove_all(processRoot, ec);
}

namespace {
// The pause between two looks at a condition, so that a wait leaves the
// processor to the threads it waits for; how long a wait lasts is decided by
// its condition and deadline alone.
constexpr std::chrono::milliseconds pollStep{1};
} // namespace

bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(pollStep);
    }
    return true;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(pollStep);
    }
    return true;
}

bool drainMainQueue(std::chrono::milliseconds timeout) {
    auto ran = std::make_shared<bool>(false);
    Dispatch::main([ran] { *ran = true; });
    return runUntil([ran] { return *ran; }, timeout);
}

bool settle(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    QThreadPool* pool = QThreadPool::globalInstance();
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !pool->waitForDone(int(left.count())))
            return false;
        if (!drainMainQueue(std::max(left, std::chrono::milliseconds(1))))
            return false;
        // Work the main queue started on the pool goes round once more.
        if (pool->activeThreadCount() == 0)
            return true;
    }
}

bool settleWithCloud(std::chrono::milliseconds timeout) {
    if (!settle(timeout))
        return false;
    auto ran = std::make_shared<std::atomic<bool>>(false);
    CloudQueue::async([ran] { ran->store(true); });
    return runUntil([ran] { return ran->load(); }, timeout) && settle(timeout);
}

void pump(std::chrono::milliseconds duration) {
    auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(pollStep);
    }
}

std::string fixture(const std::string& relativePath) {
    return std::string(QM_FIXTURES_DIR) + "/" + relativePath;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool saveScreenshot(QWidget* window, const std::string& path) {
    QTest::qWait(300); // let the X server draw the mapped window
    QPixmap shot = window->screen()->grabWindow(0, window->x() - 24, window->y() - 24,
                                                window->width() + 48, window->height() + 48);
    return savePixmap(shot, path);
}

std::optional<std::string> screenshotPrefix(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER NAME_PREFIX\n", argv[0]);
        return std::nullopt;
    }
    return std::string(argv[1]) + "/" + argv[2];
}

bool savePixmap(const QPixmap& shot, const std::string& path) {
    const bool ok = shot.save(QString::fromStdString(path));
    std::printf("%s %s\n", ok ? "saved" : "FAILED", path.c_str());
    return ok;
}

} // namespace TestSupport

void SandboxTest::SetUp() {
    if (processRoot.empty())
        TestSupport::prepareProcessEnvironment();
    root = processRoot + "/sandbox-" + std::to_string(++sandboxCounter);
    home = root + "/home";
    configHome = root + "/config";
    dataHome = root + "/data";
    for (const auto& dir : {home, configHome, dataHome})
        fs::create_directories(dir);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    UserDefaults::setStandard(std::make_shared<UserDefaults>(UserDefaults::standardPath()));
}

void SandboxTest::TearDown() {
    // Let work queued by the test finish against this sandbox, not the next one.
    TestSupport::pump(std::chrono::milliseconds(0));
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}
