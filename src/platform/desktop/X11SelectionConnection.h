#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct xcb_connection_t;

// A connection of its own to the X server, through which the CLIPBOARD
// selection's owner is asked for its values. Every wait for the owner has a
// deadline, so a slow, stopped or malicious owner costs at most that much of
// the calling thread and never more memory than the bound asked for. Used
// from one thread.
class X11SelectionConnection {
public:
    // How long the owner may take to answer, and to send each part of a large
    // value; and how long a whole value may take.
    static constexpr std::chrono::milliseconds answerTimeout{2000};
    static constexpr std::chrono::milliseconds transferTimeout{10000};

    enum class Outcome { Value, Absent, TooLarge, NoAnswer };
    struct Result {
        Outcome outcome = Outcome::Absent;
        std::string bytes;
    };

    // Connects to the display that DISPLAY names.
    X11SelectionConnection();
    ~X11SelectionConnection();
    X11SelectionConnection(const X11SelectionConnection&) = delete;
    X11SelectionConnection& operator=(const X11SelectionConnection&) = delete;

    // False once the connection is lost (the X server went away or broke it).
    bool isUsable() const;
    bool hasOwner();
    std::uint32_t atom(const std::string& name);
    // The owner's value of a target (such as "TARGETS" or "text/plain"),
    // whole or in increments; a value of more than limit bytes is not taken.
    Result convert(const std::string& target, std::size_t limit);

private:
    bool makeWindow();
    // Gives up the window of a transfer left unfinished, so that what its
    // owner still sends goes nowhere.
    void abandonWindow();
    Result receiveIncrements(std::size_t limit, std::chrono::steady_clock::time_point started);

    xcb_connection_t* connection = nullptr;
    std::uint32_t root = 0;
    std::uint32_t window = 0;
    std::uint32_t clipboard = 0;
    std::uint32_t property = 0;
    std::uint32_t incr = 0;
    std::map<std::string, std::uint32_t> atoms;
};
