# Particle generators: 10,000 particles animated and submitted per frame on the recording device,
# against a plain pass over the same particle data. include() this from bench/CMakeLists.txt.
if(TARGET corvanne_particles)
  find_package(benchmark REQUIRED)
  add_executable(bench_particles ${CMAKE_CURRENT_LIST_DIR}/bench_particles.cpp)
  target_include_directories(bench_particles PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_particles PRIVATE corvanne_particles benchmark::benchmark)
endif()
