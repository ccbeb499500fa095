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
