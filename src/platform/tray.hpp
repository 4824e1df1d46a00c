#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.hpp"

// The notification-area icon with its menu.
namespace platform {

enum class TrayPicture { Idle, Recording };

// One line of the menu; an empty id is a separator.
struct TrayMenuItem {
    std::string id;
    std::string label;
};

struct TrayConfig {
    std::string id;
    std::string tooltip;
    TrayPicture picture = TrayPicture::Idle;
    std::vector<TrayMenuItem> menu;  // opened by the right button, never by the left
    std::function<void()> on_left_click;                   // at the release of the left button
    std::function<void(std::string_view id)> on_menu_item;
};

// Use on the main thread only; handlers are called there. Destroying it removes the icon.
class Tray {
public:
    virtual ~Tray() = default;
    virtual void set_picture(TrayPicture picture) = 0;
    virtual void set_tooltip(std::string_view text) = 0;
    // A tray host shows the icon now. Without one the icon waits, unseen, for a host to appear.
    virtual bool shown() const = 0;
};

// Fails when a picture or the menu cannot be built. A desktop without a tray host is no
// failure: the icon appears as soon as a host starts.
app::Result<std::unique_ptr<Tray>> make_tray(TrayConfig config);

}  // namespace platform
