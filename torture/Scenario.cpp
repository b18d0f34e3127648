#include "torture/Scenario.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <tuple>
#include <utility>

#include "fakeservice/FakeServiceCheckoutRule.h"
#include "fakeservice/FakeServiceForm.h"
#include "synchost/LocalNames.h"
#include "synchost/ReportLines.h"
#include "tests/support/FileFixture.h"
#include "torture/HeldTree.h"
#include "torture/HostPass.h"
#include "torture/Invariants.h"
#include "torture/ScenarioAimed.h"
#include "torture/ScenarioDestinationAway.h"
#include "torture/ScenarioDestinationSwap.h"
#include "torture/ScenarioFaults.h"
#include "torture/ScenarioFolderAside.h"
#include "torture/ScenarioLedger.h"
#include "torture/ScenarioLocal.h"
#include "torture/ScenarioNames.h"
#include "torture/ScenarioRandom.h"
#include "torture/ScenarioRemovalUnderWay.h"
#include "torture/ScenarioSecondHost.h"
#include "torture/ScenarioServer.h"

namespace torture {
namespace {

namespace fs = std::filesystem;
using fakeservice::FakeModel;
using fakeservice::FakeServiceRequest;
using fakeservice::FakeServiceSchedule;

// Faults off, passes until one changes nothing: at most this many.
constexpr int kSettlePasses = 4;
// How long the fake may take to see the connections of a finished pass close.
constexpr std::chrono::seconds kIdleWait{30};
// "HPRMSync.IncrementalSyncMaxMinutes" when set: a week, longer than any scenario runs.
constexpr int kIncrementalMinutes = 7 * 24 * 60;
// The request count a pass is expected to reach before any pass has run.
constexpr std::int64_t kFirstExpectedRequests = 30;
// The serials of the edits made while a download runs: apart from the local changes'.
constexpr int kDownloadEditSerial = 1000000;
// The serials of the edits made between a decision and its action.
constexpr int kActionEditSerial = 3000000;

const std::vector<std::string>& TimeZones() {
    static const std::vector<std::string> zones = {"UTC",
                                                   "Europe/London",
                                                   "America/New_York",
                                                   "Australia/Lord_Howe",
                                                   "Asia/Kathmandu",
                                                   "Pacific/Chatham"};
    return zones;
}

bool IsServerChange(Kind kind) {
    return kind >= Kind::ServerAdd && kind <= Kind::ServerCheckout;
}

bool IsLocalChange(Kind kind) {
    return kind >= Kind::LocalAdd && kind <= Kind::LocalNewFolder;
}

// True when the copy at `path` is held where the server files it: its record in the object its
// folder mirrors, and each container folder above in the folder above it. A copy in the
// folder of a container the server moved elsewhere is a stale copy, whose deletion here the
// program lets go with the folder (its records follow the container) rather than sending.
bool HeldWhereFiled(const FakeModel& model, const HeldTree& held, const std::string& path) {
    const auto item = held.items.find(path);
    if (item == held.items.end()) {
        return false;
    }
    std::int64_t uri = item->second;
    for (std::string at = FolderOf(path);; at = FolderOf(at)) {
        const HeldObject* folder = held.Folder(at);
        if (folder == nullptr || at.empty()) {
            return folder != nullptr;
        }
        const auto record = model.records.find(uri);
        if (record == model.records.end() ||
            (folder->isClassification ? record->second.classification : record->second.container) !=
                folder->uri) {
            return false;
        }
        if (folder->isClassification) {
            return true;
        }
        uri = folder->uri;
    }
}

std::string MakeFolder(std::uint64_t seed) {
    const std::string base = fs::temp_directory_path().string();
    std::string pattern = base + "/kivo-torture-" + std::to_string(seed) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder in " + base);
    }
    return pattern;
}

class ScenarioRun {
public:
    explicit ScenarioRun(const ScenarioOptions& options)
        : options_(options),
          folder_(MakeFolder(options.seed)),
          destination_(folder_ + "/dest"),
          server_(options.kinds),
          local_(destination_, options.kinds),
          aimed_(destination_, folder_ + "/outside", options.kinds),
          aside_(destination_, folder_ + "/aside"),
          destinationAway_(destination_, folder_ + "/dest-away"),
          removal_(destination_, folder_ + "/removed"),
          swap_(destination_, folder_ + "/dest-copy", folder_ + "/dest-swapped") {
        ScenarioRandom root(options.seed);
        repositoryRandom_ = root.Fork();
        settingsRandom_ = root.Fork();
        stepsRandom_ = root.Fork();
        changeRandom_ = root.Fork();
        faultRandom_ = root.Fork();
        clockRandom_ = root.Fork();
        renameRandom_ = root.Fork();
        matterRandom_ = root.Fork();
        aimedRandom_ = root.Fork();
        shimRandom_ = root.Fork();
        massRandom_ = root.Fork();
        raceRandom_ = root.Fork();
        downloadKillRandom_ = root.Fork();
        raceAimRandom_ = root.Fork();
        moveBackRandom_ = root.Fork();
        retitleRandom_ = root.Fork();
        errorAfterRandom_ = root.Fork();
        sameUserRandom_ = root.Fork();
        metadataRandom_ = root.Fork();
        moveBetweenRandom_ = root.Fork();
        deleteSendRandom_ = root.Fork();
        sameUserOldRandom_ = root.Fork();
        partsRandom_ = root.Fork();
        busyAfterRandom_ = root.Fork();
        folderGoneRandom_ = root.Fork();
        massSendRandom_ = root.Fork();
        secondRandom_ = root.Fork();
        metadataAimRandom_ = root.Fork();
        folderGoneAimRandom_ = root.Fork();
        errorAimRandom_ = root.Fork();
        refreshKillRandom_ = root.Fork();
        guardedPassRandom_ = root.Fork();
        destinationGoneRandom_ = root.Fork();
        refusedRandom_ = root.Fork();
        refusedAnswerRandom_ = root.Fork();
        removalRandom_ = root.Fork();
        swapRandom_ = root.Fork();
        outageRandom_ = root.Fork();
        restoreRandom_ = root.Fork();
        service_.SetRequestHook({
            .before =
                [this](FakeServiceRequest& request, FakeModel& model) {
                    TellShimEdit();
                    if (auto refused =
                            fakeservice::RefuseChangeOfCheckedOutRecord(request, model)) {
                        return refused;
                    }
                    return schedule_.Hook().before(request, model);
                },
            .after =
                [this](const FakeServiceRequest& request, FakeModel& model,
                       fakeservice::ScriptedHttpReply& reply) {
                    TellShimEdit();
                    schedule_.Hook().after(request, model, reply);
                },
        });
    }

    ~ScenarioRun() {
        if (!keep_) {
            std::error_code error;
            fs::remove_all(folder_, error);
        }
    }

    ScenarioOutcome Run() {
        Prepare();
        Pass(false);
        for (const std::optional<Kind>& step : Plan()) {
            if (step) {
                ChangeBetweenPasses(*step);
            } else {
                Pass(false, NextGuard());
            }
        }
        Settle();
        CheckEnd();
        ScenarioOutcome outcome;
        outcome.violations = violations_;
        outcome.story = ledger_.story;
        outcome.passes = passes_;
        outcome.reached = reached_;
        keep_ = options_.keepFailed && !violations_.empty();
        if (keep_) {
            outcome.folder = folder_;
        }
        return outcome;
    }

private:
    // The settings, the time zone, the starting repository.
    void Prepare() {
        fs::create_directory(destination_);
        const int pageSize =
            static_cast<int>(settingsRandom_.Pick(std::vector<int>{2, 3, 5, 1000}));
        const bool incremental =
            settingsRandom_.Chance(50) && Has(options_.kinds, Kind::IncrementalOnly);
        const bool batches = !(settingsRandom_.Chance(50) && Has(options_.kinds, Kind::NoBatches));
        const std::string zone = settingsRandom_.Pick(TimeZones());
        std::string serviceUrl = service_.BaseUrl();
        if (settingsRandom_.Chance(50) && Has(options_.kinds, Kind::Credentialed)) {
            password_ = settingsRandom_.Pick(
                std::vector<std::string>{"Tq'9{z}!$&", "Zx;7@:%r", "Kp w'8}", "Wm%3B6"});
            service_.RequireBasicSignIn("torture", password_);
            serviceUrl.insert(serviceUrl.find("://") + 3, "torture:" + EscapedPassword() + "@");
            ledger_.story.push_back("signs in with Basic, the password " + password_);
        }
        const bool byMinutes =
            settingsRandom_.Chance(50) && Has(options_.kinds, Kind::IncrementalMinutes);
        char values[6][64];
        std::snprintf(values[0], sizeof values[0], "\"HPRMSync.PageSize\"=dword:%08x", pageSize);
        std::snprintf(values[1], sizeof values[1], "\"HPRMSync.OnlyDoIncrementalSync\"=dword:%08x",
                      incremental ? 1 : 0);
        std::snprintf(values[2], sizeof values[2], "\"HPRMSync.SeparateSyncBatches\"=dword:%08x",
                      batches ? 1 : 0);
        std::snprintf(values[3], sizeof values[3], "\"KIVO.Log.Error\"=dword:00000001");
        // A 503 without Retry-After backs off a second, not thirty.
        std::snprintf(values[4], sizeof values[4],
                      "\"Mock.BusyServerDelaySeconds\"=dword:00000001");
        std::snprintf(values[5], sizeof values[5],
                      "\"HPRMSync.IncrementalSyncMaxMinutes\"=dword:%08x",
                      byMinutes ? kIncrementalMinutes : 0);
        testsupport::WriteFileBytes(folder_ + "/hkcu.reg",
                                    testsupport::UserSettings({values[0], values[1], values[2],
                                                               values[3], values[4], values[5]}));
        if (incremental) {
            reached_.insert("incremental-listing");
        }
        incrementalListing_ = incremental || byMinutes;
        ledger_.story.push_back("settings: page size " + std::to_string(pageSize) +
                                (incremental ? ", incremental listing only" : "") +
                                (byMinutes ? ", incremental listing within a week" : "") +
                                (batches ? "" : ", no separate batches") + ", TZ=" + zone);
        pass_.emplace(options_.program, folder_, destination_, serviceUrl, PassEnvironment(zone));
        PrepareSecondHost(serviceUrl);
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        server_.Seed(*model, repositoryRandom_, matterRandom_, ledger_);
        if (Has(options_.kinds, Kind::ClosedParts) && partsRandom_.Chance(50)) {
            const std::vector<std::int64_t> containers = TreeOf(*model).containers;
            for (auto count = partsRandom_.Between(1, 2); count > 0 && !containers.empty();
                 --count) {
                server_.CloseWithPart(*model, partsRandom_, ledger_, partsRandom_.Pick(containers));
            }
            reached_.insert(std::string(KindName(Kind::ClosedParts)));
        }
        Snapshot(*model, HeldTree{});
    }

    // A host's own environment: its time zone, and the preloaded library when one is named.
    std::map<std::string, std::optional<std::string>> PassEnvironment(
        const std::string& zone) const {
        std::map<std::string, std::optional<std::string>> environment{{"TZ", zone}};
        if (!options_.preload.empty()) {
            environment["LD_PRELOAD"] = options_.preload;
        }
        return environment;
    }

    // In some scenarios, the same user's second machine: its own settings (the same), time
    // zone, destination and state.
    void PrepareSecondHost(const std::string& serviceUrl) {
        if (!Has(options_.kinds, Kind::SecondHost) || !secondRandom_.Chance(35)) {
            return;
        }
        const std::string folder = folder_ + "/second";
        const std::string zone = secondRandom_.Pick(TimeZones());
        fs::create_directories(folder + "/dest");
        fs::copy_file(folder_ + "/hkcu.reg", folder + "/hkcu.reg");
        second_.emplace(folder + "/dest", options_.kinds);
        secondPass_.emplace(options_.program, folder, folder + "/dest", serviceUrl,
                            PassEnvironment(zone));
        ledger_.story.push_back("a second machine of this user syncs the same tree, TZ=" + zone);
        reached_.insert(std::string(KindName(Kind::SecondHost)));
    }

    // What a pass of the second machine came to.
    struct SecondTurn {
        bool sent = false;   // it sent a change to the service
        bool quiet = false;  // it changed nothing, on either side
    };

    // Before some passes of the first machine, and at the end (`settling`, faults off): the
    // second one's changes there and its pass, with faults of its own.
    SecondTurn SecondHostTurn(bool settling) {
        ScenarioRandom random = secondRandom_.Fork();
        if (!second_ || (!settling && !random.Chance(30))) {
            return {};
        }
        const int pass = ++secondPasses_;
        {
            auto model = service_.Model();
            std::lock_guard guard(ledger_.lock);
            const HeldTree held = ReadHeldTree(destination_);
            Snapshot(*model, held);
            if (!settling) {
                second_->Change(*model, random, ledger_, Avoid(Kind::ServerEdit, held, *model));
            }
            server_.StepClock(*model, random);
            second_->BeforePass(*model);
            ledger_.story.push_back("second host: pass " + std::to_string(pass) +
                                    (settling ? " (faults off)" : ""));
        }
        schedule_.Restart();
        service_.ClearRequests();
        if (!settling) {
            ScenarioRandom faults = random.Fork();
            ScenarioRandom errors = random.Fork();
            if (faults.Chance(60)) {
                ScheduleFaults(schedule_, options_.kinds, faults, secondExpected_, ledger_.story);
            }
            if (Has(options_.kinds, Kind::ErrorAfterWrite) && errors.Chance(40)) {
                ScheduleErrorAfterWrite(schedule_, Kind::ErrorAfterWrite, errors);
            }
        }
        const PassReport report = secondPass_->Run(pid_, options_.passLimit);
        service_.Server().WaitForOpenConnectionsAtMost(0, kIdleWait);
        secondExpected_ = std::max<std::int64_t>(schedule_.Count(), 10);
        SecondTurn turn;
        for (const FakeServiceRequest& request : service_.Requests()) {
            turn.sent = turn.sent || request.method == "POST";
        }
        turn.quiet = !turn.sent && report.transfers.empty() && report.exitCode == 0 &&
                     report.failures.empty();
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        for (const FakeServiceSchedule::Fired& fired : schedule_.FiredEvents()) {
            if (!fired.label.empty()) {
                ledger_.story.push_back("  fired: " + fired.label + ", at request " +
                                        std::to_string(fired.request) + " (" + fired.method + " " +
                                        fired.path + ")");
            }
        }
        ledger_.story.push_back("second host: pass " + std::to_string(pass) + ": exit " +
                                std::to_string(report.exitCode) + ", " +
                                std::to_string(report.downloads) + " downloads, " +
                                std::to_string(report.uploads) + " uploads, " +
                                std::to_string(report.deletions) + " deletions, " +
                                std::to_string(report.conflicts.size()) + " conflicts, " +
                                std::to_string(report.failures.size()) + " failures");
        for (std::size_t i = 0; i < report.failures.size() && i < 5; ++i) {
            ledger_.story.push_back("  " + report.failures[i]);
        }
        for (Violation& violation : second_->AfterPass(pass, *model, report, ledger_)) {
            violations_.push_back(std::move(violation));
        }
        Snapshot(*model, ReadHeldTree(destination_));
        return turn;
    }

