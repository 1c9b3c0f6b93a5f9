#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Puts the stand-in opener of fixtures/bin first on PATH for the test's life:
// whatever the program hands to the desktop's opener is recorded, a URL a
// line, in a log of the test's own instead of being opened.
class RecordingOpener {
public:
    explicit RecordingOpener(const std::string& logFile);
    ~RecordingOpener();
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // The URLs handed to the opener so far, once there are at least count of
    // them (or what there is when they do not come).
    std::vector<std::string> opened(std::size_t count) const;

private:
    std::string logPath;
    std::string savedPath;
};
