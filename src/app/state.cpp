/*
 * Turns a type's mangled name into readable text for error messages, and ends the process once
 * such a message has reached stderr.
 */
#include "app/state.hpp"

#include <cxxabi.h>

namespace app {

std::string type_display_name(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    // __cxa_demangle allocates its result with malloc, so it is released with free; a null result
    // is harmless here.
    std::free(demangled);
    return name;
}

void StateRegistry::fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace app
