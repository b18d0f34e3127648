/*
 * Builds the revision search of a first-revision target, after checking that its uri is a plain
 * decimal.
 */
#include "KIVOHPRMSync/filter/RevisionSearch.h"

#include "KIVOHPRMSync/filter/RecordUri.h"

CStdStr FirstRevisionQuery(const CStdStr& target) {
    return u"record:" + RecordUriText(ParseRecordUri(target)) + u" and number:1";
}