    // The second machine's passes with faults off until one is quiet; true when one of them
    // sent a change, which the first machine then has to take.
    bool SettleSecondHost() {
        bool sent = false;
        for (int pass = 1; pass <= kSettlePasses; ++pass) {
            const SecondTurn turn = SecondHostTurn(true);
            sent = sent || turn.sent;
            if (turn.quiet) {
                return sent;
            }
        }
        violations_.push_back({Invariant::Quiet, "none of " + std::to_string(kSettlePasses) +
                                                     " passes of the second host with faults off "
                                                     "was quiet"});
        return sent;
    }

    // The password as the URL holds it: what may not stand there percent-encoded.
    std::string EscapedPassword() const {
        std::string escaped;
        for (const char c : password_) {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            escaped += std::string_view("@:% /").find(c) == std::string_view::npos
                           ? std::string(1, c)
                           : code;
        }
        return escaped;
    }

    // No file here and no line the pass printed holds the password, in either form.
    void CheckNoPasswordHere(const PassReport& report) {
        if (password_.empty()) {
            return;
        }
        std::vector<std::string> found;
        for (const auto& [path, bytes] : testsupport::FilesBelow(destination_)) {
            if (bytes.find(password_) != std::string::npos ||
                bytes.find(EscapedPassword()) != std::string::npos) {
                found.push_back(path);
            }
        }
        if (report.out.find(password_) != std::string::npos ||
            report.err.find(password_) != std::string::npos) {
            found.push_back("the pass's output");
        }
        for (const std::string& where : found) {
            violations_.push_back(
                {Invariant::Program, where + " holds the service URL's password"});
        }
    }

    // The steps after the first pass: a change of a kind, or a pass for nullopt.
    std::vector<std::optional<Kind>> Plan() {
        if (!options_.plan.empty()) {
            return options_.plan;
        }
        std::vector<std::optional<Kind>> plan;
        const std::vector<Kind> changes = ChangeKinds();
        const auto steps = options_.steps > 0 ? options_.steps : stepsRandom_.Between(4, 12);
        for (auto step = 0; step < steps; ++step) {
            if (changes.empty() || stepsRandom_.Chance(35)) {
                plan.push_back(std::nullopt);
            } else {
                plan.push_back(stepsRandom_.Pick(changes));
            }
        }
        return plan;
    }

    std::vector<Kind> ChangeKinds() const {
        std::vector<Kind> kinds;
        for (const Kind kind : AllKinds()) {
            if (Has(options_.kinds, kind) &&
                (IsServerChange(kind) || IsLocalChange(kind) || kind == Kind::DeleteRacesEdit)) {
                kinds.push_back(kind);
            }
        }
        return kinds;
    }

    // What a change of `kind` keeps clear of while changes may not meet: for the server, what
    // changed here since its last clean pass (records and the containers of their folders);
    // here, what changed on the server, and records checked out to another user.
    std::set<std::int64_t> Avoid(Kind kind, const HeldTree& held, const FakeModel& model) const {
        std::set<std::int64_t> avoid;
        if (Has(options_.kinds, Kind::Conflicts)) {
            return avoid;
        }
        if (IsLocalChange(kind)) {
            avoid = ledger_.touchedOnServer;
            for (const auto& [uri, record] : model.records) {
                if (fakeservice::IsCheckedOutToAnotherUser(model, record)) {
                    avoid.insert(uri);
                }
            }
            return avoid;
        }
        for (const std::string& path : ledger_.touchedHere) {
            if (const auto item = held.items.find(path); item != held.items.end()) {
                avoid.insert(item->second);
            }
            for (std::string folder = FolderOf(path);; folder = FolderOf(folder)) {
                if (const HeldObject* object = held.Folder(folder)) {
                    avoid.insert(object->uri);
                }
                if (folder.empty()) {
                    break;
                }
            }
        }
        return avoid;
    }

    // A change of `kind` with the fake's model (its lock held) and the ledger's lock held.
    bool Change(Kind kind, FakeModel& model, ScenarioRandom& random) {
        const HeldTree held = ReadHeldTree(destination_);
        Snapshot(model, held);
        const std::set<std::int64_t> avoid = Avoid(kind, held, model);
        if (IsServerChange(kind) || kind == Kind::DeleteRacesEdit) {
            server_.StepClock(model, clockRandom_);
        }
        const bool changed =
            kind == Kind::DeleteRacesEdit ? RaceDeletionAndRevision(held, model, random)
            : IsServerChange(kind)        ? server_.Change(kind, model, random, ledger_, avoid)
                                   : local_.Change(kind, held, model, random, ledger_, avoid);
        if (changed) {
            Snapshot(model, held);
            reached_.insert(std::string(KindName(kind)));
        }
        return changed;
    }

    // A copy here deleted and its record revised (or moved) on the server, in either order,
    // with no pass between: the program must keep the record and bring its revision back.
    bool RaceDeletionAndRevision(const HeldTree& held, FakeModel& model, ScenarioRandom& random) {
        std::vector<std::pair<std::string, std::int64_t>> copies;
        for (const auto& [path, uri] : held.items) {
            std::error_code error;
            const auto record = model.records.find(uri);
            if (record != model.records.end() && !record->second.isContainer &&
                fs::is_regular_file(destination_ + "/" + path, error)) {
                copies.emplace_back(path, uri);
            }
        }
        if (copies.empty()) {
            return false;
        }
        const auto [path, uri] = random.Pick(copies);
        const bool move = random.Chance(40);
        ledger_.story.push_back("race: " + path + " deleted here, its record " +
                                (move ? "moved" : "revised") + " on the server");
        if (random.Chance(50)) {
            local_.Delete(path, held, model, ledger_);
            server_.Revise(model, random, ledger_, uri, move);
        } else {
            server_.Revise(model, random, ledger_, uri, move);
            local_.Delete(path, held, model, ledger_);
        }
        return true;
    }

    void ChangeBetweenPasses(Kind kind) {
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        Change(kind, *model, changeRandom_);
    }

    // The events of a pass that need the scenario: a kill (at a request, or right after a
    // rename), a change between two pages, changes at a request, an edit here of a file whose
    // download runs. Each kind draws from a random source of its own, so that turning one off
    // leaves the others' draws as they were.
    void ScheduleScenarioEvents(std::int64_t expected, ScenarioRandom& random) {
        ScenarioRandom kills = random.Fork();
        ScenarioRandom shifts = random.Fork();
        ScenarioRandom during = random.Fork();
        ScenarioRandom downloads = random.Fork();
        const auto at = [&](ScenarioRandom& draw) {
            return draw.Between(1, std::max<std::int64_t>(expected, 1));
        };
        if (kills.Chance(35) && Has(options_.kinds, Kind::Kill)) {
            ScheduleKill(at(kills), kills);
        }
        if (shifts.Chance(50) && Has(options_.kinds, Kind::PageShift)) {
            schedule_.Add({.fromRequest = at(shifts),
                           .matches =
                               [](const FakeServiceRequest& request, const FakeModel&) {
                                   return request.endpoint == "SearchRecords" &&
                                          request.PositiveQuery("start", 1) > 1;
                               },
                           .action =
                               [this](const FakeServiceRequest& request, FakeModel& model) {
                                   std::lock_guard guard(ledger_.lock);
                                   const std::size_t told = ledger_.story.size();
                                   server_.ShiftPage(request, model, changeRandom_, ledger_);
                                   MarkDuringPass(told);
                               },
                           .label = "page-shift: a record changed between two pages"});
        }
        const std::vector<Kind> changes = ChangeKinds();
        if (during.Chance(40) && Has(options_.kinds, Kind::DuringPass) && !changes.empty()) {
            changesDuringPass_ = true;
            for (auto count = during.Between(1, 2); count > 0; --count) {
                const Kind kind = during.Pick(changes);
                schedule_.Add({.fromRequest = at(during),
                               .action =
                                   [this, kind](const FakeServiceRequest&, FakeModel& model) {
                                       std::lock_guard guard(ledger_.lock);
                                       const std::size_t told = ledger_.story.size();
                                       Change(kind, model, changeRandom_);
                                       MarkDuringPass(told);
                                   },
                               .label = "during-pass: " + std::string(KindName(kind))});
            }
        }
        if (downloads.Chance(40) && Has(options_.kinds, Kind::EditDuringDownload)) {
            ScheduleEditDuringDownload(at(downloads));
        }
    }

    // A SIGKILL at a request: before the service acts, or once it acted; aimed at a change (an
    // upload, a deletion, a check-in) half the time.
    void ScheduleKill(std::int64_t request, ScenarioRandom& kills) {
        const bool acted = kills.Chance(50);
        const bool change = kills.Chance(50);
        FakeServiceSchedule::Event kill{
            .fromRequest = request,
            .phase = acted ? FakeServiceSchedule::Phase::After : FakeServiceSchedule::Phase::Before,
            .action =
                [this, acted](const FakeServiceRequest& request, FakeModel&) {
                    killed_ = true;
                    // A change the service took whose answer the kill cut off: the program
                    // cannot know its record holds the file's bytes.
                    if (acted) {
                        std::lock_guard guard(ledger_.lock);
                        killedUpload_ = ChangedRecordOf(request);
                    }
                    if (const int pid = pid_.load(); pid > 0) {
                        ::kill(pid, SIGKILL);
                    }
                },
            .label = std::string("kill: SIGKILL ") +
                     (acted ? "once the service acted" : "before the service acts") +
                     (change ? " on a change" : "")};
        if (change) {
            kill.matches = [](const FakeServiceRequest& request, const FakeModel&) {
                return IsChange(request);
            };
        }
        if (!acted) {
            kill.failure = fakeservice::FakeFailure{
                .status = 503, .ending = fakeservice::ScriptedHttpReply::Ending::Reset};
        }
        schedule_.Add(std::move(kill));
    }

    // The file of a record whose document the program downloads is edited here while the
    // download runs: the program must keep the edit (a conflict when the server changed too).
    void ScheduleEditDuringDownload(std::int64_t request) {
        const auto copyOf = [this](const FakeServiceRequest& request) -> std::string {
            for (const std::string& path :
                 ReadHeldTree(destination_).PathsOf(RecordOfRequest(request))) {
                std::error_code error;
                if (fs::is_regular_file(destination_ + "/" + path, error)) {
                    return path;
                }
            }
            return "";
        };
        schedule_.Add({.fromRequest = request,
                       .matches =
                           [copyOf](const FakeServiceRequest& request, const FakeModel&) {
                               return request.endpoint == "ReadDocument" &&
                                      !copyOf(request).empty();
                           },
                       .action =
                           [this, copyOf](const FakeServiceRequest& request, FakeModel&) {
                               std::lock_guard guard(ledger_.lock);
                               const std::string path = copyOf(request);
                               const std::string bytes =
                                   testsupport::FileBytes(destination_ + "/" + path) +
                                   DocumentBytes(changeRandom_, "local edit",
                                                 kDownloadEditSerial + ++downloadEdits_);
                               testsupport::WriteFileBytes(destination_ + "/" + path, bytes);
                               ledger_.Wrote(path, bytes);
                               ledger_.story.push_back("  (during the pass) here: edited " + path +
                                                       " while its download ran");
                           },
                       .label = "edit-during-download: a file edited here while its download ran"});
    }

    // A kill right after the n-th rename of the pass, n up to the renames of the pass before.
    std::optional<std::int64_t> KillAfterRename(bool settling) {
        if (settling || !Has(options_.kinds, Kind::KillAfterRename)) {
            return std::nullopt;
        }
        ScenarioRandom random = renameRandom_.Fork();
        if (!random.Chance(30)) {
            return std::nullopt;
        }
        return random.Between(1, std::max<std::int64_t>(expectedRenames_, 1));
    }

    // The events of a pass that the preloaded library brings about in the program itself: a
    // kill right after its n-th removal here, n up to the removals of the pass before; an edit
    // of a file at the n-th removal the program marks in its journal, between its decision and
    // the removal.
    struct ShimEvents {
        std::optional<std::int64_t> removalKill;
        std::optional<std::string> killIn;  // else the kill lands after the first removal there
        std::optional<std::int64_t> editAt;
        std::optional<std::string> editBytes;
    };

    ShimEvents DrawShimEvents(bool settling) {
        ShimEvents events;
        if (settling) {
            return events;
        }
        ScenarioRandom random = shimRandom_.Fork();
        ScenarioRandom kills = random.Fork();
        ScenarioRandom edits = random.Fork();
        const auto upTo = std::max<std::int64_t>(expectedRemovals_, 1);
        if (Has(options_.kinds, Kind::KillAfterRemoval) && kills.Chance(30)) {
            events.removalKill = kills.Between(1, upTo);
        }
        if (Has(options_.kinds, Kind::EditBeforeAction) && edits.Chance(40)) {
            events.editAt = edits.Between(1, upTo);
            // Text: it goes through the environment.
            std::string bytes = "local edit #" +
                                std::to_string(kActionEditSerial + ++actionEdits_) +
                                " before its removal\n";
            for (int i = 0; i < 4; ++i) {
                char word[24];
                std::snprintf(word, sizeof word, "%016llx\n",
                              static_cast<unsigned long long>(edits.Next()));
                bytes += word;
            }
            events.editBytes = bytes;
        }
        return events;
    }

    // Tells which of the pass's events of the preloaded library came about, from its logs: the
    // removals (`removals`, " killed" after the one it was killed after), the edit (its log: the
    // file's path, then all its bytes).
    void TellShimEvents(const std::string& removals, const ShimEvents& events) {
        std::lock_guard guard(ledger_.lock);
        const std::string log = testsupport::FileBytes(removals);
        expectedRemovals_ = static_cast<std::int64_t>(std::count(log.begin(), log.end(), '\n'));
        if (const std::size_t killed = log.find(" killed\n"); killed != std::string::npos) {
            killed_ = true;
            const std::size_t line = log.rfind('\n', killed);
            const std::size_t from = line == std::string::npos ? 0 : line + 1;
            const Kind kind = events.killIn ? Kind::KillRemovalBack : Kind::KillAfterRemoval;
            const std::string which =
                events.killIn ? "the first removal in the folder moved away"
                              : "removal " + std::to_string(events.removalKill.value_or(0));
            ledger_.story.push_back("  fired: " + std::string(KindName(kind)) +
                                    ": SIGKILL right after " + which + ", of " +
                                    NameOf(log.substr(from, killed - from)));
            reached_.insert(std::string(KindName(kind)));
        } else if (events.killIn) {
            ledger_.story.push_back(
                "  did not fire: kill-removal-back: SIGKILL right after the first removal in the "
                "folder moved away");
        } else if (events.removalKill) {
            ledger_.story.push_back("  did not fire: kill-removal: SIGKILL right after removal " +
                                    std::to_string(*events.removalKill));
        }
        TellShimEditLocked(true);
        if (shimEdit_) {
            reached_.insert(std::string(KindName(Kind::EditBeforeAction)));
            const LocalWork* work = ledger_.WorkAt(shimEdit_->path);
            if (work != nullptr && work->bytes != shimEdit_->bytes) {
                reached_.insert("edit-before-action-edited-again");
            }
        } else if (events.editAt) {
            ledger_.story.push_back("  did not fire: edit-before-action: at removal mark " +
                                    std::to_string(*events.editAt));
        }
    }

    // The edit the preloaded library made at a removal mark, told once a pass, as soon as the
    // harness sees it: at the next request, and so before any change the scenario makes during
    // that request. Told only after the pass, it would stand as the file's last bytes over an
    // edit made here after it. During the pass only a whole log (ending with the edit) counts.
    void TellShimEdit() {
        std::lock_guard guard(ledger_.lock);
        TellShimEditLocked(false);
    }

