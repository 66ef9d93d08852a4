# Pictures of the floating ring and its palettes: chalkon_floatart renders resources/float-art
# (with the glyphs and templates of resources/toolbar-art) into PNGs at build time; rcc compiles
# them into chalkon_app under ":/float-art".
add_executable(chalkon_floatart ${CMAKE_CURRENT_LIST_DIR}/floatart.cpp)
target_include_directories(chalkon_floatart PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(chalkon_floatart PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(chalkon_floatart PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools
  AUTOMOC OFF AUTORCC OFF)

set(FLOAT_ART_SRC ${CMAKE_SOURCE_DIR}/resources/float-art)
set(FLOAT_ART_TOOLBAR ${CMAKE_SOURCE_DIR}/resources/toolbar-art)
set(FLOAT_ART_OUT ${CMAKE_BINARY_DIR}/generated/float-art)
file(GLOB FLOAT_ART_DEPS CONFIGURE_DEPENDS ${FLOAT_ART_SRC}/manifest.txt ${FLOAT_ART_SRC}/glyphs/*.svg
  ${FLOAT_ART_TOOLBAR}/*.svg ${FLOAT_ART_TOOLBAR}/glyphs/*.svg)
add_custom_command(
  OUTPUT ${FLOAT_ART_OUT}/float_art.cpp
  COMMAND $<TARGET_FILE:chalkon_floatart> ${FLOAT_ART_SRC} ${FLOAT_ART_TOOLBAR} ${FLOAT_ART_OUT}
  COMMAND Qt6::rcc --name float_art -o ${FLOAT_ART_OUT}/float_art.cpp ${FLOAT_ART_OUT}/float_art.qrc
  DEPENDS chalkon_floatart ${FLOAT_ART_DEPS} ${CMAKE_SOURCE_DIR}/src/toolbars/FloatGeometry.h
  COMMENT "Rendering the floating toolbar pictures"
  VERBATIM)
set_source_files_properties(${FLOAT_ART_OUT}/float_art.cpp PROPERTIES
  GENERATED TRUE SKIP_AUTOMOC ON SKIP_PRECOMPILE_HEADERS ON)
target_sources(chalkon_app PRIVATE ${FLOAT_ART_OUT}/float_art.cpp)
