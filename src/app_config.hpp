#pragma once

// Build-time application configuration.
namespace config {

inline constexpr const char* kPackageName = "wortfang";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kIdentifier = "wortfang-desktop";
inline constexpr const char* kInstanceLockName = "Global\\WortfangSingleInstanceMutex";
inline constexpr const char* kMainWindowTitle = "Voice Recorder";
inline constexpr const char* kMainWindowLabel = "main";

#ifndef WORTFANG_CONNECT_HOSTS
#define WORTFANG_CONNECT_HOSTS "https://*.supabase.co wss://*.supabase.co https://api.openai.com"
#endif

// Local development servers may be reached on any port; remote hosts come from the build.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; media-src 'self' mediastream:; "
    "connect-src 'self' ws://localhost:* http://localhost:* ws://127.0.0.1:* http://127.0.0.1:* " WORTFANG_CONNECT_HOSTS
    "; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'";

}  // namespace config
