#pragma once

// Owning handles for the COM objects and the COM-allocated texts of the web engine.

#include <windows.h>

#include <objbase.h>

#include <cstddef>
#include <string>
#include <utility>

#include "platform/win32/win32_text.h"

namespace veltrum::platform::win32 {

// Holds one reference to a COM object and releases it when it goes.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): a null handle reads as one
    // Takes a reference of its own to `object`.
    explicit ComPtr(T* object) : m_object(object) {
        if (m_object != nullptr) {
            m_object->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_object) {}
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Adopts the reference that a creation function handed over.
    static ComPtr adopt(T* object) {
        ComPtr held;
        held.m_object = object;
        return held;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // For an out-parameter: releases what is held and gives the slot to fill.
    T** put() {
        reset();
        return &m_object;
    }

    void reset() {
        if (m_object != nullptr) {
            std::exchange(m_object, nullptr)->Release();
        }
    }

    // The same object as interface U (the engine's later versions of an interface), or null
    // where the object does not have it.
    template <typename U>
    ComPtr<U> query(const IID& iid) const {
        ComPtr<U> other;
        if (m_object != nullptr) {
            m_object->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
        }
        return other;
    }

private:
    T* m_object = nullptr;
};

// A text that the engine allocated with CoTaskMemAlloc, freed when it goes.
class CoTaskText {
public:
    CoTaskText() = default;
    CoTaskText(const CoTaskText&) = delete;
    CoTaskText& operator=(const CoTaskText&) = delete;
    ~CoTaskText() { CoTaskMemFree(m_text); }

    LPWSTR* put() {
        CoTaskMemFree(std::exchange(m_text, nullptr));
        return &m_text;
    }
    bool empty() const { return m_text == nullptr || *m_text == L'\0'; }
    // The text as UTF-8 (an unpaired surrogate becomes U+FFFD); empty when there is none.
    std::string utf8() const { return m_text != nullptr ? narrow(m_text) : std::string(); }

private:
    LPWSTR m_text = nullptr;
};

}  // namespace veltrum::platform::win32
