// Text shown inside other text: a token quoted in a message, a string
// escaped for SVG.
#pragma once

#include <string>
#include <string_view>

namespace varnock {

/// Shows a token in a message: quoted, shortened, non-printable bytes escaped.
std::string quoted(std::string_view token);

/// `text` with &, <, > and " written as XML entities, for SVG text and
/// attribute values.
std::string xmlEscaped(std::string_view text);

}  // namespace varnock
