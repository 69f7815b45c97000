#pragma once

#include <glib-object.h>

#include <utility>

namespace veltrum::platform::gtk {

// Owns one reference of a GObject.
template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of its own (a "transfer none" value).
    static GObjectPtr retain(T* object) {
        if (object) {
            g_object_ref(object);
        }
        return GObjectPtr(object);
    }

    GObjectPtr(const GObjectPtr& other) : GObjectPtr(retain(other.m_object)) {}
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GObjectPtr() {
        if (m_object) {
            g_object_unref(m_object);
        }
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    explicit GObjectPtr(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

// A signal connection that is disconnected when this object goes, unless the instance went
// first (tracked with a weak pointer).
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : m_instance(instance), m_id(id) {
        if (m_instance) {
            g_object_add_weak_pointer(G_OBJECT(m_instance), &m_instance);
        }
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_id = std::exchange(other.m_id, 0);
            m_instance = other.m_instance;
            if (other.m_instance) {
                g_object_remove_weak_pointer(G_OBJECT(other.m_instance), &other.m_instance);
                other.m_instance = nullptr;
                g_object_add_weak_pointer(G_OBJECT(m_instance), &m_instance);
            }
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (m_instance) {
            g_object_remove_weak_pointer(G_OBJECT(m_instance), &m_instance);
            if (m_id) {
                g_signal_handler_disconnect(m_instance, m_id);
            }
            m_instance = nullptr;
        }
        m_id = 0;
    }

private:
    gpointer m_instance = nullptr;
    gulong m_id = 0;
};

}  // namespace veltrum::platform::gtk
