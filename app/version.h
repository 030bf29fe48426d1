// The program's version, printed on its first line and by --version: the
// newest entry of debian/changelog, which the build passes in (app/version.cmake).
#pragma once

inline constexpr const char *vorn_version = VORN_VERSION;
