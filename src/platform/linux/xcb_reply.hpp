#pragma once
// Owning handle for the replies and events xcb hands out with malloc.
#include <cstdlib>
#include <memory>

namespace platform::xcb {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

}  // namespace platform::xcb
