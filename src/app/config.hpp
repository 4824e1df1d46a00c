#pragma once

// Build-time application configuration.
namespace config {

inline constexpr const char* kPackageName = "wortfang";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kIdentifier = "wortfang-desktop";
inline constexpr const char* kInstanceLockName = "Global\\WortfangSingleInstanceMutex";
inline constexpr const char* kMainWindowTitle = "Voice Recorder";
inline constexpr const char* kMainWindowLabel = "main";
// The docked panel in logical pixels: always this wide, at most this high by default, never
// lower than its least height, the margin away from the work area's edges. Set by the build
// from panel.json beside this file, which the main view reads too.
inline constexpr int kMainWindowWidth = WORTFANG_PANEL_WIDTH;
inline constexpr int kMainWindowHeight = WORTFANG_PANEL_HEIGHT;
inline constexpr int kMainWindowMinHeight = WORTFANG_PANEL_MINHEIGHT;
inline constexpr int kPanelMargin = WORTFANG_PANEL_MARGIN;

// The hosted backend and OpenAI (see backend.hpp; environment variables may replace them per run).
#ifndef WORTFANG_BACKEND_URL
#define WORTFANG_BACKEND_URL ""
#endif
#ifndef WORTFANG_BACKEND_KEY
#define WORTFANG_BACKEND_KEY ""
#endif
#ifndef WORTFANG_OPENAI_URL
#define WORTFANG_OPENAI_URL "https://api.openai.com"
#endif
// Where model files are downloaded from: the whisper.cpp project's public model repository.
#ifndef WORTFANG_MODELLQUELLE
#define WORTFANG_MODELLQUELLE "https://huggingface.co/ggerganov/whisper.cpp/resolve/main"
#endif
inline constexpr const char* kBackendUrl = WORTFANG_BACKEND_URL;
inline constexpr const char* kBackendKey = WORTFANG_BACKEND_KEY;
inline constexpr const char* kOpenaiUrl = WORTFANG_OPENAI_URL;
inline constexpr const char* kModellquelle = WORTFANG_MODELLQUELLE;

// The pages connect to nothing but the backend and OpenAI of this run: the policy is cut where
// its connect-src list ends, and the start adds exactly those two origins (backend.hpp). Scripts
// only from the pages' own files, never inline code. Media may also come from blob: addresses,
// which only a page's own script can make (a recording it fetched from its own origin: the
// engine's player does not read the pages' scheme itself).
#define WORTFANG_POLICY_UP_TO_CONNECT_END                                                                  \
    "default-src 'self'; img-src 'self' data:; media-src 'self' mediastream: blob:; connect-src 'self'"
#define WORTFANG_POLICY_AFTER_CONNECT "; script-src 'self'; style-src 'self' 'unsafe-inline'"
inline constexpr const char* kPolicyUpToConnectEnd = WORTFANG_POLICY_UP_TO_CONNECT_END;
inline constexpr const char* kPolicyAfterConnect = WORTFANG_POLICY_AFTER_CONNECT;
inline constexpr const char* kContentSecurityPolicy = WORTFANG_POLICY_UP_TO_CONNECT_END WORTFANG_POLICY_AFTER_CONNECT;

}  // namespace config
