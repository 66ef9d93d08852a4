# Fails when a model source includes a window-layer header of ours or a Qt module the model
# must not use. Qt Widgets is not on the model's include path, but its module-qualified
# spelling (<QtWidgets/QWidget>) would still resolve through Qt's common include folder, and
# our own headers share one include root: this check closes both.
#   cmake -DSRC=<src folder> -P CheckLayers.cmake
set(model_dirs platform base draw notes)
set(forbidden_qt "QtWidgets|QtPrintSupport|QtSvgWidgets|QtMultimediaWidgets")
# Our window-layer folders.
set(forbidden_ours "shell/|notes/ui/|toolbars/|desktop/|record/|import/|output/")
set(problems "")
foreach(dir ${model_dirs})
  file(GLOB files ${SRC}/${dir}/*.h ${SRC}/${dir}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "<(${forbidden_qt})[/>]" OR line MATCHES "\"(${forbidden_ours})")
        string(APPEND problems "\n  ${f}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "The model includes the window layer:${problems}")
endif()
message(STATUS "Model layers include no window code")
