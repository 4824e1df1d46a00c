// A program that reads the clipboard the way a test tells it to, with plain X requests as a
// toolkit makes them (from a hidden window of its own, large texts in pieces):
//   leser TITLE OUTPUT MODE [MS]
// Its window takes the focus; OUTPUT appears (empty) once it has the keyboard. On Ctrl+V it asks for the clipboard's text and writes what it got
// to OUTPUT once all of it is there. MODE says when it asks:
//   sofort             at once
//   spaet MS           MS milliseconds later
//   targets-zuerst MS  at once for the list of formats only, for the text MS milliseconds later
//   nie                never (a terminal where Ctrl+V is a key like any other)
//   verwalter          not on Ctrl+V but whenever another program takes the clipboard, as a
//                      clipboard manager does; OUTPUT holds every text it copied, one a line
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* c;
xcb_atom_t clipboard, targets, utf8, incr, ablage;
xcb_window_t fenster, frager;
std::string ausgabe;

xcb_atom_t atom(std::string_view name) {
    auto* answer = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                                         nullptr);
    const xcb_atom_t result = answer ? answer->atom : XCB_ATOM_NONE;
    std::free(answer);
    return result;
}

void fragen(xcb_atom_t target) {
    xcb_convert_selection(c, frager, clipboard, target, ablage, XCB_CURRENT_TIME);
    xcb_flush(c);
}

// Reads and deletes the property the owner wrote; none when it is missing.
struct Stueck {
    xcb_atom_t type;
    std::string data;
};
std::optional<Stueck> nehmen() {
    auto* answer = xcb_get_property_reply(c, xcb_get_property(c, 1, frager, ablage, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff),
                                          nullptr);
    if (!answer) return std::nullopt;
    Stueck stueck{answer->type, std::string(static_cast<const char*>(xcb_get_property_value(answer)),
                                            static_cast<std::size_t>(xcb_get_property_value_length(answer)))};
    std::free(answer);
    xcb_flush(c);
    if (stueck.type == XCB_ATOM_NONE) return std::nullopt;
    return stueck;
}

void schreiben(const std::string& text) {
    const std::string neu = ausgabe + ".neu";
    if (FILE* file = std::fopen(neu.c_str(), "w")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        std::rename(neu.c_str(), ausgabe.c_str());
    }
}

void titel(xcb_window_t window, const char* text) {
    const auto length = static_cast<std::uint32_t>(std::strlen(text));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, text);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), utf8, 8, length, text);
    const std::uint32_t hints[9] = {1, 1};  // InputHint: the window takes the keyboard
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    ausgabe = argv[2];
    const std::string modus = argv[3];
    const auto ms = std::chrono::milliseconds(argc > 4 ? std::atoi(argv[4]) : 0);
    int screen_number = 0;
    c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c)) return 1;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;
    clipboard = atom("CLIPBOARD");
    targets = atom("TARGETS");
    utf8 = atom("UTF8_STRING");
    incr = atom("INCR");
    ablage = atom("LESER_ABLAGE");

    fenster = xcb_generate_id(c);
    std::uint32_t werte[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, fenster, screen->root, 0, 0, 300, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, werte);
    titel(fenster, argv[1]);
    // Requests go out from a hidden window, as toolkits make them.
    frager = xcb_generate_id(c);
    const std::uint32_t maske = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, frager, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &maske);
    xcb_map_window(c, fenster);
    xcb_flush(c);

    std::optional<Clock::time_point> text_fragen_um;
    bool stueckweise = false;
    std::string gesammelt;
    std::string kopiert;  // every text the clipboard manager copied, one a line
    xcb_window_t besitzer = XCB_NONE;
    bool wartet = false, nochmal = false;  // the clipboard manager's request under way, and one more due
    while (!xcb_connection_has_error(c)) {
        int warten = -1;
        if (modus == "verwalter") warten = 5;
        if (text_fragen_um)
            warten = static_cast<int>(std::max<long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(*text_fragen_um - Clock::now()).count()));
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, warten);
        if (text_fragen_um && Clock::now() >= *text_fragen_um) {
            text_fragen_um.reset();
            fragen(utf8);
        }
        if (modus == "verwalter") {
            auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
            const xcb_window_t jetzt = owner ? owner->owner : XCB_NONE;
            std::free(owner);
            // One request at a time: an answer of the old owner's must not pass for the new one's.
            if (jetzt != besitzer && jetzt != XCB_NONE) {
                if (wartet) {
                    nochmal = true;
                } else {
                    fragen(utf8);
                    wartet = true;
                }
            }
            besitzer = jetzt;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
            case XCB_FOCUS_IN:
                if (!std::ifstream(ausgabe)) schreiben("");
                break;
            case XCB_KEY_PRESS: {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                if (!(key->state & XCB_MOD_MASK_CONTROL) || modus == "verwalter" || modus == "nie") break;
                if (modus == "sofort") fragen(utf8);
                if (modus == "spaet") text_fragen_um = Clock::now() + ms;
                if (modus == "targets-zuerst") {
                    fragen(targets);
                    text_fragen_um = Clock::now() + ms;
                }
                break;
            }
            case XCB_SELECTION_NOTIFY: {
                const auto* answer = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (modus == "verwalter") {
                    wartet = nochmal;
                    if (nochmal) fragen(utf8);
                    nochmal = false;
                    if (answer->property == XCB_NONE) break;
                    if (auto stueck = nehmen(); stueck && stueck->type != incr) {
                        kopiert += stueck->data + "\n";
                        schreiben(kopiert);
                    }
                    break;
                }
                if (answer->property == XCB_NONE) break;
                auto stueck = nehmen();
                if (!stueck || answer->target == targets) break;
                if (stueck->type == incr) {
                    stueckweise = true;
                    gesammelt.clear();
                } else {
                    schreiben(stueck->data);
                }
                break;
            }
            case XCB_PROPERTY_NOTIFY: {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (!stueckweise || change->window != frager || change->atom != ablage ||
                    change->state != XCB_PROPERTY_NEW_VALUE)
                    break;
                auto stueck = nehmen();
                if (!stueck) break;
                if (stueck->data.empty()) {
                    stueckweise = false;
                    schreiben(gesammelt);
                } else {
                    gesammelt += stueck->data;
                }
                break;
            }
            default: break;
            }
            std::free(event);
        }
    }
    return 0;
}
