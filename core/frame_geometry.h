// Build-time frame geometry and the basic frame types shared by every layer.
#pragma once

#include <array>
#include <cstdint>

#include "core/geometry.h"
#include "core/point.h"

#if !defined(VANTREL_FRAME_WIDTH) || !defined(VANTREL_FRAME_HEIGHT) || \
    !defined(VANTREL_MIN_RADIUS) || !defined(VANTREL_MAX_RADIUS)
#error "the frame geometry must be set by the build (see cmake/VantrelGeometry.cmake)"
#endif

namespace vantrel {

inline constexpr std::int32_t FrameWidth = VANTREL_FRAME_WIDTH;
inline constexpr std::int32_t FrameHeight = VANTREL_FRAME_HEIGHT;
inline constexpr std::int32_t FramePixels = FrameWidth * FrameHeight;
inline constexpr std::int32_t FrameBytes = FramePixels * 3;
inline constexpr std::int32_t FrameRowBytes = FrameWidth * 3;

// Centring tolerance and exclusive radius bounds of the automatic acquisition.
inline constexpr std::int32_t MinRadius = VANTREL_MIN_RADIUS;
inline constexpr std::int32_t MaxRadius = VANTREL_MAX_RADIUS;

inline constexpr std::int32_t PictureCentreX = FrameWidth / 2;
inline constexpr std::int32_t PictureCentreY = FrameHeight / 2;

static_assert(FrameRowBytes % 4 == 0, "bitmap rows must need no padding");

// Intensities of one frame, top picture row first, row stride FrameWidth.
using FramePlane = std::array<std::int16_t, FramePixels>;

// One frame of 24-bit pixels (blue, green, red), top row first, rows without gaps.
using RgbFrame = std::array<std::uint8_t, FrameBytes>;

// This build's geometry, for the code that takes it as a value.
inline constexpr Geometry BuildGeometry{FrameWidth, FrameHeight, MinRadius, MaxRadius};

// The geometry as text, e.g. "320x240"; names the build in messages and file names.
const char* GeometryName();

}  // namespace vantrel
