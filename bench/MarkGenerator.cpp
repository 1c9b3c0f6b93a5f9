// Generated bookmarks for the benchmarks; the same tables and shapes as
// bench/browser_formats.py.
#include "MarkGenerator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace {

// clang-format off
const char* const english[] = {"news", "recipes", "docs", "kernel", "travel", "music", "wiki", "maps", "release", "notes", "tickets", "boards", "how", "to", "configure", "the", "best", "guide", "for", "python", "rust", "server", "reverse", "proxy", "with", "nginx", "docker", "compose", "install", "linux", "kubernetes", "cluster", "weather", "forecast", "daily", "report", "budget", "review", "quarterly", "planning", "sprint", "design", "system", "memory", "garden", "home", "kitchen", "pasta", "bread", "sourdough", "hiking", "trail", "map", "flight", "hotel", "booking", "account", "login", "mail", "calendar", "invoice", "tax", "return", "insurance", "car", "repair", "video", "lecture", "course", "introduction", "advanced", "tutorial", "question", "answer", "error", "message", "fix", "bug", "issue", "pull", "request", "branch", "merge", "conflict", "api", "reference", "manual", "book", "library", "project", "team", "meeting", "agenda", "history", "science", "space", "climate", "energy", "market", "stock", "price", "shop", "sale", "order", "status"};
// Word pools for titles in other scripts; titleWords picks one pool per title.
const char* const latin[] = {"café", "Straße", "Müller", "résumé", "niño", "São Paulo", "Zürich", "crème brûlée", "français", "español", "über", "Ångström", "Łódź", "naïve", "façade", "jalapeño", "Kraków", "Málaga", "Bücher", "Öffnungszeiten", "économie", "pâtisserie", "Göteborg", "Séville", "año", "Ærø", "čeština", "Dvořák", "Ťažké", "Île-de-France"};
const char* const cyrillic[] = {"Москва", "новости", "погода", "рецепты", "документация", "музыка", "банк", "почта", "Санкт-Петербург", "расписание", "поиск", "фильмы", "книги", "работа", "продажа", "программирование", "учебник", "карта", "Київ", "История", "сервер", "настройка"};
const char* const cjk[] = {"日本語", "東京", "ニュース", "天気予報", "料理", "レシピ", "中文", "北京", "新闻", "音乐", "地图", "视频", "한국어", "서울", "뉴스", "날씨", "プログラミング", "入門", "使い方", "ブログ", "設定", "方法", "教程", "下载", "검색", "지도"};
const char* const arabic[] = {"القاهرة", "أخبار", "الطقس", "مرحبا", "موسيقى", "بنك", "وصفات", "خريطة", "كتب", "برمجة", "دليل", "الرياض", "السفر", "مكتبة", "تعليم"};
const char* const emoji[] = {"🎉", "😀", "🚀", "❤️", "👍🏽", "🇯🇵", "👨‍👩‍👧", "⭐", "🔥", "📚"};
// clang-format on

struct Site {
    // suffix is appended to some titles, host begins the URL, and kind picks the shape of its
    // path.
    const char* suffix;
    const char* host;
    enum Kind { Wiki, Questions, Repo, Watch, Docs, Comments, Item, Product, Mail, Article } kind;
};
// Indexed by n modulo the 14 entries, so a title and a URL made with the same n share a site; n =
// 15 gives stackoverflow.com.
const Site sites[] = {{" - Wikipedia", "en.wikipedia.org", Site::Wiki},
                      {" - Stack Overflow", "stackoverflow.com", Site::Questions},
                      {" - GitHub", "github.com", Site::Repo},
                      {" - YouTube", "www.youtube.com", Site::Watch},
                      {"", "www.nytimes.com", Site::Article},
                      {" | MDN", "developer.mozilla.org", Site::Docs},
                      {"", "medium.com", Site::Article},
                      {" - Reddit", "www.reddit.com", Site::Comments},
                      {"", "docs.python.org", Site::Docs},
                      {"", "news.ycombinator.com", Site::Item},
                      {"", "www.amazon.com", Site::Product},
                      {"", "mail.google.com", Site::Mail},
                      {"", "intranet.corp.example", Site::Article},
                      {"", "www.bbc.co.uk", Site::Article}};
