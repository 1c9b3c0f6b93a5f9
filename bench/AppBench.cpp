// qm-bench app: the real program, started as a person starts it, watched
// from outside on an X display with a tray (bench/app.sh provides both):
//   tray_ready_ms         start to the tray icon docked in the tray's panel
//   index_ready_ms        start to the start page listing a template that is
//                         the last bookmark of a large Chrome file
//   rss_mb                resident memory once the index is loaded
//   shortcut_to_paint_ms  the default shortcut pressed to the search window
//                         mapped and its rows drawn
//   idle_cpu_percent      CPU used while idle, in 10-second windows and over
//                         the whole span (_mean), with the smaller Chrome file
//                         (clipboard polling and the minute refresh included)
#include "BenchCommand.h"
#include "FakeKeyboard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* templateTitle = "AAAA bench template";

void printSamples(const std::string& name, const std::vector<double>& samples,
                  const std::string& unit) {
    if (samples.empty()) {
        std::printf("%s no samples\n", name.c_str());
        return;
    }
    printFigure(name + "_p50", median(samples), unit);
    printFigure(name + "_p99", percentile(samples, 99), unit);
    printFigure(name + "_max", percentile(samples, 100), unit);
}

// The Chrome file with one URL template appended as its last bookmark, so
// that the template shows on the start page only once the whole file is in.
std::string withTemplate(const std::string& chromeFile) {
    std::ifstream in(chromeFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    const std::string anchor = "\"children\": [";
    const auto at = json.find(anchor);
    if (at == std::string::npos)
        return json;
    const std::string node = std::string("{\"id\": \"99999999\", \"name\": \"") + templateTitle +
                             "\", \"type\": \"url\", \"url\": \"https://bench.example/?q=[?]\"}";
    // An empty children list or one with entries: the node goes first in it,
    // which is still read after the rest has been parsed.
    const bool empty = json.compare(at + anchor.size(), 1, "]") == 0;
    json.insert(at + anchor.size(), empty ? node : node + ", ");
    return json;
}

struct Home {
    std::string root;
    int port;
    std::vector<std::string> environment;
};

Home prepareHome(const std::string& folder, const std::string& chromeFile, int port) {
    Home home{folder, port, {}};
    const std::string config = folder + "/home/.config";
    fs::create_directories(config + "/google-chrome/Default");
    fs::create_directories(folder + "/home/.local/share");
    fs::create_directories(folder + "/runtime");
    fs::permissions(folder + "/runtime", fs::perms::owner_all);
    std::ofstream(config + "/google-chrome/Default/Bookmarks") << withTemplate(chromeFile);
    // Not a first launch (no help window), and the start page on.
    std::ofstream(config + "/com.pebblewright.Quillmote.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "<key>kLaunchCount</key><integer>5</integer>\n"
        << "<key>webserverEnabled</key><true/>\n"
        << "<key>webServerPortNumber</key><integer>" << port << "</integer>\n"
        << "</dict>\n</plist>\n";
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0 &&
            entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            home.environment.push_back(entry);
    }
    home.environment.push_back("HOME=" + folder + "/home");
    home.environment.push_back("XDG_CONFIG_HOME=" + config);
    home.environment.push_back("XDG_DATA_HOME=" + folder + "/home/.local/share");
    home.environment.push_back("XDG_RUNTIME_DIR=" + folder + "/runtime");
    home.environment.push_back("QUILLMOTE_CLOUD_DIR=" + folder + "/no-cloud");
    home.environment.push_back("QT_QPA_PLATFORM=xcb");
    return home;
}

pid_t launch(const std::string& program, const Home& home) {
    std::vector<char*> env;
    for (const std::string& entry : home.environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(program.c_str(), argv, env.data());
        ::_exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The page of the start page server, or nothing while it does not answer.
std::optional<std::string> fetchPage(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::optional<std::string> page;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            std::string body;
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                body.append(buffer, static_cast<std::size_t>(n));
            page = body;
        }
    }
    ::close(fd);
    return page;
}

// How often the start page is asked. Each answer is built on the program's
// main thread, so asking often slows what is measured; but the index is
// seen only at the next question, so the interval is part of the figure
// (half of it on average). At 10 ms the answers take a few percent of a main
// thread that waits for the index meanwhile.
std::chrono::milliseconds pollInterval{10};

// Waits until the start page lists the template, that is until the index
// holds the whole large file.
void waitForIndex(int port, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        auto page = fetchPage(port);
        if (page && page->find(templateTitle) != std::string::npos)
            return;
        std::this_thread::sleep_for(pollInterval);
    }
}

double residentMegabytesOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// CPU seconds (user and system) the process used so far.
double cpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; utime and stime are the
    // 12th and 13th of them.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i >= 12)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The X display, watched from outside: the tray's panel and the windows that
// are mapped.
class Screen {
public:
    Screen() : connection(xcb_connect(nullptr, nullptr)) {
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        // trayer names its panel a moment after making it.
        for (int i = 0; i < 500 && panel == XCB_NONE; ++i) {
            panel = findPanel();
            if (panel == XCB_NONE)
                std::this_thread::sleep_for(10ms);
        }
    }
    ~Screen() { xcb_disconnect(connection); }

    bool hasPanel() const { return panel != XCB_NONE; }

    int panelWidth() {
        auto* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, panel), nullptr);
        int width = geometry ? geometry->width : -1;
        free(geometry);
        return width;
    }

    // Waits for a top-level window to be mapped; the window, or none.
    xcb_window_t waitForMap(Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const uint8_t type = event->response_type & 0x7f;
                xcb_window_t mapped = XCB_NONE;
                if (type == XCB_MAP_NOTIFY)
                    mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                free(event);
                if (mapped != XCB_NONE && isLarge(mapped))
                    return mapped;
            }
            std::this_thread::sleep_for(200us);
        }
        return XCB_NONE;
    }

    // Waits for the window to be unmapped.
    bool waitForUnmap(xcb_window_t window, Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const bool unmapped =
                    (event->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
                    reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window;
                free(event);
                if (unmapped)
                    return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // True when the band where the window's first rows lie shows drawn text:
    // more than a few colours (an undrawn window is one colour, an empty
    // list the base colour alone).
    bool showsRows(xcb_window_t window) {
        auto* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (!geometry)
            return false;
        const int width = geometry->width, height = geometry->height;
        free(geometry);
        const int16_t x = static_cast<int16_t>(width / 10), y = static_cast<int16_t>(height / 4);
        const uint16_t w = static_cast<uint16_t>(width / 2), h = static_cast<uint16_t>(height / 4);
        auto* image = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, w, h, ~0u), nullptr);
        if (!image)
            return false;
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
        const int count = xcb_get_image_data_length(image) / 4;
        std::set<uint32_t> colours;
        for (int i = 0; i < count && colours.size() < 8; ++i)
            colours.insert(pixels[i] & 0xffffff);
        free(image);
        return colours.size() >= 8;
    }

private:
    bool isLarge(xcb_window_t window) {
        auto* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        const bool large = geometry && geometry->width > 100 && geometry->height > 100;
        free(geometry);
        return large;
    }

    xcb_window_t findPanel() {
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (!tree)
            return XCB_NONE;
        xcb_window_t found = XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
            auto* name =
                xcb_get_property_reply(connection,
                                       xcb_get_property(connection, 0, children[i],
                                                        XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
                                       nullptr);
            if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                    xcb_get_property_value_length(name)) == "panel")
                found = children[i];
            free(name);
        }
        free(tree);
        return found;
    }

    xcb_connection_t* connection;
    xcb_window_t root;
    xcb_window_t panel = XCB_NONE;
};

// Presses Control-Alt-Space (the default search shortcut), or Escape.
void press(FakeKeyboard& keyboard, bool shortcut) {
    const xcb_keycode_t control = keyboard.keycode(0xffe3), alt = keyboard.keycode(0xffe9);
    const xcb_keycode_t key = keyboard.keycode(shortcut ? 0x20 : 0xff1b);
    if (shortcut) {
        keyboard.key(control, true);
        keyboard.key(alt, true);
    }
    keyboard.key(key, true);
    keyboard.key(key, false);
    if (shortcut) {
        keyboard.key(alt, false);
        keyboard.key(control, false);
    }
    keyboard.sync();
}

