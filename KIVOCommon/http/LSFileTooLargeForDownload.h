#pragma once
// Thrown by value when a download brings more bytes than its limit.

#include <exception>

namespace LSWinInetNS {

class LSFileTooLargeForDownload : public std::exception {};

}  // namespace LSWinInetNS