// 64 characters; callers pick from sizeof letters - 1 so the terminating NUL is never chosen.
const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";

// count must not be zero, since it is the divisor.
std::size_t pick(std::mt19937& rng, std::size_t count) {
    return static_cast<std::size_t>(rng() % count);
}
double chance(std::mt19937& rng) {
    return std::uniform_real_distribution<double>(0, 1)(rng);
}
template <std::size_t N> const char* any(std::mt19937& rng, const char* const (&pool)[N]) {
    return pool[pick(rng, N)];
}

// Draws 4 to 10 English words (4 plus 0 to 6) and capitalises the first one's first byte. 70% of
// titles end there. For the rest, a second draw chooses: at or above 0.90 an emoji is inserted at
// any of the size + 1 places, below 0.30 Latin words, below 0.50 Cyrillic, below 0.75 CJK,
// otherwise Arabic. Across all titles that gives 9% Latin, 6% Cyrillic, 7.5% CJK, 4.5% Arabic and
// 3% emoji.
std::vector<std::string> titleWords(std::mt19937& rng) {
    std::vector<std::string> words;
    for (std::size_t count = 4 + pick(rng, 7); words.size() < count;)
        words.emplace_back(any(rng, english));
    words[0][0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0][0])));
    if (chance(rng) >= 0.30)
        return words;
    const double kind = chance(rng);
    if (kind >= 0.90) {
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(pick(rng, words.size() + 1)),
                     any(rng, emoji));
        return words;
    }
    // Two thirds of the words, at least one, from the title's script.
    const std::size_t foreign = std::max<std::size_t>(1, words.size() * 2 / 3);
    std::vector<std::size_t> places(words.size());
    for (std::size_t k = 0; k < places.size(); ++k)
        places[k] = k;
    // Shuffled positions spread the replaced words over the title, and the capitalised first word
    // may be among them.
    std::shuffle(places.begin(), places.end(), rng);
    for (std::size_t k = 0; k < foreign; ++k)
        words[places[k]] = kind < 0.30   ? any(rng, latin)
                           : kind < 0.50 ? any(rng, cyrillic)
                           : kind < 0.75 ? any(rng, cjk)
                                         : any(rng, arabic);
    return words;
}

// Percent-encodes all but unreserved bytes, as a browser shows a pasted URL.
std::string encoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            // hex holds the three characters of "%XX" and the NUL.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Joins at most the first most words; lower lowers each byte on its own.
std::string joined(const std::vector<std::string>& words, std::size_t most, char between,
                   bool lower) {
    std::string out;
    for (std::size_t k = 0; k < words.size() && k < most; ++k) {
        if (k)
            out += between;
        std::string word = words[k];
        if (lower)
            for (char& c : word)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += word;
    }
    return out;
}

// The first 7 words, lowercased, joined with hyphens and escaped.
std::string slug(const std::vector<std::string>& words) {
    return encoded(joined(words, 7, '-', true));
}

} // namespace

// A 60% draw adds the site's suffix, which is empty for half of the sites.
std::string realisticTitle(std::mt19937& rng, std::size_t n) {
    const Site& site = sites[n % std::size(sites)];
    std::string title = joined(titleWords(rng), SIZE_MAX, ' ', false);
    if (chance(rng) < 0.6)
        title += site.suffix;
    return title;
}