int run(const BenchArgs& args) {
    const std::string program = benchOption(args, "--program", "");
    const std::string large = benchOption(args, "--large", "");
    const std::string small = benchOption(args, "--small", "");
    const int runs = std::stoi(benchOption(args, "--runs", "5"));
    const int presses = std::stoi(benchOption(args, "--presses", "20"));
    const int idleSeconds = std::stoi(benchOption(args, "--idle-seconds", "60"));
    const int port = std::stoi(benchOption(args, "--port", "6299"));
    pollInterval = std::chrono::milliseconds(std::stoi(benchOption(args, "--poll-ms", "10")));
    if (program.empty() || large.empty() || small.empty()) {
        std::fprintf(stderr, "usage: qm-bench app --program PATH --large CHROME_FILE "
                             "--small CHROME_FILE (bench/app.sh runs it)\n");
        return 2;
    }
    Screen screen;
    if (!screen.hasPanel()) {
        std::fprintf(stderr, "no tray panel on DISPLAY (start trayer first)\n");
        return 1;
    }
    const int emptyWidth = screen.panelWidth();
    char pattern[] = "/tmp/qm-bench-app-XXXXXX";
    const std::string scratch = ::mkdtemp(pattern);

    std::vector<double> tray, index, rss, paint;
    for (int i = 0; i < runs; ++i) {
        Home home = prepareHome(scratch + "/run" + std::to_string(i), large, port);
        const auto started = Clock::now();
        const pid_t pid = launch(program, home);
        const auto deadline = started + 60s;
        while (screen.panelWidth() <= emptyWidth && Clock::now() < deadline)
            std::this_thread::sleep_for(500us);
        tray.push_back(millisecondsSince(started));
        waitForIndex(port, deadline);
        index.push_back(millisecondsSince(started));
        std::this_thread::sleep_for(1s);
        rss.push_back(residentMegabytesOf(pid));

        if (i == runs - 1) { // the shortcut, on the last run's program
            FakeKeyboard keyboard;
            for (int p = 0; p < presses; ++p) {
                const auto pressed = Clock::now();
                press(keyboard, true);
                const xcb_window_t window = screen.waitForMap(pressed + 5s);
                if (window == XCB_NONE)
                    continue;
                while (!screen.showsRows(window) && Clock::now() < pressed + 5s)
                    std::this_thread::sleep_for(200us);
                paint.push_back(millisecondsSince(pressed));
                press(keyboard, false);
                screen.waitForUnmap(window, Clock::now() + 5s);
                // Closing the window starts a refresh of the index: wait for
                // it, so that each press is measured on its own.
                std::this_thread::sleep_for(100ms);
                waitForIndex(port, Clock::now() + 60s);
                std::this_thread::sleep_for(200ms);
            }
        }
        stop(pid);
        // Let the tray take the icon away before the next start.
        while (screen.panelWidth() > emptyWidth && Clock::now() < deadline + 5s)
            std::this_thread::sleep_for(1ms);
    }
    printSamples("tray_ready_ms", tray, "ms");
    printSamples("index_ready_ms", index, "ms");
    printSamples("rss_mb", rss, "MB");
    printSamples("shortcut_to_paint_ms", paint, "ms");

    if (idleSeconds > 0) {
        Home home = prepareHome(scratch + "/idle", small, port);
        const pid_t pid = launch(program, home);
        waitForIndex(port, Clock::now() + 60s);
        std::this_thread::sleep_for(5s); // start-up settles
        std::vector<double> windows;
        const double first = cpuSecondsOf(pid);
        const auto idleStart = Clock::now();
        double before = first;
        auto windowStart = Clock::now();
        for (int s = 0; s < idleSeconds; s += 10) {
            std::this_thread::sleep_for(10s);
            const double after = cpuSecondsOf(pid);
            const double wall = millisecondsSince(windowStart) / 1000.0;
            windows.push_back(100.0 * (after - before) / wall);
            before = after;
            windowStart = Clock::now();
        }
        printSamples("idle_cpu_percent", windows, "%");
        // The whole span, minute refresh included.
        printFigure("idle_cpu_percent_mean",
                    100.0 * (cpuSecondsOf(pid) - first) / (millisecondsSince(idleStart) / 1000.0),
                    "%");
        stop(pid);
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}

BenchRegistration registration(
    "app",
    "--program PATH --large FILE --small FILE [--runs N] [--presses N] [--idle-seconds N] "
    "[--poll-ms N]  "
    "the real program on X with a tray (bench/app.sh)",
    run);

} // namespace
