// The upload's multipart body: fields and line breaks built into a form, then the file header;
// the form's text, the file's bytes and the tail read through the upload's body stream in
// blocks of any size; the body split again by the fake ServiceAPI's splitter, with the boundary
// that the post's Content-Type announces. The body splits back into the same parts: each field
// with its name and value (the line breaks that close a value are the layout's, which the
// splitter takes off), then the file with its name and exactly its bytes.
//
// Half of the inputs draw the boundary from the random source. The others offer the input's
// own (any run of the characters a boundary may hold) and then a fixed one: the form must take
// the first that fits, and refuse with E_FAIL only when neither does.
//
// Names are what a header line carries: no double quote and no line break, which the builder
// writes as they stand. Texts have no NUL (a CStdStr ends at one).

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneCommon/FileHandleHolder.h"
#include "KIVOHPRMSync/filter/MultipartForm.h"
#include "KIVOHPRMSync/filter/UploadBodyStream.h"
#include "fakeservice/FakeServiceForm.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzFiles.h"
#include "platform/text/CodePage.h"

namespace {

using fakeservice::FakeFormPart;
using fuzzsupport::Completes;
using fuzzsupport::Printable;

constexpr std::size_t kMostPieces = 64;
constexpr std::size_t kMostTextBytes = 512;
constexpr std::size_t kMostBoundaryBytes = 70;
constexpr ULONG kMostBlock = 4096;
constexpr char16_t kFixedBoundary[] = u"----WebKitFormBoundaryFuzzFixed0123456";
// What a boundary may hold besides letters and digits.
constexpr std::string_view kBoundaryMarks = "'()+_,-./:=?";
constexpr std::u16string_view kNotInNames(u"\0\"\r\n", 4);
constexpr std::u16string_view kNotInValues(u"\0", 1);

// The bytes read as UTF-8 without the characters in `dropped`.
std::u16string TextOf(const std::string& bytes, std::u16string_view dropped) {
    std::u16string text = platform::Utf8ToUtf16(bytes);
    std::erase_if(text, [&](char16_t c) { return dropped.find(c) != std::u16string_view::npos; });
    return text;
}

// The characters of `bytes` that a boundary may hold.
std::u16string BoundaryOf(const std::string& bytes) {
    std::u16string boundary;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x80 && std::isalnum(byte)) || kBoundaryMarks.find(c) != std::string::npos) {
            boundary += static_cast<char16_t>(byte);
        }
    }
    return boundary;
}

std::string Utf8(const std::u16string& text) {
    return platform::Utf16ToUtf8(text);
}

// A value as the splitter gives it back: without the line breaks that close it.
std::string AsSplit(std::string value) {
    while (value.ends_with("\r\n")) {
        value.resize(value.size() - 2);
    }
    return value;
}

// The body as the post sends it: the stream over the head, a file of `file` and the tail,
// read to its end in blocks of `block` bytes. Every read but the last fills its block.
std::string ReadBody(const std::string& head, const std::string& file, const std::string& tail,
                     ULONG block) {
    const std::string path = fuzzsupport::FuzzFile("upload.bin");
    fuzzsupport::ReplaceFile(path, file);
    const IStreamPtr stream(
        UploadBodyStream::Create(head, FileHandleHolder(std::fopen(path.c_str(), "rb")),
                                 file.size(), tail, CStdStr(path)),
        false);
    std::string body;
    std::string buffer(block, '\0');
    HRESULT hr = S_OK;
    while (hr == S_OK) {
        ULONG read = 0;
        hr = stream->Read(buffer.data(), block, &read);
        LS_FUZZ_CHECK(hr == S_OK ? read == block : hr == S_FALSE && read < block,
                      "a read of " + std::to_string(block) + " bytes answered " +
                          std::to_string(hr) + " with " + std::to_string(read));
        body.append(buffer.data(), read);
    }
    return body;
}

std::string Describe(const std::vector<FakeFormPart>& parts) {
    std::string text;
    for (const FakeFormPart& part : parts) {
        text += "\n  [" + Printable(part.name) + "]" +
                (part.fileName ? " file [" + Printable(*part.fileName) + "]" : "") + " = [" +
                Printable(part.value) + "]";
    }
    return text;
}

