/*
 * Reads the CLIPBOARD selection over a private xcb connection. The constructor connects, finds the
 * root of the screen DISPLAY picks, interns the atoms it needs and makes an input-only window that
 * receives the answers. convert asks the owner to write a target into a property of that window
 * and waits, with a deadline, for the SelectionNotify. It then reads the value whole, or hands
 * over to receiveIncrements for an INCR transfer. When an owner fails to answer in time or a
 * transfer is cut short, abandonWindow replaces the window, so late writes from that owner cannot
 * reach the next request.
 */
#include "platform/desktop/X11SelectionConnection.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Frees xcb replies, events and errors, which xcb allocates with malloc and leaves to the caller
// to free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The property of our window that owners write their values into.
constexpr const char* transferProperty = "QUILLMOTE_CLIPBOARD";

// The top bit of response_type marks an event sent with SendEvent, which is how owners deliver
// SelectionNotify; masking it lets such events match by type.
int eventType(const xcb_generic_event_t* event) {
    return event->response_type & 0x7f;
}

// The first event that matches, or null when the deadline passed first.
template <typename Match>
xcb_generic_event_t* waitFor(xcb_connection_t* connection, Match match,
                             Clock::time_point deadline) {
    // Queued events are drained before each sleep, so one that has already arrived is matched
    // without waiting; events that do not match are freed and lost.
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if (match(event))
                return event;
            std::free(event);
        }
        // A broken connection ends the wait at once rather than polling a dead socket until the
        // deadline.
        if (xcb_connection_has_error(connection))
            return nullptr;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return nullptr;
        // The poll sleeps until the socket is readable or the time runs out; the extra millisecond
        // covers what duration_cast truncated, so the next pass finds the deadline passed instead
        // of spinning (1.6 ms left gives 1 + 1).
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
    }
}

} // namespace

X11SelectionConnection::X11SelectionConnection() {
    int screenNumber = 0;
    xcb_connection_t* made = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(made)) {
        xcb_disconnect(made);
        return;
    }
    connection = made;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen number that xcb_connect read from DISPLAY; a number past the last screen
    // leaves rem at zero, and the connection is dropped.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        connection = nullptr;
        return;
    }
    root = screens.data->root;
    clipboard = atom("CLIPBOARD");
    property = atom(transferProperty);
    incr = atom("INCR");
    // Any failed step leaves connection null, so isUsable, hasOwner and convert give nothing for
    // the object's whole life.
    if (!clipboard || !property || !incr || !makeWindow()) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
}

X11SelectionConnection::~X11SelectionConnection() {
    if (connection)
        xcb_disconnect(connection);
}

bool X11SelectionConnection::isUsable() const {
    return connection && window && !xcb_connection_has_error(connection);
}

bool X11SelectionConnection::makeWindow() {
    // The id is only reserved here; if creation fails, window goes back to zero, which convert and
    // isUsable take as having no window.
    window = xcb_generate_id(connection);
    // Property changes tell when an owner has put the next part of a large
    // value (and when it took one away).
    std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_void_cookie_t made = xcb_create_window_checked(
        connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // The checked request waits for the server's verdict, so a failure is known before the caller
    // goes on.
    if (Reply<xcb_generic_error_t> error{xcb_request_check(connection, made)}) {
        window = 0;
        return false;
    }
    return true;
}

void X11SelectionConnection::abandonWindow() {
    if (window)
        xcb_destroy_window(connection, window);
    // The destroy is flushed before the new window is made, so anything the owner still sends to
    // the old one goes nowhere.
    xcb_flush(connection);
    makeWindow();
}

// Atoms are cached by name; a lookup that fails or gives None is not cached, so a later call asks
// the server again.
std::uint32_t X11SelectionConnection::atom(const std::string& name) {
    if (!connection)
        return XCB_ATOM_NONE;
    if (auto found = atoms.find(name); found != atoms.end())
        return found->second;
    Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr)};
    std::uint32_t value = reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
    if (value != XCB_ATOM_NONE)
        atoms[name] = value;
    return value;
}

bool X11SelectionConnection::hasOwner() {
    if (!connection)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply{xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, clipboard), nullptr)};
    return reply && reply->owner != XCB_NONE;
}

