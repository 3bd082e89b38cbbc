# Compressed archive members are inflated through zlib.
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PUBLIC ZLIB::ZLIB)

# The fuzz build guides its inputs by the coverage of the readers here.
if(QV_BUILD_FUZZ)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
endif()
