#pragma once

// Gives T one lazily created process-wide instance that is never destroyed.
// The first call must happen on the main thread before any other thread
// exists; later calls from other threads only read the pointer.
template <typename T> class singleton {
public:
    virtual ~singleton() = default;

    static T* instance() {
        if (object == nullptr) {
            object = new T();
        }
        return object;
    }

private:
    static inline T* object = nullptr;
};
