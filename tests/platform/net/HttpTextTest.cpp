/*
 * Table tests of the request and reply text helpers. RequestMethod upper-cases the standard
 * methods, passes other tokens through unchanged and returns an empty text for anything that is
 * not a token. RequestUrl percent-escapes what cannot be sent as is. DecodeBody chooses the
 * encoding by byte order mark, then by charset, then falls back to UTF-8. BodyAsUtf8 gives the
 * same text but avoids a copy when the body is already UTF-8.
 */
#include <gtest/gtest.h>

#include "platform/net/HttpText.h"
#include "platform/text/CodePage.h"

namespace {

// "MkCol" is not a standard method, so its case is kept. An empty method, a blank, a line break or
// a non-ASCII letter each give "".
TEST(HttpTextTest, StandardMethodsGoOutInUpperCase) {
    const struct {
        const char16_t* given;
        const char* sent;
    } cases[] = {
        {u"Get", "GET"},   {u"post", "POST"},       {u"pUt", "PUT"},      {u"delete", "DELETE"},
        {u"head", "HEAD"}, {u"options", "OPTIONS"}, {u"patch", "PATCH"},  {u"MkCol", "MkCol"},
        {u"", ""},         {u"GE T", ""},           {u"GET\r\nX: y", ""}, {u"G\u00c9T", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::RequestMethod(c.given), c.sent);
    }
}

// Space, quotes, angle brackets and similar characters are escaped. Square brackets are escaped in
// the path and query but kept around an IPv6 host. Non-ASCII text is escaped as its UTF-8 bytes,
// for example U+00FC becomes %C3%BC. Valid escapes are kept as they are, while a "%" without two
// hex digits after it becomes "%25". Reserved delimiters and the fragment pass through, and
// control characters are escaped.
TEST(HttpTextTest, UrlsAreEscapedWhereTheyMustBe) {
    const struct {
        const char16_t* given;
        const char* sent;
    } cases[] = {
        {u"http://h/a b", "http://h/a%20b"},
        {u"http://h/\"q\"<>\\^`{|}", "http://h/%22q%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {u"http://h/[x]?y=[1]", "http://h/%5Bx%5D?y=%5B1%5D"},
        {u"http://[::1]:8080/p", "http://[::1]:8080/p"},
        {u"http://h/\u00fc\u20ac", "http://h/%C3%BC%E2%82%AC"},
        {u"http://h/a%20b%2Fc?q=%41", "http://h/a%20b%2Fc?q=%41"},
        {u"http://h/100%?x=%zz&y=%4", "http://h/100%25?x=%25zz&y=%254"},
        {u"http://h/p?a=1&b=c/d;e=f:g@h!$'()*+,#frag", "http://h/p?a=1&b=c/d;e=f:g@h!$'()*+,#frag"},
        {u"http://h/tab\there\x01", "http://h/tab%09here%01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::RequestUrl(c.given), c.sent);
    }
}

// A byte order mark beats the charset, as when a UTF-8 mark comes with iso-8859-1. A charset may
// be quoted or have no blank after the ";", and "latin1" is accepted. UTF-16 without a mark reads
// as little-endian. A byte that is not valid in the chosen encoding becomes "?". An unknown
// charset, or "charset=" inside another parameter, falls back to UTF-8. A trailing odd byte and a
// lone surrogate each become "?".
TEST(HttpTextTest, BodiesDecodeByMarkThenCharsetThenUtf8) {
    const struct {
        std::string body;
        const char* contentType;
        std::u16string text;
    } cases[] = {
        {"plain \xC3\xBC", "", u"plain \u00fc"},
        {"\xEF\xBB\xBF\xC3\xBC", "text/plain; charset=iso-8859-1", u"\u00fc"},
        {std::string("\xFF\xFE\xFC\0", 4), "text/plain; charset=utf-8", u"\u00fc"},
        {std::string("\xFE\xFF\0\xFC", 4), "", u"\u00fc"},
        {"\xFC", "text/html; charset=ISO-8859-1", u"\u00fc"},
        {"\xFC", "text/html;charset=\"latin1\"", u"\u00fc"},
        {std::string("\xFC\0", 2), "application/json; charset=UTF-16", u"\u00fc"},
        {std::string("\0\xFC", 2), "text/xml; charset=utf-16be", u"\u00fc"},
        {"a\xFC", "text/plain; charset=us-ascii", u"a?"},
        {"a\xFF\xFE"
         "b",
         "application/json", u"a??b"},
        {"\xC3\xBC", "text/plain; charset=x-unknown", u"\u00fc"},
        {"\xC3\xBC", "text/plain; format=charset=latin1", u"\u00fc"},
        {std::string("\xFF\xFE\x41", 3), "", u"?"},
        // Surrogates: a pair decodes, a lone one does not.
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "", u"\U0001F600"},
        {std::string("\xFF\xFE\x00\xDE\x3D\xD8", 6), "", u"??"},
        {std::string("\x3D\xD8\x41\x00", 4), "text/plain; charset=utf-16", u"?A"},
        {std::string("\xD8\x3D", 2), "text/plain; charset=utf-16be", u"?"},
        {"", "text/plain", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::DecodeBody(c.body, c.contentType), c.text)
            << c.body << " / " << c.contentType;
    }
}

// The body in UTF-8 reads as DecodeBody reads it; a body that is UTF-8 already, and read as
// such, is not copied.
TEST(HttpTextTest, ABodyInUtf8IsReadWhereItLies) {
    // inPlace is true exactly when the text decodes as UTF-8: no charset, a UTF-8 mark, charset
    // UTF-8, or an unknown charset. us-ascii and invalid UTF-8 are copied into decoded even when
    // the bytes would be unchanged.
    const struct {
        std::string body;
        const char* contentType;
        bool inPlace;
    } cases[] = {
        {"plain \xC3\xBC", "", true},
        {"\xEF\xBB\xBF\xC3\xBC", "text/plain; charset=iso-8859-1", true},
        {"\xC3\xBC", "application/json; charset=UTF-8", true},
        {"\xC3\xBC", "text/plain; charset=x-unknown", true},
        {"ascii", "text/plain; charset=us-ascii", false},
        {"\xFC", "text/html; charset=ISO-8859-1", false},
        {std::string("\xFF\xFE\xFC\0", 4), "text/plain; charset=utf-8", false},
        {std::string("\xFC\0", 2), "application/json; charset=UTF-16", false},
        {"a\xFF\xFE"
         "b",
         "application/json", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body + " / " + c.contentType);
        std::string decoded;
        const std::string_view text = platform::BodyAsUtf8(c.body, c.contentType, decoded);
        EXPECT_EQ(text, platform::Utf16ToUtf8(platform::DecodeBody(c.body, c.contentType)));
        // An empty view has no meaningful address, so for empty text, "in place" means decoded was
        // left empty.
        const bool inBody = text.empty()
                                ? decoded.empty()
                                : text.data() >= c.body.data() &&
                                      text.data() + text.size() <= c.body.data() + c.body.size();
        EXPECT_EQ(inBody, c.inPlace);
    }
}

}  // namespace
