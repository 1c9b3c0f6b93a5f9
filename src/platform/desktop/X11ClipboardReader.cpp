/*
 * Reads the X11 clipboard through a selection connection. The owner's TARGETS list is fetched
 * once, lazily, and each converted value is kept per target, so no target is asked for twice. An
 * owner that fails to answer is marked silent, and after that no further conversion is requested.
 * stringForType and dataForType map pasteboard types onto X11 targets.
 */
#include "platform/desktop/X11ClipboardReader.h"

#include "platform/desktop/UriList.h"
#include "platform/desktop/X11SelectionConnection.h"
#include "platform/text/Text.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace {

// A list of targets is a few hundred bytes; more is not a list of targets.
constexpr std::size_t maximumTargetsBytes = 64 * 1024;

} // namespace

X11ClipboardReader::X11ClipboardReader(X11SelectionConnection& selection) : connection(selection) {}

bool X11ClipboardReader::offers(const char* target) {
    // Set before the owner check, so an empty clipboard is not asked again; later calls see no
    // targets and return false.
    if (!targetsRead) {
        targetsRead = true;
        if (!connection.hasOwner())
            return false;
        auto answer = connection.convert("TARGETS", maximumTargetsBytes);
        // A timed-out TARGETS request marks the owner silent, so value() sends no further
        // requests.
        if (answer.outcome == X11SelectionConnection::Outcome::NoAnswer)
            silent = true;
        // The reply is read as 32-bit atoms; a trailing partial atom is dropped (10 bytes give 2).
        // memcpy avoids reading through a misaligned pointer.
        targets.resize(answer.bytes.size() / sizeof(std::uint32_t));
        std::memcpy(targets.data(), answer.bytes.data(), targets.size() * sizeof(std::uint32_t));
    }
    if (silent || targets.empty())
        return false;
    std::uint32_t atom = connection.atom(target);
    // An atom of 0 never counts as offered.
    return atom && std::find(targets.begin(), targets.end(), atom) != targets.end();
}

std::optional<std::string> X11ClipboardReader::value(const char* target) {
    // Failures are cached as nullopt too, so a refused target is not asked for again.
    if (auto found = values.find(target); found != values.end())
        return found->second;
    if (silent)
        return std::nullopt;
    std::optional<std::string> taken;
    auto answer = connection.convert(target, Pasteboard::maximumValueBytes);
    if (answer.outcome == X11SelectionConnection::Outcome::Value)
        taken = std::move(answer.bytes);
    else if (answer.outcome == X11SelectionConnection::Outcome::NoAnswer)
        silent = true;
    values[target] = taken;
    return taken;
}

std::optional<std::string> X11ClipboardReader::stringForType(Pasteboard::Type type) {
    switch (type) {
    case Pasteboard::Type::FileURL:
    case Pasteboard::Type::URL: {
        // Checking the targets first avoids a conversion request for a type the owner never
        // offered.
        if (!offers("text/uri-list"))
            return std::nullopt;
        auto list = value("text/uri-list");
        if (!list)
            return std::nullopt;
        return UriList::first(*list, type == Pasteboard::Type::FileURL);
    }
    case Pasteboard::Type::String:
        // UTF-8 by any of its names; Latin-1 only where nothing else is offered.
        // Broken UTF-8 reads with replacement characters, as the toolkit reads it.
        for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"})
            if (offers(target)) {
                auto bytes = value(target);
                // The first offered target decides, even when its conversion fails; valid UTF-8
                // and nullopt are passed through unchanged.
                if (!bytes || Text::isValidUtf8(*bytes))
                    return bytes;
                return QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()))
                    .toStdString();
            }
        if (offers("STRING")) {
            auto bytes = value("STRING");
            if (!bytes)
                return std::nullopt;
            // Latin-1 bytes above 0x7F become two UTF-8 bytes each, so the result can exceed the
            // limit that bounded the read; that is checked again below.
            std::string utf8 =
                QString::fromLatin1(bytes->data(), static_cast<qsizetype>(bytes->size()))
                    .toStdString();
            if (utf8.size() > Pasteboard::maximumValueBytes)
                return std::nullopt;
            return utf8;
        }
        return std::nullopt;
    // RTF is given only as data, through dataForType.
    case Pasteboard::Type::RTF:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> X11ClipboardReader::dataForType(Pasteboard::Type type) {
    // Only RTF is given as raw bytes.
    if (type != Pasteboard::Type::RTF)
        return std::nullopt;
    // The first RTF name the owner offers is read, under either of its two MIME names.
    for (const char* target : {"text/rtf", "application/rtf"})
        if (offers(target))
            return value(target);
    return std::nullopt;
}
