/*
 * The program's version, which VersionText puts after the program's name.
 */
#pragma once

namespace orvenna {
inline constexpr const char* kVersion = "0.1.0";
}
