#include "support/RecordingOpener.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <sstream>

RecordingOpener::RecordingOpener(const std::string& logFile) : logPath(logFile) {
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "/usr/bin:/bin";
    setenv("QM_XDG_OPEN_LOG", logFile.c_str(), 1);
    setenv("PATH", (TestSupport::fixture("bin") + ":" + savedPath).c_str(), 1);
}

RecordingOpener::~RecordingOpener() {
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("QM_XDG_OPEN_LOG");
}

std::vector<std::string> RecordingOpener::opened(std::size_t count) const {
    std::vector<std::string> lines;
    TestSupport::runUntil([&] {
        lines.clear();
        std::istringstream in(TestSupport::readFile(logPath));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines.size() >= count;
    });
    return lines;
}
