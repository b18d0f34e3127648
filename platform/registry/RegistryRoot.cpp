/*
 * Keeps one root's tree in step with its file. Current reloads when both the watch and the file
 * report a change. Update locks the file, reloads it, edits a clone and writes it before making it
 * current. Each swap hands the handle records to the new tree, so handles follow their keys.
 */
#include "platform/registry/RegistryRoot.h"

#include <cerrno>
#include <cstring>

#include "platform/registry/RegistryFileParser.h"
#include "platform/registry/RegistryFileWriter.h"
#include "platform/registry/RegistryLog.h"

namespace platform {

RegistryRoot::RegistryRoot(std::u16string name, std::string path, bool perUser,
                           RegistryWatch& watch, std::size_t watchIndex)
    : name_(std::move(name)),
      file_(std::move(path), perUser),
      watch_(watch),
      watchIndex_(watchIndex),
      tree_(std::make_unique<RegistryKey>()) {}

RegistryKey& RegistryRoot::Current() {
    if (watch_.MayHaveChanged(watchIndex_) && file_.Changed()) {
        Load();
    }
    return *tree_;
}

LONG RegistryRoot::Update(const Change& change) {
    PosixFile lock;
    if (const LONG error = file_.Lock(lock)) {
        return error;
    }
    Load();
    // A file that could not be read or parsed is never overwritten by a tree that only reads as
    // empty.
    if (readError_ != ERROR_SUCCESS) {
        LogRegistryError(Path() + " is left unchanged, as it could not be read");
        return readError_;
    }
    std::unique_ptr<RegistryKey> copy = tree_->Clone();
    bool changed = false;
    const LONG error = change(*copy, changed);
    // On failure or no change nothing is written and tree_ stays as loaded.
    if (error != ERROR_SUCCESS || !changed) {
        return error;
    }
    if (const LONG writeError = file_.Replace(RegistryFileWriter::Write(*copy, name_, format_))) {
        return writeError;
    }
    // The copy becomes current only after the write succeeded. Records of keys the change removed
    // stay in the old tree, which the assignment destroys, so their handles read as deleted.
    RegistryKey::TransferStates(*tree_, *copy);
    tree_ = std::move(copy);
    return ERROR_SUCCESS;
}

void RegistryRoot::Load() {
    auto tree = std::make_unique<RegistryKey>();
    std::string content;
    int error = 0;
    // Reset first, so a good read clears an earlier failure.
    readError_ = ERROR_SUCCESS;
    format_ = RegistryFileFormat();
    switch (file_.Read(content, error)) {
        case RegistryFile::ReadResult::Missing:
            break;
        case RegistryFile::ReadResult::Failed:
            LogRegistryError("cannot read " + Path() + ": " + std::strerror(error) +
                             "; it reads as empty");
            readError_ = error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
            break;
        case RegistryFile::ReadResult::Read: {
            std::string why;
            if (!RegistryFileParser::Parse(content, name_, *tree, why, format_)) {
                LogRegistryError(Path() + " is malformed (" + why +
                                 "); it reads as empty and is not overwritten");
                tree = std::make_unique<RegistryKey>();
                readError_ = ERROR_REGISTRY_CORRUPT;
            }
            break;
        }
    }
    // Records move even into an empty tree; those whose keys are gone are nulled when the old tree
    // dies.
    RegistryKey::TransferStates(*tree_, *tree);
    tree_ = std::move(tree);
}

}  // namespace platform
