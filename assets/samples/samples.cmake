# Sample scenes: one small scene per screen effect and per particle system, each
# assets/samples/<name>/scene.json built into ${CMAKE_BINARY_DIR}/samples/<name>.scene like the
# default scene. Included from tools/CMakeLists.txt
# after the default scene's rules, so corvanne-doc and the default picture exist here.
#
# A sample's JSON names its files by plain file name: the background "night-lake.png" and the
# textures painted by corvanne-make-sample-textures (listed below). All of them sit next to the
# copied JSON in ${CMAKE_BINARY_DIR}/samples/files.

# The samples show screen effects and particle systems: a partial build without them has nothing to
# play.
if(NOT TARGET corvanne_effects OR NOT TARGET corvanne_particles)
  return()
endif()

add_executable(corvanne-make-sample-textures ${PROJECT_SOURCE_DIR}/tools/make_sample_textures.cpp)
target_link_libraries(corvanne-make-sample-textures PRIVATE corvanne_gfx corvanne_gfx_text corvanne_anim3d)

set(CORVANNE_SAMPLES_DIR ${CMAKE_BINARY_DIR}/samples)
set(CORVANNE_SAMPLE_FILES_DIR ${CORVANNE_SAMPLES_DIR}/files)
set(CORVANNE_SAMPLE_TEXTURES)
foreach(texture IN ITEMS bump noise fire cloud mask fish blue-fish bird ghost bubble rain sparkle fog ray bolt
                        discharge grass flower leaf underwater spark soft-glow explosion-gradient
                        explosion-noise arc arc-glow moon-mask sky-mask smoke streak beam boat flame-0 flame-1 flame-2
                        flame-3 harbour meadow blue-wing
                        neon-H-on neon-H-dim neon-A-on neon-A-dim neon-R-on neon-R-dim neon-B-on neon-B-dim
                        neon-O-on neon-O-dim neon-U-on neon-U-dim
                        stars-0 stars-1 stars-2 stars-3 starry-sky-mask whirl-mask glitter-mask glints-0 glints-1
                        glints-2 glints-3)
  list(APPEND CORVANNE_SAMPLE_TEXTURES ${CORVANNE_SAMPLE_FILES_DIR}/${texture}.png)
endforeach()

add_custom_command(
  OUTPUT ${CORVANNE_SAMPLE_TEXTURES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANNE_SAMPLE_FILES_DIR}
  COMMAND corvanne-make-sample-textures ${CORVANNE_SAMPLE_FILES_DIR}
  DEPENDS corvanne-make-sample-textures
  COMMENT "Painting the sample scenes' textures")
# The autumn-leaves sample: its leaf model, leaf textures and picture.
add_executable(corvanne-make-autumn-leaves ${PROJECT_SOURCE_DIR}/tools/make_autumn_leaves.cpp)
target_link_libraries(corvanne-make-autumn-leaves PRIVATE corvanne_gfx)
set(CORVANNE_AUTUMN_FILES)
foreach(file IN ITEMS autumn-leaf.x maple-leaf.png birch-leaf.png oak-leaf.png autumn-dusk.png)
  list(APPEND CORVANNE_AUTUMN_FILES ${CORVANNE_SAMPLE_FILES_DIR}/${file})
endforeach()
add_custom_command(
  OUTPUT ${CORVANNE_AUTUMN_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANNE_SAMPLE_FILES_DIR}
  COMMAND corvanne-make-autumn-leaves ${CORVANNE_SAMPLE_FILES_DIR}
  DEPENDS corvanne-make-autumn-leaves
  COMMENT "Making the autumn leaves' model, textures and picture")
list(APPEND CORVANNE_SAMPLE_TEXTURES ${CORVANNE_AUTUMN_FILES})

add_custom_command(
  OUTPUT ${CORVANNE_SAMPLE_FILES_DIR}/night-lake.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANNE_SAMPLE_FILES_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${DEFAULT_SCENE_DIR}/night-lake.png ${CORVANNE_SAMPLE_FILES_DIR}/
  DEPENDS ${DEFAULT_SCENE_DIR}/night-lake.png
  COMMENT "Copying the background picture for the sample scenes")

# Part of every build: they are installed.
add_custom_target(corvanne_samples ALL)
set(CORVANNE_SAMPLE_NAMES)

# corvanne_sample(NAME): builds assets/samples/NAME/scene.json into samples/NAME.scene.
function(corvanne_sample name)
  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}/scene.json)
  set(copy ${CORVANNE_SAMPLE_FILES_DIR}/${name}.json)
  set(output ${CORVANNE_SAMPLES_DIR}/${name}.scene)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND corvanne-doc build ${copy} -o ${output}
    DEPENDS corvanne-doc ${source} ${CORVANNE_SAMPLE_TEXTURES} ${CORVANNE_SAMPLE_FILES_DIR}/night-lake.png
    COMMENT "Building the sample scene ${name}")
  add_custom_target(corvanne_sample_${name} DEPENDS ${output})
  add_dependencies(corvanne_samples corvanne_sample_${name})
  set(CORVANNE_SAMPLE_NAMES ${CORVANNE_SAMPLE_NAMES} ${name} PARENT_SCOPE)
endfunction()

# Every folder with a scene.json is a sample.
file(GLOB sample_sources RELATIVE ${CMAKE_CURRENT_LIST_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*/scene.json)
list(SORT sample_sources)
foreach(sample_source IN LISTS sample_sources)
  get_filename_component(sample_dir ${sample_source} DIRECTORY)
  corvanne_sample(${sample_dir})
endforeach()

# The list of samples, for tests that play them all (tests depend on corvanne_samples).
string(REPLACE ";" "\n" sample_list "${CORVANNE_SAMPLE_NAMES}")
file(WRITE ${CORVANNE_SAMPLES_DIR}/samples.txt "${sample_list}\n")
set_property(GLOBAL PROPERTY CORVANNE_SAMPLES_DIR ${CORVANNE_SAMPLES_DIR})

# Installed as the system's scene collection, which the player's scene library lists.
list(TRANSFORM CORVANNE_SAMPLE_NAMES PREPEND ${CORVANNE_SAMPLES_DIR}/ OUTPUT_VARIABLE sample_documents)
list(TRANSFORM sample_documents APPEND .scene)
install(FILES ${sample_documents} DESTINATION ${CMAKE_INSTALL_DATADIR}/corvanne/scenes)

add_test(NAME Samples.DumpAndBuildRoundTrip
  COMMAND ${PROJECT_SOURCE_DIR}/tests/effects/samples_roundtrip.sh $<TARGET_FILE:corvanne-doc> ${CORVANNE_SAMPLES_DIR})
