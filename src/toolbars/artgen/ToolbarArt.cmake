# Toolbar pictures: chalkon_artgen renders resources/toolbar-art (SVG glyphs and templates)
# into PNGs at build time; rcc compiles them into chalkon_app under ":/toolbar-art".
add_executable(chalkon_artgen ${CMAKE_CURRENT_LIST_DIR}/artgen.cpp)
target_link_libraries(chalkon_artgen PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(chalkon_artgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools
  AUTOMOC OFF AUTORCC OFF)

set(TOOLBAR_ART_SRC ${CMAKE_SOURCE_DIR}/resources/toolbar-art)
set(TOOLBAR_ART_OUT ${CMAKE_BINARY_DIR}/generated/toolbar-art)
file(GLOB TOOLBAR_ART_DEPS CONFIGURE_DEPENDS ${TOOLBAR_ART_SRC}/*.svg ${TOOLBAR_ART_SRC}/glyphs/*.svg
  ${TOOLBAR_ART_SRC}/manifest.txt)
add_custom_command(
  OUTPUT ${TOOLBAR_ART_OUT}/toolbar_art.cpp
  COMMAND $<TARGET_FILE:chalkon_artgen> ${TOOLBAR_ART_SRC} ${TOOLBAR_ART_OUT}
  COMMAND Qt6::rcc --name toolbar_art -o ${TOOLBAR_ART_OUT}/toolbar_art.cpp ${TOOLBAR_ART_OUT}/toolbar_art.qrc
  DEPENDS chalkon_artgen ${TOOLBAR_ART_DEPS}
  COMMENT "Rendering the toolbar pictures"
  VERBATIM)
set_source_files_properties(${TOOLBAR_ART_OUT}/toolbar_art.cpp PROPERTIES
  GENERATED TRUE SKIP_AUTOMOC ON SKIP_PRECOMPILE_HEADERS ON)
target_sources(chalkon_app PRIVATE ${TOOLBAR_ART_OUT}/toolbar_art.cpp)
