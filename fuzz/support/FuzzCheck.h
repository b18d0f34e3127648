#pragma once
// The property checks of the fuzz targets. A check that fails prints what broke and aborts,
// which libFuzzer reports as a crash, keeping the input as its reproducer.
//
//   LS_FUZZ_CHECK(again == written, "the written file reads back differently: " + ...);
//   const bool completed = fuzzsupport::Completes<std::range_error, HRESULT>("UrlEncode", [&] {
//       encoded = UrlEncode(false, text);
//   });  // false when it threw one of the allowed exceptions; any other fails the target

#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

namespace fuzzsupport {

[[noreturn]] void FailCheck(const char* file, int line, const char* condition,
                            const std::string& detail);

// The bytes with every one outside printable ASCII as \xNN, for messages.
std::string Printable(std::string_view bytes);
// The text's units outside printable ASCII as \uNNNN.
std::string Printable(std::u16string_view text);

namespace detail {

template <class... Allowed>
struct Catching;

template <>
struct Catching<> {
    template <class Call>
    static bool Run(Call& call) {
        call();
        return true;
    }
};

template <class First, class... Rest>
struct Catching<First, Rest...> {
    template <class Call>
    static bool Run(Call& call) {
        try {
            return Catching<Rest...>::Run(call);
        } catch (const First&) {
            return false;
        }
    }
};

[[noreturn]] void FailException(const char* what, const std::string& kind);

}  // namespace detail

// Runs `call`: true when it returns, false when it throws one of `Allowed`; any other exception
// fails the target, naming `what`.
template <class... Allowed, class Call>
bool Completes(const char* what, Call&& call) {
    try {
        return detail::Catching<Allowed...>::Run(call);
    } catch (const std::exception& e) {
        detail::FailException(what, std::string(typeid(e).name()) + ": " + e.what());
    } catch (...) {
        detail::FailException(what, "an exception that is not a standard one");
    }
}

}  // namespace fuzzsupport

// `detail` (a std::string) is made only when the check fails.
#define LS_FUZZ_CHECK(condition, detail)                                        \
    do {                                                                        \
        if (!(condition)) {                                                     \
            ::fuzzsupport::FailCheck(__FILE__, __LINE__, #condition, (detail)); \
        }                                                                       \
    } while (false)
