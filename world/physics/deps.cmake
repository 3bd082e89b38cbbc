# The fuzz build guides its inputs by the coverage of the shape, filter and
# body readers here.
if(QV_BUILD_FUZZ)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
endif()
