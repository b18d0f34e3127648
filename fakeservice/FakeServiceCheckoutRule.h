#pragma once
// The service's rule for records checked out to another user: their document and their
// existence are that user's until the check-in. A request hook calls it ahead of the
// endpoints; the fake's own handlers do not.

#include <optional>

#include "fakeservice/FakeServiceApi.h"

namespace fakeservice {

// True when `record` is checked out to someone other than the model's current user.
bool IsCheckedOutToAnotherUser(const FakeModel& model, const FakeRecord& record);

// For a new revision (the multipart post naming "Uri") or a delete ("Record/<uri>/Delete") of
// a record that is checked out to someone other than the model's current user: the refusal
// the service answers (500, "ApplicationException"). Nullopt for any other request.
std::optional<FakeFailure> RefuseChangeOfCheckedOutRecord(const FakeServiceRequest& request,
                                                          const FakeModel& model);

}  // namespace fakeservice
