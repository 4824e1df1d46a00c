#include "platform/signals.hpp"

#include <glib-unix.h>

#include <csignal>
#include <vector>

namespace platform {

namespace {

struct Watch {
    std::function<void()> quit;
    std::vector<guint> sources;
};

gboolean on_signal(gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    // With every source gone the signals have their default action again.
    const guint self = g_source_get_id(g_main_current_source());
    for (auto id : watch->sources) {
        if (id != self) g_source_remove(id);
    }
    watch->sources.clear();
    auto quit = std::move(watch->quit);
    if (quit) quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

void quit_on_termination_signal(std::function<void()> quit) {
    // Kept for the life of the process, like the signal dispositions it stands for.
    auto* watch = new Watch{std::move(quit), {}};
    for (int signal : {SIGTERM, SIGINT}) watch->sources.push_back(g_unix_signal_add(signal, on_signal, watch));
}

}  // namespace platform
