#include "synchost/FolderMarks.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/text/CodePage.h"

namespace synchost {
namespace {

constexpr char16_t kSending[] = u"KIVOSyncHost.Sending";
constexpr char16_t kPlacing[] = u"KIVOSyncHost.Placing";
constexpr char16_t kRemoving[] = u"KIVOSyncHost.Removing";
constexpr char16_t kKeptConflicts[] = u"KIVOSyncHost.KeptConflicts";
constexpr char16_t kReadErrors[] = u"KIVOSyncHost.ReadErrors";

// The JSON object kept under `name`; null when there is none or it is not one.
Json::Value ReadObject(const HostPropertyMap& map, const char16_t* name) {
    const std::string text = platform::Utf16ToUtf8(map.Str(name).value_or(u""));
    Json::Value json;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &json, nullptr) ||
        !json.isObject()) {
        return Json::Value();
    }
    return json;
}

// The stamp of a file being let go (inode, size, modification time); inode 0 when there is none.
FileStamp ReadStamp(const Json::Value& json) {
    if (!json.isObject() || !json["inode"].isUInt64() || !json["size"].isUInt64() ||
        !json["modified"].isInt64()) {
        return {};
    }
    return {.size = json["size"].asUInt64(),
            .modified = json["modified"].asInt64(),
            .inode = json["inode"].asUInt64()};
}

void WriteObject(HostPropertyMap& map, const char16_t* name, const Json::Value& json) {
    if (json.empty()) {
        map.Remove(name);
        return;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    map.SetStr(name, platform::Utf8ToUtf16(Json::writeString(writer, json)));
}

// The names of a mark kept before marks had hashes: file names joined by "/".
SendingMarkMap ReadOldMarks(const std::string& text) {
    SendingMarkMap marks;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (end > start) {
            marks[text.substr(start, end - start)] = {};
        }
        start = end + 1;
    }
    return marks;
}

// As the filter's name cleaner takes it: white space at either end of a name goes.
bool IsWhiteSpace(char16_t unit) {
    if (unit < 0x80) {
        return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
    }
    static constexpr std::u16string_view kOthers =
        u"\u0085\u00a0\u1680\u2028\u2029\u202f\u205f\u3000";
    return (unit >= 0x2000 && unit <= 0x200a) || kOthers.find(unit) != std::u16string_view::npos;
}

// A file and a record its upload may have made; `sameBytes` and `sameName` break ties. A record
// `unread` may hold any bytes: it is never taken, and no name decides beside it.
struct Candidate {
    const std::string* file;
    std::size_t record;
    bool sameBytes;
    bool sameName;
    bool unread;
};

bool IsTaken(std::size_t record, const std::map<std::string, std::size_t>& taken) {
    return std::any_of(taken.begin(), taken.end(),
                       [&](const auto& pair) { return pair.second == record; });
}

// The candidates of `all` that `belongs` keeps, narrowed as ties are broken: to those with the
// bytes sent when any has them, then to those with the name when any has it.
template <class Belongs>
std::vector<const Candidate*> Choices(const std::vector<Candidate>& all, Belongs belongs) {
    std::vector<const Candidate*> choices;
    for (const Candidate& candidate : all) {
        if (belongs(candidate)) {
            choices.push_back(&candidate);
        }
    }
    for (const auto tie : {&Candidate::sameBytes, &Candidate::sameName}) {
        if (tie == &Candidate::sameName &&
            std::any_of(choices.begin(), choices.end(),
                        [](const Candidate* c) { return c->unread; })) {
            break;
        }
        if (std::any_of(choices.begin(), choices.end(),
                        [&](const Candidate* c) { return c->*tie; })) {
            std::erase_if(choices, [&](const Candidate* c) { return !(c->*tie); });
        }
    }
    return choices;
}

// True when `candidate`'s record is its file's one choice, and its file the record's, among the
// files and records not paired yet.
bool IsOnlyChoice(const std::vector<Candidate>& all, const Candidate& candidate,
                  const std::map<std::string, std::size_t>& taken) {
    const auto ofFile = Choices(all, [&](const Candidate& other) {
        return *other.file == *candidate.file && !IsTaken(other.record, taken);
    });
    const auto ofRecord = Choices(all, [&](const Candidate& other) {
        return other.record == candidate.record && !taken.contains(*other.file);
    });
    return !candidate.unread && ofFile.size() == 1 && ofFile.front() == &candidate &&
           ofRecord.size() == 1 && ofRecord.front() == &candidate;
}

