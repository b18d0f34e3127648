/*
 * Tests how MultipartForm lays out a multipart/form-data body as text: field parts, bare line
 * breaks, the file part's head, the closing tail and the content type, each for a given boundary.
 * Further tests cover how a field name that would break its part is refused, how file names are
 * encoded, the shape and spread of new boundaries, and ChooseBoundary, which draws boundaries
 * until one occurs nowhere in the form's text. FixedMultipartBoundary feeds ChooseBoundary a fixed
 * list of boundaries, so the number of draws can be counted.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/hresult_exception.h"
#include "KIVOHPRMSync/filter/MultipartForm.h"
#include "platform/text/CodePage.h"
#include "tests/support/FixedMultipartBoundary.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ThrownBareHResult.h"
#include "tests/support/Utf8Text.h"

namespace {

using testsupport::FixedMultipartBoundary;
using testsupport::kExampleBoundary;

using testsupport::Utf8;

// Each field part opens with CRLF, "--" and the boundary, and AddLineBreak adds a bare CRLF. The
// file header has no leading CRLF, so the line break before it supplies one. Values go as UTF-8
// with quotes and CRLF untouched.
TEST(MultipartFormTest, PiecesFollowTheServiceLayoutByteForByte) {
    MultipartForm form;
    form.AddField(u"properties", u"RecordIsElectronic,DateLastUpdated");
    form.AddField(u"RecordContainer", u"1234");
    form.AddLineBreak();
    form.AddFields({{u"RecordTitle", u"Gr\u00fc\u00dfe \"x\"\r\nnext"}, {u"Empty", u""}});
    form.AddLineBreak();
    form.AddFileHeader(u"Report.docx");
    EXPECT_EQ(Utf8(form.Text(kExampleBoundary)),
              "\r\n------WebKitFormBoundaryPuwQeHmKmwYupPJ9\r\n"
              "Content-Disposition: form-data; name=\"properties\"\r\n\r\n"
              "RecordIsElectronic,DateLastUpdated"
              "\r\n------WebKitFormBoundaryPuwQeHmKmwYupPJ9\r\n"
              "Content-Disposition: form-data; name=\"RecordContainer\"\r\n\r\n"
              "1234\r\n"
              "\r\n------WebKitFormBoundaryPuwQeHmKmwYupPJ9\r\n"
              "Content-Disposition: form-data; name=\"RecordTitle\"\r\n\r\n"
              "Gr\xC3\xBC\xC3\x9F"
              "e \"x\"\r\nnext"
              "\r\n------WebKitFormBoundaryPuwQeHmKmwYupPJ9\r\n"
              "Content-Disposition: form-data; name=\"Empty\"\r\n\r\n"
              "\r\n"
              "------WebKitFormBoundaryPuwQeHmKmwYupPJ9\r\n"
              "Content-Disposition: form-data; name=\"Files\"; filename=\"Report.docx\"\r\n\r\n");
    // The tail closes the body with CRLF, "--", the boundary and a final "--".
    EXPECT_EQ(Utf8(MultipartForm::Tail(kExampleBoundary)),
              "\r\n------WebKitFormBoundaryPuwQeHmKmwYupPJ9--");
    // The content type names the boundary without the two dashes that body lines put before it.
    EXPECT_EQ(Utf8(MultipartForm::ContentType(kExampleBoundary)),
              "multipart/form-data; boundary=----WebKitFormBoundaryPuwQeHmKmwYupPJ9");
}

// A field name goes in double quotes as it is: one that holds a double quote, CR or LF would
// end its quotes or the part's head, so it is refused and the form is left as it was. Values may
// hold anything.
TEST(MultipartFormTest, AFieldNameThatWouldBreakItsPartIsRefused) {
    // Error logging is switched on so that the refusal's message reaches the capture.
    LSDiag::ErrorLoggingEnabled = true;
    testsupport::LogCapture log;
    for (const char16_t* name : {u"a\"b", u"a\rb", u"a\nb", u"\r\n", u"Files\"; filename=\"x"}) {
        SCOPED_TRACE(Utf8(name));
        MultipartForm form;
        form.AddField(u"format", u"json");
        // This snapshot shows that a refused AddField leaves no part of itself in the form.
        const CStdStr before = form.Text(kExampleBoundary);
        try {
            form.AddField(name, u"v");
            ADD_FAILURE() << "no throw";
        } catch (const hresult_exception& error) {
            EXPECT_EQ(error.hr(), E_INVALIDARG);
        }
        EXPECT_EQ(form.Text(kExampleBoundary), before);
    }
    EXPECT_TRUE(log.Contains("The field name cannot go into the form: a b"));
}

// A file name is the user's: what would end its quotes or the part's head goes percent-encoded,
// as browsers send it, and the rest as it is.
TEST(MultipartFormTest, AFileNameKeepsItsPartWhole) {
    // Only the double quote, CR and LF are encoded, as %22, %0D and %0A; "%" itself is not, so
    // "50%" goes as it stands.
    const struct {
        const char16_t* name;
        const char* sent;
    } cases[] = {
        {u"c:d \"quoted\" 50%.docx", "c:d %22quoted%22 50%.docx"},
        {u"a\rb\nc.txt", "a%0Db%0Ac.txt"},
        {u"Files\"; filename=\"x", "Files%22; filename=%22x"},
    };
    for (const auto& c : cases) {
        MultipartForm form;
        form.AddFileHeader(c.name);
        EXPECT_EQ(Utf8(form.Text(kExampleBoundary)),
                  "------WebKitFormBoundaryPuwQeHmKmwYupPJ9\r\nContent-Disposition: form-data; "
                  "name=\"Files\"; filename=\"" +
                      std::string(c.sent) + "\"\r\n\r\n");
    }
}

// The first 22 characters are the fixed prefix. Over 200 draws of 16 characters, every boundary
// must be distinct and all 62 letters and digits must turn up.
TEST(MultipartFormTest, EachBoundaryIsDrawnAfreshFromTheRandomSource) {
    const std::regex shape("----WebKitFormBoundary[A-Za-z0-9]{16}");
    std::set<std::string> seen;
    std::set<char> letters;
    for (int i = 0; i < 200; ++i) {
        const std::string boundary = Utf8(MultipartForm::NewBoundary());
        EXPECT_TRUE(std::regex_match(boundary, shape)) << boundary;
        seen.insert(boundary);
        letters.insert(boundary.begin() + 22, boundary.end());
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(letters.size(), 62u) << "every letter and digit turns up";
}

// A value that holds the boundary would cut the body there: another boundary is drawn.
TEST(MultipartFormTest, ABoundaryThatOccursInTheTextIsDrawnAgain) {
    // Fits rejects a boundary found anywhere in the text: in a value, a field name or the file
    // name, and with or without the leading dashes.
    const CStdStr planted = u"----WebKitFormBoundaryAAAAAAAAAAAAAAAA";
    const CStdStr other = u"----WebKitFormBoundaryBBBBBBBBBBBBBBBB";
    const struct {
        const char* name;
        FormFields fields;
        CStdStr fileName;
    } cases[] = {
        {"in a value", {{u"RecordTitle", u"x\r\n--" + planted + u"\r\ny"}}, u"a.txt"},
        {"in a name", {{u"udf" + planted, u"x"}}, u"a.txt"},
        {"in the file name", {}, u"a" + planted + u".txt"},
        {"bare, without dashes", {{u"RecordNotes", planted}}, u"a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MultipartForm form;
        form.AddFields(c.fields);
        form.AddFileHeader(c.fileName);
        EXPECT_FALSE(form.Fits(planted));
        EXPECT_TRUE(form.Fits(other));
        // The list yields the planted boundary first, so ChooseBoundary rejects it and takes the
        // second, after exactly two draws.
        FixedMultipartBoundary boundaries({planted, other});
        EXPECT_EQ(form.ChooseBoundary(), other);
        EXPECT_EQ(boundaries.Draws(), 2u);
    }
}

// Here the one listed boundary keeps coming back; ChooseBoundary gives up after eight draws, logs,
// and throws E_FAIL.
TEST(MultipartFormTest, WithoutAFittingBoundaryTheFormIsRefused) {
    const CStdStr planted = u"----WebKitFormBoundaryAAAAAAAAAAAAAAAA";
    MultipartForm form;
    form.AddField(u"RecordTitle", planted);
    FixedMultipartBoundary boundaries({planted});
    LSDiag::ErrorLoggingEnabled = true;
    testsupport::LogCapture log;
    EXPECT_EQ(ThrownBareHResult([&] { form.ChooseBoundary(); }), E_FAIL);
    EXPECT_EQ(boundaries.Draws(), 8u);
    EXPECT_TRUE(log.Contains("No multipart boundary fits the form"));
}

}  // namespace