X11SelectionConnection::Result X11SelectionConnection::convert(const std::string& target,
                                                               std::size_t limit) {
    Result result;
    if (!connection || !window || xcb_connection_has_error(connection))
        return result;
    std::uint32_t targetAtom = atom(target);
    if (targetAtom == XCB_ATOM_NONE)
        return result;
    // The start time bounds the whole call: the answer must come within answerTimeout of it, and
    // an INCR transfer must finish within transferTimeout of it.
    Clock::time_point started = Clock::now();
    // Clears whatever an earlier transfer left in the property, so only what the owner writes now
    // is read.
    xcb_delete_property(connection, window, property);
    xcb_convert_selection(connection, window, clipboard, targetAtom, property, XCB_CURRENT_TIME);
    xcb_flush(connection);

    std::uint32_t requestor = window;
    Reply<xcb_generic_event_t> answer{waitFor(
        connection,
        [&](xcb_generic_event_t* event) {
            if (eventType(event) != XCB_SELECTION_NOTIFY)
                return false;
            auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            return notify->requestor == requestor && notify->selection == clipboard &&
                   notify->target == targetAtom;
        },
        started + answerTimeout)};
    // No answer in time: the window is replaced, so a late answer to this request cannot be taken
    // for the answer to the next one.
    if (!answer) {
        abandonWindow();
        result.outcome = Outcome::NoAnswer;
        return result;
    }
    // An owner refuses a target by answering with property None; the result stays Absent.
    if (reinterpret_cast<xcb_selection_notify_event_t*>(answer.get())->property == XCB_ATOM_NONE)
        return result;

    // The size first, so that a value over the bound is never taken in.
    Reply<xcb_get_property_reply_t> peek{xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr)};
    // A read of length zero returns no data, only the type and, in bytes_after, the whole size in
    // bytes.
    if (!peek)
        return result;
    if (peek->type == incr)
        return receiveIncrements(limit, started);
    // For example, with a limit of 1000, a value of 1001 bytes is removed from the window unread.
    if (peek->bytes_after > limit) {
        xcb_delete_property(connection, window, property);
        xcb_flush(connection);
        result.outcome = Outcome::TooLarge;
        return result;
    }
    // The length is counted in 32-bit units and rounded up, so 10 bytes asks for 3 units; the
    // delete flag removes the property once it is read.
    Reply<xcb_get_property_reply_t> whole{xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         (peek->bytes_after + 3) / 4),
        nullptr)};
    if (!whole)
        return result;
    result.outcome = Outcome::Value;
    result.bytes.assign(static_cast<const char*>(xcb_get_property_value(whole.get())),
                        static_cast<std::size_t>(xcb_get_property_value_length(whole.get())));
    return result;
}

// ICCCM's INCR transfer: deleting the property asks for the next part; the
// owner puts each part and a last one of no bytes.
X11SelectionConnection::Result
X11SelectionConnection::receiveIncrements(std::size_t limit, Clock::time_point started) {
    Result result;
    // Deleting the property that held the INCR marker tells the owner to put the first part.
    xcb_delete_property(connection, window, property);
    xcb_flush(connection);
    std::uint32_t requestor = window;
    for (;;) {
        // Each part gets answerTimeout from now, but never past transferTimeout from the start: 9
        // s into a transfer, the deadline is 10 s, not 11 s.
        Clock::time_point deadline =
            std::min(Clock::now() + answerTimeout, started + transferTimeout);
        Reply<xcb_generic_event_t> put{waitFor(
            connection,
            [&](xcb_generic_event_t* event) {
                if (eventType(event) != XCB_PROPERTY_NOTIFY)
                    return false;
                auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                return notify->window == requestor && notify->atom == property &&
                       notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            deadline)};
        if (!put) {
            abandonWindow();
            result.bytes.clear();
            result.outcome = Outcome::NoAnswer;
            return result;
        }
        // Reading with delete set takes the part off the window, which asks the owner for the next
        // part; the very large length takes each part whole.
        Reply<xcb_get_property_reply_t> part{
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 1, window, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff),
                                   nullptr)};
        xcb_flush(connection);
        if (!part) {
            abandonWindow();
            result.bytes.clear();
            result.outcome = Outcome::NoAnswer;
            return result;
        }
        auto length = static_cast<std::size_t>(xcb_get_property_value_length(part.get()));
        // A part of no bytes ends the transfer, and the bytes gathered so far are the value.
        if (length == 0) {
            result.outcome = Outcome::Value;
            return result;
        }
        // bytes never grows past limit, so the subtraction cannot wrap; with a limit of 100, 90
        // bytes held and a 20-byte part, 20 > 10 and the whole value is dropped.
        if (length > limit - result.bytes.size()) {
            // The owner would keep sending parts, so the window is given up.
            abandonWindow();
            result.bytes = std::string();
            result.outcome = Outcome::TooLarge;
            return result;
        }
        result.bytes.append(static_cast<const char*>(xcb_get_property_value(part.get())), length);
    }
}