// The files of `marks` not paired yet that went with the same bytes, where every record left
// that any of them may have made holds those bytes: any pairing of them loses nothing, so they
// are paired in order, each with a record it may have made.
void PairEqualBytes(const SendingMarkMap& marks, const std::vector<Candidate>& all,
                    std::map<std::string, std::size_t>& taken) {
    std::map<std::string, std::vector<const Candidate*>> byHash;
    for (const Candidate& candidate : all) {
        if (!taken.contains(*candidate.file) && !IsTaken(candidate.record, taken)) {
            byHash[marks.at(*candidate.file).hash].push_back(&candidate);
        }
    }
    for (const auto& [hash, group] : byHash) {
        if (hash.empty() || !std::all_of(group.begin(), group.end(),
                                         [](const Candidate* c) { return c->sameBytes; })) {
            continue;
        }
        for (const Candidate* candidate : group) {
            if (!taken.contains(*candidate->file) && !IsTaken(candidate->record, taken)) {
                taken[*candidate->file] = candidate->record;
            }
        }
    }
}

}  // namespace

SendingMarkMap SendingMarks(const HostPropertyMap& folderMap) {
    const Json::Value json = ReadObject(folderMap, kSending);
    if (json.isNull()) {
        return ReadOldMarks(platform::Utf16ToUtf8(folderMap.Str(kSending).value_or(u"")));
    }
    SendingMarkMap marks;
    for (const std::string& name : json.getMemberNames()) {
        const Json::Value& mark = json[name];
        // "misses" of old marks counted listings; an answered listing decides now.
        if (mark.isObject() && mark["hash"].isString() && mark["after"].isString() &&
            (mark["sentAs"].isNull() || mark["sentAs"].isString())) {
            marks[name] = {mark["hash"].asString(), mark["after"].asString(),
                           mark["sentAs"].asString(), ReadStamp(mark["lettingGo"])};
        }
    }
    return marks;
}

void SetSendingMarks(HostPropertyMap& folderMap, const SendingMarkMap& marks) {
    Json::Value json(Json::objectValue);
    for (const auto& [name, mark] : marks) {
        json[name]["hash"] = mark.hash;
        json[name]["after"] = mark.after;
        if (!mark.sentAs.empty()) {
            json[name]["sentAs"] = mark.sentAs;
        }
        if (mark.lettingGo.inode != 0) {
            Json::Value& stamp = json[name]["lettingGo"];
            stamp["inode"] = Json::UInt64{mark.lettingGo.inode};
            stamp["size"] = Json::UInt64{mark.lettingGo.size};
            stamp["modified"] = Json::Int64{mark.lettingGo.modified};
        }
    }
    WriteObject(folderMap, kSending, json);
}

namespace {

// The name the filter gave the record of the file `name` marked with `mark`, as it was sent.
std::string SentName(const std::string& name, const SendingMark& mark) {
    return RecordNameOf(mark.sentAs.empty() ? name : mark.sentAs);
}

}  // namespace

bool MayHaveMade(const std::string& name, const SendingMark& mark, const ListedRecord& record) {
    const bool byThisUser = !record.creator.empty() && record.creator == record.user;
    const bool sinceMark = !record.created.empty() && record.created >= mark.after;
    // A mark without a time asks no search, which alone reads first revisions: one not read
    // was never asked for, and its record is not taken for the file's.
    const bool holdsSent = record.revision == 1 ? record.hash == mark.hash
                           : record.firstHash   ? *record.firstHash == mark.hash
                                                : !mark.after.empty();
    // The service may refuse for as long as it likes the reads of the record the upload made (a
    // document store that fails): under the name the file went as, it stays the file's.
    const bool ownUnreadable =
        record.readRefused && !mark.after.empty() && record.fileName == SentName(name, mark);
    return byThisUser && sinceMark &&
           (record.readLater || ownUnreadable || (!record.hash.empty() && holdsSent));
}

SentPairs PairSent(const SendingMarkMap& marks, const std::vector<ListedRecord>& records) {
    // Every file with every record its upload may have made.
    std::vector<Candidate> candidates;
    for (const auto& [name, mark] : marks) {
        for (std::size_t index = 0; index < records.size(); ++index) {
            if (MayHaveMade(name, mark, records[index])) {
                const ListedRecord& record = records[index];
                candidates.push_back({&name, index, !mark.hash.empty() && mark.hash == record.hash,
                                      record.fileName == SentName(name, mark), record.readLater});
            }
        }
    }
    SentPairs pairs;
    for (bool paired = true; paired;) {
        paired = false;
        for (const Candidate& candidate : candidates) {
            if (!pairs.taken.contains(*candidate.file) &&
                IsOnlyChoice(candidates, candidate, pairs.taken)) {
                pairs.taken[*candidate.file] = candidate.record;
                paired = true;
            }
        }
    }
    PairEqualBytes(marks, candidates, pairs.taken);
    // A record left over may be the file's of any candidate left over.
    for (const Candidate& candidate : candidates) {
        if (!pairs.taken.contains(*candidate.file) && !IsTaken(candidate.record, pairs.taken)) {
            pairs.unsure.insert(*candidate.file);
            if (candidate.unread) {
                pairs.unread.insert(*candidate.file);
            }
        }
    }
    return pairs;
}

