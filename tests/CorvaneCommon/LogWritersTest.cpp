/*
 * Tests how wide text, null pointers, BSTRs and HRESULTs are written to log streams, and how
 * LogLongText cuts long text into byte pieces for a sink. Also checks that the LS_LOG macros
 * evaluate nothing when their switch is off and write at the expected severity when it is on.
 * LogCapture collects what the macros log.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/LogWriters.h"
#include "tests/support/LogCapture.h"

namespace {

// Uses the u16string stream operator that LogWriters provides.
std::string Written(const std::u16string& text) {
    std::ostringstream out;
    out << text;
    return out.str();
}

TEST(LogWriters, WideTextIsWrittenAsUtf8OrInTheFailureForm) {
    const struct {
        std::u16string text;
        std::string written;
    } cases[] = {
        {u"caf\u00e9", "caf\xc3\xa9"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {std::u16string{char16_t(0xD800), u'x'}, "utf8_log_failed: ?x"},
        {u"?", "utf8_log_failed: ?"},
        {u"", ""},
    };
    // Embedded NULs pass through unchanged. A lone high surrogate can't be converted, so the text
    // is written with the failure prefix and a '?' in its place. A text of only "?" also gets the
    // prefix.
    for (const auto& c : cases) {
        EXPECT_EQ(Written(c.text), c.written);
    }
}

TEST(LogWriters, PointersBstrsAndHresults) {
    std::ostringstream out;
    const char16_t* null = nullptr;
    // A null pointer and an empty _bstr_t write nothing. LogHr writes hex, so E_FAIL shows as
    // 80004005 and S_FALSE as 1.
    out << null << u"ab" << _bstr_t() << _bstr_t(u"cd") << " " << LogHr(E_FAIL) << " "
        << LogHr(S_FALSE) << " " << 10;
    EXPECT_EQ(out.str(), "abcd 80004005 1 10");
}

struct LoggedPiece {
    std::string text;
    std::string file;
    int line;
};

std::vector<LoggedPiece> LoggedPieces(const char16_t* text) {
    std::vector<LoggedPiece> pieces;
    // Every piece is passed with the same file and line.
    LogLongText(text, "f.cpp", 7, [&](const char* piece, const char* file, int line) {
        pieces.push_back({piece, file, line});
    });
    return pieces;
}

TEST(LogWriters, LongTextIsCutIntoPiecesOfBytes) {
    EXPECT_EQ(LoggedPieces(nullptr).size(), 1u);
    EXPECT_EQ(LoggedPieces(u"")[0].text, "(empty string)");
    // 25000 one-byte characters fit in one piece; one more spills a second piece holding the last
    // byte.
    const std::u16string exact(25000, u'a');
    EXPECT_EQ(LoggedPieces(exact.c_str()).size(), 1u);
    const std::u16string over(25001, u'a');
    const auto pieces = LoggedPieces(over.c_str());
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].text, "a");
    EXPECT_EQ(pieces[1].file, "f.cpp");
    EXPECT_EQ(pieces[1].line, 7);
    // A piece may end inside a multi-byte character.
    const std::u16string wide = u"a" + std::u16string(12500, u'\u00e9');
    const auto split = LoggedPieces(wide.c_str());
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].text.size(), 25000u);
    EXPECT_EQ(split[0].text.back(), '\xc3');
    EXPECT_EQ(split[1].text, "\xa9");
}

TEST(LogWriters, EmptySinkThrowsBadCall) {
    // A default LogSink is an empty std::function, so calling it throws.
    EXPECT_THROW(LogLongText(u"x", "f", 1, LogSink()), std::bad_function_call);
}

int evaluations = 0;
int Counted() {
    return ++evaluations;
}

TEST(LogMacros, SitesEvaluateNothingWhenOff) {
    testsupport::LogCapture capture;
    // With every switch off, nothing after a macro is evaluated, so Counted never runs.
    LSDiag::ErrorLoggingEnabled = LSDiag::DiagLoggingEnabled = LSDiag::PerfLoggingEnabled = false;
    LS_LOG_ERROR << Counted();
    LS_LOG_DIAG << Counted();
    LS_LOG_PERF << Counted();
    EXPECT_EQ(evaluations, 0);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(LogMacros, SitesWriteAtTheirSeverityWhenOn) {
    testsupport::LogCapture capture;
    LSDiag::ErrorLoggingEnabled = LSDiag::DiagLoggingEnabled = LSDiag::PerfLoggingEnabled = true;
    FLAGS_v = 1;
    LS_LOG_ERROR << "error " << u"wide";
    LS_LOG_DIAG << "diag";
    LS_LOG_PERF << "perf";
    // At verbose level 0, diag output is dropped even with its switch on, and so is
    // LS_LOG_PERF_DIAG. Perf is written as a warning like diag, and file holds the bare name of
    // this source.
    FLAGS_v = 0;
    LS_LOG_DIAG << "hidden by verbose level";
    LS_LOG_PERF_DIAG << "hidden too";
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].severity, google::GLOG_ERROR);
    EXPECT_EQ(lines[0].text, "error wide");
    EXPECT_EQ(lines[1].severity, google::GLOG_WARNING);
    EXPECT_EQ(lines[1].text, "diag");
    EXPECT_EQ(lines[2].severity, google::GLOG_WARNING);
    EXPECT_EQ(lines[2].file, "LogWritersTest.cpp");
}

}  // namespace
