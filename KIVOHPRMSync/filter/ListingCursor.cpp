#include "KIVOHPRMSync/filter/ListingCursor.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServiceDateText.h"

namespace {

constexpr const char16_t* kFull = u"full";
constexpr const char16_t* kIncremental = u"incremental";

bool ParseNext(const CStdStr& text, LONGLONG& next) {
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
        if (!ParsePlainDecimal(piece, uri)) {
            return false;
        }
    }
    uris.assign(pieces.begin(), pieces.end());
    return true;
}

}  // namespace

bool ListingCursor::Parse(const CStdStr& token, ListingCursor& cursor) {
    const std::vector<CStdStr> fields = token.Split(u";");
    ListingCursor read;
    if (fields.size() != 4 || !ParseNext(fields[0], read.next_) ||
        !ParseKind(fields[1], read.full_) ||
        (!fields[2].empty() && DateOrderKey(fields[2]) != fields[2]) ||
        !ParseUris(fields[3], read.lastUris_)) {
        return false;
    }
    read.lastKey_ = fields[2];
    cursor = std::move(read);
    return true;
}

CStdStr ListingCursor::Text() const {
    const std::vector<CStdStr> uris(lastUris_.begin(), lastUris_.end());
    return RecordUriText(next_) + u";" + (full_ ? kFull : kIncremental) + u";" + lastKey_ + u";" +
           JoinStrings(uris, u",");
}

ListingCursor::Seen ListingCursor::Classify(const CStdStr& uri, const CStdStr& key) const {
    if (std::find(lastUris_.begin(), lastUris_.end(), uri) != lastUris_.end()) {
        return Seen::Kept;
    }
    // A record without a date has no place in the order to tell it by.
    if (key.empty() || lastKey_.empty() || key < lastKey_) {
        return Seen::New;
    }
    if (key > lastKey_) {
        return Seen::Newer;
    }
    return lastUris_.size() < kMaxLastUris ? Seen::New : Seen::Unsure;
}

void ListingCursor::Read(const CStdStr& uri, const CStdStr& key) {
    // A record without a date is kept beside the last ones, the last key unchanged.
    if (!key.empty() && key != lastKey_) {
        lastUris_.clear();
        lastKey_ = key;
    }
    lastUris_.push_back(uri);
    if (lastUris_.size() > kMaxLastUris) {
        lastUris_.pop_front();
    }
}

void ListingCursor::Restart() {
    next_ = 1;
    lastKey_.clear();
    lastUris_.clear();
}
