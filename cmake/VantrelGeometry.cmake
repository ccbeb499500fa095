# Every program is built once per frame geometry. A geometry is named WIDTHxHEIGHT and carries
# the radius bounds of the automatic acquisition.
set(VANTREL_GEOMETRIES "320x240;720x780" CACHE STRING
  "Frame geometries to build (320x240, 720x780 or both)")

set(VANTREL_GEOMETRY_320x240_WIDTH 320)
set(VANTREL_GEOMETRY_320x240_HEIGHT 240)
set(VANTREL_GEOMETRY_320x240_MIN_RADIUS 30)
set(VANTREL_GEOMETRY_320x240_MAX_RADIUS 50)

set(VANTREL_GEOMETRY_720x780_WIDTH 720)
set(VANTREL_GEOMETRY_720x780_HEIGHT 780)
set(VANTREL_GEOMETRY_720x780_MIN_RADIUS 68)
set(VANTREL_GEOMETRY_720x780_MAX_RADIUS 112)

# Makes the geometry's constants visible to a target and everything that links it.
function(vantrel_set_geometry target geometry)
  target_compile_definitions(${target} PUBLIC
    VANTREL_FRAME_WIDTH=${VANTREL_GEOMETRY_${geometry}_WIDTH}
    VANTREL_FRAME_HEIGHT=${VANTREL_GEOMETRY_${geometry}_HEIGHT}
    VANTREL_MIN_RADIUS=${VANTREL_GEOMETRY_${geometry}_MIN_RADIUS}
    VANTREL_MAX_RADIUS=${VANTREL_GEOMETRY_${geometry}_MAX_RADIUS})
endfunction()

# One static library of SOURCES for each geometry, named <name>_<geometry>: the layers' code
# that speaks in the frame's size. It links LIBRARIES (built once) and, for each name in
# GEOMETRY_LIBRARIES, that library's own build of the same geometry. SETS_GEOMETRY: the library
# is where the geometry's constants come from (see vantrel_set_geometry); AUTOMOC: it holds Qt
# objects; COMPILE_OPTIONS: its own, on top of the warnings.
function(vantrel_add_geometry_libraries name)
  cmake_parse_arguments(ARG "SETS_GEOMETRY;AUTOMOC" ""
    "SOURCES;LIBRARIES;GEOMETRY_LIBRARIES;COMPILE_OPTIONS" ${ARGN})
  foreach(geometry IN LISTS VANTREL_GEOMETRIES)
    set(target ${name}_${geometry})
    add_library(${target} STATIC ${ARG_SOURCES})
    if(ARG_SETS_GEOMETRY)
      vantrel_set_geometry(${target} ${geometry})
    endif()
    if(ARG_AUTOMOC)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
    set(libraries ${ARG_LIBRARIES})
    foreach(library IN LISTS ARG_GEOMETRY_LIBRARIES)
      list(APPEND libraries ${library}_${geometry})
    endforeach()
    target_link_libraries(${target} PUBLIC ${libraries})
    target_compile_options(${target} PRIVATE ${ARG_COMPILE_OPTIONS})
    vantrel_warnings(${target})
  endforeach()
endfunction()
