#pragma once

// The IUnknown of the COM objects that the program hands the engine (handlers, options, the
// drop target): counted references, and the one interface under its IID.

#include <windows.h>

#include <objbase.h>

#include <atomic>

namespace veltrum::platform::win32 {

// Derive from ComObject<Interface> and implement the interface's own methods. Made with `new`
// and one reference, which the maker hands on (ComPtr::adopt); deleted with the last Release.
//
// COM interfaces have no destructor of their own (an object is ended by Release, never deleted
// through an interface pointer), so the warning about a base without a virtual destructor does
// not apply here; this class's own destructor is virtual for its derived classes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface>
class ComObject : public Interface {
public:
    // `iid` is the interface's IID, a constant of the system's or the SDK's headers.
    explicit ComObject(const IID& iid) : m_iid(iid) {}
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, m_iid)) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    const IID& m_iid;
    std::atomic<ULONG> m_references{1};
};
#pragma GCC diagnostic pop

}  // namespace veltrum::platform::win32