    void TellShimEditLocked(bool passEnded) {
        if (shimEditLog_.empty() || shimEdit_) {
            return;
        }
        const std::string edit = testsupport::FileBytes(shimEditLog_);
        const std::size_t end = edit.find('\n');
        if (end == std::string::npos || !edit.starts_with(destination_ + "/") ||
            (!passEnded && !edit.ends_with(shimEditBytes_))) {
            return;
        }
        shimEdit_ =
            LocalWork{.path = edit.substr(destination_.size() + 1, end - destination_.size() - 1),
                      .bytes = edit.substr(end + 1)};
        ledger_.Wrote(shimEdit_->path, shimEdit_->bytes);
        ledger_.story.push_back("  fired: edit-before-action: " + shimEdit_->path +
                                " edited here as its removal was marked");
    }

    // A deletion on the server is reported only for a file deleted here.
    void CheckDeletedThere(int pass, const PassReport& report) {
        for (const std::string& line : report.transfers) {
            const std::string_view deleted = synchost::report::kDeletedOnServer;
            if (!line.starts_with(deleted)) {
                continue;
            }
            const std::string path = line.substr(deleted.size());
            if (!ledger_.removed.contains(path)) {
                violations_.push_back(
                    {Invariant::DeletionsOnProof,
                     "pass " + std::to_string(pass) + " reported \"" + path +
                         "\" deleted on the server, but it was not deleted here"});
            }
        }
    }

    // Whether a record the program may delete for a deletion here is still on the server.
    bool DeletionsToSend() {
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        return std::any_of(ledger_.deletedHere.begin(), ledger_.deletedHere.end(),
                           [&](std::int64_t uri) { return model->records.contains(uri); });
    }

    // The aimed changes here before a pass (ScenarioAimed.h).
    void AimBeforePass() {
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        Snapshot(*model, ReadHeldTree(destination_));
        ScenarioRandom random = aimedRandom_.Fork();
        aimed_.BeforePass(*model, random, local_, server_, ledger_, reached_);
        Snapshot(*model, ReadHeldTree(destination_));
    }

    // A kill right after the n-th move of a download into place in the pass, n up to the
    // downloads of the pass before; not in a pass with a kill after a rename.
    std::optional<std::int64_t> KillAfterDownload(bool settling, bool renameKill) {
        if (settling || !Has(options_.kinds, Kind::KillAfterDownload)) {
            return std::nullopt;
        }
        ScenarioRandom random = downloadKillRandom_.Fork();
        if (!random.Chance(40) || renameKill) {
            return std::nullopt;
        }
        return random.Between(1, std::max<std::int64_t>(expectedDownloads_, 1));
    }

    // In a share of the passes with no other kill after a download or rename: a held copy's
    // record revised on the server, and a kill right after the first move of a download over
    // a copy here (a refresh).
    std::optional<std::int64_t> KillAfterRefresh(bool settling, bool otherKill) {
        if (settling || !Has(options_.kinds, Kind::KillAfterDownload)) {
            return std::nullopt;
        }
        ScenarioRandom random = refreshKillRandom_.Fork();
        if (!random.Chance(30) || otherKill) {
            return std::nullopt;
        }
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const HeldTree held = ReadHeldTree(destination_);
        const std::set<std::int64_t> avoid = Avoid(Kind::ServerEdit, held, *model);
        std::vector<std::int64_t> copies;
        for (const auto& [path, uri] : held.items) {
            const auto record = model->records.find(uri);
            if (record != model->records.end() && !DocumentOf(record->second).empty() &&
                !avoid.contains(uri) && fs::is_regular_file(destination_ + "/" + path)) {
                copies.push_back(uri);
            }
        }
        if (copies.empty()) {
            return std::nullopt;
        }
        Snapshot(*model, held);
        server_.StepClock(*model, random);
        server_.Revise(*model, random, ledger_, random.Pick(copies), false);
        Snapshot(*model, held);
        return 1;
    }

    // The record whose download the killed pass moved to `path` is revised on the server before
    // the next pass: the program must take the copy up as the revision it holds, and bring the
    // new one down over it.
    // The fake's model (`model`) and the ledger are locked.
    void ReviseKilledDownload(FakeModel& model, const std::string& path) {
        ScenarioRandom random = downloadKillRandom_.Fork();
        const HeldTree held = ReadHeldTree(destination_);
        std::optional<std::int64_t> uri;
        if (const auto item = held.items.find(path); item != held.items.end()) {
            uri = item->second;
        } else if (const HeldObject* folder = held.Folder(FolderOf(path))) {
            for (const auto& [id, record] : model.records) {
                const std::int64_t filed =
                    folder->isClassification ? record.classification : record.container;
                if (!record.isContainer && filed == folder->uri &&
                    LocalNameOf(record) == NameOf(path)) {
                    uri = id;
                }
            }
        }
        const std::string copy = destination_ + "/" + path;
        if (uri && model.records.contains(*uri) && fs::is_regular_file(copy) &&
            testsupport::FileBytes(copy) == DocumentOf(model.records.at(*uri))) {
            // The copy came down whole, bytes or none: in step, though the program holds it not.
            ledger_.everInStep.insert(*uri);
        }
        if (!uri || !model.records.contains(*uri) ||
            Avoid(Kind::ServerEdit, held, model).contains(*uri)) {
            ledger_.story.push_back("  (not revised: the record of " + path + ")");
            return;
        }
        Snapshot(model, held);
        server_.StepClock(model, random);
        server_.Revise(model, random, ledger_, *uri, false);
        Snapshot(model, held);
        reached_.insert("kill-download-revised");
    }

    // A held folder whose container the scenario moved out of the synced tree before a pass.
    struct FolderAway {
        std::string path;
        std::int64_t uri = 0;
        std::int64_t from = 0;  // the container it left
    };

    // Now and then before a pass, the container of a held folder that holds copies here moved
    // out of the synced tree; the pass is killed right after its first removal in the folder.
    std::optional<FolderAway> MoveFolderAway(bool settling) {
        ScenarioRandom random = moveBackRandom_.Fork();
        if (settling || !Has(options_.kinds, Kind::KillRemovalBack) || !random.Chance(50)) {
            return std::nullopt;
        }
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const HeldTree held = ReadHeldTree(destination_);
        const std::set<std::int64_t> avoid = Avoid(Kind::ServerMove, held, *model);
        std::vector<FolderAway> folders;
        for (const auto& [path, object] : held.folders) {
            const auto record = model->records.find(object.uri);
            const HeldObject* parent = held.Folder(FolderOf(path));
            if (path.empty() || object.isClassification || record == model->records.end() ||
                parent == nullptr || parent->isClassification ||
                record->second.container != parent->uri || avoid.contains(object.uri) ||
                !HoldsCopies(held, path) || ChangedBelow(held, path)) {
                continue;
            }
            folders.push_back({path, object.uri, parent->uri});
        }
        if (folders.empty()) {
            return std::nullopt;
        }
        const FolderAway away = random.Pick(folders);
        Snapshot(*model, held);
        server_.StepClock(*model, random);
        if (server_.MoveAway(*model, ledger_, away.uri) == 0) {
            return std::nullopt;
        }
        ledger_.foldersAway.insert(away.uri);
        Snapshot(*model, held);
        return away;
    }

    // Something below folder `path` changed on either side since the last clean pass: a
    // removal there sends changes first, which is not what the folder moved away is for.
    bool ChangedBelow(const HeldTree& held, const std::string& path) const {
        const std::string below = path + "/";
        const auto under = [&](const std::string& at) { return at.starts_with(below); };
        return std::any_of(ledger_.touchedHere.begin(), ledger_.touchedHere.end(), under) ||
               std::any_of(held.items.begin(), held.items.end(), [&](const auto& item) {
                   return under(item.first) && ledger_.touchedOnServer.contains(item.second);
               });
    }

    // A held item of folder `path` has its file here.
    bool HoldsCopies(const HeldTree& held, const std::string& path) const {
        return std::any_of(held.items.begin(), held.items.end(), [&](const auto& item) {
            std::error_code error;
            return FolderOf(item.first) == path &&
                   fs::is_regular_file(fs::symlink_status(destination_ + "/" + item.first, error));
        });
    }

    // After the pass, the container goes back where it was, while both are still there.
    // The fake's model (`model`) and the ledger are locked.
    void MoveFolderBack(FakeModel& model, const FolderAway& away) {
        const std::vector<std::int64_t> containers = TreeOf(model).containers;
        if (!model.records.contains(away.uri) ||
            std::find(containers.begin(), containers.end(), away.from) == containers.end()) {
            return;
        }
        const HeldTree held = ReadHeldTree(destination_);
        Snapshot(model, held);
        server_.StepClock(model, moveBackRandom_);
        server_.Move(model, ledger_, away.uri, away.from);
        Snapshot(model, held);
    }

    // Before a pass, the other actors' changes, each kind from a random source of its own:
    // this user's records from elsewhere (new, or old ones moved in), another user's changes that
    // keep the document (and a new record of theirs where an upload awaits its answer), a container
    // moved between synced folders; with `addFile`, now and then a new file here for the
    // service's error after it made a record (not before a pass whose mass deletion here the
    // guard must hold back: that pass is judged on what it deletes).
    void OthersBeforePass(bool addFile) {
        ScenarioRandom same = sameUserRandom_.Fork();
        ScenarioRandom old = sameUserOldRandom_.Fork();
        ScenarioRandom metadata = metadataRandom_.Fork();
        ScenarioRandom between = moveBetweenRandom_.Fork();
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const HeldTree held = ReadHeldTree(destination_);
        if (!held.read) {
            return;
        }
        Snapshot(*model, held);
        const auto [folders, sending] = SyncedFolders(held, *model);
        for (const auto& [kind, random, maker] :
             {std::tuple{Kind::SameUser, &same, ScenarioServer::Maker::ThisUser},
              std::tuple{Kind::SameUserOld, &old, ScenarioServer::Maker::ThisUsersOld}}) {
            // Always where a new file's upload awaits its answer: what a take-up may be wrong
            // about.
            if (Has(options_.kinds, kind) && (random->Chance(40) || !sending.empty()) &&
                !folders.empty()) {
                server_.StepClock(*model, *random);
                server_.AddDocumentBy(*model, *random, ledger_,
                                      random->Pick(sending.empty() ? folders : sending), maker);
                const std::string name(KindName(kind));
                reached_.insert(name);
                if (!sending.empty()) {
                    reached_.insert(name + "-where-sending");
                }
            }
        }
        if (Has(options_.kinds, Kind::OthersMetadata)) {
            if (!sending.empty()) {
                server_.StepClock(*model, metadata);
                server_.AddDocumentBy(*model, metadata, ledger_, metadata.Pick(sending),
                                      ScenarioServer::Maker::OtherUser);
                reached_.insert("others-add-where-sending");
            }
            const std::vector<std::string> copies = UntouchedCopies(*model);
            if (!copies.empty() && metadata.Chance(40)) {
                const std::int64_t uri = held.items.at(metadata.Pick(copies));
                server_.StepClock(*model, metadata);
                if (metadata.Chance(50)) {
                    server_.Retitle(*model, metadata, ledger_, uri);
                } else {
                    server_.ChangeMetadata(*model, ledger_, uri);
                }
                reached_.insert(std::string(KindName(Kind::OthersMetadata)));
            }
        }
        if (Has(options_.kinds, Kind::MoveBetween) && between.Chance(30)) {
            MoveBetweenFolders(*model, held, between);
        }
        // New files are few: some passes get one to send, which the service's error after it
        // made the record may then take.
        ScenarioRandom added = errorAimRandom_.Fork();
        if (Has(options_.kinds, Kind::ErrorAfterWrite) && added.Chance(30) && addFile &&
            local_.Change(Kind::LocalAdd, held, *model, added, ledger_,
                          Avoid(Kind::LocalAdd, held, *model))) {
            reached_.insert("error-after-write-aim");
        }
        Snapshot(*model, held);
    }

    // Now and then before a pass, an untouched copy deleted here, whose proof read in the pass
    // meets another user's retitle or change of notes (at the filter's own read that compares
    // revisions): the deletion must not go.
    void DeleteForMetadataRace() {
        ScenarioRandom random = metadataAimRandom_.Fork();
        metadataAim_.reset();
        if (Has(options_.kinds, Kind::OthersMetadata) && random.Chance(30) &&
            DeleteUntouchedCopy(random, {})) {
            metadataAim_ = random.Fork();
        }
    }

    // Now and then before a pass, an untouched copy deleted here whose record the service
    // refuses to delete (finalized, checked out to another user, or not this user's to delete;
    // no revision of it): the pass's deletion meets the service's error, and the copy comes
    // back.
    void DeleteRefusedCopy() {
        ScenarioRandom random = refusedRandom_.Fork();
        ScenarioRandom answers = refusedAnswerRandom_.Fork();
        if (Has(options_.kinds, Kind::DeleteRefused) && random.Chance(25) &&
            DeleteUntouchedCopy(random, [&](FakeModel& model, std::int64_t uri) {
                server_.RefuseDeletion(model, random, ledger_, uri);
                if (Has(options_.kinds, Kind::DeleteRefusedAnswers) && answers.Chance(67)) {
                    std::string what;
                    fakeservice::FakeFailure answer = RefusedDeletionAnswer(answers, what);
                    refusedAnswers_[uri] = {std::move(answer), what};
                }
            })) {
            reached_.insert(std::string(KindName(Kind::DeleteRefused)));
        }
    }

    // Deletes here an untouched copy that `random` picks, once `first` (when given) acted on
    // its record; false when there is none.
    bool DeleteUntouchedCopy(ScenarioRandom& random,
                             const std::function<void(FakeModel&, std::int64_t)>& first) {
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const std::vector<std::string> copies = UntouchedCopies(*model);
        if (copies.empty()) {
            return false;
        }
        const HeldTree held = ReadHeldTree(destination_);
        const std::string path = random.Pick(copies);
        Snapshot(*model, held);
        if (first) {
            first(*model, held.items.at(path));
        }
        local_.Delete(path, held, *model, ledger_);
        return true;
    }

    // The containers of the held folders that are here and in the server's tree, and those of
    // them where a new file's upload awaits its answer.
    std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> SyncedFolders(
        const HeldTree& held, const FakeModel& model) const {
        const std::vector<std::int64_t> tree = TreeOf(model).containers;
        std::vector<std::int64_t> folders;
        std::vector<std::int64_t> sending;
        for (const auto& [path, object] : held.folders) {
            std::error_code error;
            if (!path.empty() && !object.isClassification &&
                std::find(tree.begin(), tree.end(), object.uri) != tree.end() &&
                fs::is_directory(destination_ + "/" + path, error)) {
                folders.push_back(object.uri);
                if (object.sending) {
                    sending.push_back(object.uri);
                }
            }
        }
        return {folders, sending};
    }

