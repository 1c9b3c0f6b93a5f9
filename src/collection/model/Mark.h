#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One bookmark as listed, whatever its origin.
struct Mark {
    // Where a mark comes from; the order is the declaration order of the
    // system. What each source is (its setting, its importer, its folders,
    // its badge) is said once, in the index's source table.
    enum class Source : std::uint8_t {
        Safari,
        Firefox,
        Edge,
        Chrome,
        Brave,
        Custom,
        Hook,
        CloudTabs,
        Memory
    };

    // A set of sources, kept as bits.
    class SourceSet {
    public:
        // Room for this many sources.
        static constexpr int capacity = 16;

        void insert(Source s) { bits |= bit(s); }
        bool contains(Source s) const { return bits & bit(s); }
        bool empty() const { return bits == 0; }
        int size() const { return __builtin_popcount(bits); }
        // The members in declaration order.
        std::vector<Source> members() const;
        bool operator==(const SourceSet&) const = default;

    private:
        static std::uint16_t bit(Source s) {
            return static_cast<std::uint16_t>(1u << static_cast<unsigned>(s));
        }
        std::uint16_t bits = 0;
    };

    std::string title;
    std::string url;
    Source source = Source::Custom;
    std::optional<std::string> deviceUUID;
    SourceSet combinedSources;
    std::optional<std::chrono::system_clock::time_point> date;

    // Equal title, URL (canonical equivalence) and source; nothing else counts.
    bool operator==(const Mark& other) const;

    struct Hash {
        std::size_t operator()(const Mark& mark) const {
            return of(mark.title, mark.url, mark.source);
        }
        // The hash of a mark with these fields.
        static std::size_t of(std::string_view title, std::string_view url, Source source);
        // The same, for a title given in its composed form (Text::nfc()).
        static std::size_t ofComposedTitle(std::string_view title, std::string_view url,
                                           Source source);
    };
};

template <> struct std::hash<Mark> : Mark::Hash {};
