#pragma once
// A COM class and a module for the tests of the COM server layer. TestObject answers four
// interfaces, each with a method of its own that tells which sub-object answered: ITestFirst
// (its identity), ITestSecond and two dual interfaces, as a class with a dual interface of its
// own beside one of a base class has them: ITestDual (answering IDispatch) and ITestOther,
// implemented by the base class TestOtherBase. Their type information lies in the test library
// TestTypeLibrary(). It counts the objects alive. TestModule is a module of chosen classes,
// type library and file path.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/comserver/ComModule.h"
#include "platform/comserver/DispatchImpl.h"
#include "platform/comserver/InterfaceMap.h"
#include "platform/comserver/ObjectRoot.h"
#include "platform/comserver/TypeLibrary.h"

class ITestFirst;
LS_DECLARE_INTERFACE_ID(ITestFirst, "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C01}");
class ITestFirst : public IUnknown {
public:
    virtual HRESULT First(LONG* which) = 0;

protected:
    ~ITestFirst() = default;
};

class ITestSecond;
LS_DECLARE_INTERFACE_ID(ITestSecond, "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C02}");
class ITestSecond : public IUnknown {
public:
    virtual HRESULT Second(LONG* which) = 0;

protected:
    ~ITestSecond() = default;
};

class ITestDual;
LS_DECLARE_INTERFACE_ID(ITestDual, "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}");
class ITestDual : public IDispatch {
public:
    virtual HRESULT Dual(LONG* which) = 0;

protected:
    ~ITestDual() = default;
};

class ITestOther;
LS_DECLARE_INTERFACE_ID(ITestOther, "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}");
class ITestOther : public IDispatch {
public:
    virtual HRESULT Other(LONG* which) = 0;

protected:
    ~ITestOther() = default;
};

namespace testsupport {

inline constexpr GUID LIBID_TestLib = platform::GuidOf("{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}");
inline constexpr CLSID CLSID_TestObject =
    platform::GuidOf("{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C20}");

// TestLib 1.0: ITestDual with its one member "Dual" (dispatch id 7), ITestOther with "Other"
// (8), and the class TestObject.
platform::TypeLibrary TestTypeLibrary();

// A base class that implements a dual interface but not its IDispatch methods.
class TestOtherBase : public ITestOther {
public:
    HRESULT Other(LONG* which) override {
        *which = 4;
        return S_OK;
    }

protected:
    ~TestOtherBase() = default;
};

class TestObject
    : public platform::ObjectRoot,
      public ITestFirst,
      public ITestSecond,
      public platform::DispatchImpl<ITestDual, uuidof<ITestDual>(), LIBID_TestLib>,
      public platform::DispatchImpl<TestOtherBase, uuidof<ITestOther>(), LIBID_TestLib> {
public:
    static std::span<const platform::InterfaceEntry<TestObject>> InterfaceMap() {
        using Map = platform::InterfaceMap<TestObject>;
        static constexpr platform::InterfaceEntry<TestObject> map[] = {
            Map::Entry<ITestFirst>(),           Map::Entry<ITestSecond>(), Map::Entry<ITestDual>(),
            Map::Entry<IDispatch, ITestDual>(), Map::Entry<ITestOther>(),
        };
        return map;
    }

    HRESULT First(LONG* which) override { return Tell(which, 1); }
    HRESULT Second(LONG* which) override { return Tell(which, 2); }
    HRESULT Dual(LONG* which) override { return Tell(which, 3); }

    // Objects constructed and not yet destroyed.
    static int Alive() { return alive; }

protected:
    TestObject() { ++alive; }
    ~TestObject() { --alive; }

private:
    static HRESULT Tell(LONG* which, LONG value) {
        *which = value;
        return S_OK;
    }

    inline static int alive = 0;
};

class TestModule : public platform::ComModule {
public:
    TestModule(std::vector<platform::ObjectEntry> objects,
               std::optional<platform::TypeLibrary> typeLibrary, std::u16string path)
        : ComModule(std::move(objects), std::move(typeLibrary)), path_(std::move(path)) {}

    std::u16string ModulePath() const override { return path_; }

private:
    std::u16string path_;
};

}  // namespace testsupport
