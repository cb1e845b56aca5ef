/*
 * Releases its reference when it is destroyed, reset or assigned over; copying is disabled and a
 * move empties the source, so one reference is not released twice.
 */
#pragma once
// Owner of one GObject reference.

#include <glib-object.h>
#include <utility>

namespace elvo::host {

template <class T> class GObjectPtr {
public:
    GObjectPtr() = default;
    explicit GObjectPtr(T* adopted) : ptr_(adopted) {}
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    GObjectPtr(GObjectPtr&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& o) noexcept {
        if (this != &o) reset(std::exchange(o.ptr_, nullptr));
        return *this;
    }
    ~GObjectPtr() { reset(); }

    // Adds a reference to a borrowed pointer, whereas the constructor takes over one the caller
    // already owns. Null gives an empty owner.
    static GObjectPtr ref(T* borrowed) {
        return GObjectPtr(borrowed ? static_cast<T*>(g_object_ref(borrowed)) : nullptr);
    }
    T* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset(T* p = nullptr) {
        if (ptr_) g_object_unref(ptr_);
        ptr_ = p;
    }

private:
    T* ptr_ = nullptr;
};

} // namespace elvo::host
