#include "KIVOHPRMSync/filter/ListingWalk.h"

#include <algorithm>
#include <utility>

#include "CorvaneCommon/LogMacros.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServiceDateText.h"

using Seen = ListingCursor::Seen;

namespace {

// The records a page re-reads after a page of `records`: none after a page of one record, which
// would leave nothing new to read; else up to half of it, at most kOverlap.
LONGLONG OverlapAfter(LONGLONG records) {
    return records < 2 ? 0 : std::min(ListingWalk::kOverlap, records / 2);
}

}  // namespace

ListingWalk::ListingWalk(std::string_view search, ListingCursor& cursor, LONG pageSize,
                         bool onePage, Calls calls)
    : pager_(search),
      cursor_(cursor),
      pageSize_(pageSize),
      onePage_(onePage),
      calls_(std::move(calls)),
      keptSeen_(!cursor.HasRead()) {}

void ListingWalk::Run() {
    overlap_ = cursor_.HasRead()
                   ? std::min(std::max<LONGLONG>(1, OverlapAfter(pageSize_)), cursor_.Next() - 1)
                   : 0;
    while (!(calls_.stop && calls_.stop())) {
        const LONGLONG start = std::max<LONGLONG>(1, cursor_.Next() - overlap_);
        Json::Value reply;
        calls_.fetch(pager_.PageAt(start), reply);
        const LONGLONG received = SearchPager::ResultCount(reply);
        more_ = SearchPager::SaysMore(reply);
        pager_.CheckPage(received, more_);
        const Json::Value& results = ListedResults(reply);
        // A page must reach back to what was read. One right after a page of one record cannot
        // without standing still: the place before it, read again now, must hold a record read
        // before, else records moved up past its start.
        const bool follows = overlap_ == 0 && stepBack_ == 0 && start == passedTo_;
        if (follows ? !StartsWithRead(results) && !PlaceBeforeHoldsRead(start)
                    : !ReachesBack(start, results)) {
            StepBack(start);
            continue;
        }
        stepBack_ = 0;
        passedTo_ = start + received;
        const PageEnd end = ReadPage(results, start);
        if (end == PageEnd::Stopped) {
            return;
        }
        if (end == PageEnd::Restart || (!more_ && LostTrack())) {
            StartOver();
            continue;
        }
        // On from the cursor, whose records were read, by this walk or before it, when the next
        // page re-reads some (it then reaches back); else right after this page.
        overlap_ = OverlapAfter(received);
        if (overlap_ == 0 && more_ && passedTo_ < cursor_.Next()) {
            // A look-back by the page size asked, ended short of the cursor by a page of one
            // record: the next one looks back as after such a page, by one record.
            overlap_ = 1;
        }
        cursor_.SetNext(overlap_ > 0 ? std::max(cursor_.Next(), passedTo_) : passedTo_);
        if (!more_ || (onePage_ && readNew_ > 0)) {
            return;
        }
    }
}

ListingWalk::Identity ListingWalk::Identify(const Json::Value& record) {
    return {RecordUriText(GetJsonInt(record, "Uri", 0)),
            DateOrderKey(GetJsonWString(JsonMember(record, "DateLastUpdated"), "DateTime"))};
}

ListingCursor::Seen ListingWalk::Classify(const Identity& identity) const {
    const Seen seen = cursor_.Classify(identity.uri, identity.key);
    return seen != Seen::Kept && readInWalk_.contains(identity.uri) ? Seen::Newer : seen;
}

bool ListingWalk::ReachesBack(LONGLONG start, const Json::Value& results) const {
    return start == 1 || !cursor_.HasRead() || StartsWithRead(results);
}

bool ListingWalk::StartsWithRead(const Json::Value& results) const {
    if (results.empty()) {
        return false;
    }
    // Within a run of records that cannot be told apart, the run goes on.
    const Seen first = Classify(Identify(*results.begin()));
    return first == Seen::Newer || first == Seen::Kept ||
           (first == Seen::Unsure && unsurePassed_ && !keptSeen_);
}

bool ListingWalk::PlaceBeforeHoldsRead(LONGLONG start) {
    // A look back, not a page of the search: it is not counted against the pager's most pages,
    // each coming with one that is.
    Json::Value reply;
    calls_.fetch(static_cast<LONG>(start - 1), reply);
    return StartsWithRead(ListedResults(reply));
}

void ListingWalk::StepBack(LONGLONG start) {
    stepBack_ = stepBack_ == 0 ? 2 * (overlap_ + 1) : 2 * stepBack_;
    cursor_.SetNext(std::max<LONGLONG>(1, start - stepBack_));
    LS_LOG_DIAG << "The page at start " << start
                << " may have passed records that moved up: reading again from " << cursor_.Next();
    overlap_ = 0;
    keptSeen_ = !cursor_.HasRead();
    unsurePassed_ = false;
}

ListingWalk::PageEnd ListingWalk::ReadPage(const Json::Value& results, LONGLONG start) {
    LONGLONG index = -1;
    for (const Json::Value& record : results) {
        ++index;
        const Identity identity = Identify(record);
        switch (Classify(identity)) {
            case Seen::Newer:
                continue;
            case Seen::Kept:
                keptSeen_ = true;
                continue;
            case Seen::Unsure:
                if (!keptSeen_) {
                    unsurePassed_ = true;
                    continue;
                }
                break;
            case Seen::New:
                break;
        }
        if (LostTrack()) {
            return PageEnd::Restart;
        }
        if (calls_.stop && calls_.stop()) {
            stoppedInPage_ = true;
            cursor_.SetNext(start + index);
            return PageEnd::Stopped;
        }
        calls_.read(record);
        cursor_.Read(identity.uri, identity.key);
        readInWalk_.insert(identity.uri);
        keptSeen_ = true;
        ++readNew_;
    }
    return PageEnd::Read;
}

bool ListingWalk::LostTrack() const {
    return unsurePassed_ && !keptSeen_ && calls_.restart && readNew_ == 0;
}

void ListingWalk::StartOver() {
    LS_LOG_DIAG << "The records read before cannot be told apart any more: the listing starts "
                   "over from the first record";
    cursor_.Restart();
    overlap_ = 0;
    stepBack_ = 0;
    passedTo_ = 0;
    keptSeen_ = true;
    unsurePassed_ = false;
    calls_.restart();
}
