/*
 * Checks how the event bus passes events to an attached window target and to its observers. A fake
 * target and an observer registered before each test record what reaches them in the same form, so
 * the two lists can be compared directly. An event addressed to a missing window reaches nobody,
 * while a broadcast reaches the observers even with no target attached. Exceptions from a delivery
 * or an observer stay inside the bus.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/event_bus.hpp"

namespace core_test {
namespace {

using app::json;

// An empty `to` stands for a broadcast, which names no window. Label and event are copied into
// strings because the views handed over need not outlive the call.
struct Delivery {
    std::optional<std::string> to;
    std::string event;
    json payload;
    bool operator==(const Delivery&) const = default;
};

class FakeTarget : public app::EventTarget {
public:
    explicit FakeTarget(std::set<std::string> labels, bool throws = false)
        : labels_(std::move(labels)), throws_(throws) {}

    bool has_window(std::string_view label) const override { return labels_.count(std::string(label)) != 0; }
    void deliver(std::optional<std::string_view> label, std::string_view event, const json& payload) override {
        deliveries.push_back({label ? std::optional<std::string>(*label) : std::nullopt, std::string(event), payload});
        // Thrown after recording, so that a failed delivery still counts as attempted.
        if (throws_) throw std::runtime_error("Fenster weg");
    }

    std::vector<Delivery> deliveries;

private:
    std::set<std::string> labels_;
    bool throws_;
};

class EventBusTest : public testing::Test {
protected:
    void SetUp() override {
        bus.observe([this](std::optional<std::string_view> to, std::string_view event, const json& payload) {
            observed.push_back({to ? std::optional<std::string>(*to) : std::nullopt, std::string(event), payload});
        });
    }

    app::EventBus bus;
    std::vector<Delivery> observed;
};

TEST_F(EventBusTest, EmitToAMissingWindowSendsNothing) {
    FakeTarget target({"main"});
    bus.attach(&target);
    EXPECT_FALSE(bus.emit_to("settings", "navigate-tab", json{{"tab", "audio"}}));
    EXPECT_TRUE(target.deliveries.empty());
    EXPECT_TRUE(observed.empty());

    // Detaching leaves the bus without windows, so even a label that existed a moment ago is now
    // missing.
    bus.attach(nullptr);
    EXPECT_FALSE(bus.emit_to("main", "navigate-tab"));
    EXPECT_TRUE(observed.empty());
}

TEST_F(EventBusTest, EmitToAnExistingWindowReachesItAndTheObservers) {
    FakeTarget target({"main", "settings"});
    bus.attach(&target);
    EXPECT_TRUE(bus.emit_to("settings", "navigate-tab", json{{"tab", "audio"}}));
    const std::vector<Delivery> expected{{"settings", "navigate-tab", json{{"tab", "audio"}}}};
    EXPECT_EQ(target.deliveries, expected);
    EXPECT_EQ(observed, expected);
}

TEST_F(EventBusTest, EmitAllReachesTargetWithoutLabelAndObservers) {
    FakeTarget target({"main"});
    bus.attach(&target);
    bus.emit_all("theme-changed", json("dark"));
    const std::vector<Delivery> expected{{std::nullopt, "theme-changed", json("dark")}};
    EXPECT_EQ(target.deliveries, expected);
    EXPECT_EQ(observed, expected);

    // Without windows the observers still hear it.
    bus.attach(nullptr);
    bus.emit_all("aufnahme-stop");
    EXPECT_EQ(observed.size(), 2u);
}

// The throwing observer sits between the fixture's and `later`, so a full count in `later` shows
// that the bus goes on past it. Two events, one addressed and one broadcast, make two entries in
// each list. emit_to still answers true: it tells that the window exists, not that the delivery
// succeeded.
TEST_F(EventBusTest, FailingDeliveryOrObserverDoesNotReachTheSender) {
    FakeTarget target({"main"}, /*throws=*/true);
    bus.attach(&target);
    std::vector<Delivery> later;
    bus.observe([](std::optional<std::string_view>, std::string_view, const json&) { throw std::runtime_error("x"); });
    bus.observe([&](std::optional<std::string_view> to, std::string_view event, const json& payload) {
        later.push_back({to ? std::optional<std::string>(*to) : std::nullopt, std::string(event), payload});
    });

    bool sent = false;
    EXPECT_NO_THROW(sent = bus.emit_to("main", "knopf-zustand", json{{"nimmtAuf", true}}));
    EXPECT_TRUE(sent);
    EXPECT_NO_THROW(bus.emit_all("aufnahme-start"));
    EXPECT_EQ(target.deliveries.size(), 2u);
    EXPECT_EQ(observed.size(), 2u);
    EXPECT_EQ(later.size(), 2u);
}

}  // namespace
}  // namespace core_test
