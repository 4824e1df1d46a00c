/*
 * Queues tasks as one-shot sources on GLib's default main context; each task lives on the heap
 * until its source is destroyed and drop deletes it.
 */
#include "platform/linux/glib_main_thread.hpp"

#include <glib.h>

namespace platform::gtk {

namespace {

gboolean run_once(gpointer data) {
    (*static_cast<app::Task*>(data))();
    return G_SOURCE_REMOVE;
}

void drop(gpointer data) { delete static_cast<app::Task*>(data); }

}  // namespace

void GlibMainThread::post(app::Task task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new app::Task(std::move(task)), drop);
}

void GlibMainThread::post_after(std::chrono::milliseconds delay, app::Task task) {
    // Negative delays run as 0 ms; cast directly, -5 would wrap to 4294967291.
    const auto ms = delay.count() < 0 ? 0u : static_cast<guint>(delay.count());
    g_timeout_add_full(G_PRIORITY_DEFAULT, ms, run_once, new app::Task(std::move(task)), drop);
}

}  // namespace platform::gtk
