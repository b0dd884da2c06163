# Whole frames: the default scene and every sample scene against their plain pictures, at
# 1920x1080 headless (engine CPU, GL time, pixels written). include() this from bench/CMakeLists.txt.
if(TARGET corvanne_scene AND TARGET corvanne_default_scene)
  find_package(CLI11 REQUIRED)
  add_executable(bench_scene ${CMAKE_CURRENT_LIST_DIR}/bench_scene.cpp)
  # glFinish on the headless device's context, which stays current on this thread.
  target_link_libraries(bench_scene PRIVATE CLI11::CLI11 corvanne_default_scene corvanne_docres PkgConfig::EPOXY)
  corvanne_link_engine(bench_scene)
  get_property(bench_samples_dir GLOBAL PROPERTY CORVANNE_SAMPLES_DIR)
  if(bench_samples_dir)
    target_compile_definitions(bench_scene PRIVATE CORVANNE_SAMPLES_DIR="${bench_samples_dir}")
    add_dependencies(bench_scene corvanne_samples)
  endif()
endif()