std::string RecordNameOf(const std::string& name) {
    std::u16string valid = platform::Utf8ToUtf16(name);
    static constexpr std::u16string_view kNotInNames = u"\"*/:<>?\\|";
    for (char16_t& unit : valid) {
        if (unit < u' ' || kNotInNames.find(unit) != std::u16string_view::npos) {
            unit = u' ';
        }
    }
    const auto first = std::find_if_not(valid.begin(), valid.end(), IsWhiteSpace);
    const auto last = std::find_if_not(valid.rbegin(), valid.rend(), IsWhiteSpace).base();
    valid = first < last ? std::u16string(first, last) : std::u16string();
    if (valid.empty() || valid.front() == u'.') {
        valid.insert(0, u"Untitled");
    }
    const std::size_t dot = valid.rfind(u'.');
    if (dot == std::u16string::npos) {
        return platform::Utf16ToUtf8(valid);
    }
    std::u16string extension = valid.substr(dot + 1);
    for (char16_t& unit : extension) {
        unit = unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit;
    }
    const std::u16string title = valid.substr(0, dot);
    return platform::Utf16ToUtf8(extension.empty() ? title : title + u"." + extension);
}

PlacingMarkMap PlacingMarks(const HostPropertyMap& folderMap) {
    PlacingMarkMap marks;
    const Json::Value json = ReadObject(folderMap, kPlacing);
    for (const std::string& name :
         json.isNull() ? std::vector<std::string>() : json.getMemberNames()) {
        const Json::Value& mark = json[name];
        if (mark.isString()) {
            marks[name] = {mark.asString()};  // of old: the hash alone
        } else if (mark.isObject() && mark["hash"].isString() && mark["revision"].isString() &&
                   mark["record"].isString()) {
            marks[name] = {mark["hash"].asString(), mark["revision"].asString(),
                           mark["record"].asString(), mark["map"],
                           mark["inode"].isUInt64() ? mark["inode"].asUInt64() : 0};
        }
    }
    return marks;
}

void SetPlacingMarks(HostPropertyMap& folderMap, const PlacingMarkMap& marks) {
    Json::Value json(Json::objectValue);
    for (const auto& [name, mark] : marks) {
        json[name]["hash"] = mark.hash;
        json[name]["revision"] = mark.revision;
        json[name]["record"] = mark.record;
        if (!mark.map.isNull()) {
            json[name]["map"] = mark.map;
        }
        if (mark.inode != 0) {
            json[name]["inode"] = Json::UInt64{mark.inode};
        }
    }
    WriteObject(folderMap, kPlacing, json);
}

namespace {

// The names kept under `mark` as the members of an object.
std::set<std::string> NamesMarked(const HostPropertyMap& folderMap, const char16_t* mark) {
    std::set<std::string> names;
    const Json::Value json = ReadObject(folderMap, mark);
    for (const std::string& name :
         json.isNull() ? std::vector<std::string>() : json.getMemberNames()) {
        names.insert(name);
    }
    return names;
}

void MarkNames(HostPropertyMap& folderMap, const char16_t* mark,
               const std::set<std::string>& names) {
    Json::Value json(Json::objectValue);
    for (const std::string& name : names) {
        json[name] = true;
    }
    WriteObject(folderMap, mark, json);
}

}  // namespace

std::set<std::string> RemovingMarks(const HostPropertyMap& folderMap) {
    return NamesMarked(folderMap, kRemoving);
}

void SetRemovingMarks(HostPropertyMap& folderMap, const std::set<std::string>& names) {
    MarkNames(folderMap, kRemoving, names);
}

std::set<std::string> KeptConflicts(const HostPropertyMap& folderMap) {
    return NamesMarked(folderMap, kKeptConflicts);
}

void SetKeptConflicts(HostPropertyMap& folderMap, const std::set<std::string>& paths) {
    MarkNames(folderMap, kKeptConflicts, paths);
}

std::set<std::string> ReadErrors(const HostPropertyMap& folderMap) {
    return NamesMarked(folderMap, kReadErrors);
}

void SetReadErrors(HostPropertyMap& folderMap, const std::set<std::string>& records) {
    MarkNames(folderMap, kReadErrors, records);
}

}  // namespace synchost
