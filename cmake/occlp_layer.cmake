# occlp_layer(NAME SOURCES ... [PUBLIC ...] [PRIVATE ...]): the library of one
# subsystem, occlp_NAME, with the alias and exported name occlp::NAME. Its
# headers are included as "occlp/NAME/header.h", in the build tree as once
# installed: the build tree's include directory of the layer holds only
# occlp/NAME (a link to its folder), so that only the layers it links can be
# included.
function(occlp_layer name)
  cmake_parse_arguments(LAYER "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(occlp_${name} STATIC ${LAYER_SOURCES})
  add_library(occlp::${name} ALIAS occlp_${name})
  set_target_properties(occlp_${name} PROPERTIES EXPORT_NAME ${name})
  set(include_root ${PROJECT_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${include_root}/occlp)
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/occlp/${name} SYMBOLIC)
  target_include_directories(occlp_${name} PUBLIC $<BUILD_INTERFACE:${include_root}>
                                                  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(occlp_${name} PUBLIC ${LAYER_PUBLIC} PRIVATE ${LAYER_PRIVATE})
  target_compile_features(occlp_${name} PUBLIC cxx_std_17)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  install(TARGETS occlp_${name} EXPORT occlpTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/occlp/${name})
endfunction()
