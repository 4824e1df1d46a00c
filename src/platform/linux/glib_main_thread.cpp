#include "platform/linux/glib_main_thread.hpp"

#include <glib.h>

namespace platform::gtk {

void GlibMainThread::post(app::Task task) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<app::Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new app::Task(std::move(task)), [](gpointer data) { delete static_cast<app::Task*>(data); });
}

}  // namespace platform::gtk
