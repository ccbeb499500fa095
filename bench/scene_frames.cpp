// Writes the built-in test scene as an image sequence (frame00000.png, ...), so that the latency
// benchmark can play the same picture at any rate (--source FOLDER/frame%05d.png --fps R).
// Stored without compression or filters: reading a frame costs little more than copying it, so
// that the rate the program keeps up with is its own, not the decoder's.
//
// Usage: vantrel_scene_frames_<geometry> FOLDER COUNT
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/frame_geometry.h"
#include "platform/test_scene.h"

namespace {

// One picture, BGR rows top first, as a PNG without compression or filters.
bool WritePng(const std::string& path, const vantrel::Geometry& geometry, png_bytep* rows) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(geometry.width),
               static_cast<png_uint_32>(geometry.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 0);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  const vantrel::TestScene scene(vantrel::BuildGeometry);
  const vantrel::Geometry& geometry = scene.FrameGeometry();
  std::vector<std::uint8_t> picture(geometry.FrameBytes());
  std::vector<png_bytep> rows(static_cast<std::size_t>(geometry.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = picture.data() + y * geometry.RowBytes();
  for (long index = 0; index < count; ++index) {
    scene.RenderPicture(index, picture.data());
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05ld.png", index);
    if (!WritePng(folder + name, geometry, rows.data())) {
      std::fprintf(stderr, "%s: cannot write %s%s\n", argv[0], folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
