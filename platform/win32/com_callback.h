#pragma once

// The engine reports completions and events to handler objects: COM objects with one method,
// Invoke(sender or error, arguments or result). callback() makes one from a function.

#include <windows.h>

#include <exception>
#include <functional>
#include <utility>

#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"

namespace veltrum::platform::win32 {

// A handler object of `Interface` that runs a function on Invoke. The engine's handler
// interfaces all have the one method Invoke(First, Second).
template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class Callback;

template <typename Interface, typename Owner, typename First, typename Second>
class Callback<Interface, HRESULT (Owner::*)(First, Second)> final : public ComObject<Interface> {
public:
    using Function = std::function<HRESULT(First, Second)>;

    Callback(const IID& iid, Function function)
        : ComObject<Interface>(iid), m_function(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
        try {
            return m_function ? m_function(first, second) : S_OK;
        } catch (...) {
            // No exception may unwind into the engine: it ends the program with the one fatal
            // line, as one from a window procedure does.
            std::terminate();
        }
    }

private:
    Function m_function;
};

// A new handler object of `Interface` (whose IID is `iid`), held by the returned handle.
template <typename Interface>
ComPtr<Interface> callback(const IID& iid, typename Callback<Interface>::Function function) {
    return ComPtr<Interface>::adopt(new Callback<Interface>(iid, std::move(function)));
}

}  // namespace veltrum::platform::win32
