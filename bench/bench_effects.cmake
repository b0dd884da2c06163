# Screen effects: one whole-scene effect pass (and the effect layers) against the plain
# background pass at 1920x1080, headless. include() this from bench/CMakeLists.txt.
if(TARGET corvanne_effects)
  find_package(benchmark REQUIRED)
  add_executable(bench_effects ${CMAKE_CURRENT_LIST_DIR}/bench_effects.cpp)
  target_include_directories(bench_effects PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_effects PRIVATE corvanne_gfx_testing benchmark::benchmark)
  corvanne_link_whole(bench_effects corvanne_effects corvanne_scene)
endif()
