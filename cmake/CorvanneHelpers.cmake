# corvanne_test(NAME SOURCES... LIBS ... [LABELS ...] [ENVIRONMENT VAR=VALUE ...]): a GoogleTest
# executable registered with CTest.
function(corvanne_test name)
  if(NOT TARGET GTest::gtest)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # Shared test helpers are included as "support/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # LABELS goes last: an empty value anywhere else would shift the pairs after it.
  if(T_ENVIRONMENT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}" LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# corvanne_fuzzer(NAME SOURCE LIBS ... [DEFINES DEFINITIONS ...]): a libFuzzer target, built only
# with CORVANNE_FUZZ. DEFINES lets one source serve several targets.
function(corvanne_fuzzer name source)
  if(NOT CORVANNE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "DEFINES" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${F_UNPARSED_ARGUMENTS})
  if(F_DEFINES)
    target_compile_definitions(${name} PRIVATE ${F_DEFINES})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(corvanne_fuzzers ${name})
endfunction()
include(GoogleTest)

# corvanne_link_whole(TARGET LIBS...): links libraries whose classes register themselves in the
# document registries; nothing references those objects by name, so they must be linked whole.
# The archives go in front of everything with --whole-archive (CMake refuses a library linked both
# with and without its WHOLE_ARCHIVE feature, and these are also linked normally through others).
function(corvanne_link_whole target)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE ${lib})
    # One option per library: CMake drops repeated options, so separate on/off switches would
    # only survive for the first library.
    target_link_options(${target} PRIVATE "LINKER:--whole-archive,$<TARGET_FILE:${lib}>,--no-whole-archive")
  endforeach()
endfunction()

# corvanne_link_engine(TARGET): links every engine library whose classes register themselves by
# name (as far as the build has them), whole, so that any stored class can be made.
function(corvanne_link_engine target)
  foreach(lib IN ITEMS corvanne_scene corvanne_objects corvanne_sound_objects corvanne_particles
                       corvanne_effects corvanne_anim3d)
    if(TARGET ${lib})
      corvanne_link_whole(${target} ${lib})
    endif()
  endforeach()
endfunction()
