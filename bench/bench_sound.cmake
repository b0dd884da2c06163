# Sound benchmarks; include() this from bench/CMakeLists.txt.
find_package(benchmark REQUIRED)
add_executable(bench_sound ${CMAKE_CURRENT_LIST_DIR}/bench_sound.cpp)
target_link_libraries(bench_sound PRIVATE corvanne_sound benchmark::benchmark)
target_compile_definitions(bench_sound PRIVATE
  CORVANNE_SOUND_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/sound/data")
