#include "platform/runtime/Analytics.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#ifndef QM_VERSION
#define QM_VERSION "unknown"
#endif

namespace {

std::atomic<bool> started{false};
std::atomic<bool> crashReporting{false};

// Everything the signal handler needs is prepared before it can run: it may
// only call async-signal-safe functions, so it neither allocates nor formats
// with the C library.
char reportFolder[4096];
// Descriptors held from start-up for a report written when the process has
// none left (a flood of clients, a leak): an unnamed file in the report
// folder, given its name at the crash; and a spare to give back for opening
// the report where the folder cannot hold unnamed files.
int unnamedReport = -1;
int spareDescriptor = -1;
char alternateStack[64 * 1024];
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

const char* signalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "signal";
    }
}

// Appends text to the buffer at *at (never past end).
void append(char*& at, char* end, const char* text) {
    while (*text && at < end)
        *at++ = *text++;
}

void appendNumber(char*& at, char* end, unsigned long long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0 && at < end)
        *at++ = digits[--n];
}

void writeAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        length -= std::size_t(written);
    }
}

void writeReport(int sig) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char path[sizeof reportFolder + 64];
    char* at = path;
    char* end = path + sizeof path - 1;
    append(at, end, reportFolder);
    append(at, end, "/crash-");
    appendNumber(at, end, static_cast<unsigned long long>(now.tv_sec));
    append(at, end, "-");
    appendNumber(at, end, static_cast<unsigned long long>(getpid()));
    append(at, end, ".txt");
    *at = '\0';
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = open(path, flags, 0600);
    bool unnamed = false;
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        if (unnamedReport >= 0) {
            fd = unnamedReport;
            unnamed = true;
        } else if (spareDescriptor >= 0) {
            close(spareDescriptor);
            fd = open(path, flags, 0600);
        }
    }
    if (fd < 0)
        return;

    char head[256];
    at = head;
    end = head + sizeof head;
    append(at, end, "Quillmote ");
    append(at, end, QM_VERSION);
    append(at, end, "\nsignal: ");
    appendNumber(at, end, static_cast<unsigned long long>(sig));
    append(at, end, " (");
    append(at, end, signalName(sig));
    append(at, end, ")\ntime: ");
    appendNumber(at, end, static_cast<unsigned long long>(now.tv_sec));
    append(at, end, "\nbacktrace:\n");
    writeAll(fd, head, std::size_t(at - head));

    void* frames[128];
    const int count = backtrace(frames, 128);
    backtrace_symbols_fd(frames, count, fd);
    if (unnamed) {
        // Naming the file takes no descriptor.
        char self[64];
        at = self;
        end = self + sizeof self - 1;
        append(at, end, "/proc/self/fd/");
        appendNumber(at, end, static_cast<unsigned long long>(fd));
        *at = '\0';
        linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
    }
    close(fd);
}

void onFatalSignal(int sig) {
    static std::atomic<bool> reporting{false};
    if (!reporting.exchange(true))
        writeReport(sig);
    // The handler was installed to run once: the default action follows, so
    // the process still ends as the signal says (and dumps core when asked).
    raise(sig);
}

std::string stateHome() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return state;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/state";
}

void installCrashHandler() {
    const std::string folder = Analytics::crashDirectory();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    if (folder.size() >= sizeof reportFolder)
        return;
    std::memcpy(reportFolder, folder.c_str(), folder.size() + 1);

    unnamedReport = open(reportFolder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamedReport < 0)
        spareDescriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);

    // backtrace() loads its unwinder on first use, which allocates: do it now.
    void* frame[1];
    backtrace(frame, 1);

    // A stack overflow leaves no stack for the handler: it runs on its own.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int sig : fatalSignals)
        sigaction(sig, &action, nullptr);
}

} // namespace

void Analytics::start(std::string_view, const std::vector<Module>& modules) {
    if (started.exchange(true))
        return;
    // Usage analytics is accepted and records nothing.
    if (std::find(modules.begin(), modules.end(), Module::CrashReporting) != modules.end()) {
        installCrashHandler();
        crashReporting = true;
    }
}

bool Analytics::isStarted() {
    return started;
}

bool Analytics::isCrashReportingEnabled() {
    return crashReporting;
}

std::string Analytics::crashDirectory() {
    return stateHome() + "/Quillmote/crashes";
}
