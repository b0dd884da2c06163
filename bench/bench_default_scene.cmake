# The default scene, frame by frame at 1920x1080. include() this from bench/CMakeLists.txt.
if(TARGET corvanne_default_scene)
  find_package(benchmark REQUIRED)
  add_executable(bench_default_scene ${CMAKE_CURRENT_LIST_DIR}/bench_default_scene.cpp)
  target_link_libraries(bench_default_scene PRIVATE corvanne_docres corvanne_default_scene benchmark::benchmark)
  corvanne_link_engine(bench_default_scene)
endif()