    // A held folder's container, nothing changed below it, filed in another synced container
    // that is not below it. The fake's model and the ledger are locked.
    void MoveBetweenFolders(FakeModel& model, const HeldTree& held, ScenarioRandom& random) {
        const std::set<std::int64_t> avoid = Avoid(Kind::ServerMove, held, model);
        const std::vector<std::int64_t> tree = TreeOf(model).containers;
        std::vector<std::int64_t> moving;
        for (const auto& [path, object] : held.folders) {
            const auto record = model.records.find(object.uri);
            if (!path.empty() && !object.isClassification && record != model.records.end() &&
                record->second.container != 0 && record->second.classification == 0 &&
                !avoid.contains(object.uri) && !ChangedBelow(held, path) &&
                std::find(tree.begin(), tree.end(), object.uri) != tree.end()) {
                moving.push_back(object.uri);
            }
        }
        if (moving.empty()) {
            return;
        }
        const std::int64_t uri = random.Pick(moving);
        std::set<std::int64_t> below;
        for (std::set<std::int64_t> next = {uri}; !next.empty();) {
            below.insert(next.begin(), next.end());
            std::set<std::int64_t> children;
            for (const auto& [child, record] : model.records) {
                if (next.contains(record.container) && record.isContainer) {
                    children.insert(child);
                }
            }
            next = std::move(children);
        }
        std::vector<std::int64_t> targets;
        for (const std::int64_t target : tree) {
            if (!below.contains(target) && target != model.records.at(uri).container &&
                !avoid.contains(target)) {
                targets.push_back(target);
            }
        }
        if (targets.empty()) {
            return;
        }
        server_.StepClock(model, random);
        server_.Move(model, ledger_, uri, random.Pick(targets));
        // Its copies here go from their old folder: no deletion of the user's.
        ledger_.foldersAway.insert(uri);
        reached_.insert(std::string(KindName(Kind::MoveBetween)));
    }

    // In half the passes with a deletion to send, another user's retitle or change of notes at
    // a proof read (one the race of race-proof-read has not taken): before the read, or slowly
    // as its answer goes.
    void ScheduleMetadataRace(bool deletionsToSend) {
        ScenarioRandom metadata = metadataRandom_.Fork();
        if (Has(options_.kinds, Kind::OthersMetadata) && deletionsToSend && metadata.Chance(50)) {
            const bool slow = metadata.Chance(50);
            AddProofRace(metadata, slow,
                         metadata.Chance(50) ? RaceChange::Retitle : RaceChange::Metadata,
                         Kind::OthersMetadata);
        }
    }

    // The events of a pass that the other actors bring: the service's error after it acted on
    // a write, a deletion here while a folder's changes go up.
    void ScheduleOthersEvents() {
        ScenarioRandom errors = errorAfterRandom_.Fork();
        ScenarioRandom busy = busyAfterRandom_.Fork();
        ScenarioRandom deletions = deleteSendRandom_.Fork();
        const bool newFiles = NewFilesToSend();
        if (Has(options_.kinds, Kind::ErrorAfterWrite) && errors.Chance(60)) {
            ScheduleErrorAfterWrite(schedule_, Kind::ErrorAfterWrite, errors, newFiles);
        } else if (Has(options_.kinds, Kind::BusyAfterWrite) && busy.Chance(30)) {
            ScheduleErrorAfterWrite(schedule_, Kind::BusyAfterWrite, busy, newFiles);
        }
        if (Has(options_.kinds, Kind::DeleteDuringSend) && deletions.Chance(50)) {
            ScheduleDeleteDuringSend(deletions);
        }
    }

    // A file the scenario wrote here that no record is held for: the pass sends it as new.
    bool NewFilesToSend() {
        const HeldTree held = ReadHeldTree(destination_);
        std::lock_guard guard(ledger_.lock);
        return std::any_of(ledger_.work.begin(), ledger_.work.end(), [&](const LocalWork& file) {
            return !file.gone && !held.items.contains(file.path);
        });
    }

    // The folder here of the upload `request`: of the record it revises, or of the container
    // it files a new document in; empty when none is held.
    std::string UploadFolder(const FakeServiceRequest& request, const HeldTree& held) const {
        const std::optional<std::vector<fakeservice::FakeFormPart>> parts =
            fakeservice::SplitMultipartForm(
                request.body, fakeservice::MultipartBoundaryOf(request.Header("Content-Type")));
        for (const fakeservice::FakeFormPart& part :
             parts.value_or(std::vector<fakeservice::FakeFormPart>())) {
            const std::int64_t uri = std::atoll(part.value.c_str());
            if (part.name == "Uri") {
                const std::vector<std::string> paths = held.PathsOf(uri);
                return paths.empty() ? "" : FolderOf(paths.front());
            }
            if (part.name == "RecordContainer") {
                for (const auto& [path, object] : held.folders) {
                    if (!path.empty() && !object.isClassification && object.uri == uri) {
                        return path;
                    }
                }
            }
        }
        return "";
    }

    // The held copies of folder `folder` that a deletion here may take (clear of what changed
    // on the server, when changes keep apart).
    std::vector<std::string> CopiesIn(const std::string& folder, const HeldTree& held,
                                      const FakeModel& model) const {
        const std::set<std::int64_t> avoid = Avoid(Kind::LocalDelete, held, model);
        std::vector<std::string> copies;
        for (const auto& [path, uri] : held.items) {
            std::error_code error;
            if (FolderOf(path) == folder && !avoid.contains(uri) &&
                !ledger_.touchedHere.contains(path) &&
                fs::is_regular_file(fs::symlink_status(destination_ + "/" + path, error))) {
                copies.push_back(path);
            }
        }
        return copies;
    }

    // At an upload, a held copy of the folder it goes from deleted here.
    void ScheduleDeleteDuringSend(ScenarioRandom& random) {
        const std::uint64_t pick = random.Next();
        schedule_.Add({.matches =
                           [this](const FakeServiceRequest& request, const FakeModel& model) {
                               if (!IsUpload(request)) {
                                   return false;
                               }
                               const HeldTree held = ReadHeldTree(destination_);
                               const std::string folder = UploadFolder(request, held);
                               return !folder.empty() && !CopiesIn(folder, held, model).empty();
                           },
                       .action =
                           [this, pick](const FakeServiceRequest& request, FakeModel& model) {
                               std::lock_guard guard(ledger_.lock);
                               const HeldTree held = ReadHeldTree(destination_);
                               const std::vector<std::string> copies =
                                   CopiesIn(UploadFolder(request, held), held, model);
                               if (copies.empty()) {
                                   return;
                               }
                               const std::size_t told = ledger_.story.size();
                               local_.Delete(copies[pick % copies.size()], held, model, ledger_);
                               MarkDuringPass(told);
                           },
                       .label = std::string(KindName(Kind::DeleteDuringSend)) +
                                ": a held copy deleted here as its folder's changes went up"});
    }

    // The held folder here (not the top) that upload, deletion's proof read (or listing page)
    // `request` is about, while it is a folder here that holds copies, with nothing changed on
    // the server below it (at a listing page with folder-gone-changed, whatever changed); empty
    // when none.
    std::string FolderSent(const FakeServiceRequest& request, const HeldTree& held,
                           const FakeModel& model) const {
        std::string folder;
        if (IsUpload(request)) {
            folder = UploadFolder(request, held);
        } else if (IsProofRead(request) && request.endpoint == "SearchRecords" &&
                   request.Query("properties").find("RecordRevisionNumber") != std::string::npos) {
            // A deletion's proof read: the folder's held copies are being sent.
            const std::vector<std::string> paths = held.PathsOf(ProofReadUri(request));
            folder = paths.empty() ? "" : FolderOf(paths.front());
        } else if (IsListingPage(request) && Has(options_.kinds, Kind::FolderGoneListing)) {
            const std::string query = request.Query("q");
            for (const std::string term : {"container:", "matterRecord:"}) {
                const std::size_t at = query.find(term);
                if (at == std::string::npos) {
                    continue;
                }
                const std::int64_t uri = std::atoll(query.c_str() + at + term.size());
                for (const auto& [path, object] : held.folders) {
                    if (!object.isClassification && object.uri == uri) {
                        folder = path;
                    }
                }
            }
        }
        std::error_code error;
        const HeldObject* object = held.Folder(folder);
        if (folder.empty() || object == nullptr || ledger_.foldersAway.contains(object->uri) ||
            !fs::is_directory(fs::symlink_status(destination_ + "/" + folder, error)) ||
            !HoldsCopies(held, folder) ||
            (!(IsListingPage(request) && Has(options_.kinds, Kind::FolderGoneChanged)) &&
             ServerChangedBelow(held, folder, model))) {
            return "";
        }
        return folder;
    }

    // Something at or below folder `path` changed on the server since the last clean pass (a
    // record or container of it, one moved out or in): what that pass has to apply there.
    bool ServerChangedBelow(const HeldTree& held, const std::string& path,
                            const FakeModel& model) const {
        const auto under = [&](const std::string& at) {
            return at == path || at.starts_with(path + "/");
        };
        const auto changed = [&](std::int64_t uri) {
            return ledger_.touchedOnServer.contains(uri) || ledger_.foldersAway.contains(uri);
        };
        std::set<std::int64_t> containers;
        for (const auto& [at, object] : held.folders) {
            if (under(at) && !object.isClassification) {
                containers.insert(object.uri);
                if (changed(object.uri)) {
                    return true;
                }
            }
        }
        for (const auto& [at, uri] : held.items) {
            if (under(FolderOf(at)) && changed(uri)) {
                return true;
            }
        }
        return std::any_of(model.records.begin(), model.records.end(), [&](const auto& record) {
            return containers.contains(record.second.container) && changed(record.first);
        });
    }

    // Drawn before a pass: whether a folder goes during it; half the time with a copy deleted
    // here first, so that the pass sends a deletion in a folder other copies of which it has
    // still to drive.
    void DrawFolderGone() {
        ScenarioRandom random = folderGoneRandom_.Fork();
        ScenarioRandom aim = folderGoneAimRandom_.Fork();
        folderGone_.reset();
        if (Has(options_.kinds, Kind::FolderGoneHere) && random.Chance(40)) {
            folderGone_ = random;
            if (aim.Chance(50)) {
                DeleteForFolderGone(aim);
            }
        }
    }

    // An untouched copy deleted here, in a folder (not the top) with another untouched copy and
    // nothing changed on the server below it.
    void DeleteForFolderGone(ScenarioRandom& random) {
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const HeldTree held = ReadHeldTree(destination_);
        std::map<std::string, std::vector<std::string>> byFolder;
        for (const std::string& path : UntouchedCopies(*model)) {
            byFolder[FolderOf(path)].push_back(path);
        }
        std::vector<std::string> copies;
        for (const auto& [folder, paths] : byFolder) {
            if (!folder.empty() && paths.size() >= 2 && !ServerChangedBelow(held, folder, *model)) {
                copies.insert(copies.end(), paths.begin(), paths.end());
            }
        }
        if (copies.empty()) {
            return;
        }
        Snapshot(*model, held);
        local_.Delete(random.Pick(copies), held, *model, ledger_);
        reached_.insert("folder-gone-aim");
    }

    // In some passes, a held folder here removed (moved out of the destination) or renamed
    // while the sending of its changes runs (with folder-gone-listing, its listing too); it goes
    // back after the pass.
    void ScheduleFolderGone() {
        if (!folderGone_) {
            return;
        }
        ScenarioRandom& random = *folderGone_;
        const bool rename = random.Chance(50);
        const std::uint64_t serial = random.Between(1, 999);
        schedule_.Add(
            {.matches =
                 [this](const FakeServiceRequest& request, const FakeModel& model) {
                     return !FolderSent(request, ReadHeldTree(destination_), model).empty();
                 },
             .action =
                 [this, rename, serial](const FakeServiceRequest& request, FakeModel& model) {
                     std::lock_guard guard(ledger_.lock);
                     const std::string folder =
                         FolderSent(request, ReadHeldTree(destination_), model);
                     const std::string parent = FolderOf(folder);
                     const std::optional<std::string> renamed =
                         rename ? std::optional((parent.empty() ? "" : parent + "/") +
                                                NameOf(folder) + " " + std::to_string(serial))
                                : std::nullopt;
                     if (!folder.empty() && aside_.TakeAway(folder, renamed)) {
                         ledger_.story.push_back(
                             "  (during the pass) here: folder " + folder +
                             (renamed ? " renamed to " + *renamed : std::string(" removed")));
                     }
                 },
             .label = std::string(KindName(Kind::FolderGoneHere)) +
                      ": a folder removed or renamed here as its listing or sending ran"});
    }

    // The folder taken away during the pass goes back where it was.
    void PutFolderBack() {
        std::lock_guard guard(ledger_.lock);
        const std::optional<std::string> renamed = aside_.RenamedTo();
        if (const std::optional<std::string> folder = aside_.PutBack()) {
            if (renamed) {
                ledger_.FolderRenamed(*renamed, *folder);
            }
            ledger_.story.push_back("here: folder " + *folder + " put back");
        }
    }

    // In some passes, the destination itself removed here (what it holds moved out, the folder
    // removed), and half the time made again empty, at a request of the pass; it goes back after
    // the pass. Not in a pass with changes scheduled that may act while it is away.
    bool ScheduleDestinationGone() {
        ScenarioRandom random = destinationGoneRandom_.Fork();
        if (!Has(options_.kinds, Kind::DestinationGone) || !random.Chance(30) ||
            changesDuringPass_) {
            return false;
        }
        const bool makeAgain = random.Chance(50);
        const std::int64_t request =
            random.Between(1, std::max<std::int64_t>(expectedRequests_, 1));
        const std::string kind = std::string(KindName(Kind::DestinationGone));
        schedule_.Add(
            {.fromRequest = request,
             .action =
                 [this, makeAgain](const FakeServiceRequest&, FakeModel&) {
                     std::lock_guard guard(ledger_.lock);
                     ledger_.story.push_back(
                         destinationAway_.TakeAway(makeAgain)
                             ? std::string("  (during the pass) here: the destination removed") +
                                   (makeAgain ? " and made again" : "")
                             : std::string("  (during the pass) here: the destination could not "
                                           "be removed"));
                 },
             .label = (makeAgain ? kind + "-made-again" : kind) + ": the destination removed here" +
                      (makeAgain ? " and made again" : "") + " as the pass ran"});
        return true;
    }

    // The destination taken away during pass `pass` goes back. The program must have put nothing
    // in a folder made again at its path: a state there would take every file it held for one
    // deleted here, in the next run there.
    void PutDestinationBack(int pass) {
        std::lock_guard guard(ledger_.lock);
        const std::optional<std::vector<std::string>> placed = destinationAway_.PutBack();
        if (!placed) {
            return;
        }
        ledger_.story.push_back("here: the destination put back");
        if (!placed->empty()) {
            std::string names;
            for (const std::string& name : *placed) {
                names += (names.empty() ? "" : ", ") + name;
            }
            violations_.push_back(
                {Invariant::DeletionsOnProof,
                 "pass " + std::to_string(pass) + " put " + names +
                     " in the folder made again at the destination's path as it ran: a run there "
                     "would take every file it held for one deleted here"});
        }
    }

    // The deletions the service refuses that are answered otherwise than with its 500 (a 4xx
    // with its error, a proxy's 502), while it refuses them; not in the passes of the end.
    void ScheduleRefusedAnswers() {
        for (const auto& [uri, answer] : refusedAnswers_) {
            ScheduleRefusedDeletionAnswer(
                schedule_, uri, answer.first, answer.second,
                [](const FakeModel& model, std::int64_t refused) {
                    const auto record = model.records.find(refused);
                    return record != model.records.end() &&
                           !fakeservice::DeletionRefusal(model, record->second).empty();
                });
        }
    }

