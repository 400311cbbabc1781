#include "messages.hpp"

#include <cstdio>

namespace falvoret_cli {

namespace {

// Length of the UTF-8 sequence starting at `at`, or 0 when the bytes there
// are not one (stray continuation byte, overlong or cut sequence).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned min = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    unsigned code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
}

}  // namespace

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8Length(text, i);
        if (length == 0 || byte < 0x20 || byte == 0x7F) {
            AppendEscapedByte(out, byte);
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string Excerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return Escaped(text);
    std::size_t cut = limit;
    // Back off to the start of a character so that none is shown in half.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 && limit - cut < 3) --cut;
    return Escaped(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string Quoted(std::string_view text) { return "\"" + Excerpt(text) + "\""; }

}  // namespace falvoret_cli
