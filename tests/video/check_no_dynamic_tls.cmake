# Fails when a module loaded at run time has thread-local storage that lives
# in dynamic TLS (a TLS segment without the static-TLS flag). LeakSanitizer's
# exit scan in our clang can misread such a block and crash the test program.
# cmake -DMODULE=<file> -P check_no_dynamic_tls.cmake
function(read_elf option out)
  execute_process(COMMAND readelf ${option} ${MODULE} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "readelf ${option} failed on ${MODULE}")
  endif()
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

read_elf(-lW segments)
if(NOT segments MATCHES "\n *TLS ")
  message(STATUS "${MODULE} has no thread-local storage")
  return()
endif()
read_elf(-dW dynamic)
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*STATIC_TLS")
  message(FATAL_ERROR "${MODULE} has thread-local storage in dynamic TLS")
endif()
message(STATUS "${MODULE} keeps its thread-local storage in static TLS")
