#!/usr/bin/env bash
# Makes the release build, runs every benchmark (each program runs a benchmark and its peer in
# the same run) and prints each figure beside its bar, with their ratio: at most 1 meets the
# bar. Large files go to the temporary folder ($TMPDIR, else /tmp); with about 2 GiB free there
# it takes a few minutes. Extra arguments go to every benchmark program
# (e.g. --benchmark_min_time=0.1 for a quick look).
set -euo pipefail
cd "$(dirname "$0")/.."
# What the build says goes to standard error, so that standard output holds only the table.
{
  scripts/install-deps.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build build/release
} >&2

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for program in build/release/benchmarks/*Benchmark; do
  name=$(basename "$program")
  echo "Running $name" >&2
  "$program" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >/dev/null
done

# The JSON of Google Benchmark has one "key": value per line; each figure is read as
# figure[program, entry name, key].
awk '
  FNR == 1 { program = FILENAME; sub(/.*\//, "", program); sub(/\.json$/, "", program) }
  /^ *"name": "/ { entry = $0; sub(/^ *"name": "/, "", entry); sub(/",?$/, "", entry) }
  /^ *"[A-Za-z_]+": -?[0-9.]+(e[-+]?[0-9]+)?,?$/ {
    key = $1; gsub(/[":]/, "", key); value = $2; sub(/,$/, "", value)
    figure[program, entry, key] = value + 0
  }
  function get(program, entry, key) {
    if (!((program, entry, key) in figure)) {
      missing = missing "\n  " program ": " entry " " key
      return ""
    }
    return figure[program, entry, key]
  }
  # A figure that is to stay at or under its bar.
  function atMost(what, value, bar, unit) {
    if (value == "") return
    row(what, value, "<= " bar unit, value / bar, unit)
  }
  # A figure that is to reach its bar.
  function atLeast(what, value, bar, unit) {
    if (value == "") return
    row(what, value, ">= " bar unit, value == 0 ? 99 : bar / value, unit)
  }
  function noBar(what, value, unit) {
    if (value == "") return
    printf "%-64s %12.4g%-3s %-14s %6s\n", what, value, unit, "(no bar)", "-"
  }
  function row(what, value, bar, ratio, unit) {
    printf "%-64s %12.4g%-3s %-14s %6.2f  %s\n", what, value, unit, bar, ratio,
           ratio <= 1 ? "met" : "MISSED"
  }
  # A transfer of `size` MiB: throughput at least 80% of the curl tool, peak memory under
  # 64 MiB.
  function transfer(f, ours, curl, what, tool, size,    a, b) {
    a = ours "/" size "/iterations:3/real_time"
    b = curl "/" size "/iterations:3/real_time"
    atLeast(what ", throughput / " tool, ratioOf(get(f, b, "real_time"), get(f, a, "real_time")),
            0.8, "x")
    atMost(what ", peak resident memory", get(f, a, "PeakRssMiB"), 64, "MiB")
  }
  # Each gives "" (no figure) when a figure it uses is missing.
  function ratioOf(a, b) { return a == "" || b == "" || b == 0 ? "" : a / b }
  function difference(a, b) { return a == "" || b == "" ? "" : a - b }
  function scaled(a, by) { return a == "" ? "" : a / by }
  END {
    printf "%-64s %15s %-14s %6s\n", "figure", "value", "bar", "ratio"
    f = "CStdStrFormatBenchmark"
    atMost("CStdStr::Format, short result, time / snprintf",
           ratioOf(get(f, "FormatShort", "cpu_time"), get(f, "SnprintfShort", "cpu_time")), 2, "x")
    atMost("CStdStr::Format, 3,000 characters, time / snprintf",
           ratioOf(get(f, "FormatLong", "cpu_time"), get(f, "SnprintfLong", "cpu_time")), 2, "x")

    f = "LSSettingBenchmark"
    atMost("Settings lookup of an absent value, four sources (median)",
           scaled(get(f, "GetUserDwordAbsent/repeats:10_median", "cpu_time"), 1000), 2, "us")
    noBar("  the way before, a stat at each registry query (median)",
          scaled(get(f, "GetUserDwordAbsentCheckingFilesAtEveryQuery/repeats:10_median",
                     "cpu_time"), 1000), "us")
    f = "RegistryQueryBenchmark"
    noBar("Registry: four queries of an absent value (median)",
          scaled(get(f, "FourSourceLookupOfAbsentValue/repeats:10_median", "cpu_time"), 1000),
          "us")
    noBar("  the way before, a stat at each query (median)",
          scaled(get(f, "FourSourceLookupOfAbsentValueCheckingFilesAtEveryQuery/repeats:10_median",
                     "cpu_time"), 1000), "us")
    noBar("Registry: open, query and close (median)",
          scaled(get(f, "OpenAndQueryAbsentValue/repeats:10_median", "cpu_time"), 1000), "us")
    noBar("  the way before, a stat at each query (median)",
          scaled(get(f, "OpenAndQueryAbsentValueCheckingFilesAtEveryQuery/repeats:10_median",
                     "cpu_time"), 1000), "us")

    f = "HashFileBenchmark"
    atLeast("MD5 of a 1 GiB file, throughput / openssl dgst",
            ratioOf(get(f, "OpensslDgstMd5/min_time:5.000/real_time", "real_time"),
                    get(f, "GetHashForLocalFile/min_time:5.000/real_time", "real_time")), 0.9, "x")
    atMost("MD5 of a 1 GiB file, growth of peak memory",
           scaled(get(f, "GetHashForLocalFile/min_time:5.000/real_time", "peak_rss_growth_KiB"),
                  1024), 10.24, "MiB")

    f = "HprmFolderListingBenchmark"
    listing = "FolderListing/%d/iterations:2/process_time/real_time"
    baseline = "CurlAndJsonCppBaseline/%d/iterations:2/process_time/real_time"
    atMost("Sync of a container of 100,000 records, time / libcurl and JsonCpp",
           ratioOf(get(f, sprintf(listing, 100000), "real_time"),
                   get(f, sprintf(baseline, 100000), "real_time")),
           2, "x")
    atMost("  its peak memory growth / that of 10,000 records",
           ratioOf(get(f, sprintf(listing, 100000), "peak_growth_KiB"),
                   get(f, sprintf(listing, 10000), "peak_growth_KiB")), 1.5, "x")

    # A transfer of each size: throughput beside that of the curl tool, and flat memory.
    split("64 1024", sizes, " ")
    for (i = 1; i <= 2; ++i) {
      transfer("HttpDownloadBenchmark", "EngineDownload", "CurlToolDownload",
               "Download of " sizes[i] " MiB", "curl -o", sizes[i])
      transfer("HprmUploadBenchmark", "StreamedUpload", "CurlToolUploadFile",
               "Upload of " sizes[i] " MiB", "curl -T", sizes[i])
    }
    f = "HprmUploadBenchmark"
    noBar("  curl --data-binary of 64 MiB (reads the file first), throughput / curl -T",
          ratioOf(get(f, "CurlToolUploadFile/64/iterations:3/real_time", "real_time"),
                  get(f, "CurlToolDataBinary/64/iterations:3/real_time", "real_time")), "x")

    f = "HttpRequestBenchmark"
    atMost("Request interface GET, added latency over libcurl (median)",
           scaled(difference(get(f, "RequestInterfaceGet/iterations:1000/repeats:5_median",
                                 "median_us"),
                             get(f, "CurlGet/iterations:1000/repeats:5_median", "median_us")),
                  1000), 2, "ms")
    f = "XmlHttpBenchmark"
    atMost("XMLHTTP GET, added latency over libcurl (median)",
           scaled(difference(get(f, "XmlHttpGet/iterations:1000/repeats:5_median", "real_time"),
                             get(f, "CurlGet/iterations:1000/repeats:5_median", "real_time")),
                  1000), 2, "ms")

    f = "HprmListingBenchmark"
    atMost("Listing call of 1000 records, reply parsed and listed (median)",
           scaled(get(f, "ListingCall/1000/repeats:5_median", "cpu_time"), 1000), 0.5, "s")
    atMost("  4000 records, time / 1000 records (linear: about 4, median)",
           ratioOf(get(f, "ListingCall/4000/repeats:5_median", "cpu_time"),
                   get(f, "ListingCall/1000/repeats:5_median", "cpu_time")), 4.4, "x")

    f = "HprmServiceReplyBenchmark"
    reply = get(f, "ServiceApiReply/iterations:2", "peak_multiple")
    tree = get(f, "JsonCppTreeAlone/iterations:2", "peak_multiple")
    if (tree != "") {
      atMost("ServiceAPI reply of 21 MiB, peak memory / its size (bar: tree + 1.5)", reply,
             tree + 1.5, "x")
    }
    noBar("  the JsonCpp tree alone, peak memory / reply size", tree, "x")
    noBar("  the way before (as UTF-16 text, converted back, copied)",
          get(f, "TheWayBefore/iterations:2", "peak_multiple"), "x")

    f = "HprmRecordTypesBenchmark"
    atMost("1000 cached record-type lookups, time / one catalogue parse",
           ratioOf(get(f, "PageOfSubFolders", "cpu_time"), get(f, "SingleParse", "cpu_time")),
           40, "x")
    if (missing != "") {
      print "\nFigures not found (a benchmark failed or was renamed):" missing
      exit 1
    }
  }
' "$results"/*.json
