/*
 * Holds the refusal rules for changes to a record. ChangedRecord works out which record a delete
 * or a multipart revision post names, reading the raw path or the form's "Uri" part.
 * RefuseChangeOfCheckedOutRecord looks that record up and, when it is checked out to someone other
 * than the current user, builds a one-off 500 failure with the service's JSON error. A request
 * hook can return that failure so that it answers in place of the route. DeletionRefusal checks
 * finalization, check-out and the record's own delete denial in that order, and reports the first
 * that applies.
 */
#include "fakeservice/FakeServiceCheckoutRule.h"

#include "fakeservice/FakeServiceForm.h"
#include "fakeservice/FakeServiceReplies.h"

namespace fakeservice {
namespace {

// The record that a revision or delete request names; 0 for any other request.
std::int64_t ChangedRecord(const FakeServiceRequest& request) {
    if (request.endpoint == "DeleteRecord") {
        const std::string_view path = request.path;
        const std::size_t end = path.rfind('/');
        // Takes the segment just before the last one. For "/HPRMServiceAPI/Record/42/Delete",
        // `end` is the slash before "Delete" and `start` the one before "42", so "42" is read. The
        // raw path is used without decoding.
        const std::size_t start = path.rfind('/', end - 1);
        return UriOfText(path.substr(start + 1, end - start - 1));
    }
    if (request.endpoint != "PostRecord" ||
        !request.Header("Content-Type").starts_with("multipart/form-data")) {
        return 0;
    }
    const auto parts =
        SplitMultipartForm(request.body, MultipartBoundaryOf(request.Header("Content-Type")));
    if (!parts) {
        return 0;
    }
    for (const FakeFormPart& part : *parts) {
        // The first "Uri" field that is not a file part names the record. Later ones are ignored.
        if (part.name == "Uri" && !part.fileName) {
            return UriOfText(part.value);
        }
    }
    return 0;
}

// True when `record` holds a finalization date (set, not cleared).
bool IsFinalized(const FakeRecord& record) {
    const auto date = record.properties.find("RecordDateFinalized");
    // A date that is present but marked clear, or has no DateTime text, is not a finalization.
    return date != record.properties.end() && date->second.isObject() &&
           !date->second["IsClear"].asBool() && !date->second["DateTime"].asString().empty();
}

// The service's message refusing a change of `record`, checked out to another user.
std::string CheckedOutMessage(const FakeRecord& record) {
    // Uses at() and so needs "RecordCheckedOutTo" present. The callers here reach it only after
    // IsCheckedOutToAnotherUser has confirmed it exists.
    const Json::Value& holder = record.properties.at("RecordCheckedOutTo");
    return "The record " + record.number + " is checked out to " + holder["NameString"].asString() +
           " and cannot be changed";
}

}  // namespace

bool IsCheckedOutToAnotherUser(const FakeModel& model, const FakeRecord& record) {
    const auto flag = record.properties.find("RecordIsCheckedOut");
    const auto holder = record.properties.find("RecordCheckedOutTo");
    // Only a set flag together with a holder whose Uri differs from the current user counts. A
    // flag set without a holder does not.
    return flag != record.properties.end() && flag->second["Value"].asBool() &&
           holder != record.properties.end() &&
           holder->second["Uri"].asInt64() != model.currentUser;
}

std::string DeletionRefusal(const FakeModel& model, const FakeRecord& record) {
    // Checks run in this order and the first one that applies gives the message, so a finalized
    // record is reported as finalized even if it is also checked out.
    if (IsFinalized(record)) {
        return "The record " + record.number + " is finalized and cannot be deleted";
    }
    if (IsCheckedOutToAnotherUser(model, record)) {
        return CheckedOutMessage(record);
    }
    if (record.deleteDenied) {
        return "You do not have permission to delete the record " + record.number;
    }
    return {};
}

std::optional<FakeFailure> RefuseChangeOfCheckedOutRecord(const FakeServiceRequest& request,
                                                          const FakeModel& model) {
    const auto record = model.records.find(ChangedRecord(request));
    if (record == model.records.end() || !IsCheckedOutToAnotherUser(model, record->second)) {
        return std::nullopt;
    }
    // Only a status and a JSON body are set; `times` keeps its default of 1.
    return FakeFailure{
        .status = 500,
        .body = JsonText(JsonError("ApplicationException", CheckedOutMessage(record->second))),
        .contentType = "application/json; charset=utf-8",
    };
}

}  // namespace fakeservice
