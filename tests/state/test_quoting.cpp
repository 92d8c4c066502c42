// Quoting for messages and XML: any bytes in, well-formed text out.
#include <gtest/gtest.h>

#include <string>

#include "state/quoting.h"

namespace varnock {
namespace {

TEST(Quoting, XmlEscapedTextIsAlwaysWellFormed) {
    const std::string R(kReplacementCharacter);
    struct Case {
        std::string text, xml;
    } cases[] = {
        {"a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
        {"tab\there\nline", "tab\there\nline"},  // allowed as they are
        {"m\x01x\x1f", "m" + R + "x" + R},         // control bytes XML cannot hold
        {"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x99\x82", "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x99\x82"},  // UTF-8 kept
        {"x\xFFy\xC3", "x" + R + "y" + R},         // a stray byte, a character cut short
        {"\xC0\xAF\xED\xA0\x80", R + R + R + R + R},  // overlong, surrogate: one each per byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(quoted(c.text));
        EXPECT_EQ(xmlEscaped(c.text), c.xml);
    }
}

}  // namespace
}  // namespace varnock
