#pragma once
// Host interfaces of the HPRM filter with their unnamed slots answered. Several interfaces
// have an unnamed slot of the same name and form as a slot of another interface that answers
// differently (ILSHeaderOnlySync's raw_unnamedA answers S_OK), and one declaration in the
// filter would override them all; so each interface answers its own unnamed slots here, in a
// class of its own between the interface and the filter.

#include "hostapi/ILSDirectCopyMove.h"
#include "hostapi/ILSOnlineCheck.h"
#include "hostapi/ILSQueryRepository.h"

// ILSQueryRepository: the sixth slot answers E_NOTIMPL.
class QueryRepositorySlots : public ILSQueryRepository {
public:
    HRESULT raw_unnamedA() final { return E_NOTIMPL; }

protected:
    ~QueryRepositorySlots() = default;
};

// ILSOnlineCheck: the second slot answers E_NOTIMPL.
class OnlineCheckSlots : public ILSOnlineCheck {
public:
    HRESULT raw_unnamedA(LONG, LONG, LONG, LONG, LONG, LONG) final { return E_NOTIMPL; }

protected:
    ~OnlineCheckSlots() = default;
};

// ILSDirectCopyMove: the second, fifth and sixth slots answer E_NOTIMPL.
class DirectCopyMoveSlots : public ILSDirectCopyMove {
public:
    HRESULT raw_unnamedA() final { return E_NOTIMPL; }
    HRESULT raw_unnamedB() final { return E_NOTIMPL; }
    HRESULT raw_unnamedC() final { return E_NOTIMPL; }

protected:
    ~DirectCopyMoveSlots() = default;
};