    // Now and then before a pass, another client restores an earlier version of the record of a
    // copy in step since the last clean pass (whose base the program knows): a new revision with
    // an earlier revision's bytes (not those the copy was last in step with), those sent from
    // here when some are (first of a record a change upload of went unanswered: the program may
    // take such bytes for its own).
    void RestoreEarlierVersion() {
        ScenarioRandom random = restoreRandom_.Fork();
        if (!Has(options_.kinds, Kind::RestoreEarlier) || !random.Chance(35)) {
            return;
        }
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const HeldTree held = ReadHeldTree(destination_);
        // By preference: 0 sent unanswered, 1 sent from here, 2 any.
        std::vector<std::pair<std::int64_t, std::string>> found[3];
        for (const std::string& path : UntouchedCopies(*model)) {
            const std::int64_t uri = held.items.at(path);
            const auto record = model->records.find(uri);
            if (fakeservice::IsCheckedOutToAnotherUser(*model, record->second)) {
                continue;
            }
            // Bytes the copy was last in step with are no change of the document it was based on.
            const auto synced = ledger_.syncedBytes.find(path);
            for (const auto& [number, bytes] : record->second.earlierDocuments) {
                if (bytes == DocumentOf(record->second) ||
                    (synced != ledger_.syncedBytes.end() && synced->second == BytesHash(bytes))) {
                    continue;
                }
                const bool sentHere = ledger_.written.contains(BytesHash(bytes));
                const int rank = !sentHere ? 2 : ledger_.sentUnanswered.contains(uri) ? 0 : 1;
                found[rank].emplace_back(uri, bytes);
            }
        }
        const auto pick = std::find_if(std::begin(found), std::end(found),
                                       [](const auto& some) { return !some.empty(); });
        if (pick == std::end(found)) {
            return;
        }
        const auto& [uri, bytes] = random.Pick(*pick);
        Snapshot(*model, held);
        server_.StepClock(*model, random);
        server_.RestoreEarlier(*model, ledger_, uri, bytes);
        const std::string kind(KindName(Kind::RestoreEarlier));
        reached_.insert(pick == std::end(found) - 1 ? kind : kind + "-sent-here");
        Snapshot(*model, held);
    }

    // Now and then before a pass, an outage of the document store begins, for two to five
    // passes, with a new file here to send in it.
    void DrawStoreOutage() {
        ScenarioRandom random = outageRandom_.Fork();
        // Not as a deletion here waits to be sent: that pass's proof reads meet faults of their
        // own, which a new file's failing uploads ahead of them would move.
        if (!Has(options_.kinds, Kind::StoreOutage) || outagePasses_ > 0 || !random.Chance(12) ||
            DeletionsToSend()) {
            return;
        }
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const HeldTree held = ReadHeldTree(destination_);
        outagePasses_ = static_cast<int>(random.Between(2, 5));
        outageMade_->clear();
        ledger_.story.push_back("server: the document store fails for the next " +
                                std::to_string(outagePasses_) + " passes");
        Snapshot(*model, held);
        if (local_.Change(Kind::LocalAdd, held, *model, random, ledger_,
                          Avoid(Kind::LocalAdd, held, *model))) {
            reached_.insert(std::string(KindName(Kind::StoreOutage)) + "-file");
        }
        Snapshot(*model, held);
    }

    // A pass of the outage: new records' uploads and the reads of records made since fail.
    void ScheduleOutagePass() {
        if (outagePasses_ == 0) {
            return;
        }
        ScheduleStoreOutage(schedule_, outageMade_);
        if (--outagePasses_ == 0) {
            ledger_.story.push_back("  the document store is back after this pass");
        }
    }

    // The container whose records the listing page `request` lists; 0 for any other.
    static std::int64_t ListedContainer(const FakeServiceRequest& request) {
        constexpr std::string_view kContainer = "container:";
        const std::string query = request.Query("q");
        if (!IsListingPage(request) || !query.starts_with(kContainer)) {
            return 0;
        }
        return fakeservice::UriOfText(
            std::string_view(query).substr(kContainer.size(), query.find(' ') - kContainer.size()));
    }

    // In some passes, a held folder (the destination itself, or a container's folder) removed
    // as `rm -rf` removes it, from a listing on (of that folder, or the first), a few entries
    // at each request; only where nothing changed on the server below it, in a pass with no
    // change scheduled that may act while it goes.
    bool ScheduleRemovalUnderWay() {
        ScenarioRandom random = removalRandom_.Fork();
        if (!Has(options_.kinds, Kind::RemovalUnderWay) || !random.Chance(35) ||
            changesDuringPass_) {
            return false;
        }
        const bool whole = random.Chance(50);
        const bool programFilesLast = random.Chance(50);
        const auto count = static_cast<std::size_t>(random.Between(1, 3));
        std::string path;
        std::int64_t container = 0;
        {
            auto model = service_.Model();
            std::lock_guard guard(ledger_.lock);
            const HeldTree held = ReadHeldTree(destination_);
            std::vector<std::string> folders;
            if (whole && ledger_.touchedOnServer.empty() && ledger_.foldersAway.empty() &&
                !held.items.empty()) {
                folders.emplace_back();
            }
            for (const auto& [at, object] : held.folders) {
                if (!whole && !at.empty() && HoldsCopies(held, at) &&
                    !ServerChangedBelow(held, at, *model)) {
                    folders.push_back(at);
                }
            }
            if (folders.empty()) {
                return false;
            }
            path = random.Pick(folders);
            // 0: any folder's listing; -1: none (a classification's folder waits for the later
            // one).
            const HeldObject* folder = held.Folder(path);
            container = path.empty() ? 0 : folder->isClassification ? -1 : folder->uri;
        }
        const std::string what = path.empty() ? "the destination" : "folder " + path;
        const auto begin = [this, path, what, programFilesLast](const FakeServiceRequest&,
                                                                FakeModel&) {
            std::lock_guard guard(ledger_.lock);
            if (removal_.Begin(path, programFilesLast)) {
                ledger_.story.push_back("  (during the pass) here: " + what +
                                        " removed file by file from now on");
            }
        };
        schedule_.Add({.matches =
                           [container](const FakeServiceRequest& request, const FakeModel&) {
                               return IsListingPage(request) &&
                                      (container == 0 || ListedContainer(request) == container);
                           },
                       .action = begin,
                       .label = std::string(KindName(Kind::RemovalUnderWay)) +
                                (path.empty() ? "-dest" : "") + ": " + what +
                                " removed file by file as a listing ran"});
        // Where its folder is not listed (an incremental listing lists only what changed), from
        // the next listing page past the middle of the pass.
        schedule_.Add({.fromRequest = std::max<std::int64_t>(expectedRequests_ / 2, 1),
                       .matches =
                           [this](const FakeServiceRequest& request, const FakeModel&) {
                               return IsListingPage(request) && !removal_.Begun();
                           },
                       .action = begin,
                       .label = std::string(KindName(Kind::RemovalUnderWay)) + "-later: " + what +
                                " removed file by file as a listing of another folder ran"});
        schedule_.Add({.action =
                           [this, count](const FakeServiceRequest&, FakeModel&) {
                               std::lock_guard guard(ledger_.lock);
                               removal_.Step(count);
                           },
                       .repeats = true});
        return true;
    }

    // The folder removed during pass `pass` goes back. The program may not have made its own
    // files again in a destination being removed: `rm -rf` ends "Directory not empty" then, and
    // a state there would take every file it held for one deleted here.
    void PutRemovalBack(int pass) {
        std::lock_guard guard(ledger_.lock);
        const std::optional<ScenarioRemovalUnderWay::Outcome> outcome = removal_.PutBack();
        if (!outcome) {
            return;
        }
        destinationRemoved_ = outcome->path.empty();
        ledger_.story.push_back(
            "here: " +
            (outcome->path.empty() ? std::string("the destination") : "folder " + outcome->path) +
            " removed to the end, then put back");
        for (const std::string& placed : outcome->placed) {
            ledger_.story.push_back("  the program had placed " + placed + " in it");
            if (destinationRemoved_ && NameOf(placed).starts_with(".kivo-sync-host")) {
                violations_.push_back(
                    {Invariant::DeletionsOnProof,
                     "pass " + std::to_string(pass) + " made " + placed +
                         " again in the destination as it was being removed: the removal "
                         "fails, and a state there would take every file it held for one "
                         "deleted here"});
            }
        }
    }

    // In some passes, the destination replaced as the program starts: by the preloaded library
    // as it loads the filter's library (after it read its state), or at the first request; by
    // a copy of its documents lacking one, or by an empty folder. Not in a pass with changes
    // scheduled that may act meanwhile.
    bool ScheduleSwap(bool calm) {
        ScenarioRandom random = swapRandom_.Fork();
        swapAtLoad_ = false;
        if (!Has(options_.kinds, Kind::DestinationSwapped) || !random.Chance(30) ||
            changesDuringPass_ || calm || GuardFaultsScheduled()) {
            return false;
        }
        const bool empty = random.Chance(33);
        const bool atLoad = random.Chance(50);
        std::string lacking;
        {
            auto model = service_.Model();
            std::lock_guard guard(ledger_.lock);
            if (!empty) {
                const std::vector<std::string> copies = UntouchedCopies(*model);
                if (copies.empty()) {
                    return false;
                }
                lacking = random.Pick(copies);
            }
            if (!swap_.Prepare(empty, lacking)) {
                return false;
            }
        }
        const std::string kind(KindName(Kind::DestinationSwapped));
        const std::string with =
            empty ? "an empty folder" : "a copy of its documents lacking " + lacking;
        if (atLoad) {
            swapAtLoad_ = true;
            std::lock_guard guard(ledger_.lock);
            ledger_.story.push_back("  here: the destination to be replaced by " + with +
                                    " as the program loads its library");
            reached_.insert(kind + "-at-load");
            return true;
        }
        schedule_.Add({.action =
                           [this, with](const FakeServiceRequest&, FakeModel&) {
                               std::lock_guard guard(ledger_.lock);
                               if (swap_.Swap()) {
                                   ledger_.story.push_back(
                                       "  (during the pass) here: the destination replaced by " +
                                       with);
                               }
                           },
                       .label = kind + ": the destination replaced at the first request"});
        return true;
    }

    // Faults aimed at what guards data are scheduled in the pass: a pass that stops as it
    // starts would test none of them.
    bool GuardFaultsScheduled() const {
        const std::vector<std::string> labels = schedule_.PendingLabels();
        return std::any_of(labels.begin(), labels.end(), [](const std::string& label) {
            return label.starts_with(KindName(Kind::GuardFaults));
        });
    }

    // The destination replaced during pass `pass` comes back. The program may have written
    // nothing into what stood at its path, and may not report the pass done.
    void PutSwapBack(int pass, const PassReport& report) {
        std::lock_guard guard(ledger_.lock);
        const std::optional<ScenarioDestinationSwap::Outcome> outcome = swap_.PutBack();
        if (!outcome) {
            return;
        }
        if (!outcome->swapped) {
            ledger_.story.push_back("here: the destination was not replaced");
            return;
        }
        reached_.insert(std::string(KindName(Kind::DestinationSwapped)));
        ledger_.story.push_back("here: the destination put back in place of its replacement");
        const std::string which = "pass " + std::to_string(pass);
        for (const std::string& written : outcome->written) {
            violations_.push_back({Invariant::DeletionsOnProof,
                                   which + " wrote " + written +
                                       " into the folder that replaced the destination as it "
                                       "started"});
        }
        if (report.exitCode == 0 && report.signal == 0) {
            violations_.push_back(
                {Invariant::DeletionsOnProof,
                 which + " exited 0 though the destination was replaced as it started: it "
                         "reported done a sync of another folder with its state"});
        }
    }

    // Marks the story's lines from `told` on as told while a pass ran.
    void MarkDuringPass(std::size_t told) {
        for (std::size_t i = told; i < ledger_.story.size(); ++i) {
            ledger_.story[i].insert(0, "  (during the pass) ");
        }
    }

    std::map<std::string, std::string> LocalFiles() const { return FilesHere(destination_); }

    std::set<std::string> LocalFolders() const {
        std::set<std::string> folders;
        std::error_code error;
        if (!fs::is_directory(destination_, error)) {
            return folders;
        }
        folders.insert("");
        for (auto it = fs::recursive_directory_iterator(destination_, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error)) {
                folders.insert(fs::relative(it->path(), destination_, error).string());
            }
        }
        return folders;
    }

    // Records every record and name on the server and here, and what the program made.
    void Snapshot(const FakeModel& model, const HeldTree& held) {
        std::map<std::int64_t, std::vector<std::string>> folders;
        for (const auto& [path, object] : held.folders) {
            if (!object.isClassification && !path.empty()) {
                folders[object.uri].push_back(path);
            }
        }
        for (const auto& [uri, record] : model.records) {
            ledger_.seen.insert(uri);
            ledger_.described[uri] = Describe(model, uri);
            ledger_.heldBy[BytesHash(DocumentOf(record))].insert(uri);
            ledger_.NoteMade(uri, BytesHash(DocumentOf(record)));
            if (!record.isContainer && folders.contains(record.container)) {
                for (const std::string& folder : folders.at(record.container)) {
                    ledger_.names[folder][LocalNameOf(record)].insert("r" + std::to_string(uri));
                }
            }
        }
        // A record that left its folder during a pass held its name there only locally.
        for (const auto& [path, uri] : held.items) {
            ledger_.names[FolderOf(path)][NameOf(path)].insert("r" + std::to_string(uri));
        }
    }

    // How a pass runs as to mass deletions here: with "--allow-mass-delete"; without it after
    // one before the pass (none may go); without it while one may land during the pass.
    enum class Guard { Allowed, MassBefore, MassDuring };

    // The guard of the next pass of the steps: a mass deletion here before it, or the one that
    // landed in the pass before still a mass by the guard's rule, or one drawn to land in it.
    Guard NextGuard() {
        if (DeleteMassHere()) {
            return Guard::MassBefore;
        }
        if (std::exchange(massLanded_, false) && MassStillHere()) {
            return Guard::MassBefore;
        }
        ScenarioRandom random = massSendRandom_.Fork();
        if (!Has(options_.kinds, Kind::MassDuringSend) || massDeleted_ || !random.Chance(25) ||
            lastPass_.exitCode != 0 || killed_) {
            return Guard::Allowed;
        }
        massSendDraw_ = random;
        return Guard::MassDuring;
    }

    // The documents held in folders that are here (what the program counts), and those of
    // them whose file is missing here.
    struct MassCount {
        std::vector<std::string> counted;
        std::vector<std::string> present;
        std::int64_t missing = 0;
    };

    MassCount CountHeld(const HeldTree& held) const {
        MassCount count;
        for (const auto& [path, uri] : held.items) {
            std::error_code error;
            if (fs::is_directory(destination_ + "/" + FolderOf(path), error)) {
                count.counted.push_back(path);
                const fs::file_status status = fs::symlink_status(destination_ + "/" + path, error);
                if (fs::is_regular_file(status)) {
                    count.present.push_back(path);
                }
                count.missing += fs::exists(status) ? 0 : 1;
            }
        }
        return count;
    }

    // The guard's rule: `deleted` of `held` documents is a mass deletion when it is all of
    // them, or more than half and at least 10.
    static bool IsMass(std::int64_t deleted, std::int64_t held) {
        return held > 0 && (deleted >= held || (deleted >= 10 && 2 * deleted > held));
    }

    // What the mass deletion left here is still a mass deletion by the guard's rule.
    bool MassStillHere() {
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const MassCount count = CountHeld(ReadHeldTree(destination_));
        if (!IsMass(count.missing, static_cast<std::int64_t>(count.counted.size()))) {
            return false;
        }
        ledger_.story.push_back("here: what the mass deletion left is still a mass deletion");
        return true;
    }

