#include "synchost/StateJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "synchost/DurableFile.h"

namespace synchost {
namespace {

std::string FilePath(const std::string& folder) {
    return folder + "/" + std::string(StateJournal::kFileName);
}

// One line of JSON text.
std::string Line(const Json::Value& json) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["precision"] = 17;  // every double read back bit for bit
    return Json::writeString(writer, json) + "\n";
}

bool ParseObject(std::string_view text, Json::Value& json) {
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &json, nullptr) && json.isObject();
}

}  // namespace

StateJournal::Outcome StateJournal::Read(const std::string& folder, std::uint64_t generation,
                                         std::vector<Json::Value>& entries, std::string& error) {
    entries.clear();
    std::string text;
    const std::string path = FilePath(folder);
    const ReadOutcome read = ReadWhole(path, text, error);
    if (read != ReadOutcome::Read) {
        return read == ReadOutcome::Missing ? Outcome::Read : Outcome::Unreadable;
    }
    int line = 0;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        Json::Value json;
        if (!ParseObject(std::string_view(text).substr(start, end - start), json)) {
            error = path + ": line " + std::to_string(line + 1) + " is not a JSON object";
            return Outcome::Damaged;
        }
        if (line++ > 0) {
            entries.push_back(std::move(json));
        } else if (!json["generation"].isUInt64() || json["generation"].asUInt64() != generation) {
            return Outcome::Read;  // the journal of another state
        }
    }
    return Outcome::Read;
}

bool StateJournal::Start(const std::string& folder, std::uint64_t generation, std::string& error) {
    const std::string path = FilePath(folder);
    file_ = CreateAnew(path, O_WRONLY | O_APPEND);
    if (!file_.IsOpen()) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    Json::Value head(Json::objectValue);
    head["generation"] = Json::UInt64{generation};
    if (!AppendDurably(file_.Descriptor(), Line(head), error) || !SyncFolderOf(path, error)) {
        file_ = platform::PosixFile();
        return false;
    }
    return true;
}

bool StateJournal::Append(const Json::Value& entry, std::string& error) {
    return AppendDurably(file_.Descriptor(), Line(entry), error);
}

void StateJournal::Remove(const std::string& folder) {
    file_ = platform::PosixFile();
    // One left behind belongs to an older generation, and is passed over.
    ::unlink(FilePath(folder).c_str());
}

}  // namespace synchost
