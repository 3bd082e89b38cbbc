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

# The device layer is split off the same way: qv_platform_gfx is its interface
# and the recording backend (no system library); the GL backend, its SDL
# window and the effect compiler, under platform/gfx/gl/, platform/gfx/sdl/
# and platform/gfx/compiler/, are libraries of their own, so nothing else
# ever links GL, SDL or the compilers.
get_target_property(qv_platform_sources qv_platform SOURCES)
set(qv_platform_gfx_sources ${qv_platform_sources})
list(FILTER qv_platform_gfx_sources INCLUDE REGEX "/platform/gfx/")
list(FILTER qv_platform_gfx_sources EXCLUDE REGEX "/platform/gfx/(gl|compiler|sdl)/")
list(FILTER qv_platform_sources EXCLUDE REGEX "/platform/gfx/")
set_property(TARGET qv_platform PROPERTY SOURCES ${qv_platform_sources})

add_library(qv_platform_gfx STATIC ${qv_platform_gfx_sources})
target_include_directories(qv_platform_gfx PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qv_platform_gfx PUBLIC Threads::Threads)
qv_warnings(qv_platform_gfx)

# The GL 4.5 backend over EGL (headless) and the system GL library.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
file(GLOB qv_platform_gfx_gl_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/gfx/gl/*.cpp)
add_library(qv_platform_gfx_gl STATIC ${qv_platform_gfx_gl_sources})
target_link_libraries(qv_platform_gfx_gl PUBLIC qv_platform_gfx OpenGL::OpenGL OpenGL::EGL)
qv_warnings(qv_platform_gfx_gl)

# The GL backend in an SDL window, for the executable when it shows one.
file(GLOB qv_platform_gfx_sdl_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/gfx/sdl/*.cpp)
add_library(qv_platform_gfx_sdl STATIC ${qv_platform_gfx_sdl_sources})
target_link_libraries(qv_platform_gfx_sdl PUBLIC qv_platform_gfx_gl PRIVATE ${QV_SDL2_TARGET})
qv_warnings(qv_platform_gfx_sdl)

# The effect compiler: glslang's HLSL front end and SPIRV-Cross, no GL.
# glslang is built without RTTI, so its callers skip the vptr check.
find_package(glslang CONFIG REQUIRED)
find_package(spirv_cross_c_shared CONFIG REQUIRED)
file(GLOB qv_platform_gfx_fx_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/gfx/compiler/*.cpp)
add_library(qv_platform_gfx_fx STATIC ${qv_platform_gfx_fx_sources})
target_link_libraries(qv_platform_gfx_fx PUBLIC qv_platform_gfx
  PRIVATE glslang::glslang glslang::SPIRV glslang::glslang-default-resource-limits spirv-cross-c-shared)
# The installed glslang has its HLSL front end; its header shows that part only with this.
target_compile_definitions(qv_platform_gfx_fx PRIVATE ENABLE_HLSL)
if(QV_SANITIZE)
  target_compile_options(qv_platform_gfx_fx PRIVATE -fno-sanitize=vptr)
endif()
qv_warnings(qv_platform_gfx_fx)
