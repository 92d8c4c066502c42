// Numbers as varnock reads and writes them: decimal integers and finite reals
// read strictly, reals written as the result files and the machine-readable
// outputs want them.
#pragma once

#include <string>
#include <string_view>

namespace varnock {

/// Parses a whole token as a signed decimal 32-bit integer (an optional sign,
/// then digits). False for anything else, including overflow.
bool parseInt(std::string_view token, int& value);
/// Parses a whole token as a signed decimal 64-bit integer (an optional '-',
/// then digits; no '+', no blanks). False for anything else, including
/// overflow.
bool parseWhole(std::string_view token, long long& value);
/// Reads an integer typed as an option's value the way the files and the
/// dialogs read theirs: an optional sign, then decimal digits (leading zeros
/// allowed: "010" is ten), blanks around it ignored. Rewrites `text` to the
/// plain digits, so that a parser that takes a leading 0 for octal or "0x"
/// for hexadecimal sees none. Returns what is wrong ("expected a decimal
/// integer, got ..."), or an empty string when `text` is fine. The range is
/// the caller's to check.
std::string normalizeDecimal(std::string& text);
/// Parses a whole token as a finite real number. False for anything else.
bool parseReal(std::string_view token, double& value);

/// Appends `value` as the default stream format prints a double: six
/// significant digits in %g notation (0.5, 1, 0.833333).
void appendReal(std::string& out, double value);
void appendInt(std::string& out, long long value);
/// The shortest text that reads back as exactly `value` ("0.92", not
/// "0.92000000000000004"); "null" for NaN and infinities, which JSON cannot
/// hold. For the machine-readable outputs; the result files keep appendReal.
void appendShortestReal(std::string& out, double value);
/// `value` with `digits` decimals ("%.*f"): lengths in cM, shares, scores
/// as the tables, pictures and reports print them.
std::string fixedText(double value, int digits);
/// `value` in six significant digits ("%.6g"): p-values and rates.
std::string generalText(double value);

}  // namespace varnock
