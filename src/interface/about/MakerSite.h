#pragma once

// The pages of the maker's web site that the About and FAQ windows open.
namespace MakerSite {
inline constexpr const char* productPage = "https://pebblewright.com/quillmote/";
inline constexpr const char* helpPage = "https://pebblewright.com/help/";
} // namespace MakerSite