bool SameParts(const std::vector<FakeFormPart>& a, const std::vector<FakeFormPart>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.name == y.name && x.fileName == y.fileName && x.value == y.value;
    });
}

// The boundary the form takes from the input's own and the fixed one; none when it refuses,
// which it may only when neither fits.
std::optional<CStdStr> ChooseOffered(const MultipartForm& form, const CStdStr& own) {
    int draws = 0;
    MultipartForm::SetBoundarySource([&] { return draws++ == 0 ? own : CStdStr(kFixedBoundary); });
    CStdStr chosen;
    const bool chose =
        Completes<HRESULT>("ChooseBoundary", [&] { chosen = form.ChooseBoundary(); });
    MultipartForm::SetBoundarySource({});
    const bool ownFits = form.Fits(own);
    const bool fixedFits = form.Fits(CStdStr(kFixedBoundary));
    if (!chose) {
        LS_FUZZ_CHECK(!ownFits && !fixedFits, "the form refused a boundary that fits");
        return std::nullopt;
    }
    LS_FUZZ_CHECK(chosen == (ownFits ? own : CStdStr(kFixedBoundary)),
                  "the form took " + Printable(chosen) + " of " + Printable(own));
    return chosen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool offered = input.ConsumeBool();
    const CStdStr own(BoundaryOf(input.ConsumeRandomLengthString(kMostBoundaryBytes)));
    MultipartForm form;
    std::vector<FakeFormPart> expected;
    for (std::size_t i = 0; i < kMostPieces && input.ConsumeBool(); ++i) {
        if (input.ConsumeIntegralInRange(0, 3) == 0) {
            form.AddLineBreak();
            continue;
        }
        const std::u16string name =
            TextOf(input.ConsumeRandomLengthString(kMostTextBytes), kNotInNames);
        const std::u16string value =
            TextOf(input.ConsumeRandomLengthString(kMostTextBytes), kNotInValues);
        form.AddField(CStdStr(name), CStdStr(value));
        expected.push_back({Utf8(name), std::nullopt, AsSplit(Utf8(value))});
    }
    const std::u16string fileName =
        TextOf(input.ConsumeRandomLengthString(kMostTextBytes), kNotInNames);
    form.AddFileHeader(CStdStr(fileName));
    const ULONG block = input.ConsumeIntegralInRange<ULONG>(1, kMostBlock);
    const std::string file = input.ConsumeRemainingBytesAsString();
    expected.push_back({"Files", Utf8(fileName), file});

    CStdStr boundary;
    if (offered && !own.empty()) {
        const std::optional<CStdStr> chosen = ChooseOffered(form, own);
        if (!chosen) {
            return 0;
        }
        boundary = *chosen;
    } else {
        Completes<>("ChooseBoundary", [&] { boundary = form.ChooseBoundary(); });
    }
    LS_FUZZ_CHECK(form.Fits(boundary), "the chosen boundary does not fit: " + Printable(boundary));

    const std::string head = Utf8(form.Text(boundary));
    const std::string tail = Utf8(MultipartForm::Tail(boundary));
    const std::string body = ReadBody(head, file, tail, block);
    LS_FUZZ_CHECK(body == head + file + tail, "the stream read " + Printable(body));
    const std::string announced =
        fakeservice::MultipartBoundaryOf(Utf8(MultipartForm::ContentType(boundary)));
    LS_FUZZ_CHECK(announced == Utf8(boundary),
                  "the Content-Type announces " + Printable(announced));
    const auto parts = fakeservice::SplitMultipartForm(body, announced);
    LS_FUZZ_CHECK(parts.has_value(), "the body does not split:\n" + Printable(body));
    LS_FUZZ_CHECK(SameParts(*parts, expected), "the body " + Printable(body) + "\nsplits into" +
                                                   Describe(*parts) + "\ninstead of" +
                                                   Describe(expected));
    return 0;
}
