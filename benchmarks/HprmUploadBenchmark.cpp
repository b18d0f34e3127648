// One large upload to the loopback server, which only counts and hashes the body: a file sent
// as the upload does it (the form's head, the file's bytes streamed from the open file, the
// tail, through the XMLHTTP object) beside the curl tool's "curl --data-binary @file" of the
// same file (up to 512 MiB: curl reads that file into memory and refuses 1 GiB) and its
// streamed "curl -T file -X POST". The upload is to reach at least 80% of curl's throughput, and
// the process's peak resident memory during the upload (PeakRssMiB, the high-water mark reset
// before each run) is to stay under 64 MiB whatever the file's size. Arguments: the file size in
// MiB. The file is written to the temporary folder ($TMPDIR, else /tmp) before each benchmark and
// deleted after it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CorvaneCommon/FileHandleHolder.h"
#include "KIVOHPRMSync/filter/MultipartForm.h"
#include "KIVOHPRMSync/filter/UploadBodyStream.h"
#include "benchmarks/BenchSupport.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "platform/com/ComActivation.h"
#include "platform/net/IXMLHTTPRequest.h"
#include "platform/system/MessageQueue.h"
#include "platform/text/CodePage.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

fakeservice::LoopbackHttpServer& Server() {
    static fakeservice::LoopbackHttpServer server;
    static const bool ready = [] {
        server.CountBodiesOnly(true);
        server.SetHandler([](const fakeservice::RecordedHttpRequest&) {
            fakeservice::ScriptedHttpReply reply;
            reply.headers = {{"Content-Type", "application/json"}};
            reply.body = R"({"Results":[{"Uri":4294967297}]})";
            return reply;
        });
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    return server;
}

// The file to send, of `mebibytes` MiB, written once per size.
std::string FileOf(std::int64_t mebibytes) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("upload-benchmark-" + std::to_string(::getpid()) + "-" +
                               std::to_string(mebibytes) + ".bin"))
                                 .string();
    if (!std::filesystem::exists(path)) {
        std::ofstream file(path, std::ios::binary);
        std::string block(kMiB, '\0');
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>(i * 131 + 7);
        }
        for (std::int64_t i = 0; i < mebibytes; ++i) {
            block[0] = static_cast<char>(i);
            file.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    return path;
}

// The body as the upload streams it: a new record's head, the file, the tail.
IStreamPtr UploadBody(const std::string& path, const CStdStr& boundary) {
    MultipartForm form;
    form.AddField(u"properties", u"RecordIsElectronic,DateLastUpdated");
    form.AddField(u"Continue", u"Record?q=uri:{0}");
    form.AddField(u"RecordContainer", u"4294967297");
    form.AddLineBreak();
    form.AddFields({{u"RecordTitle", u"Benchmark"}, {u"RecordRecordType", u"2"}});
    form.AddLineBreak();
    form.AddFileHeader(u"benchmark.bin");
    FileHandleHolder file(std::fopen(path.c_str(), "rb"));
    const auto size = static_cast<ULONGLONG>(std::filesystem::file_size(path));
    return IStreamPtr(
        UploadBodyStream::Create(platform::Utf16ToUtf8(form.Text(boundary)), std::move(file), size,
                                 platform::Utf16ToUtf8(MultipartForm::Tail(boundary)),
                                 CStdStr(platform::Utf8ToUtf16(path))),
        false);
}

void SendAndWait(IXMLHTTPRequest* request, const _variant_t& body) {
    request->send(body);
    while (request->get_readyState() != 4) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            platform::WaitForPostOrWake(50);
        }
    }
}

void StreamedUpload(benchmark::State& state) {
    const std::string path = FileOf(state.range(0));
    const _bstr_t url(Server().Url("/HPRMServiceAPI/Record").c_str());
    CLSID clsid;
    CLSIDFromProgID(u"msxml2.XMLHTTP", &clsid);
    long peakKiB = 0;
    for (auto _ : state) {
        benchsupport::ResetPeakRss();
        const CStdStr boundary = MultipartForm::NewBoundary();
        IXMLHTTPRequestPtr request;
        CoCreateInstance(clsid, nullptr, CLSCTX_ALL, uuidof<IXMLHTTPRequest>(),
                         reinterpret_cast<void**>(&request));
        request->open(u"POST", url, true, u"", u"");
        request->setRequestHeader(u"Accept", u"application/json");
        request->setRequestHeader(u"Content-Type", MultipartForm::ContentType(boundary).c_str());
        const IStreamPtr body = UploadBody(path, boundary);
        SendAndWait(request, _variant_t(static_cast<IUnknown*>(body)));
        peakKiB = std::max(peakKiB, benchsupport::StatusKiB("VmHWM"));
        state.PauseTiming();
        if (request->get_status() != 200 || Server().Requests().back().bodySize <
                                                static_cast<std::uint64_t>(state.range(0)) * kMiB) {
            state.SkipWithError("the body did not arrive whole");
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
    state.counters["PeakRssMiB"] = static_cast<double>(peakKiB) / 1024;
    std::filesystem::remove(path);
}
BENCHMARK(StreamedUpload)
    ->Arg(64)
    ->Arg(1024)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The curl tool posting the same file with the same headers (no "Expect: 100-continue" wait,
// as the upload sends none): `fileArguments` name the file ("--data-binary @file" reads it into
// memory first, which curl refuses for 1 GiB and more; "-T file -X POST" streams it).
void CurlToolPost(benchmark::State& state, const std::vector<std::string>& fileArguments) {
    std::vector<std::string> arguments = {
        "-o", "/dev/null",
        "-H", "Expect:",
        "-H", "Content-Type: multipart/form-data; boundary=----WebKitFormBoundaryA"};
    arguments.insert(arguments.end(), fileArguments.begin(), fileArguments.end());
    arguments.push_back(Server().Url("/HPRMServiceAPI/Record"));
    for (auto _ : state) {
        if (!benchsupport::RunCurlTool(arguments)) {
            state.SkipWithError("curl failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
    std::filesystem::remove(FileOf(state.range(0)));
}

void CurlToolDataBinary(benchmark::State& state) {
    CurlToolPost(state, {"--data-binary", "@" + FileOf(state.range(0))});
}
BENCHMARK(CurlToolDataBinary)
    ->Arg(64)
    ->Arg(512)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void CurlToolUploadFile(benchmark::State& state) {
    CurlToolPost(state, {"-T", FileOf(state.range(0)), "-X", "POST"});
}
BENCHMARK(CurlToolUploadFile)
    ->Arg(64)
    ->Arg(1024)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
