# Libraries behind the platform layer. Included by the subsystem function
# once qv_platform exists.
#
# The SDL window backend is a library of its own, qv_platform_sdl: the
# platform layer also goes into every loaded module (through the registry),
# and no module may depend on SDL. Only the executable and the backend's
# tests link it.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QV_SDL2 QUIET IMPORTED_TARGET GLOBAL sdl2)
endif()
if(TARGET PkgConfig::QV_SDL2)
  set(QV_SDL2_TARGET PkgConfig::QV_SDL2)
else()
  find_package(SDL2 REQUIRED CONFIG GLOBAL)
  set(QV_SDL2_TARGET SDL2::SDL2)
endif()

get_target_property(qv_platform_sources qv_platform SOURCES)
set(qv_platform_sdl_sources ${qv_platform_sources})
list(FILTER qv_platform_sdl_sources INCLUDE REGEX "/platform/window/sdl_[^/]*\\.cpp$")
list(FILTER qv_platform_sources EXCLUDE REGEX "/platform/window/sdl_[^/]*\\.cpp$")
set_property(TARGET qv_platform PROPERTY SOURCES ${qv_platform_sources})

add_library(qv_platform_sdl STATIC ${qv_platform_sdl_sources})
target_link_libraries(qv_platform_sdl PUBLIC qv_platform ${QV_SDL2_TARGET})
qv_warnings(qv_platform_sdl)

# The HTTP client of content downloads is a library of its own over libcurl,
# qv_platform_http, for the same reason: only what downloads content links it.
find_package(CURL REQUIRED)
get_target_property(qv_platform_sources qv_platform SOURCES)
set(qv_platform_http_sources ${qv_platform_sources})
list(FILTER qv_platform_http_sources INCLUDE REGEX "/platform/http/[^/]*\\.cpp$")
list(FILTER qv_platform_sources EXCLUDE REGEX "/platform/http/[^/]*\\.cpp$")
set_property(TARGET qv_platform PROPERTY SOURCES ${qv_platform_sources})

add_library(qv_platform_http STATIC ${qv_platform_http_sources})
target_link_libraries(qv_platform_http PUBLIC qv_platform CURL::libcurl)
qv_warnings(qv_platform_http)

# The physics seam over Bullet is a library of its own, qv_platform_physics,
# for the same reason: only the engine's physics wrappers (world/physics)
# link it, never a loaded module.
pkg_check_modules(QV_BULLET REQUIRED IMPORTED_TARGET GLOBAL bullet)

get_target_property(qv_platform_sources qv_platform SOURCES)
set(qv_platform_physics_sources ${qv_platform_sources})
list(FILTER qv_platform_physics_sources INCLUDE REGEX "/platform/physics/[^/]*\\.cpp$")
list(FILTER qv_platform_sources EXCLUDE REGEX "/platform/physics/[^/]*\\.cpp$")
set_property(TARGET qv_platform PROPERTY SOURCES ${qv_platform_sources})

add_library(qv_platform_physics STATIC ${qv_platform_physics_sources})
target_include_directories(qv_platform_physics PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/sdk)
target_link_libraries(qv_platform_physics PRIVATE PkgConfig::QV_BULLET)
qv_warnings(qv_platform_physics)
# The fuzzers reach the library through the seam: its coverage guides them.
if(QV_BUILD_FUZZ)
  target_compile_options(qv_platform_physics PRIVATE -fsanitize=fuzzer-no-link)
endif()
