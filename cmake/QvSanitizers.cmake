# Sanitizer flags apply to everything built in the tree, modules included,
# so that a module loaded into a sanitized process is checked as well.
if(QV_SANITIZE)
  set(QV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${QV_SANITIZER_FLAGS})
  add_link_options(${QV_SANITIZER_FLAGS})
  add_compile_definitions(QV_SANITIZED=1)
endif()
if(QV_TSAN)
  set(QV_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${QV_SANITIZER_FLAGS})
  add_link_options(${QV_SANITIZER_FLAGS})
  add_compile_definitions(QV_SANITIZED=1 QV_TSAN=1)
endif()
# The fuzz build guides its inputs by the coverage of every engine library a
# fuzz target links, not only of the target's own file.
if(QV_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
