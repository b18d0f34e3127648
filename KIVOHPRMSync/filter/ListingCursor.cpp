/*
 * Reads and writes the folder's token text and tracks what a newest-first listing has read. Parse
 * checks every field into a scratch cursor before copying it out. Classify weighs a record against
 * the last key and the kept uris, Read moves them on, and Restart empties them.
 */
#include "KIVOHPRMSync/filter/ListingCursor.h"

#include <limits>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServiceDateText.h"

namespace {

constexpr const char16_t* kFull = u"full";
constexpr const char16_t* kIncremental = u"incremental";

bool ParseNext(const CStdStr& text, LONGLONG& next) {
    // The place must fit a LONG and start at 1, so "0" or a negative value is refused.
    return ParsePlainDecimal(text, next) && next >= 1 && next <= std::numeric_limits<LONG>::max();
}

bool ParseKind(const CStdStr& text, bool& full) {
    full = text == kFull;
    return full || text == kIncremental;
}

bool ParseUris(const CStdStr& text, std::deque<CStdStr>& uris) {
    const std::vector<CStdStr> pieces = text.Split(u",");
    if (pieces.size() > ListingCursor::kMaxLastUris) {
        return false;
    }
    LONGLONG uri = 0;
    for (const CStdStr& piece : pieces) {
        // Each uri only has to parse as a plain decimal; the parsed number itself is thrown away.
        if (!ParsePlainDecimal(piece, uri)) {
            return false;
        }
    }
    // The deque is filled only once every piece has passed.
    uris.assign(pieces.begin(), pieces.end());
    return true;
}

}  // namespace

bool ListingCursor::Parse(const CStdStr& token, ListingCursor& cursor) {
    const std::vector<CStdStr> fields = token.Split(u";");
    ListingCursor read;
    // A non-empty key must already be in DateOrderKey form, meaning its own key equals itself.
    if (fields.size() != 4 || !ParseNext(fields[0], read.next_) ||
        !ParseKind(fields[1], read.full_) ||
        (!fields[2].empty() && DateOrderKey(fields[2]) != fields[2]) ||
        !ParseUris(fields[3], read.lastUris_)) {
        return false;
    }
    read.lastKey_ = fields[2];
    read.keptUris_.insert(read.lastUris_.begin(), read.lastUris_.end());
    cursor = std::move(read);
    return true;
}

CStdStr ListingCursor::Text() const {
    const std::vector<CStdStr> uris(lastUris_.begin(), lastUris_.end());
    return RecordUriText(next_) + u";" + (full_ ? kFull : kIncremental) + u";" + lastKey_ + u";" +
           JoinStrings(uris, u",");
}

ListingCursor::Seen ListingCursor::Classify(const CStdStr& uri, const CStdStr& key) const {
    // A record without a date has no place in the order to tell it by.
    const bool ordered = !key.empty() && !lastKey_.empty();
    if (ordered && key != lastKey_) {
        // Keys compare as text, so a smaller key is older and therefore new, and a larger one is
        // newer.
        return key < lastKey_ ? Seen::New : Seen::Newer;
    }
    if (keptUris_.contains(uri)) {
        return Seen::Kept;
    }
    // While fewer than kMaxLastUris uris are kept, every record with the last key is among them,
    // so one not kept is new.
    return !ordered || lastUris_.size() < kMaxLastUris ? Seen::New : Seen::Unsure;
}

void ListingCursor::Read(const CStdStr& uri, const CStdStr& key) {
    // A record without a date is kept beside the last ones, the last key unchanged.
    if (!key.empty() && key != lastKey_) {
        lastUris_.clear();
        keptUris_.clear();
        lastKey_ = key;
    }
    lastUris_.push_back(uri);
    keptUris_.insert(uri);
    // The 101st uri pushes the oldest out of both the deque and the set.
    if (lastUris_.size() > kMaxLastUris) {
        keptUris_.erase(lastUris_.front());
        lastUris_.pop_front();
    }
}

void ListingCursor::Restart() {
    next_ = 1;
    lastKey_.clear();
    lastUris_.clear();
    keptUris_.clear();
}
