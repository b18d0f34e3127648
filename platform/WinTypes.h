/*
 * Defines the Windows-style scalar and string aliases, the TRUE/FALSE and VARIANT_BOOL values,
 * HRESULT construction and testing, and the HRESULT, Win32 and transfer error constants used
 * across the platform layer. Every HRESULT constant is built through LS_HRESULT, so its 32-bit
 * pattern is sign-extended into `long` whatever the width of `long`. SUCCEEDED and FAILED then
 * only test the sign, and HResultBits recovers the printed pattern. HRESULT_FROM_WIN32 maps the
 * DWORD error numbers listed here into the same space.
 */
#pragma once
// Basic types, result codes and error numbers of the platform layer.
//
// Text is UTF-16 in char16_t. HRESULT is `long` holding a sign-extended 32-bit value, so
// FAILED() works and a thrown HRESULT stays a different C++ type from a thrown int or
// unsigned long. The host's and OLE's LONG is 32 bits wide.

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LPDWORD = DWORD*;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = long long;
using ULONGLONG = unsigned long long;
using SIZE_T = std::size_t;

using WCHAR = char16_t;
using OLECHAR = char16_t;
using PWSTR = char16_t*;
using LPWSTR = char16_t*;
using PCWSTR = const char16_t*;
using LPCWSTR = const char16_t*;
using LPOLESTR = char16_t*;
using LPCOLESTR = const char16_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using PCSTR = const char*;

using HRESULT = long;
using SCODE = long;
using VARIANT_BOOL = std::int16_t;
// The one-byte boolean of interface definitions: zero is false, any other value true.
using boolean = std::uint8_t;
using VARTYPE = std::uint16_t;
using DATE = double;
using LCID = DWORD;
using LANGID = WORD;

#ifndef TRUE
// Guarded so that a TRUE or FALSE already defined by another header is kept.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// All 16 bits are set, unlike TRUE, which is 1, so a BOOL copied into a VARIANT_BOOL does not
// compare equal to VARIANT_TRUE.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Makes an HRESULT from its 32-bit pattern, sign-extended into `long`.
#define LS_HRESULT(value) \
    (static_cast<HRESULT>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value))))

// Any value whose 32-bit pattern has the sign bit set is negative here. LS_HRESULT(0x80004005) is
// -2147467259 even with a 64-bit long, whereas casting 0x80004005 straight to a 64-bit long would
// give the positive 2147500037, and FAILED would be false.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// The low 32 bits of an HRESULT, the form in which logs and texts print it.
constexpr std::uint32_t HResultBits(HRESULT hr) {
    // Converting back to 32 unsigned bits undoes the sign extension, so E_FAIL's -2147467259
    // prints as 0x80004005.
    return static_cast<std::uint32_t>(hr);
}

constexpr HRESULT S_OK = LS_HRESULT(0x00000000);
// S_FALSE is positive, so SUCCEEDED holds for it; a caller that needs a yes answer must compare
// with S_OK.
constexpr HRESULT S_FALSE = LS_HRESULT(0x00000001);
constexpr HRESULT E_NOTIMPL = LS_HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = LS_HRESULT(0x80004002);
constexpr HRESULT E_POINTER = LS_HRESULT(0x80004003);
constexpr HRESULT E_ABORT = LS_HRESULT(0x80004004);
constexpr HRESULT E_PENDING = LS_HRESULT(0x8000000A);
constexpr HRESULT E_FAIL = LS_HRESULT(0x80004005);
constexpr HRESULT E_UNEXPECTED = LS_HRESULT(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = LS_HRESULT(0x80070005);
constexpr HRESULT E_HANDLE = LS_HRESULT(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = LS_HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = LS_HRESULT(0x80070057);
// CoCreateInstance answers CLASS_E_NOAGGREGATION for an outer object and REGDB_E_CLASSNOTREG for
// an unknown class or an unsupported context.
constexpr HRESULT CLASS_E_NOAGGREGATION = LS_HRESULT(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = LS_HRESULT(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = LS_HRESULT(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = LS_HRESULT(0x800401F3);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = LS_HRESULT(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = LS_HRESULT(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = LS_HRESULT(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = LS_HRESULT(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = LS_HRESULT(0x80020006);
constexpr HRESULT DISP_E_OVERFLOW = LS_HRESULT(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = LS_HRESULT(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = LS_HRESULT(0x8002000D);
constexpr HRESULT DISP_E_BADVARTYPE = LS_HRESULT(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = LS_HRESULT(0x80020009);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = LS_HRESULT(0x8002801D);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = LS_HRESULT(0x8002802B);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = LS_HRESULT(0x80029C4A);
constexpr HRESULT STG_E_FILENOTFOUND = LS_HRESULT(0x80030002);
constexpr HRESULT STG_E_INVALIDPOINTER = LS_HRESULT(0x80030009);
constexpr HRESULT STG_E_INVALIDFUNCTION = LS_HRESULT(0x80030001);
constexpr HRESULT STG_E_ACCESSDENIED = LS_HRESULT(0x80030005);
constexpr HRESULT STG_E_READFAULT = LS_HRESULT(0x8003001E);
constexpr HRESULT MAPI_E_NOT_FOUND = LS_HRESULT(0x8004010F);

// Win32 error numbers.
constexpr DWORD ERROR_SUCCESS = 0;
// These are DWORDs, not HRESULTs, so pass them through HRESULT_FROM_WIN32 before returning one
// from an HRESULT method.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_REGISTRY_CORRUPT = 1015;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_INVALID_STATE = 5023;

// Transfer error numbers that an HTTP request reports in place of an HTTP status.
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_BAD_OPTION_LENGTH = 12010;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_FORCE_RETRY = 12032;
constexpr DWORD ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr DWORD ERROR_INTERNET_DECODING_FAILED = 12175;

// A Win32 error number as HRESULT; 0 and values that already are HRESULTs pass unchanged.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    // The int32 test passes 0 and any number with the top bit set through unchanged. Every other
    // number keeps its low 16 bits, with 0x8007 as the upper 16 bits: 5 gives 0x80070005
    // (E_ACCESSDENIED), 87 (0x57) gives 0x80070057 (E_INVALIDARG), and 12002 (0x2EE2) gives
    // 0x80072EE2. A positive number above 0xFFFF loses its high bits.
    return static_cast<std::int32_t>(error) <= 0
               ? LS_HRESULT(error)
               : LS_HRESULT((error & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

// File attributes.
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
// Attributes are bit flags, so test FILE_ATTRIBUTE_DIRECTORY with & rather than ==.
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

// Code pages. The ANSI code page is UTF-8 on this platform.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
