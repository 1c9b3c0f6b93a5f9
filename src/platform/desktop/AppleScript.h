#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// A script in the AppleScript language, run by an "osascript" program found
// on PATH. Where there is none, no script can be made.
class AppleScript {
public:
    // nullptr when no "osascript" is on PATH.
    static std::unique_ptr<AppleScript> make(std::string source);

    // Checks that the script can be run; kept so callers can prepare a
    // script once and run it later. The answer is advisory.
    bool compile();
    // Runs the script and gives the text of its result (its printed answer
    // without the one line feed that ends it); nullopt when running fails,
    // exits with an error, takes longer than the timeout or answers more
    // than maxAnswerBytes (the run is then stopped).
    std::optional<std::string> execute();

    const std::string& source() const { return text; }

    // Apple events give up after two minutes; so does a run here.
    static constexpr std::chrono::milliseconds timeout{120000};
    static constexpr std::size_t maxAnswerBytes = std::size_t(64) << 20;

private:
    AppleScript(std::string interpreter, std::string source)
        : program(std::move(interpreter)), text(std::move(source)) {}
    std::string program;
    std::string text;
};
