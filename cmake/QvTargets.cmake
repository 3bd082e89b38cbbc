include(CheckCXXCompilerFlag)

# Warnings for the project's own code only (never for system headers).
set(QV_WARNING_FLAGS -Wall -Wextra -Werror)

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
# survive the linker's dropping of unreferenced objects.
function(qv_link_whole target)
  foreach(lib ${ARGN})
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
      # The same library also arrives plainly through other libraries'
      # dependencies; link every occurrence whole.
      set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
    else()
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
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
