# occlp_layer(NAME SOURCES ... [PUBLIC ...] [PRIVATE ...]): the library of one
# subsystem, occlp_NAME, with the alias and exported name occlp::NAME. Its
# folder is its public include directory, so that only the layers it links
# can be included; its headers are installed with it.
function(occlp_layer name)
  cmake_parse_arguments(LAYER "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(occlp_${name} STATIC ${LAYER_SOURCES})
  add_library(occlp::${name} ALIAS occlp_${name})
  set_target_properties(occlp_${name} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(occlp_${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
                                                  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/occlp>)
  target_link_libraries(occlp_${name} PUBLIC ${LAYER_PUBLIC} PRIVATE ${LAYER_PRIVATE})
  target_compile_features(occlp_${name} PUBLIC cxx_std_17)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  install(TARGETS occlp_${name} EXPORT occlpTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/occlp)
endfunction()
