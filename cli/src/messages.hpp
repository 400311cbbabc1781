// Pieces of the input quoted in reports: escaped, so that a hostile file
// cannot break the line or drive the terminal, and short, so that a huge
// field gives a one-line message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace falvoret_cli {

// Control characters, DEL and bytes that are not UTF-8 as \xNN; the rest as is.
std::string Escaped(std::string_view text);

// At most `limit` bytes of `text` (never half a UTF-8 character), escaped,
// followed by "... (N bytes)" when it was cut.
std::string Excerpt(std::string_view text, std::size_t limit = 40);

// Excerpt(text) in double quotes.
std::string Quoted(std::string_view text);

}  // namespace falvoret_cli