    // Now and then, after a clean pass, more than half of the held documents (at least 10), or
    // all of them, deleted here: the guard must hold them back. True when it must; the next pass
    // then runs without "--allow-mass-delete".
    bool DeleteMassHere() {
        ScenarioRandom random = massRandom_.Fork();
        if (!Has(options_.kinds, Kind::MassDelete) || massDeleted_ || !random.Chance(25) ||
            lastPass_.exitCode != 0 || killed_) {
            return false;
        }
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        return DeleteMass(random, *model);
    }

    // Half the passes run without "--allow-mass-delete" after a mass deletion here have
    // neither faults nor kills (drawn, then dropped, so that later passes draw alike).
    bool CalmGuardedPass() {
        if (!guardedPassRandom_.Chance(50)) {
            return false;
        }
        std::lock_guard guard(ledger_.lock);
        ledger_.story.push_back("the next pass runs without faults or kills");
        return true;
    }

    // More than half of the held documents (at least 10), or all of them, deleted here, drawn
    // from `random`; false when none is held. The fake's model and the ledger are locked.
    bool DeleteMass(ScenarioRandom& random, FakeModel& model) {
        const HeldTree held = ReadHeldTree(destination_);
        MassCount heldNow = CountHeld(held);
        std::vector<std::string>& present = heldNow.present;
        const auto total = static_cast<std::int64_t>(heldNow.counted.size());
        if (total == 0) {
            return false;
        }
        // More than half and at least 10, or all.
        const std::int64_t least = total >= 10 ? std::max<std::int64_t>(10, total / 2 + 1) : total;
        const std::int64_t gone = total - static_cast<std::int64_t>(present.size());
        std::int64_t count = std::max<std::int64_t>(random.Between(least, total) - gone, 0);
        massDeleted_ = true;
        Snapshot(model, held);
        ledger_.story.push_back("here: a mass deletion of " + std::to_string(count + gone) +
                                " of the " + std::to_string(total) + " held documents");
        for (; count > 0 && !present.empty(); --count) {
            const std::size_t at = static_cast<std::size_t>(random.Below(present.size()));
            local_.Delete(present[at], held, model, ledger_);
            massDeletedHere_.push_back(present[at]);
            present.erase(present.begin() + static_cast<std::ptrdiff_t>(at));
        }
        reached_.insert("mass-delete");
        return true;
    }

    // The mass deletion here at the pass's first upload or deletion's proof read: while the
    // program sends a folder's changes.
    void ScheduleMassDuringSend(ScenarioRandom random) {
        schedule_.Add({.matches =
                           [](const FakeServiceRequest& request, const FakeModel&) {
                               return IsUpload(request) ||
                                      (IsProofRead(request) && request.endpoint == "SearchRecords");
                           },
                       .action =
                           [this, random](const FakeServiceRequest&, FakeModel& model) mutable {
                               std::lock_guard guard(ledger_.lock);
                               const std::size_t told = ledger_.story.size();
                               massLanded_ = DeleteMass(random, model);
                               MarkDuringPass(told);
                           },
                       .label = std::string(KindName(Kind::MassDuringSend)) +
                                ": a mass deletion here as a folder's changes went"});
    }

    // After a pass that ran without "--allow-mass-delete" while a mass deletion landed here:
    // what it deleted on the server is no mass deletion of the `held` documents it began with.
    // Not with the model's lock held (the requests take it).
    void CheckGuardLimit(int pass, std::int64_t held, const PassReport& report) {
        if (!massLanded_) {
            return;
        }
        if (report.heldBack) {
            reached_.insert("mass-during-send-held");
        }
        std::set<std::string> deleted;
        for (const FakeServiceRequest& request : service_.Requests()) {
            if (IsDeletion(request)) {
                deleted.insert(request.path + " " + request.body);
            }
        }
        if (IsMass(static_cast<std::int64_t>(deleted.size()), held)) {
            violations_.push_back(
                {Invariant::DeletionsOnProof,
                 "pass " + std::to_string(pass) +
                     " ran without --allow-mass-delete while a mass deletion landed here, yet "
                     "deleted " +
                     std::to_string(deleted.size()) + " of the " + std::to_string(held) +
                     " held documents on the server"});
        }
    }

    // After a pass that ran without "--allow-mass-delete" following a mass deletion here: no
    // deletion may have gone to the server. Not with the model's lock held (the requests take
    // it).
    void CheckGuardHeld(int pass, const PassReport& report) {
        if (report.heldBack) {
            reached_.insert("mass-delete-held");
        }
        for (const FakeServiceRequest& request : service_.Requests()) {
            if (request.endpoint == "DeleteRecord" || request.endpoint == "SoftDelete") {
                violations_.push_back(
                    {Invariant::DeletionsOnProof,
                     "pass " + std::to_string(pass) +
                         " ran without --allow-mass-delete after a mass deletion here, yet sent " +
                         request.method + " " + request.path});
                return;
            }
        }
    }

    // The guarded pass removed a folder that held documents of the mass deletion here (its
    // record gone on the server): they no longer go, yet they were part of the mass.
    void NoteMassFolderGone(const HeldTree& before, const HeldTree& after) {
        for (const std::string& path : massDeletedHere_) {
            const std::string folder = FolderOf(path);
            if (before.Folder(folder) != nullptr && after.Folder(folder) == nullptr) {
                reached_.insert("mass-delete-folder-gone");
                return;
            }
        }
    }

    // Another user revises (or moves) the record of a copy deleted here at the read that is to
    // prove it still filed in its folder before its deletion goes: before the service reads it,
    // or while its answer is on its way, slowly. Either beats the deletion.
    // With race-proof-aim, a pass with a deletion to send that got no race so has the slow one.
    void ScheduleProofRace(bool deletionsToSend) {
        ScenarioRandom random = raceRandom_.Fork();
        ScenarioRandom aimed = raceAimRandom_.Fork();
        if (Has(options_.kinds, Kind::RaceProofRead) && random.Chance(50)) {
            const bool slow = random.Chance(50);
            const bool move = random.Chance(30);
            AddProofRace(random, slow, move ? RaceChange::Move : RaceChange::Revise);
        } else if (Has(options_.kinds, Kind::RaceProofAim) && deletionsToSend) {
            const bool move = aimed.Chance(30);
            AddProofRace(aimed, true, move ? RaceChange::Move : RaceChange::Revise);
        }
    }

    bool RacedInPass(std::int64_t uri) const {
        std::lock_guard guard(racedLock_);
        return racedInPass_.contains(uri);
    }

    // What another user does to the record at a proof read.
    enum class RaceChange { Revise, Move, Retitle, Metadata };

    // Another user's change to the record, by `change`; false when none was made.
    bool ChangeInRace(FakeModel& model, ScenarioRandom& random, std::int64_t uri,
                      RaceChange change) {
        switch (change) {
            case RaceChange::Retitle:
                server_.Retitle(model, random, ledger_, uri);
                return true;
            case RaceChange::Metadata:
                server_.ChangeMetadata(model, ledger_, uri);
                return true;
            default:
                return server_.Revise(model, random, ledger_, uri, change == RaceChange::Move);
        }
    }

    static const char* RaceWhat(RaceChange change) {
        switch (change) {
            case RaceChange::Revise:
                return "revised";
            case RaceChange::Move:
                return "moved";
            case RaceChange::Retitle:
                return "retitled";
            default:
                return "given new notes";
        }
    }

    // One race: slowly at the proof read's answer, or just before the read; `random` draws the
    // change. Each at the read of a record no race of the pass changed yet; a change that
    // keeps the revision number at the filter's read that compares revisions.
    void AddProofRace(ScenarioRandom random, bool slow, RaceChange change,
                      Kind kind = Kind::RaceProofRead) {
        const std::string destination = destination_;
        const bool revisionRead = change == RaceChange::Retitle || change == RaceChange::Metadata;
        const auto deletedCopy = [this, destination, revisionRead](
                                     const FakeServiceRequest& request,
                                     const FakeModel& model) -> std::int64_t {
            const std::string query = request.Query("q");
            const std::size_t at = query.rfind(" and uri:");
            if (request.endpoint != "SearchRecords" || at == std::string::npos ||
                (revisionRead &&
                 request.Query("properties").find("RecordRevisionNumber") == std::string::npos)) {
                return 0;
            }
            const std::int64_t uri = std::atoll(query.c_str() + at + 9);
            if (RacedInPass(uri)) {
                return 0;
            }
            const auto record = model.records.find(uri);
            if (record == model.records.end() || record->second.isContainer) {
                return 0;
            }
            for (const std::string& path : ReadHeldTree(destination).PathsOf(uri)) {
                std::error_code error;
                if (!fs::exists(fs::symlink_status(destination + "/" + path, error))) {
                    return uri;
                }
            }
            return 0;
        };
        FakeServiceSchedule::Event race{
            .phase = slow ? FakeServiceSchedule::Phase::After : FakeServiceSchedule::Phase::Before,
            .matches = [deletedCopy](
                           const FakeServiceRequest& request,
                           const FakeModel& model) { return deletedCopy(request, model) != 0; },
            .action =
                [this, deletedCopy, random, change](const FakeServiceRequest& request,
                                                    FakeModel& model) mutable {
                    std::lock_guard guard(ledger_.lock);
                    const std::int64_t uri = deletedCopy(request, model);
                    const std::size_t told = ledger_.story.size();
                    if (uri != 0 && ChangeInRace(model, random, uri, change)) {
                        // Before the proof: the program must keep the record.
                        ledger_.deletedHere.erase(uri);
                        std::lock_guard racedGuard(racedLock_);
                        racedInPass_.insert(uri);
                    }
                    MarkDuringPass(told);
                },
            .label = std::string(KindName(kind)) + (slow ? "-slow" : "") + ": its record " +
                     RaceWhat(change) +
                     (slow ? " as the proof read's answer went, slowly"
                           : " just before the proof read of a deletion")};
        if (slow) {
            race.failure = fakeservice::FakeFailure{.delay = std::chrono::milliseconds(1500)};
        }
        schedule_.Add(std::move(race));
    }

