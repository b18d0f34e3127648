#pragma once
// A request handle of the Internet API stand-in: the request as it will go on the wire, and
// the exchange of its last send.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/InternetExchange.h"
#include "platform/net/InternetHandle.h"

namespace platform {

class InternetRequest final : public InternetHandle {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    InternetRequest(const InternetHandle& connection, DWORD_PTR context, std::string method,
                    std::string url, Headers headers);
    ~InternetRequest() override;

    // As HttpAddRequestHeadersW, HttpSendRequestW, HttpQueryInfoW and InternetReadFile.
    BOOL AddHeaders(std::u16string_view text, DWORD modifiers);
    BOOL Send(HINTERNET self);
    BOOL Query(DWORD level, void* buffer, DWORD* length) const;
    BOOL Read(void* buffer, DWORD size, DWORD* read);
    void Close(HINTERNET self) override;

private:
    const std::string method_;
    const std::string url_;
    Headers headers_;
    std::unique_ptr<InternetExchange> exchange_;
};

}  // namespace platform
