#include "KIVOHPRMSync/filter/RecordTypeEntry.h"

bool IsContainerBehaviour(const CStdStr& usualBehaviour) {
    return !usualBehaviour.empty() && usualBehaviour != u"Document" &&
           usualBehaviour != u"SAP Document";
}
