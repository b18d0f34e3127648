#pragma once
// The service's rules for the changes it refuses. A record checked out to another user: its
// document and its existence are that user's until the check-in. A record finalized, or one the
// user may not delete, is not deleted. The fake's delete refuses those itself (DeletionRefusal);
// for a new revision, a request hook calls the check-out rule ahead of the endpoints.

#include <optional>
#include <string>

#include "fakeservice/FakeServiceApi.h"

namespace fakeservice {

// True when `record` is checked out to someone other than the model's current user.
bool IsCheckedOutToAnotherUser(const FakeModel& model, const FakeRecord& record);

// The service's message refusing the delete of `record`: finalized ("RecordDateFinalized"
// set), checked out to another user, or not the user's to delete (FakeRecord::deleteDenied).
// Empty when it may go.
std::string DeletionRefusal(const FakeModel& model, const FakeRecord& record);

// For a new revision (the multipart post naming "Uri") or a delete ("Record/<uri>/Delete") of
// a record that is checked out to someone other than the model's current user: the refusal
// the service answers (500, "ApplicationException"). Nullopt for any other request.
std::optional<FakeFailure> RefuseChangeOfCheckedOutRecord(const FakeServiceRequest& request,
                                                          const FakeModel& model);

}  // namespace fakeservice
