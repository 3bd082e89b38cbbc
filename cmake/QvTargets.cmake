include(CheckCXXCompilerFlag)

# Warnings for the project's own code only (never for system headers). They
# stop the build only where the compiler is the known one: the presets and
# CI turn QV_WERROR on, so a plain build with a newer compiler still builds.
option(QV_WERROR "Treat warnings of the project's own code as errors" OFF)
set(QV_WARNING_FLAGS -Wall -Wextra)
if(QV_WERROR)
  list(APPEND QV_WARNING_FLAGS -Werror)
endif()

# Modules must really unload at dlclose: GNU unique symbols would pin them.
# Applied to everything, since static libraries end up inside modules too.
check_cxx_compiler_flag(-fno-gnu-unique QV_HAVE_NO_GNU_UNIQUE)
if(QV_HAVE_NO_GNU_UNIQUE)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()

function(qv_warnings target)
  target_compile_options(${target} PRIVATE ${QV_WARNING_FLAGS})
endfunction()

# qv_add_subsystem(<name> [DIR <folder>] [EXCLUDE <regex>] [DEPENDS <targets>...])
# Builds the static library qv_<name> from every .cpp below the folder
# (default: the name itself). Sources are globbed so that a new file needs no
# edit here. A folder without sources yields an interface library, so later
# subsystems can depend on it before it exists.
function(qv_add_subsystem name)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "DEPENDS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.c)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(target qv_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/sdk)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    qv_warnings(${target})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${ARG_DIR}/deps.cmake)
      include(${CMAKE_SOURCE_DIR}/${ARG_DIR}/deps.cmake)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/sdk)
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# Links static libraries whole, so their self-registering static objects
# survive the linker's dropping of unreferenced objects. Every engine library
# the named ones bring in is linked whole as well, exactly once: CMake may
# repeat a static library on the link line, which whole-archive linking would
# turn into duplicate definitions. The libraries are also linked plainly for
# their usage requirements; the linker takes nothing more from those copies.
function(qv_link_whole target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  set(pending ${ARGN})
  set(seen "")
  set(files "")
  while(pending)
    list(POP_FRONT pending lib)
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND lib MATCHES "^qv_")
      list(APPEND files "$<TARGET_FILE:${lib}>")
      add_dependencies(${target} ${lib})
    endif()
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND pending ${deps})
    endif()
  endwhile()
  if(files)
    list(JOIN files "," joined)
    target_link_options(${target} PRIVATE "LINKER:--whole-archive,${joined},--no-whole-archive")
  endif()
endfunction()

# qv_add_module(<target> OUTPUT <file name> SOURCES <...> [LIBS <...>])
# A separately loaded module: an ELF shared object under the engine's own
# module name ("QVMemory.dll"), exporting only what its sources mark.
function(qv_add_module target)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${ARG_OUTPUT})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/sdk)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(NOT QV_SANITIZE AND NOT QV_TSAN)
    # Sanitizer runtimes live in the executable, so only plain builds can
    # insist that a module resolves everything itself.
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  qv_warnings(${target})
  if(ARG_LIBS)
    qv_link_whole(${target} ${ARG_LIBS})
  endif()
endfunction()
