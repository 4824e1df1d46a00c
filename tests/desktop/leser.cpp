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
//   verwahrer          never on Ctrl+V: a clipboard manager that saves the clipboard's text when
//                      its owner asks (SAVE_TARGETS to CLIPBOARD_MANAGER, fetched with MULTIPLE)
//                      and takes the clipboard over with it at once; OUTPUT holds a line
//                      "gesichert: TEXT" per save and "uebernommen: TEXT" per take-over
//   verwahrer-spaet    the same, but it takes the clipboard only once its owner has let it go
//   verwahrer-vergesslich  the same, but it never takes the clipboard over
//   stockt N           on Ctrl+V N requests for the text at once (each into a property of its own)
//                      that never take a piece of a text in pieces; OUTPUT counts the answers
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
xcb_atom_t clipboard, targets, utf8, incr, ablage, verwaltung, sichern, mehrere, paare, mehrere_ablage;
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

void antworten(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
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
    const int zahl = argc > 4 ? std::atoi(argv[4]) : 0;  // milliseconds, or requests for "stockt"
    const auto ms = std::chrono::milliseconds(zahl);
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
    verwaltung = atom("CLIPBOARD_MANAGER");
    sichern = atom("SAVE_TARGETS");
    mehrere = atom("MULTIPLE");
    paare = atom("ATOM_PAIR");
    mehrere_ablage = atom("LESER_MEHRERE");
    const bool verwahrer = modus.rfind("verwahrer", 0) == 0;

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
    if (verwahrer) xcb_set_selection_owner(c, frager, verwaltung, XCB_CURRENT_TIME);
    xcb_flush(c);

    std::optional<Clock::time_point> text_fragen_um;
    bool stueckweise = false;
    std::string gesammelt;
    std::string kopiert;  // every text the clipboard manager copied, one a line
    xcb_window_t besitzer = XCB_NONE;
    bool wartet = false, nochmal = false;  // the clipboard manager's request under way, and one more due
    std::optional<xcb_selection_request_event_t> speichern;  // the owner's SAVE_TARGETS under way
    std::string verwahrt;  // the text the clipboard manager saved last
    bool haelt = false;    // it serves the clipboard itself
    int antworten_stockend = 0;
    while (!xcb_connection_has_error(c)) {
        int warten = -1;
        if (modus == "verwalter" || verwahrer) warten = 5;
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
        auto uebernehmen = [&] {
            xcb_set_selection_owner(c, frager, clipboard, XCB_CURRENT_TIME);
            xcb_flush(c);
            haelt = true;
            kopiert += "uebernommen: " + verwahrt + "\n";
            schreiben(kopiert);
        };
        if (modus == "verwahrer-spaet" && !haelt && !verwahrt.empty()) {
            auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
            const bool frei = owner && owner->owner == XCB_NONE;
            std::free(owner);
            if (frei) uebernehmen();
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
            case XCB_FOCUS_IN:
                if (!std::ifstream(ausgabe)) schreiben("");
                break;
            case XCB_KEY_PRESS: {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                if (!(key->state & XCB_MOD_MASK_CONTROL) || modus == "verwalter" || modus == "nie" || verwahrer) break;
                if (modus == "stockt") {
                    for (int i = 0; i < zahl; ++i)
                        xcb_convert_selection(c, frager, clipboard, utf8, atom("LESER_ABLAGE_" + std::to_string(i)),
                                              XCB_CURRENT_TIME);
                    xcb_flush(c);
                }
                if (modus == "sofort") fragen(utf8);
                if (modus == "spaet") text_fragen_um = Clock::now() + ms;
                if (modus == "targets-zuerst") {
                    fragen(targets);
                    text_fragen_um = Clock::now() + ms;
                }
                break;
            }
            case XCB_SELECTION_REQUEST: {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                if (request->selection == verwaltung && request->target == sichern && !speichern) {
                    speichern = *request;
                    const xcb_atom_t paar[] = {utf8, ablage};
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, frager, mehrere_ablage, paare, 32, 2, paar);
                    xcb_convert_selection(c, frager, clipboard, mehrere, mehrere_ablage, XCB_CURRENT_TIME);
                    xcb_flush(c);
                } else if (request->selection == clipboard && haelt && request->target == utf8) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, utf8, 8,
                                        static_cast<std::uint32_t>(verwahrt.size()), verwahrt.data());
                    antworten(*request, request->property);
                } else if (request->selection == clipboard && haelt && request->target == targets) {
                    const xcb_atom_t liste[] = {targets, utf8};
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM,
                                        32, 2, liste);
                    antworten(*request, request->property);
                } else {
                    antworten(*request, XCB_NONE);
                }
                break;
            }
            case XCB_SELECTION_CLEAR:
                if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == clipboard) haelt = false;
                break;
            case XCB_SELECTION_NOTIFY: {
                const auto* answer = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (modus == "stockt") {
                    if (answer->property != XCB_NONE) schreiben(std::to_string(++antworten_stockend));
                    break;
                }
                if (verwahrer) {
                    if (!speichern || answer->target != mehrere) break;
                    // The pair's target comes back as None when the owner could not convert it.
                    bool gesichert = false;
                    if (answer->property != XCB_NONE) {
                        auto* liste = xcb_get_property_reply(
                            c, xcb_get_property(c, 1, frager, mehrere_ablage, paare, 0, 2), nullptr);
                        const bool umgewandelt = liste && xcb_get_property_value_length(liste) == 8 &&
                                                 static_cast<const xcb_atom_t*>(xcb_get_property_value(liste))[0] == utf8;
                        std::free(liste);
                        auto stueck = umgewandelt ? nehmen() : std::nullopt;
                        gesichert = stueck && stueck->type == utf8;
                        if (gesichert) verwahrt = stueck->data;
                    }
                    if (gesichert) {
                        kopiert += "gesichert: " + verwahrt + "\n";
                        schreiben(kopiert);
                        if (modus == "verwahrer") uebernehmen();
                    }
                    antworten(*speichern, gesichert ? speichern->property : xcb_atom_t{XCB_NONE});
                    speichern.reset();
                    break;
                }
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
