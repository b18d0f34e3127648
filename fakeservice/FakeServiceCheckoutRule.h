#pragma once
// The service's rule for records checked out to another user: their document and their
// existence are that user's until the check-in. The fake's delete refuses such a record
// itself; for a new revision, a request hook calls the rule ahead of the endpoints.

#include <optional>
#include <string>

#include "fakeservice/FakeServiceApi.h"

namespace fakeservice {

// True when `record` is checked out to someone other than the model's current user.
bool IsCheckedOutToAnotherUser(const FakeModel& model, const FakeRecord& record);

// The service's message refusing a change of `record`, checked out to another user.
std::string CheckedOutMessage(const FakeRecord& record);

// For a new revision (the multipart post naming "Uri") or a delete ("Record/<uri>/Delete") of
// a record that is checked out to someone other than the model's current user: the refusal
// the service answers (500, "ApplicationException"). Nullopt for any other request.
std::optional<FakeFailure> RefuseChangeOfCheckedOutRecord(const FakeServiceRequest& request,
                                                          const FakeModel& model);

}  // namespace fakeservice