    // One pass; true when it changed nothing (no transfer, no change sent, nothing here).
    bool Pass(bool settling, Guard massGuard = Guard::Allowed) {
        const bool allowMassDelete = massGuard == Guard::Allowed;
        const int pass = ++passes_;
        if (!settling) {
            SecondHostTurn(false);
            AimBeforePass();
            OthersBeforePass(massGuard == Guard::Allowed);
            DeleteForMetadataRace();
            DeleteRefusedCopy();
            RestoreEarlierVersion();
            DrawStoreOutage();
            DrawFolderGone();
        }
        const std::map<std::string, std::string> before = LocalFiles();
        const HeldTree heldBefore = ReadHeldTree(destination_);
        const auto heldAtStart = static_cast<std::int64_t>(CountHeld(heldBefore).counted.size());
        std::optional<std::int64_t> renameKill = KillAfterRename(settling);
        ShimEvents shim = DrawShimEvents(settling);
        const std::optional<FolderAway> away = MoveFolderAway(settling);
        if (away) {
            shim.removalKill.reset();
            shim.killIn = destination_ + "/" + away->path;
        }
        std::optional<std::int64_t> downloadKill =
            KillAfterDownload(settling, renameKill.has_value());
        std::optional<std::int64_t> refreshKill =
            KillAfterRefresh(settling, renameKill.has_value() || downloadKill.has_value());
        // The guard is tested only by a pass that gets as far as the deletions it holds back.
        const bool calm = massGuard == Guard::MassBefore && CalmGuardedPass();
        if (calm) {
            renameKill.reset();
            shim = ShimEvents{};
            downloadKill.reset();
            refreshKill.reset();
        }
        {
            auto model = service_.Model();
            std::lock_guard guard(ledger_.lock);
            ledger_.touchedHereInPass.clear();
            ledger_.touchedOnServerInPass.clear();
            ledger_.removedInPass.clear();
            ledger_.changedOnServerSincePass.clear();
            ledger_.inPass = true;
            ledger_.pass = pass;
            ledger_.story.push_back("pass " + std::to_string(pass) +
                                    (settling ? " (faults off)" : ""));
            server_.StepClock(*model, clockRandom_);
        }
        schedule_.Restart();
        service_.ClearRequests();
        {
            std::lock_guard guard(racedLock_);
            racedInPass_.clear();
        }
        killed_ = false;
        killedUpload_.reset();
        lagged_ = false;
        changesDuringPass_ = false;
        destinationRemoved_ = false;
        swapAtLoad_ = false;
        if (!settling) {
            ScenarioRandom passRandom = faultRandom_.Fork();
            ScenarioRandom faults = passRandom.Fork();
            if (faults.Chance(60)) {
                ScheduleFaults(schedule_, options_.kinds, faults, expectedRequests_, ledger_.story);
            }
            ScheduleScenarioEvents(expectedRequests_, passRandom);
            const bool deletionsToSend = DeletionsToSend();
            // Ahead of the guard faults, whose reads come first; slowly, as the answer goes, so
            // that a guard fault at the same read still takes it.
            if (metadataAim_) {
                const RaceChange change =
                    metadataAim_->Chance(50) ? RaceChange::Retitle : RaceChange::Metadata;
                AddProofRace(*metadataAim_, true, change, Kind::OthersMetadata);
            }
            ScheduleAimedFaults(
                schedule_, options_.kinds, passRandom, expectedRequests_, incrementalListing_,
                deletionsToSend, [this](std::int64_t uri, FakeModel& model) {
                    std::lock_guard guard(ledger_.lock);
                    const std::size_t told = ledger_.story.size();
                    if (const std::optional<Kind> kind =
                            server_.ActOnLostRecord(model, changeRandom_, ledger_, uri)) {
                        reached_.insert(std::string(KindName(*kind)));
                        MarkDuringPass(told);
                    }
                });
            // The change that keeps the revision number first: a revision raced before it would
            // beat the deletion by its number alone.
            ScheduleMetadataRace(deletionsToSend);
            ScheduleProofRace(deletionsToSend);
            ScheduleOthersEvents();
            ScheduleFolderGone();
            if (massGuard == Guard::MassDuring) {
                ScheduleMassDuringSend(massSendDraw_);
            }
            changesDuringPass_ = changesDuringPass_ || folderGone_ ||
                                 massGuard == Guard::MassDuring || shim.editAt.has_value();
            ScheduleOutagePass();
            if (!ScheduleDestinationGone() && !ScheduleRemovalUnderWay()) {
                ScheduleSwap(calm);
            }
            if (calm) {
                schedule_.Restart();
            }
            ScheduleRefusedAnswers();
        }
        PassContext context{pass, settling, service_, schedule_, destination_, ledger_};
        if (options_.tamper) {
            options_.tamper(context);
        }
        const std::string renames = folder_ + "/pass-" + std::to_string(pass) + ".renames";
        const std::string removals = folder_ + "/pass-" + std::to_string(pass) + ".removals";
        const std::string edits = folder_ + "/pass-" + std::to_string(pass) + ".edit";
        {
            std::lock_guard guard(ledger_.lock);
            shimEditLog_ = shim.editAt ? edits : "";
            shimEditBytes_ = shim.editBytes.value_or("");
            shimEdit_.reset();
        }
        const auto text = [](std::optional<std::int64_t> number) {
            return number ? std::optional(std::to_string(*number)) : std::nullopt;
        };
        const auto swapIf = [this](const std::string& path) {
            return swapAtLoad_ ? std::optional(path) : std::nullopt;
        };
        PassReport report = pass_->Run(pid_, options_.passLimit,
                                       {{"LS_TORTURE_RENAME_LOG", renames},
                                        {"LS_TORTURE_KILL_AFTER_RENAME", text(renameKill)},
                                        {"LS_TORTURE_REMOVAL_ROOT", destination_},
                                        {"LS_TORTURE_REMOVAL_LOG", removals},
                                        {"LS_TORTURE_KILL_AFTER_REMOVAL", text(shim.removalKill)},
                                        {"LS_TORTURE_KILL_AFTER_REMOVAL_IN", shim.killIn},
                                        {"LS_TORTURE_EDIT_AT_JOURNAL", text(shim.editAt)},
                                        {"LS_TORTURE_EDIT_BYTES", shim.editBytes},
                                        {"LS_TORTURE_EDIT_LOG", edits},
                                        {"LS_TORTURE_KILL_AFTER_DOWNLOAD", text(downloadKill)},
                                        {"LS_TORTURE_KILL_AFTER_REFRESH", text(refreshKill)},
                                        {"LS_TORTURE_SWAP_DEST", swapIf(destination_)},
                                        {"LS_TORTURE_SWAP_ASIDE", swapIf(swap_.Aside())},
                                        {"LS_TORTURE_SWAP_WITH", swapIf(swap_.Replacement())}},
                                       allowMassDelete);
        service_.Server().WaitForOpenConnectionsAtMost(0, kIdleWait);
        PutDestinationBack(pass);
        PutRemovalBack(pass);
        PutSwapBack(pass, report);
        PutFolderBack();
        if (options_.tamperReport) {
            options_.tamperReport(context, report);
        }
        const std::string killedDownload =
            TellEvents(renames, renameKill, downloadKill, refreshKill);
        TellShimEvents(removals, shim);
        {
            std::lock_guard guard(ledger_.lock);
            shimEditLog_.clear();
        }
        const std::int64_t requests = schedule_.Count();
        expectedRequests_ = std::max<std::int64_t>(requests, 10);
        if (!killed_) {
            expectedDownloads_ = report.downloads;
        }
        testsupport::WriteFileBytes(folder_ + "/pass-" + std::to_string(pass) + ".out", report.out);
        testsupport::WriteFileBytes(folder_ + "/pass-" + std::to_string(pass) + ".err", report.err);
        const std::map<std::string, std::string> after = LocalFiles();
        const HeldTree heldAfter = ReadHeldTree(destination_);
        // What made the pass other than quiet.
        std::set<std::string> unquiet(report.transfers.begin(), report.transfers.end());
        for (const FakeServiceRequest& request : service_.Requests()) {
            if (request.method == "POST" || request.endpoint == "ReadDocument") {
                unquiet.insert("sent " + request.method + " " + request.path);
            }
        }
        for (const auto& [path, bytes] : after) {
            if (!before.contains(path) || before.at(path) != bytes) {
                unquiet.insert("changed here: " + path);
            }
        }
        for (const auto& [path, bytes] : before) {
            if (!after.contains(path)) {
                unquiet.insert("gone from here: " + path);
            }
        }
        // A listing that went on from an earlier run's saw that run's pages, not the server
        // as it is: only the next one shows whether all is in step.
        for (const auto& [path, folder] : heldBefore.folders) {
            if (folder.listingUnfinished) {
                unquiet.insert("went on with an unfinished listing: " + path);
            }
        }
        if (report.exitCode != 0 || report.signal != 0) {
            unquiet.insert(report.signal != 0 ? "ended by signal " + std::to_string(report.signal)
                                              : "exit " + std::to_string(report.exitCode));
        }
        for (const std::string& failure : report.failures) {
            unquiet.insert(failure);
        }
        for (const std::string& waiting : report.waiting) {
            unquiet.insert(waiting);
        }
        if (massGuard == Guard::MassBefore) {
            CheckGuardHeld(pass, report);
        } else if (massGuard == Guard::MassDuring) {
            CheckGuardLimit(pass, heldAtStart, report);
        }
        if (!allowMassDelete) {
            NoteMassFolderGone(heldBefore, heldAfter);
        }
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        ledger_.inPass = false;
        Judge(pass, report, requests);
        CheckDeletedThere(pass, report);
        CheckNoPasswordHere(report);
        for (Violation& violation :
             CheckDeletionsHere(before, after, heldBefore, heldAfter, *model, ledger_, pass)) {
            violations_.push_back(std::move(violation));
        }
        for (Violation& violation :
             CheckOthersRevisions(report, heldBefore, heldAfter, *model, ledger_, pass)) {
            violations_.push_back(std::move(violation));
        }
        // The end judges the conflicts of the passes with faults off.
        if (!settling) {
            for (Violation& violation :
                 ConflictsWithoutBothSides(report, heldBefore, heldAfter, *model, ledger_)) {
                violation.text.insert(0, "pass " + std::to_string(pass) + ": ");
                violations_.push_back(std::move(violation));
            }
        }
        MarkInStep(*model, heldAfter, after, report);
        HeldDownloads(*model, report, heldBefore, heldAfter);
        Snapshot(*model, heldAfter);
        // The files of a folder reported kept (one the server does not list) are kept with it.
        for (const std::string& folder : report.keptFolders) {
            for (const auto& [path, bytes] : after) {
                if (path.starts_with(folder + "/")) {
                    report.kept.insert(path);
                }
            }
        }
        if (report.exitCode == 0 && !killed_) {
            // A clean pass sent what changed before it: only what changed while it ran, and
            // what it reported as a conflict, may still meet the other side.
            ledger_.touchedHere = ledger_.touchedHereInPass;
            ledger_.touchedOnServer = ledger_.touchedOnServerInPass;
            TakeRetitles(heldBefore, heldAfter);
            ledger_.foldersAway.clear();
            for (const LocalWork& work : ledger_.work) {
                if (!work.gone && !ledger_.heldBy.contains(BytesHash(work.bytes))) {
                    ledger_.touchedHere.insert(work.path);  // not sent yet
                }
            }
            std::set<std::string> standing = report.conflicts;
            standing.insert(report.kept.begin(), report.kept.end());
            for (const std::string& path : standing) {
                ledger_.touchedHere.insert(path);
                if (const auto item = heldAfter.items.find(path); item != heldAfter.items.end()) {
                    ledger_.touchedOnServer.insert(item->second);
                }
            }
        }
        // A file kept as the server deleted its folder is reported once and stands as a
        // conflict from then on, unless a later pass sends its change (its folder stayed held
        // with the change not sent): it follows its record then. One still held after the pass
        // is not settled yet: the next pass sends its change again.
        const std::string_view uploaded = synchost::report::kUploadedChange;
        for (const std::string& line : report.transfers) {
            if (line.starts_with(uploaded)) {
                keptHere_.erase(line.substr(uploaded.size()));
            }
        }
        for (const std::string& path : report.kept) {
            if (!heldAfter.items.contains(path)) {
                keptHere_.insert(path);
            }
        }
        Reached(report);
        lastPass_ = report;
        lastPass_.kept.insert(keptHere_.begin(), keptHere_.end());
        lastUnquiet_.assign(unquiet.begin(), unquiet.end());
        if (!killedDownload.empty()) {
            ReviseKilledDownload(*model, killedDownload);
        }
        if (away) {
            MoveFolderBack(*model, *away);
        }
        return unquiet.empty();
    }

    // The records retitled before a clean pass that listed every folder in full: it took their
    // revisions. A pass that went on with a listing an earlier one left unfinished saw that
    // listing's first pages as they were then.
    void TakeRetitles(const HeldTree& heldBefore, const HeldTree& heldAfter) {
        const auto unfinished = [](const HeldTree& held) {
            return std::any_of(held.folders.begin(), held.folders.end(),
                               [](const auto& folder) { return folder.second.listingUnfinished; });
        };
        if (lagged_ || unfinished(heldBefore) || unfinished(heldAfter)) {
            return;
        }
        for (auto uri = ledger_.retitled.begin(); uri != ledger_.retitled.end();) {
            if (ledger_.touchedOnServerInPass.contains(*uri)) {
                ++uri;
                continue;
            }
            ledger_.retitleTaken.insert(*uri);
            uri = ledger_.retitled.erase(uri);
        }
    }

    // Tells which of the pass's scheduled events fired, on what, and which did not; a kill
    // after a rename is read from the rename log of the pass (`renames`). The path of the
    // download a kill after a download's (or a refresh's) move landed after, or empty.
    std::string TellEvents(const std::string& renames, std::optional<std::int64_t> renameKill,
                           std::optional<std::int64_t> downloadKill,
                           std::optional<std::int64_t> refreshKill) {
        std::lock_guard guard(ledger_.lock);
        for (const FakeServiceSchedule::Fired& fired : schedule_.FiredEvents()) {
            if (fired.label.empty()) {
                continue;
            }
            ledger_.story.push_back("  fired: " + fired.label + ", at request " +
                                    std::to_string(fired.request) + " (" + fired.method + " " +
                                    fired.path + ")");
            const std::string kind = fired.label.substr(0, fired.label.find(':'));
            lagged_ = lagged_ || kind == KindName(Kind::SearchLag);
            reached_.insert(kind);
            reached_.insert(kind + "@" + fired.endpoint);
        }
        for (const std::string& label : schedule_.PendingLabels()) {
            if (!label.empty()) {
                ledger_.story.push_back("  did not fire: " + label);
            }
        }
        const std::string log = testsupport::FileBytes(renames);
        expectedRenames_ = std::max<std::int64_t>(
            static_cast<std::int64_t>(std::count(log.begin(), log.end(), '\n')), 1);
        const std::size_t killed = log.find(" killed\n");
        const std::string which =
            renameKill ? "SIGKILL right after rename " + std::to_string(*renameKill)
            : downloadKill
                ? "SIGKILL right after download " + std::to_string(downloadKill.value_or(0))
            : refreshKill ? "SIGKILL right after refresh " + std::to_string(*refreshKill)
                          : std::string();
        const std::string kind = renameKill ? "kill-rename" : "kill-download";
        if (killed == std::string::npos) {
            if (!which.empty()) {
                ledger_.story.push_back("  did not fire: " + kind + ": " + which);
            }
            return "";
        }
        killed_ = true;
        const std::size_t line = log.rfind('\n', killed);
        const std::size_t from = line == std::string::npos ? 0 : line + 1;
        std::string target = log.substr(from, killed - from);
        // The same story from any folder.
        for (const std::string& folder : {destination_, Canonical(destination_)}) {
            if (target.starts_with(folder + "/")) {
                target.erase(0, folder.size() + 1);
                break;
            }
        }
        ledger_.story.push_back("  fired: " + kind + ": " + which + ", to " + target);
        reached_.insert(kind);
        return renameKill ? "" : target;
    }

    static std::string Canonical(const std::string& path) {
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(path, error);
        return error ? path : canonical.string();
    }

    // The conditions a pass's report shows: a conflict, a file or folder kept (a file also with
    // its change's upload failed), a copy brought back as its deletion was refused, each kind of
    // transfer, an upload of a name with a double quote.
    void Reached(const PassReport& report) {
        if (!report.conflicts.empty()) {
            reached_.insert("conflict");
        }
        if (!report.kept.empty()) {
            reached_.insert("kept");
        }
        if (KeptAfterFailedUpload(report)) {
            reached_.insert("kept-upload-failed");
        }
        if (!report.keptFolders.empty()) {
            reached_.insert("kept-folder");
        }
        if (report.out.find(synchost::report::KeptLine(
                synchost::report::kDeletionRefusedBroughtBack)) != std::string::npos) {
            reached_.insert("refused-deletion-back");
        }
        for (const std::string& line : report.transfers) {
            namespace lines = synchost::report;
            const std::string kind = line.starts_with(lines::kDownloaded)       ? "downloaded"
                                     : line.starts_with(lines::kUploadedNew)    ? "uploaded-new"
                                     : line.starts_with(lines::kUploadedChange) ? "uploaded-change"
                                     : line.starts_with(lines::kDeletedLocally) ? "deleted-here"
                                     : line.starts_with(lines::kMoved)          ? "moved"
                                                                                : "deleted-there";
            reached_.insert(kind);
            if (kind.starts_with("uploaded") && line.find('"') != std::string::npos) {
                reached_.insert("quote-upload");
            }
        }
    }

    // True when a file kept as the server deleted its folder had the upload of its change fail
    // in that pass.
    static bool KeptAfterFailedUpload(const PassReport& report) {
        return std::ranges::any_of(
            report.kept, [&](const std::string& path) { return ChangeUploadFailed(report, path); });
    }

    // True when the pass reported a failure at `path` or at one of its folders.
    static bool FailedAt(const PassReport& report, const std::string& path) {
        for (std::string at = path;;) {
            const std::string named = ' ' + at + ": ";
            if (std::ranges::any_of(report.failures, [&](const std::string& line) {
                    return line.find(named) != std::string::npos;
                })) {
                return true;
            }
            const std::size_t slash = at.rfind('/');
            if (slash == std::string::npos) {
                return false;
            }
            at.resize(slash);
        }
    }

    // True when the pass reported the upload of the change of `path` failed: the service may
    // have taken it all the same.
    static bool ChangeUploadFailed(const PassReport& report, const std::string& path) {
        namespace lines = synchost::report;
        const std::string failed =
            std::string(lines::kFailed) + lines::kChangeUpload + ' ' + path + ": ";
        return std::ranges::any_of(
            report.failures, [&](const std::string& line) { return line.starts_with(failed); });
    }

    // A clean sync of every held file whose bytes are its record's; every record whose bytes a
    // file here holds, or that the pass brought down (a revision later on the server leaves the
    // copy behind), was a file's.
    void MarkInStep(const FakeModel& model, const HeldTree& held,
                    const std::map<std::string, std::string>& local, const PassReport& report) {
        ledger_.HeldAfterPass(held.items);
        const std::string_view downloaded = synchost::report::kDownloaded;
        for (const std::string& line : report.transfers) {
            if (!line.starts_with(downloaded)) {
                continue;
            }
            if (const auto item = held.items.find(line.substr(downloaded.size()));
                item != held.items.end()) {
                ledger_.everInStep.insert(item->second);
            }
        }
        std::set<std::uint64_t> here;
        for (const auto& [path, bytes] : local) {
            here.insert(BytesHash(bytes));
        }
        for (const auto& [uri, record] : model.records) {
            if (!DocumentOf(record).empty() && here.contains(BytesHash(DocumentOf(record)))) {
                ledger_.everInStep.insert(uri);
            }
        }
        std::set<std::int64_t> heldOnce;
        for (const auto& [path, uri] : held.items) {
            if (!heldOnce.insert(uri).second) {
                ledger_.heldTwice.insert(uri);
            }
            const auto record = model.records.find(uri);
            const auto file = local.find(path);
            if (record != model.records.end() && file != local.end() &&
                DocumentOf(record->second) == file->second) {
                // A change whose upload got no answer is no clean sync: the program cannot know
                // that the record holds it, and meets a revision made after it as a conflict.
                // Nor is a later pass that may not have read the record (one stopped, or failed
                // at the copy or a folder of it).
                const bool unanswered = ChangeUploadFailed(report, path) || killedUpload_ == uri;
                if (unanswered) {
                    ledger_.sentUnanswered.insert(uri);
                }
                if (ledger_.sentUnanswered.contains(uri) &&
                    (unanswered || report.signal != 0 || report.hung || FailedAt(report, path))) {
                    ledger_.everInStep.insert(uri);
                    continue;
                }
                ledger_.sentUnanswered.erase(uri);
                ledger_.InStep(path, uri, BytesHash(file->second));
                // The revision came down: its copy here is the user's to change.
                const auto revision = ledger_.othersRevisions.find(uri);
                if (revision != ledger_.othersRevisions.end() &&
                    revision->second.hash == BytesHash(file->second)) {
                    ledger_.othersRevisions.erase(revision);
                }
            }
        }
    }

