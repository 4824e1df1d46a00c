#pragma once
// The real core with the GTK shell inside the test process, driven through its dispatcher.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "main.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "stille_seite.hpp"

namespace desktop_test {

using app::json;
using namespace std::chrono_literals;

// The test's own event loop turns while waiting: clipboard and windows are served there.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

class CoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::init_toolkit()) << "keine X-Anzeige"; }

    void SetUp() override {
        shell_ = std::make_unique<platform::gtk::GtkShell>(shell_options());
        core_ = std::make_unique<app::App>(main_thread_);
        wortfang::build_core(*core_);
        core_->attach_shell(shell_.get());
        shell_->bind(*core_);
    }

    // Pages get no scripts of their own unless a test adds them.
    virtual platform::gtk::ShellOptions shell_options() const {
        platform::gtk::ShellOptions options;
        options.content_security_policy = "default-src 'self'";
        options.web_data_dir = std::string(g_get_user_data_dir()) + "/core-test";
        return options;
    }

    void TearDown() override {
        core_.reset();
        shell_.reset();
    }

    // As the main window's page would call it; the loop turns until the answer is there.
    app::CommandResult invoke(const std::string& name, json args = json::object()) {
        std::optional<app::CommandResult> result;
        core_->dispatcher().invoke(name, std::move(args), "main", [&](app::CommandResult r) { result = std::move(r); });
        EXPECT_TRUE(pump_until([&] { return result.has_value(); }, 20s)) << name;
        return result.value_or(app::CommandResult::failure("keine Antwort"));
    }

    platform::gtk::GlibMainThread main_thread_;
    std::unique_ptr<platform::gtk::GtkShell> shell_;
    std::unique_ptr<app::App> core_;
};

}  // namespace desktop_test
