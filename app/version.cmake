# The program's version, for CMake: VORN_VERSION is the newest entry of
# debian/changelog, the version's one source (app/version.h gives it to the
# code). Included by the native and the browser builds, with VORN_ROOT the
# source tree's root.
file(STRINGS "${VORN_ROOT}/debian/changelog" vorn_changelog_top LIMIT_COUNT 1)
if(NOT vorn_changelog_top MATCHES "^vorn \\(([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog does not start with an entry 'vorn (VERSION) ...'")
endif()
set(VORN_VERSION "${CMAKE_MATCH_1}")
# A new entry configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VORN_ROOT}/debian/changelog")
