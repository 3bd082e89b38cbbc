# Content transfer compresses and checks archives with zlib and fetches
# them from web sources through the platform's HTTP client.
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PUBLIC qv_platform_http ZLIB::ZLIB)
