/*
 * Writes and reads the journal file next to the state. Start creates it anew with a head line
 * holding the generation, Append adds one JSON object per line with each write made durable, and
 * Read parses it back, dropping everything unless the head names the expected generation. IsIn
 * compares the open descriptor's inode with the file now at the name, so Abandon removes the file
 * only while it is still the one this object wrote, whereas Remove unlinks whatever is at the
 * name.
 */
#include "synchost/StateJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "synchost/DurableFile.h"
#include "synchost/FileStamp.h"

namespace synchost {
namespace {

HostFile FileIn(int folder, const std::string& folderPath) {
    return HostFile::In(folder, folderPath, StateJournal::kFileName);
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
    // A parse failure and a value that is not an object are both rejected; passing nullptr
    // discards the parser's messages.
    return reader->parse(text.data(), text.data() + text.size(), &json, nullptr) && json.isObject();
}

}  // namespace

StateJournal::Outcome StateJournal::Read(int folder, const std::string& folderPath,
                                         std::uint64_t generation,
                                         std::vector<Json::Value>& entries, std::string& error) {
    // Cleared first so that no outcome returns stale entries.
    entries.clear();
    std::string text;
    const HostFile file = FileIn(folder, folderPath);
    std::uint64_t inode = 0;
    const ReadOutcome read = ReadWhole(file, text, inode, error);
    if (read != ReadOutcome::Read) {
        // No journal is a normal Read with no entries; any other failed read is Unreadable.
        return read == ReadOutcome::Missing ? Outcome::Read : Outcome::Unreadable;
    }
    int line = 0;
    // Only lines that end in "\n" are parsed: for "H\nA\nB" the head and A are read, and the
    // unfinished B is never reached.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        Json::Value json;
        if (!ParseObject(std::string_view(text).substr(start, end - start), json)) {
            error = file.shown + ": line " + std::to_string(line + 1) + " is not a JSON object";
            return Outcome::Damaged;
        }
        if (line++ > 0) {
            entries.push_back(std::move(json));
        } else if (!json["generation"].isUInt64() || json["generation"].asUInt64() != generation) {
            // Reached only on the head line, so `entries` is still empty when another generation's
            // journal is passed over.
            return Outcome::Read;  // the journal of another state
        }
    }
    return Outcome::Read;
}

bool StateJournal::Start(int folder, const std::string& folderPath, std::uint64_t generation,
                         std::string& error) {
    const HostFile file = FileIn(folder, folderPath);
    file_ = CreateAnew(file, O_WRONLY | O_APPEND);
    if (!file_.IsOpen()) {
        error = file.shown + ": " + std::strerror(errno);
        return false;
    }
    Json::Value head(Json::objectValue);
    head["generation"] = Json::UInt64{generation};
    // The folder is synced too, so the file's name lasts as well as its bytes; on failure the
    // descriptor is dropped so the journal does not count as started.
    if (!AppendDurably(file_.Descriptor(), Line(head), error) || !SyncFolderOf(file, error)) {
        file_ = platform::PosixFile();
        return false;
    }
    return true;
}

bool StateJournal::Append(const Json::Value& entry, std::string& error) {
    // Does not check IsStarted; Start must have succeeded first.
    return AppendDurably(file_.Descriptor(), Line(entry), error);
}

bool StateJournal::IsIn(int folder) const {
    struct stat opened {};
    // st_nlink > 0 rules out a file unlinked since it was opened; the inode comparison rules out a
    // different file now at the name.
    return ::fstat(file_.Descriptor(), &opened) == 0 && opened.st_nlink > 0 &&
           LookAt(folder, std::string(kFileName)).stamp.inode == opened.st_ino;
}

void StateJournal::Remove(int folder) {
    // Closed first; the unlink then takes whatever file bears the name.
    file_ = platform::PosixFile();
    // One left behind belongs to an older generation, and is passed over.
    ::unlinkat(folder, std::string(kFileName).c_str(), 0);
}

void StateJournal::Abandon(int folder) {
    // When the name now holds another file, that file is left in place and only this descriptor is
    // closed.
    if (IsStarted() && IsIn(folder)) {
        ::unlinkat(folder, std::string(kFileName).c_str(), 0);
    }
    file_ = platform::PosixFile();
}

}  // namespace synchost
