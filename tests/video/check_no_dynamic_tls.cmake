# Fails when a module loaded at run time has thread-local storage that lives
# in dynamic TLS (a TLS segment without the static-TLS flag). LeakSanitizer's
# exit scan in our clang can misread such a block and crash the test program.
# cmake -DMODULE=<file> -P check_no_dynamic_tls.cmake
execute_process(COMMAND readelf -lW ${MODULE} OUTPUT_VARIABLE segments RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf failed on ${MODULE}")
endif()
if(NOT segments MATCHES "\n *TLS ")
  message(STATUS "${MODULE} has no thread-local storage")
  return()
endif()
execute_process(COMMAND readelf -dW ${MODULE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf failed on ${MODULE}")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*STATIC_TLS")
  message(FATAL_ERROR "${MODULE} has thread-local storage in dynamic TLS")
endif()
message(STATUS "${MODULE} keeps its thread-local storage in static TLS")
