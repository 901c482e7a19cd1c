# cmake -DPROGRAM=<file> -P no_widgets_check.cmake: fails when the program
# needs Qt Widgets (or a library of the screens) at its start.
execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
foreach(lib IN LISTS needed)
  if(lib MATCHES "Qt6Widgets|Qt6OpenGLWidgets|Qt6SvgWidgets")
    message(FATAL_ERROR "${PROGRAM} needs ${lib}")
  endif()
endforeach()
list(LENGTH needed count)
message(STATUS "${PROGRAM}: ${count} libraries needed, none of Qt Widgets")
