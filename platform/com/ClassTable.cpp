/*
 * Keeps one process-wide table of class factories and lower-cased ProgIDs behind a mutex, filled
 * with the built-in classes on first use. Every public call goes through UsedTable, which runs
 * RegisterBuiltInClasses once. Create copies the factory out and calls it after unlocking.
 */
#include "platform/com/ClassTable.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/BuiltInClasses.h"

namespace platform {
namespace {

struct Table {
    std::mutex lock;
    std::map<CLSID, ClassFactory> classes;
    std::map<std::u16string, CLSID> progIds;  // keys lower-cased (A to Z)
};

Table& TheTable() {
    static Table table;
    return table;
}

std::u16string ProgIdKey(std::u16string_view progId) {
    std::u16string key(progId);
    for (char16_t& c : key) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return key;
}

// True on the thread that is entering the built-in classes, whose own Register calls must
// not wait for themselves.
thread_local bool enteringBuiltIns = false;

Table& UsedTable() {
    static std::once_flag once;
    // The flag lets the built-ins' own Register calls on this thread skip call_once, which they
    // would otherwise re-enter while it is still running.
    if (!enteringBuiltIns) {
        std::call_once(once, [] {
            enteringBuiltIns = true;
            RegisterBuiltInClasses();
            enteringBuiltIns = false;
        });
    }
    return TheTable();
}

void DropProgIdsOf(Table& table, REFCLSID clsid) {
    std::erase_if(table.progIds, [&](const auto& entry) { return entry.second == clsid; });
}

}  // namespace

void ClassTable::Register(REFCLSID clsid, std::u16string_view progId, ClassFactory factory) {
    Table& table = UsedTable();
    std::lock_guard guard(table.lock);
    table.classes[clsid] = std::move(factory);
    if (!progId.empty()) {
        // The ProgID now names this CLSID; any ProgIDs the CLSID had before stay in place.
        table.progIds[ProgIdKey(progId)] = clsid;
    }
}

void ClassTable::Unregister(REFCLSID clsid) {
    Table& table = UsedTable();
    std::lock_guard guard(table.lock);
    table.classes.erase(clsid);
    // Drops every ProgID naming the CLSID, so FindProgId cannot hand out a class that Create no
    // longer knows.
    DropProgIdsOf(table, clsid);
}

bool ClassTable::FindProgId(std::u16string_view progId, CLSID& clsid) {
    Table& table = UsedTable();
    std::lock_guard guard(table.lock);
    const auto found = table.progIds.find(ProgIdKey(progId));
    if (found == table.progIds.end()) {
        return false;
    }
    clsid = found->second;
    return true;
}

HRESULT ClassTable::Create(REFCLSID clsid, REFIID iid, void** object) {
    ClassFactory factory;
    {
        Table& table = UsedTable();
        std::lock_guard guard(table.lock);
        const auto found = table.classes.find(clsid);
        if (found == table.classes.end()) {
            return REGDB_E_CLASSNOTREG;
        }
        // The factory is copied so it runs unlocked and may itself use the table without
        // deadlocking.
        factory = found->second;
    }
    const HRESULT hr = factory(iid, object);
    if (FAILED(hr)) {
        *object = nullptr;
    }
    return hr;
}

}  // namespace platform