    // Another user's revisions whose copies the pass brought down: held here, even where the
    // copy was edited here since.
    void HeldDownloads(const FakeModel& model, const PassReport& report, const HeldTree& heldBefore,
                       const HeldTree& heldAfter) {
        const std::string_view downloaded = synchost::report::kDownloaded;
        for (const std::string& line : report.transfers) {
            if (!line.starts_with(downloaded)) {
                continue;
            }
            const std::string path = line.substr(downloaded.size());
            for (const HeldTree* held : {&heldAfter, &heldBefore}) {
                const auto item = held->items.find(path);
                const auto record = item == held->items.end() ? model.records.end()
                                                              : model.records.find(item->second);
                const auto revision = record == model.records.end()
                                          ? ledger_.othersRevisions.end()
                                          : ledger_.othersRevisions.find(record->first);
                if (revision != ledger_.othersRevisions.end() &&
                    revision->second.hash == BytesHash(DocumentOf(record->second))) {
                    ledger_.othersRevisions.erase(revision);
                }
            }
        }
    }

    // The pass's line in the story, and the faults of the program itself.
    void Judge(int pass, const PassReport& report, std::int64_t requests) {
        std::string line = "pass " + std::to_string(pass) + ": ";
        line += report.signal != 0 ? "signal " + std::to_string(report.signal)
                                   : "exit " + std::to_string(report.exitCode);
        line += ", " + std::to_string(requests) + " requests, " + std::to_string(report.downloads) +
                " downloads, " + std::to_string(report.uploads) + " uploads, " +
                std::to_string(report.deletions) + " deletions, " +
                std::to_string(report.conflicts.size()) + " conflicts, " +
                std::to_string(report.failures.size()) + " failures";
        ledger_.story.push_back(line);
        for (std::size_t i = 0; i < report.failures.size() && i < 5; ++i) {
            ledger_.story.push_back("  " + report.failures[i]);
        }
        const std::string which = "pass " + std::to_string(pass);
        if (report.hung) {
            violations_.push_back(
                {Invariant::Program, which + " hung: killed after " +
                                         std::to_string(options_.passLimit.count()) + " s"});
        } else if (report.signal != 0 && !killed_) {
            violations_.push_back(
                {Invariant::Program, which + " ended by signal " + std::to_string(report.signal)});
        } else if (report.exitCode == 2 && !destinationRemoved_) {
            violations_.push_back({Invariant::Program, which + " refused to start: " + report.err});
        }
        // A failure line carries the service's message, not its whole reply (judged with the
        // refused deletions' answers, whose lines show it first).
        for (const std::string& failure : Has(options_.kinds, Kind::DeleteRefusedAnswers)
                                              ? report.failures
                                              : std::vector<std::string>{}) {
            if (failure.find("\"ResponseStatus\"") != std::string::npos) {
                violations_.push_back(
                    {Invariant::Program, which +
                                             " printed the service's whole reply where its "
                                             "message belongs: " +
                                             failure});
                break;
            }
        }
        for (const char* sanitizer : {"AddressSanitizer", "runtime error:", "LeakSanitizer"}) {
            if (report.err.find(sanitizer) != std::string::npos) {
                violations_.push_back({Invariant::Program, which + " reported a sanitizer error (" +
                                                               sanitizer + "); see its output"});
                keep_ = true;
            }
        }
    }

    void Settle() {
        {
            auto model = service_.Model();
            std::lock_guard guard(ledger_.lock);
            server_.CheckInAll(*model, ledger_);
            aimed_.RemoveLinks(ledger_);
        }
        RetitleThenDelete();
        SettleFirstHost();
        // Each machine takes what the other sent.
        for (int round = 0; second_ && round < 3 && SettleSecondHost(); ++round) {
            SettleFirstHost();
        }
    }

    void SettleFirstHost() {
        for (int pass = 1; pass <= kSettlePasses; ++pass) {
            if (Pass(true)) {
                return;
            }
            DeleteAsTold();
        }
        std::string text = "none of " + std::to_string(kSettlePasses) +
                           " passes with faults off was quiet; the last one:";
        for (const std::string& line : lastUnquiet_) {
            text += "\n    " + line;
        }
        violations_.push_back({Invariant::Quiet, text});
    }

    // The files the last pass held back as their record, found filed elsewhere, holds other
    // bytes now (another user revised it), asking the user to keep one and delete the other:
    // the user keeps the record, and deletes the file here.
    void DeleteAsTold() {
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const HeldTree held = ReadHeldTree(destination_);
        for (const std::string& path : lastPass_.toChoose) {
            if (fs::is_regular_file(destination_ + "/" + path)) {
                ledger_.story.push_back("here: as the pass asked, its record kept and");
                local_.Delete(path, held, *model, ledger_);
            }
        }
    }

    // With delete-retitled, before the passes of the end: a copy's record retitled on the
    // server, a pass (faults off) to take that, then the copy deleted here, which the passes of
    // the end must delete on the server.
    void RetitleThenDelete() {
        ScenarioRandom random = retitleRandom_.Fork();
        if (!Has(options_.kinds, Kind::DeleteRetitled)) {
            return;
        }
        std::int64_t uri = 0;
        {
            auto model = service_.Model();
            std::lock_guard guard(ledger_.lock);
            const HeldTree held = ReadHeldTree(destination_);
            const std::vector<std::string> copies = CopiesWhereFiled(*model, held);
            if (copies.empty()) {
                return;
            }
            uri = held.items.at(random.Pick(copies));
            Snapshot(*model, held);
            server_.StepClock(*model, random);
            server_.Retitle(*model, random, ledger_, uri);
            Snapshot(*model, held);
        }
        Pass(true);
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        if (!ledger_.retitleTaken.contains(uri)) {
            return;
        }
        const HeldTree held = ReadHeldTree(destination_);
        const std::vector<std::string> copies = CopiesWhereFiled(*model, held);
        for (const std::string& path : held.PathsOf(uri)) {
            if (std::find(copies.begin(), copies.end(), path) != copies.end()) {
                ledger_.story.push_back("delete-retitled: " + path +
                                        " deleted here, its record's retitle taken");
                local_.Delete(path, held, *model, ledger_);
                ledger_.deletionsDue[uri] = path;
                reached_.insert(std::string(KindName(Kind::DeleteRetitled)));
                return;
            }
        }
    }

    // The untouched copies held where the server files them.
    std::vector<std::string> CopiesWhereFiled(const FakeModel& model, const HeldTree& held) const {
        std::vector<std::string> copies = UntouchedCopies(model);
        std::erase_if(copies,
                      [&](const std::string& path) { return !HeldWhereFiled(model, held, path); });
        return copies;
    }

    // The held copies here (regular files with their record's bytes) of records with a
    // document, changed on neither side since the last clean pass, that the service would
    // delete (not checked out to another user, finalized, or not this user's to delete).
    std::vector<std::string> UntouchedCopies(const FakeModel& model) const {
        std::vector<std::string> copies;
        const HeldTree held = ReadHeldTree(destination_);
        for (const auto& [path, bytes] : LocalFiles()) {
            const auto item = held.items.find(path);
            const auto record =
                item == held.items.end() ? model.records.end() : model.records.find(item->second);
            std::error_code error;
            if (record != model.records.end() && record->second.document &&
                *record->second.document == bytes && !ledger_.touchedHere.contains(path) &&
                !ledger_.touchedOnServer.contains(item->second) &&
                fakeservice::DeletionRefusal(model, record->second).empty() &&
                fs::is_regular_file(fs::symlink_status(destination_ + "/" + path, error))) {
                copies.push_back(path);
            }
        }
        return copies;
    }

    void CheckEnd() {
        const HeldTree held = ReadHeldTree(destination_);
        if (!held.read) {
            violations_.push_back(
                {Invariant::Program, "the host's state does not read at the end: " + held.error});
            return;
        }
        const std::map<std::string, std::string> local = LocalFiles();
        const std::set<std::string> folders = LocalFolders();
        auto model = service_.Model();
        std::lock_guard guard(ledger_.lock);
        const std::map<std::string, std::string> elsewhere =
            second_ ? second_->Files() : std::map<std::string, std::string>();
        for (Violation& violation :
             CheckFinal({*model, held, local, folders, ledger_, lastPass_, &elsewhere})) {
            violations_.push_back(std::move(violation));
        }
        if (second_) {
            for (Violation& violation : second_->CheckConverged(*model)) {
                violations_.push_back(std::move(violation));
            }
        }
        for (std::vector<Violation> found :
             {aimed_.CheckOutside(), aimed_.CheckModes(held, ledger_)}) {
            for (Violation& violation : found) {
                violations_.push_back(std::move(violation));
            }
        }
    }

    const ScenarioOptions& options_;
    std::string folder_;
    std::string destination_;
    bool keep_ = false;
    bool incrementalListing_ = false;
    ScenarioRandom repositoryRandom_{0};
    ScenarioRandom settingsRandom_{0};
    ScenarioRandom stepsRandom_{0};
    ScenarioRandom changeRandom_{0};
    ScenarioRandom faultRandom_{0};
    ScenarioRandom clockRandom_{0};
    ScenarioRandom renameRandom_{0};
    ScenarioRandom matterRandom_{0};  // which containers of the repository are matters
    ScenarioRandom aimedRandom_{0};
    ScenarioRandom shimRandom_{0};
    ScenarioRandom massRandom_{0};  // the mass deletions here
    ScenarioRandom raceRandom_{0};  // the revisions racing a deletion's proof read
    bool massDeleted_ = false;
    std::vector<std::string> massDeletedHere_;  // the paths the mass deletion here took
    ScenarioRandom downloadKillRandom_{0};
    ScenarioRandom raceAimRandom_{0};      // the slow races aimed at passes with deletions to send
    ScenarioRandom moveBackRandom_{0};     // the folders moved away for a pass and back
    ScenarioRandom retitleRandom_{0};      // the retitle and deletion before the passes of the end
    ScenarioRandom errorAfterRandom_{0};   // the service's errors after it acted on a write
    ScenarioRandom sameUserRandom_{0};     // this user's records from elsewhere
    ScenarioRandom metadataRandom_{0};     // another user's changes that keep the document
    ScenarioRandom moveBetweenRandom_{0};  // containers moved between synced folders
    ScenarioRandom deleteSendRandom_{0};   // deletions here while a folder's changes go up
    ScenarioRandom sameUserOldRandom_{0};  // this user's old records moved in
    ScenarioRandom partsRandom_{0};        // the closed containers and their last parts
    ScenarioRandom busyAfterRandom_{0};    // the service's 503s after it acted on a write
    ScenarioRandom folderGoneRandom_{0};   // folders removed or renamed here during a pass
    ScenarioRandom massSendRandom_{0};     // the mass deletions here during a pass
    // The records a race at a proof read changed in this pass (read by the races' matches, on
    // the fake's thread, without the ledger's lock).
    mutable std::mutex racedLock_;
    std::set<std::int64_t> racedInPass_;
    bool massLanded_ = false;         // the last pass's mass deletion here landed
    ScenarioRandom massSendDraw_{0};  // the draws of the one to land in the next pass
    ScenarioRandom secondRandom_{0};  // the same user's second machine
    // The copies deleted here for another user's metadata change at their proof read, and the
    // draws of the pass's race.
    ScenarioRandom metadataAimRandom_{0};
    ScenarioRandom folderGoneAimRandom_{0};  // copies deleted here for a folder taken away
    ScenarioRandom errorAimRandom_{0};       // files added here for the errors after a write
    ScenarioRandom refreshKillRandom_{0};    // the kills right after a refresh's move
    ScenarioRandom guardedPassRandom_{0};    // the guarded passes left without faults
    ScenarioRandom refusedRandom_{0};  // copies deleted here whose deletion the service refuses
    ScenarioRandom refusedAnswerRandom_{0};  // how a refused deletion is answered
    ScenarioRandom removalRandom_{0};        // folders removed here file by file in a pass
    ScenarioRandom swapRandom_{0};           // the destination swapped as a pass starts
    ScenarioRandom outageRandom_{0};         // outages of the document store
    ScenarioRandom restoreRandom_{0};        // earlier versions restored by another client
    std::optional<ScenarioRandom> metadataAim_;
    std::optional<ScenarioRandom> folderGone_;  // the draws of the pass's folder taken away
    ScenarioRandom destinationGoneRandom_{0};   // the destination removed here during a pass
    // The pass has changes here or on the server scheduled while it runs that may act while the
    // destination is away (none is taken away then: they would change what is not where the
    // program looks). Those that act only on a copy they find here are not counted.
    bool changesDuringPass_ = false;
    std::optional<ScenarioSecondHost> second_;
    std::optional<HostPass> secondPass_;
    int secondPasses_ = 0;
    std::int64_t secondExpected_ = kFirstExpectedRequests;
    fakeservice::FakeServiceSchedule schedule_;
    ScenarioServer server_;
    ScenarioLocal local_;
    ScenarioAimed aimed_;
    ScenarioFolderAside aside_;
    ScenarioDestinationAway destinationAway_;
    ScenarioRemovalUnderWay removal_;
    ScenarioDestinationSwap swap_;
    // The pass removed the destination (removal-under-way): it may stop as its state went.
    bool destinationRemoved_ = false;
    // The preloaded library swaps the destination as the pass's program loads its library.
    bool swapAtLoad_ = false;
    // The deletions refused otherwise than with the service's 500: the answer, what it is.
    std::map<std::int64_t, std::pair<fakeservice::FakeFailure, std::string>> refusedAnswers_;
    // The passes the document store's outage still lasts, and the records made in it.
    int outagePasses_ = 0;
    std::shared_ptr<std::set<std::int64_t>> outageMade_ =
        std::make_shared<std::set<std::int64_t>>();
    ScenarioLedger ledger_;
    std::optional<HostPass> pass_;
    std::atomic<int> pid_{0};
    std::atomic<bool> killed_{false};
    std::optional<std::int64_t> killedUpload_;  // the record of a change upload a kill cut off
    bool lagged_ = false;  // a listing page of the pass left out a record that is there
    std::int64_t expectedRequests_ = kFirstExpectedRequests;
    std::int64_t expectedRenames_ = 1;
    std::int64_t expectedRemovals_ = 1;
    int actionEdits_ = 0;
    // This pass's log of the preloaded library's edit (none when it has none), the bytes it
    // appends, and the edit once told.
    std::string shimEditLog_;
    std::string shimEditBytes_;
    std::optional<LocalWork> shimEdit_;
    std::int64_t expectedDownloads_ = 1;
    int downloadEdits_ = 0;
    std::set<std::string> reached_;
    int passes_ = 0;
    PassReport lastPass_;
    std::set<std::string> keptHere_;
    std::vector<std::string> lastUnquiet_;
    std::vector<Violation> violations_;
    std::string password_;  // the service URL's; empty: it has none
    // Last: its threads stop before the rest goes.
    fakeservice::FakeServiceApi service_;
};

}  // namespace

ScenarioOutcome RunScenario(const ScenarioOptions& options) {
    return ScenarioRun(options).Run();
}

}  // namespace torture
