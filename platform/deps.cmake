# Libraries behind the platform layer. Included by the subsystem function
# once qv_platform exists.
#
# Each foreign library gets a stand-in library of its own, split off
# qv_platform: the platform layer also goes into every loaded module (through
# the registry), and no module may depend on SDL, curl, Bullet or GL. Only the
# executable, the subsystems that need a stand-in and their tests link it.

# Moves the sources of qv_platform that match `regex` (and not `exclude`, when
# given) into the static library `target`.
function(qv_split_platform_library target regex)
  cmake_parse_arguments(ARG "" "EXCLUDE" "" ${ARGN})
  get_target_property(all qv_platform SOURCES)
  set(mine ${all})
  list(FILTER mine INCLUDE REGEX "${regex}")
  if(ARG_EXCLUDE)
    list(FILTER mine EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  list(REMOVE_ITEM all ${mine})
  set_property(TARGET qv_platform PROPERTY SOURCES ${all})
  add_library(${target} STATIC ${mine})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/sdk)
  qv_warnings(${target})
endfunction()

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

# The SDL window backend.
qv_split_platform_library(qv_platform_sdl "/platform/window/sdl_[^/]*\\.cpp$")
target_link_libraries(qv_platform_sdl PUBLIC qv_platform ${QV_SDL2_TARGET})

# The HTTP client of content downloads, over libcurl.
find_package(CURL REQUIRED)
qv_split_platform_library(qv_platform_http "/platform/http/[^/]*\\.cpp$")
target_link_libraries(qv_platform_http PUBLIC qv_platform CURL::libcurl)

# The physics seam over Bullet: only the physics wrappers (world/physics) link it.
pkg_check_modules(QV_BULLET REQUIRED IMPORTED_TARGET GLOBAL bullet)
qv_split_platform_library(qv_platform_physics "/platform/physics/[^/]*\\.cpp$")
target_link_libraries(qv_platform_physics PRIVATE PkgConfig::QV_BULLET)

# The device layer: qv_platform_gfx is its interface, the recording backend,
# the effect front end, the effect runtime and the compiled-effect reader (no
# system library); the GL backend, its SDL window and the shader compile path
# are libraries of their own, so nothing else ever links GL, SDL or the
# compilers.
# The PNG and JPEG writers of the save helpers, over libpng and libjpeg-turbo.
pkg_check_modules(QV_PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
qv_split_platform_library(qv_platform_png "/platform/image/png_[^/]*\\.cpp$")
target_link_libraries(qv_platform_png PRIVATE PkgConfig::QV_PNG)
find_package(JPEG REQUIRED)
qv_split_platform_library(qv_platform_jpeg "/platform/image/jpeg_[^/]*\\.cpp$")
target_link_libraries(qv_platform_jpeg PRIVATE JPEG::JPEG)

qv_split_platform_library(qv_platform_gfx "/platform/gfx/" EXCLUDE "/platform/gfx/(gl|compiler/glsl|sdl)/")
# qv_core for the disk writes of the save helpers.
target_link_libraries(qv_platform_gfx PUBLIC qv_core Threads::Threads PRIVATE qv_platform_png qv_platform_jpeg)

# The GL 4.5 backend over EGL (headless) and the system GL library.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
qv_split_platform_library(qv_platform_gfx_gl "/platform/gfx/gl/")
target_link_libraries(qv_platform_gfx_gl PUBLIC qv_platform_gfx qv_platform_gfx_fx OpenGL::OpenGL OpenGL::EGL)

# The GL backend in an SDL window, for the executable when it shows one.
qv_split_platform_library(qv_platform_gfx_sdl "/platform/gfx/sdl/")
target_link_libraries(qv_platform_gfx_sdl PUBLIC qv_platform_gfx_gl PRIVATE ${QV_SDL2_TARGET})

# The shader compile path: glslang's HLSL front end and SPIRV-Cross, no GL.
# glslang is built without RTTI, so its callers skip the vptr check.
find_package(glslang CONFIG REQUIRED)
find_package(spirv_cross_c_shared CONFIG REQUIRED)
qv_split_platform_library(qv_platform_gfx_fx "/platform/gfx/compiler/glsl/")
target_link_libraries(qv_platform_gfx_fx PUBLIC qv_platform_gfx
  PRIVATE glslang::glslang glslang::SPIRV glslang::glslang-default-resource-limits spirv-cross-c-shared)
# The installed glslang has its HLSL front end; its header shows that part only with this.
target_compile_definitions(qv_platform_gfx_fx PRIVATE ENABLE_HLSL)
if(QV_SANITIZE)
  target_compile_options(qv_platform_gfx_fx PRIVATE -fno-sanitize=vptr)
endif()


# The sound driver's back end: OpenAL Soft for the output and libavcodec for
# MPEG layer 3. Only the sound-driver module links it; it needs nothing of
# the engine's own libraries.
pkg_check_modules(QV_OPENAL REQUIRED IMPORTED_TARGET GLOBAL openal)
pkg_check_modules(QV_AVCODEC REQUIRED IMPORTED_TARGET GLOBAL libavcodec libavutil)
qv_split_platform_library(qv_platform_sound "/platform/sound/")
target_link_libraries(qv_platform_sound PRIVATE PkgConfig::QV_OPENAL PkgConfig::QV_AVCODEC Threads::Threads)

# The video module and its writer over FFmpeg: a folder of its own, since the
# module is built from it too.
add_subdirectory(${CMAKE_SOURCE_DIR}/platform/video ${CMAKE_BINARY_DIR}/platform/video)

# The glyph seam over FreeType and fontconfig: only the renderer's text links it.
pkg_check_modules(QV_FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
pkg_check_modules(QV_FONTCONFIG REQUIRED IMPORTED_TARGET GLOBAL fontconfig)
qv_split_platform_library(qv_platform_glyphs "/platform/glyphs/[^/]*\\.cpp$")
target_link_libraries(qv_platform_glyphs PRIVATE PkgConfig::QV_FREETYPE PkgConfig::QV_FONTCONFIG)
