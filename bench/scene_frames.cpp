// Writes the built-in test scene as an image sequence (frame00000.png, ...), so that the latency
// benchmark can play the same picture at any rate (--source FOLDER/frame%05d.png --fps R).
//
// Usage: vantrel_scene_frames_<geometry> FOLDER COUNT
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/frame_geometry.h"
#include "platform/test_scene.h"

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
  for (long index = 0; index < count; ++index) {
    scene.RenderPicture(index, picture.data());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(geometry.width);
    image.height = static_cast<png_uint_32>(geometry.height);
    image.format = PNG_FORMAT_BGR;
    image.flags = PNG_IMAGE_FLAG_FAST;
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05ld.png", index);
    if (png_image_write_to_file(&image, (folder + name).c_str(), 0, picture.data(),
                                static_cast<png_int_32>(geometry.RowBytes()), nullptr) == 0) {
      std::fprintf(stderr, "%s: cannot write %s%s: %s\n", argv[0], folder.c_str(), name,
                   image.message);
      return 1;
    }
  }
  return 0;
}
