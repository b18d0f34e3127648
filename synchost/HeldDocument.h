#pragma once
// The three sides of a held document as the decision takes them: the local file looked at
// again (hashed only when its stamp changed), the server's revision from the latest listing,
// and the base both last agreed on.

#include <optional>
#include <string>

#include "synchost/DocumentDecision.h"
#include "synchost/FileStamp.h"
#include "synchost/HostState.h"
#include "synchost/LocalTree.h"

namespace synchost {

// The local file of a held document.
struct LocalLook {
    LocalFile file{};                 // what stands at its path
    std::optional<LocalSide> side{};  // none when it is not a regular file nor missing
    std::string hash{};               // its content hash; empty when not known
};

// Looks at the local file of `item` in `tree`, bringing the item's stamp and hash up to date
// when the file changed since they were taken; a file holding the bytes of the download that
// a stopped run was moving into place (`placing`) makes that revision the base.
LocalLook LookAtLocal(HeldItem& item, const LocalTree& tree);

// Makes sure `local` (present here) has its hash, hashing the file now when it must.
void HashLocal(HeldItem& item, const LocalTree& tree, LocalLook& local);

// The listing shows the server's revision `revision` of `item`: its server side is that
// revision, with the hash of its bytes kept while it is the one read.
void SeeListed(HeldItem& item, const std::string& revision);

// The server's bytes of `item` were read: they settle the revisions this host sent without an
// answer. When they are those of one of them, that revision is the base now; otherwise the
// revision read is another client's, made after them, and a later one holding their bytes (an
// earlier version restored) is not this host's either. True when the item changed.
bool TakeOwnRevision(HeldItem& item);

// The server's bytes of `item`, taken up as the copy of a record made by its unanswered upload
// before any read of the record answered (its base "sent, unanswered"), were read; `first` holds
// those of the record's first revision when known. The server's revision is the base now where
// it holds the bytes sent, or where it is the record's first, made with other bytes (the file
// then goes up as its new revision); where the record was made with them and revised since, its
// first revision is. A record made with other bytes and revised since is left as it stands (no
// upload goes over another user's revision). True when the item changed.
bool TakeMadeRecord(HeldItem& item, const std::optional<std::string>& first);

// What to do with `item`, its local side being `local` (a side must be known).
DocumentAction DecideFor(const HeldItem& item, const LocalLook& local);

// The "KIVO.ServerRevision" text of an item's map; empty when it has none.
std::string ServerRevisionOf(const HostPropertyMap& map);

// The base revision of a file whose upload got no answer: no server was seen to hold its bytes.
inline constexpr char kSentUnanswered[] = "sent, unanswered";
// The base revision of such a file whose record's first revision, read from the service, held
// its bytes: the server was seen holding them.
inline constexpr char kFirstRevision[] = "1";

// The revision number of a revision text (the part before ";"); 0 when it has none.
int RevisionNumber(const std::string& revision);

// The update time of a revision text (the part after ";"), empty when it has none. Times of
// one service order as their texts do.
std::string RevisionTime(const std::string& revision);

}  // namespace synchost
