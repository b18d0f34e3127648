/*
 * Holds what each Internet API handle shares, and sends status notices through the callback it
 * inherited or was given.
 */
#include "platform/net/InternetHandle.h"

namespace platform {

InternetHandle::InternetHandle(Kind kind, const InternetHandle* parent, DWORD_PTR context,
                               InternetEndpoint endpoint)
    : kind_(kind), context_(context), endpoint_(std::move(endpoint)) {
    // The parent's options and callback are copied once; later changes to the parent do not reach
    // the child.
    if (parent != nullptr) {
        options_ = parent->Options();
        callback_ = parent->Callback();
    }
}

INTERNET_STATUS_CALLBACK InternetHandle::SetCallback(INTERNET_STATUS_CALLBACK callback) {
    return callback_.exchange(callback);
}

void InternetHandle::Notify(HINTERNET self, DWORD status, DWORD_PTR result, DWORD error) const {
    const INTERNET_STATUS_CALLBACK callback = callback_.load();
    // A handle with context 0 sends no notices.
    if (context_ == 0 || callback == nullptr) {
        return;
    }
    INTERNET_ASYNC_RESULT information{result, error};
    callback(self, context_, status, &information, sizeof information);
}

}  // namespace platform
