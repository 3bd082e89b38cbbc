# Libraries behind the platform layer. Included by the subsystem function
# once qv_platform exists.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QV_SDL2 QUIET IMPORTED_TARGET sdl2)
endif()
if(TARGET PkgConfig::QV_SDL2)
  target_link_libraries(qv_platform PUBLIC PkgConfig::QV_SDL2)
else()
  find_package(SDL2 REQUIRED CONFIG)
  target_link_libraries(qv_platform PUBLIC SDL2::SDL2)
endif()
