#pragma once

#include <thread>

#include "app/runtime.hpp"

namespace platform::gtk {

// The thread that constructs it runs the default GLib main context.
class GlibMainThread : public app::MainThread {
public:
    GlibMainThread() : owner_(std::this_thread::get_id()) {}
    void post(app::Task task) override;
    void post_after(std::chrono::milliseconds delay, app::Task task) override;
    bool is_current() const override { return std::this_thread::get_id() == owner_; }

private:
    std::thread::id owner_;
};

}  // namespace platform::gtk
