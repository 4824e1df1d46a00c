/*
 * Checks a registry that holds one shared value per type: misuse must end the process with a
 * message naming the type, and correct use must reach the same stored value through separate
 * lookups. The death tests build their registry inside the dying statement, so the abort happens
 * in a child process and the test run goes on. The registration test fills an empty registry
 * through the application's own function and then reads back the starting values.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/state.hpp"
#include "diktat/aufnahme.hpp"
#include "diktat/einfuegen.hpp"
#include "diktat/zielfenster.hpp"
#include "fenster/einstellungsfenster.hpp"
#include "fenster/fenster.hpp"
#include "fenster/screenshot.hpp"
#include "main.hpp"
#include "stt/recognizer.hpp"

namespace wf_probe {
struct Zaehler {
    int wert = 0;
};
// Being a template, it shows that the fatal message spells out the argument, as in Kiste<int>, and
// that Kiste<int> and Kiste<long> count as different types.
template <class T>
struct Kiste {};
}  // namespace wf_probe

namespace core_test {
namespace {

// Death-test patterns are regular expressions; the texts carry brackets and parentheses.
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A metacharacter gets a backslash in front, so "state()" turns into "state\(\)" and
        // matches real parentheses instead of an empty group.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

using StateRegistryDeathTest = testing::Test;

TEST_F(StateRegistryDeathTest, SecondManageOfTheSameTypeIsFatal) {
    EXPECT_DEATH(
        {
            app::StateRegistry states;
            states.manage<wf_probe::Zaehler>();
            states.manage<wf_probe::Zaehler>();
        },
        literal("state for type 'wf_probe::Zaehler' is already being managed"));
    EXPECT_DEATH(
        {
            app::StateRegistry states;
            states.manage<wf_probe::Kiste<int>>();
            states.manage<wf_probe::Kiste<int>>();
        },
        literal("state for type 'wf_probe::Kiste<int>' is already being managed"));
}

// Another type is managed first, so the lookup must fail for the requested type and not merely
// because the registry is empty.
TEST_F(StateRegistryDeathTest, StateBeforeManageIsFatal) {
    EXPECT_DEATH(
        {
            app::StateRegistry states;
            states.manage<wf_probe::Kiste<int>>();
            (void)states.state<wf_probe::Zaehler>();
        },
        literal("state() called before manage() for wf_probe::Zaehler"));
}

TEST(StateRegistry, EachTypeGetsItsOwnSharedValue) {
    app::StateRegistry states;
    states.manage<wf_probe::Zaehler>(wf_probe::Zaehler{41});
    states.manage<wf_probe::Kiste<int>>();
    // Write and read use separate lookups, so 41 becoming 42 shows that both reach the stored
    // value and not a copy.
    states.state<wf_probe::Zaehler>().lock()->wert += 1;
    EXPECT_EQ(states.state<wf_probe::Zaehler>().lock()->wert, 42);
    EXPECT_FALSE(states.is_managed<wf_probe::Kiste<long>>());
}

TEST(RegisterState, ManagesTheSixSharedTypes) {
    app::StateRegistry states;
    wortfang::register_state(states);
    // Checked first: reaching an unmanaged type would abort the whole run.
    ASSERT_TRUE(states.is_managed<aufnahme::AufnahmeState>());
    ASSERT_TRUE(states.is_managed<stt::SttState>());
    ASSERT_TRUE(states.is_managed<screenshot::ScreenshotState>());
    ASSERT_TRUE(states.is_managed<EinstellungsReiter>());
    ASSERT_TRUE(states.is_managed<CurrentTheme>());
    ASSERT_TRUE(states.is_managed<einfuegen::Gesichert>());
    ASSERT_TRUE(states.is_managed<zielfenster::ZielfensterState>());

    // From here on the checks pin the starting contents, so a changed default shows up here.
    EXPECT_FALSE(states.state<zielfenster::ZielfensterState>().lock()->diktiermodus);
    EXPECT_FALSE(states.state<zielfenster::ZielfensterState>().lock()->gesichert);
    (void)states.state<stt::SttState>().lock();
    EXPECT_FALSE(states.state<screenshot::ScreenshotState>().lock()->png);
    EXPECT_FALSE(states.state<EinstellungsReiter>().lock()->tab);
    EXPECT_EQ(states.state<CurrentTheme>().lock()->theme, "light");
    EXPECT_EQ(states.state<einfuegen::Gesichert>().lock()->stand, einfuegen::Gesichert::Stand::NichtsGesichert);
}

}  // namespace
}  // namespace core_test
