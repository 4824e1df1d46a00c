#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace app {

std::string type_display_name(const std::type_info& type);

// A value handed out under its mutex; the lock lasts as long as this object.
template <class T>
class Locked {
public:
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    T& operator*() { return *value_; }
    T* operator->() { return value_; }

private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
};

template <class T>
class Shared {
public:
    template <class... Args>
    explicit Shared(Args&&... args) : value_(std::forward<Args>(args)...) {}
    Locked<T> lock() { return Locked<T>(mutex_, value_); }

private:
    std::mutex mutex_;
    T value_;
};

// Shared state objects reached by type. Registration happens once, before any command
// runs; after that the registry is only read, so lookups take no lock.
class StateRegistry {
public:
    template <class T, class... Args>
    Shared<T>& manage(Args&&... args) {
        auto [it, inserted] = entries_.try_emplace(std::type_index(typeid(T)));
        if (!inserted)
            fatal("state for type '" + type_display_name(typeid(T)) + "' is already being managed");
        auto holder = std::make_shared<Shared<T>>(std::forward<Args>(args)...);
        it->second = holder;
        return *holder;
    }

    template <class T>
    Shared<T>& state() const {
        auto it = entries_.find(std::type_index(typeid(T)));
        if (it == entries_.end())
            fatal("state() called before manage() for " + type_display_name(typeid(T)));
        return *static_cast<Shared<T>*>(it->second.get());
    }

    template <class T>
    bool is_managed() const {
        return entries_.count(std::type_index(typeid(T))) != 0;
    }

    [[noreturn]] static void fatal(const std::string& message);

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> entries_;
};

}  // namespace app
