// Text shown inside other text: a token quoted in a message, a string
// escaped for SVG.
#pragma once

#include <string>
#include <string_view>

namespace varnock {

/// Shows a token in a message: quoted, shortened, non-printable bytes escaped.
std::string quoted(std::string_view token);

/// `text` with &, <, > and " written as XML entities, for SVG text and
/// attribute values. What XML cannot hold at all, even escaped (a control
/// byte other than tab, line feed and carriage return, or a byte that is not
/// part of well-formed UTF-8), becomes U+FFFD, the replacement character, so
/// the picture stays well-formed whatever the inputs' ids hold.
std::string xmlEscaped(std::string_view text);

/// The length (1 to 4) of the well-formed UTF-8 character that `text` starts
/// with; 0 when its first bytes are not one (a stray continuation byte, a
/// sequence cut short, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8CharLength(std::string_view text);

/// U+FFFD in UTF-8: what stands for bytes a text format cannot carry.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace varnock
