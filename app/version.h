// The program's version, printed on its first line and carried by the package.
#pragma once

inline constexpr const char *vorn_version = "16.845";
