/*
 * Builds the exception; a null message is stored as empty text, so what() never returns null.
 */
#include "CorvaneCommon/hresult_exception.h"

hresult_exception::hresult_exception(HRESULT hr, const char* message)
    : message_(message == nullptr ? "" : message), hr_(hr) {}
