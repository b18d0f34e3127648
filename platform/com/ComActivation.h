#pragma once
// Object creation by class: ProgID to CLSID, creation of an in-process object and putting it
// into the running state, over the process-wide class table (platform/ClassTable.h).

#include "platform/com/Unknown.h"

// Class contexts. Every class of the table is an in-process server.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

// The CLSID registered under `progId` (letter case of A to Z ignored). S_OK; CO_E_CLASSSTRING
// for a ProgID that no class has; E_INVALIDARG for a null argument.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);

// A new object of class `clsid`, asked for `iid`, into *object with one reference for the
// caller. REGDB_E_CLASSNOTREG for a class not in the table or a context without
// CLSCTX_INPROC_SERVER; CLASS_E_NOAGGREGATION for an outer object; E_POINTER for a null
// `object`; otherwise what the class's factory answers (*object is null on failure).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// Puts `object` into the running state: runs it through IRunnableObject when it offers that
// interface (and answers what Run answers), else S_OK. E_INVALIDARG for null.
HRESULT OleRun(IUnknown* object);
