# Decoder benchmarks; include() this from bench/CMakeLists.txt.
find_package(benchmark REQUIRED)
find_package(JPEG REQUIRED)
add_executable(bench_codecs ${CMAKE_CURRENT_LIST_DIR}/bench_codecs.cpp)
target_link_libraries(bench_codecs PRIVATE corvanne_gfx_codecs JPEG::JPEG benchmark::benchmark)
