#include "synchost/HeldDocument.h"

#include <algorithm>

#include "hostapi/PropertyNames.h"
#include "platform/text/CodePage.h"
#include "synchost/ContentHash.h"

namespace synchost {
namespace {

// A download that a stopped run moved into place before it kept the item: a file that holds its
// bytes (`hash`) is that revision's copy, and the base takes it. Decided once the hash is known.
void TakePlaced(HeldItem& item, const std::string& hash) {
    if (item.placing.hash.empty() || hash.empty()) {
        return;
    }
    if (hash == item.placing.hash) {
        item.base = item.placing;
    }
    item.placing = {};
}

}  // namespace

LocalLook LookAtLocal(HeldItem& item, const LocalTree& tree) {
    LocalLook local{tree.LookAt(item.path)};
    if (local.file.kind == LocalFile::Kind::Missing) {
        // A placed download stays known while its file is away (its folder renamed here and
        // put back): its bytes are a revision the server held.
        local.side = LocalSide::Missing;
        return local;
    }
    if (local.file.kind != LocalFile::Kind::Regular) {
        return local;
    }
    const bool keptBefore =
        item.stampHash.empty() && SameAsKeptBefore(local.file.stamp, item.stamp);
    const bool kept = local.file.stamp == item.stamp;
    if (kept) {
        local.hash = item.stampHash;
    } else if (const std::optional<StampedHash> stamped = StampedHashOf(tree, item.path)) {
        item.stamp = stamped->stamp;
        item.stampHash = stamped->hash;
        local.file.stamp = stamped->stamp;
        local.hash = stamped->hash;
    }
    TakePlaced(item, local.hash);
    // An unknown hash is a change, unless the base's is unknown too and the stamp is the one
    // the host kept (a state written before documents had a base; its stamp may be of before
    // stamps had a change time and inode, and the base then knows the unchanged copy's bytes).
    if (item.base.hash.empty() && keptBefore) {
        item.base.hash = local.hash;
    }
    local.side = local.hash == item.base.hash && (!local.hash.empty() || kept) ? LocalSide::Same
                                                                               : LocalSide::Changed;
    return local;
}

void HashLocal(HeldItem& item, const LocalTree& tree, LocalLook& local) {
    if (!local.hash.empty() || local.side != LocalSide::Same) {
        return;
    }
    if (const std::optional<StampedHash> stamped = StampedHashOf(tree, item.path)) {
        item.stamp = stamped->stamp;
        item.stampHash = stamped->hash;
        local.file.stamp = stamped->stamp;
        local.hash = stamped->hash;
        // A base that did not know its bytes knows them now: they are the unchanged copy's.
        if (item.base.hash.empty()) {
            item.base.hash = stamped->hash;
        }
    }
}

void SeeListed(HeldItem& item, const std::string& revision) {
    if (revision != item.server.revision) {
        item.server = {revision, {}};
    }
}

bool TakeOwnRevision(HeldItem& item) {
    const auto& sent = item.sentUnanswered;
    if (item.server.hash.empty() || sent.empty()) {
        return false;
    }
    if (std::any_of(sent.begin(), sent.end(),
                    [&](const SentBytes& bytes) { return bytes.hash == item.server.hash; })) {
        item.base = item.server;
    }
    // All settled: the server's latest revision is one of them, or came after them.
    item.sentUnanswered.clear();
    return true;
}

bool TakeMadeRecord(HeldItem& item, const std::optional<std::string>& first) {
    if (item.base.revision != kSentUnanswered || item.server.hash.empty()) {
        return false;
    }
    // At its first revision, no one revised it: the file goes up over bytes it was made with.
    const bool atFirst = RevisionNumber(item.server.revision) == 1;
    if (item.server.hash == item.base.hash || atFirst) {
        item.base = item.server;
        return true;
    }
    // Made with the bytes sent and revised since: the revision is another user's. Made with other
    // bytes and revised since, it is another document, no upload of the file's goes over it.
    if (first && *first == item.base.hash) {
        item.base.revision = kFirstRevision;
        return true;
    }
    return false;
}

DocumentAction DecideFor(const HeldItem& item, const LocalLook& local) {
    const ServerSide server =
        item.server.revision == item.base.revision ? ServerSide::Same : ServerSide::Changed;
    return Decide(*local.side, server,
                  CompareServerBytes(item.server.hash, item.base.hash, local.hash),
                  item.base.revision != kSentUnanswered);
}

int RevisionNumber(const std::string& revision) {
    const std::size_t separator = revision.find(';');
    const std::string number = revision.substr(0, separator);
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stoi(number);
}

std::string ServerRevisionOf(const HostPropertyMap& map) {
    return platform::Utf16ToUtf8(
        map.Str(PropertyNames::KIVOServerRevision).value_or(std::u16string()));
}

std::string RevisionTime(const std::string& revision) {
    const std::size_t separator = revision.find(';');
    return separator == std::string::npos ? std::string() : revision.substr(separator + 1);
}

}  // namespace synchost
