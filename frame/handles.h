// Owners for the handles the library opens: each closes its handle on every
// path out of a function, so no early return leaks a key, a file or a
// loaded library.
#pragma once

#include <windows.h>

namespace netprep {

// What "no handle" is for a kind of handle. Most APIs report failure with a
// null handle; CreateFile and FindFirstFile use INVALID_HANDLE_VALUE, and an
// owner that took the wrong one would close a handle that was never opened.
template <typename T>
struct NullIsInvalid {
    static T Invalid() { return nullptr; }
};

struct InvalidHandleValueIsInvalid {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
};

template <typename T, void (*Close)(T), typename Traits = NullIsInvalid<T>>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    T get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::Invalid(); }

    // For APIs that hand a new handle back through a pointer.
    T* put()
    {
        reset();
        return &value_;
    }

    T release()
    {
        T value = value_;
        value_ = Traits::Invalid();
        return value;
    }

    void reset(T value = Traits::Invalid())
    {
        if (value_ != Traits::Invalid())
            Close(value_);
        value_ = value;
    }

private:
    T value_ = Traits::Invalid();
};

inline void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
inline void ReleaseLibrary(HMODULE module) { FreeLibrary(module); }
inline void CloseKernelHandle(HANDLE handle) { CloseHandle(handle); }

using UniqueKey = UniqueResource<HKEY, CloseRegistryKey>;
using UniqueLibrary = UniqueResource<HMODULE, ReleaseLibrary>;
// Events, mutexes, processes, threads: null means no handle.
using UniqueHandle = UniqueResource<HANDLE, CloseKernelHandle>;
// Files opened with CreateFile: INVALID_HANDLE_VALUE means no handle.
using UniqueFile = UniqueResource<HANDLE, CloseKernelHandle, InvalidHandleValueIsInvalid>;

}  // namespace netprep
