// The catalogue as the views' tests read it must say what the dispatcher really accepts.
#include <gtest/gtest.h>

#include <string>

#include "app/catalogue.hpp"
#include "app/dispatcher.hpp"

namespace core_test {
namespace {

using app::json;

// A value of the type the exported table names; objects carry their required fields.
json sample(const json& arg) {
    // The type arrives as plain text, so this function repeats the dispatcher's type names by hand
    // and a renamed type ends in the failure at the bottom.
    const auto type = arg["type"].get<std::string>();
    if (type == "string") return "text";
    if (type == "boolean") return false;
    if (type == "number") return 0.5;
    // The largest unsigned 32-bit value, so a check that read the argument as signed would refuse
    // it.
    if (type == "u32") return 4294967295u;
    // The lowest signed 32-bit value; the suffix keeps it 64 bits wide, since 2147483648 does not
    // fit an int before the minus applies.
    if (type == "i32") return -2147483648ll;
    if (type == "integer") return -9223372036854775807ll;
    if (type == "object") {
        json object = json::object();
        for (const auto& field : arg["fields"])
            if (!field["optional"].get<bool>()) object[field["key"].get<std::string>()] = sample(field);
        return object;
    }
    ADD_FAILURE() << "unknown type " << type;
    return nullptr;
}

TEST(CatalogueJson, SaysWhatTheDispatcherAccepts) {
    const json table = app::catalogue_json();
    // The loop shows only that exported names exist in the catalogue; the equal count guards
    // against commands missing from the export.
    ASSERT_EQ(table["commands"].size(), app::command_catalogue().size());
    for (const auto& command : table["commands"]) {
        const auto name = command["name"].get<std::string>();
        SCOPED_TRACE(name);
        const auto* shape = [&]() -> const app::CommandShape* {
            for (const auto& c : app::command_catalogue())
                if (c.name == name) return &c;
            return nullptr;
        }();
        ASSERT_TRUE(shape);
        EXPECT_EQ(command["runs"], shape->runs == app::Runs::Main ? "main" : "worker");

        json required = json::object();
        for (const auto& arg : command["args"])
            if (!arg["optional"].get<bool>()) required[arg["key"].get<std::string>()] = sample(arg);
        EXPECT_FALSE(app::check_arguments(*shape, required)) << required;
        for (const auto& arg : command["args"]) {
            const auto key = arg["key"].get<std::string>();
            json full = required;
            full[key] = sample(arg);
            EXPECT_FALSE(app::check_arguments(*shape, full)) << full;
            json wrong_type = required;
            // The number 12 is wrong for a string and the text "12" for everything else, which
            // also shows that digits in quotes are not converted.
            wrong_type[key] = arg["type"] == "string" ? json(12) : json("12");
            EXPECT_TRUE(app::check_arguments(*shape, wrong_type)) << key;
            json left_out = full;
            left_out.erase(key);
            // A verdict holds a value when the arguments are refused, so it must be present
            // exactly for required arguments.
            EXPECT_EQ(app::check_arguments(*shape, left_out).has_value(), !arg["optional"].get<bool>()) << key;
            for (const auto& field : arg.value("fields", json::array())) {
                json inner = full;
                inner[key].erase(field["key"].get<std::string>());
                // sample fills in required fields only, so erasing an optional one changes nothing
                // and the object must still pass.
                EXPECT_EQ(app::check_arguments(*shape, inner).has_value(), !field["optional"].get<bool>())
                    << key << "." << field["key"];
            }
        }
    }
    // Arrays compare element by element, so the exported events must also keep the catalogue's
    // order.
    json events = json::array();
    for (auto event : app::event_catalogue()) events.push_back(event);
    EXPECT_EQ(table["events"], events);
}

}  // namespace
}  // namespace core_test