// The URL draws its own words, so its slug does not repeat the title's words. ident lies between n
// × 7919 and n × 7919 + 7918, ranges that never overlap for different n, so no two marks share an
// ident; n = 2 gives 15838 to 23756.
std::string realisticUrl(std::mt19937& rng, std::size_t n) {
    const Site& site = sites[n % std::size(sites)];
    const auto words = titleWords(rng);
    const std::size_t ident = n * 7919 + pick(rng, 7919);
    const std::string number = std::to_string(n);
    char buffer[160];
    std::string path;
    switch (site.kind) {
    case Site::Wiki:
        path = "/wiki/" + encoded(joined(words, 3, '_', false)) + "_" + number;
        break;
    case Site::Questions:
        path = "/questions/" + std::to_string(ident) + "/" + slug(words);
        break;
    case Site::Repo:
        path = std::string("/") + any(rng, english) + "/" + any(rng, english) + "/issues/" +
               std::to_string(ident);
        break;
    case Site::Watch:
        path = "/watch?v=";
        // An 11-character video id drawn from letters.
        for (int k = 0; k < 11; ++k)
            path += letters[pick(rng, sizeof letters - 1)];
        path += "&t=" + number;
        break;
    case Site::Docs:
        path = std::string("/en-US/docs/") + any(rng, english) + "/" + any(rng, english) + "/" +
               number + ".html";
        break;
    case Site::Comments:
        // ident is written in hexadecimal.
        std::snprintf(buffer, sizeof buffer, "%zx", ident);
        path = std::string("/r/") + any(rng, english) + "/comments/" + buffer + "/" + slug(words) +
               "/";
        break;
    case Site::Item:
        path = "/item?id=" + std::to_string(ident);
        break;
    case Site::Product:
        // ident is cut to nine decimal digits and zero-padded after the B; n % 50 gives the ref
        // number.
        std::snprintf(buffer, sizeof buffer, "/dp/B%09zu/ref=sr_1_%zu", ident % 1000000000, n % 50);
        path = "/" + slug(words) + buffer;
        break;
    case Site::Mail:
        // The product is taken in unsigned long long and printed as 16 hexadecimal digits.
        std::snprintf(buffer, sizeof buffer, "/mail/u/0/#inbox/%016llx",
                      static_cast<unsigned long long>(ident) * 2654435761ull);
        path = buffer;
        break;
    case Site::Article:
        // For n = 13 (a bbc.co.uk article) this gives /2018/02/14/.
        std::snprintf(buffer, sizeof buffer, "/%zu/%02zu/%02zu/", 2015 + n % 10, 1 + n % 12,
                      1 + n % 28);
        path = buffer + slug(words) + "-" + number + ".html";
        break;
    }
    std::string url = std::string("https://") + site.host + path;
    // 15% of URLs get tracking parameters, joined with & when the path already holds a ? (the
    // Watch and Item shapes do).
    if (chance(rng) < 0.15)
        url += std::string(url.find('?') == std::string::npos ? "?" : "&") +
               "utm_source=newsletter&utm_medium=email";
    return url;
}

// The same rng state always gives the same marks. After the first mark, each step has a 1 in 20
// chance to copy an earlier mark with a newly drawn source, which may match the old one. New marks
// use the current size as n, so sites cycle by position, and a copy shifts the site for the marks
// after it.
std::vector<Mark> generateMarks(std::size_t n, std::mt19937& rng) {
    using Source = Mark::Source;
    const Source sources[] = {Source::Chrome, Source::Firefox, Source::Safari, Source::Custom,
                              Source::Brave,  Source::Edge,    Source::Hook};
    std::vector<Mark> marks;
    marks.reserve(n);
    while (marks.size() < n) {
        if (!marks.empty() && pick(rng, 20) == 0) {
            Mark again = marks[pick(rng, marks.size())];
            again.source = sources[pick(rng, std::size(sources))];
            marks.push_back(std::move(again));
            continue;
        }
        Mark m;
        m.title = realisticTitle(rng, marks.size());
        m.url = realisticUrl(rng, marks.size());
        m.source = sources[pick(rng, std::size(sources))];
        marks.push_back(std::move(m));
    }
    return marks;
}
