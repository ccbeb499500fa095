#include "platform/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace vantrel::testing {

namespace {

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeStart = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, &out[typeStart], static_cast<uInt>(4 + data.size()));
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> PaletteEntries() {
  std::vector<std::uint8_t> entries;
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* colour = PaletteColour(static_cast<std::uint8_t>(i));
    entries.insert(entries.end(), colour, colour + 3);
  }
  return entries;
}

// A zlib stream of "stored" (uncompressed) deflate blocks.
std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  constexpr std::size_t MaxBlock = 65535;
  std::size_t offset = 0;
  do {
    const std::size_t length = std::min(MaxBlock, raw.size() - offset);
    const bool last = offset + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
               raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < raw.size());
  AppendBigEndian32(
      out, static_cast<std::uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size()))));
  return out;
}

std::vector<std::uint8_t> Assemble(std::int32_t width, std::int32_t height, PngColour colour,
                                   const std::vector<std::uint8_t>& imageData,
                                   bool interlaced = false) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, static_cast<std::uint8_t>(colour), 0, 0,
                               static_cast<std::uint8_t>(interlaced)});
  AppendChunk(out, "IHDR", header);
  if (colour == PngColour::Palette) AppendChunk(out, "PLTE", PaletteEntries());
  AppendChunk(out, "IDAT", imageData);
  AppendChunk(out, "IEND", {});
  return out;
}

// The image data before compression: each row behind a filter byte "none".
std::vector<std::uint8_t> FilteredRows(std::int32_t width, std::int32_t rows, PngColour colour,
                                       const std::vector<std::uint8_t>& pixels) {
  const std::size_t rowBytes = static_cast<std::size_t>(width * ChannelCount(colour));
  if (pixels.size() < rowBytes * static_cast<std::size_t>(rows)) {
    throw std::invalid_argument("picture size does not match");
  }
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(rows));
  for (std::int32_t y = 0; y < rows; ++y) {
    raw.push_back(0);
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  return raw;
}

// The same for Adam7 interlacing: seven passes over sub-images, each row behind a filter byte.
std::vector<std::uint8_t> InterlacedRows(std::int32_t width, std::int32_t height, PngColour colour,
                                         const std::vector<std::uint8_t>& pixels) {
  constexpr std::int32_t Passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const std::int32_t channels = ChannelCount(colour);
  std::vector<std::uint8_t> raw;
  for (const auto& pass : Passes) {
    if (pass[0] >= width) continue;
    for (std::int32_t y = pass[1]; y < height; y += pass[3]) {
      raw.push_back(0);
      for (std::int32_t x = pass[0]; x < width; x += pass[2]) {
        const auto pixel = pixels.begin() + static_cast<std::ptrdiff_t>((y * width + x) * channels);
        raw.insert(raw.end(), pixel, pixel + channels);
      }
    }
  }
  return raw;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(std::int32_t width, std::int32_t height, PngColour colour,
                                    const std::vector<std::uint8_t>& pixels, bool interlaced) {
  if (pixels.size() != static_cast<std::size_t>(width * height * ChannelCount(colour))) {
    throw std::invalid_argument("picture size does not match");
  }
  const auto raw = interlaced ? InterlacedRows(width, height, colour, pixels)
                              : FilteredRows(width, height, colour, pixels);
  return Assemble(width, height, colour, ZlibStored(raw), interlaced);
}

std::vector<std::uint8_t> EncodePngWithMissingRows(std::int32_t width, std::int32_t height) {
  const auto pixels = PatternPixels(width, height, 3, 7);
  return Assemble(width, height, PngColour::Rgb,
                  ZlibStored(FilteredRows(width, height / 2, PngColour::Rgb, pixels)));
}

std::vector<std::uint8_t> EncodePngWithBrokenStream(std::int32_t width, std::int32_t height) {
  // Block type 3 does not exist in deflate.
  std::vector<std::uint8_t> broken = {0x78, 0x01, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return Assemble(width, height, PngColour::Rgb, broken);
}

const std::uint8_t* PaletteColour(std::uint8_t index) {
  static const auto table = [] {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 256; ++i) {
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 7)});
    }
    return rgb;
  }();
  return &table[static_cast<std::size_t>(index) * 3];
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> PatternPixels(std::int32_t width, std::int32_t height,
                                        std::int32_t channels, std::int32_t seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * channels));
  std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(seed);
  for (auto& value : pixels) {
    state = state * 1664525u + 1013904223u;
    value = static_cast<std::uint8_t>(state >> 24);
  }
  return pixels;
}

std::vector<std::uint8_t> ExpectedBottomUpBgr(std::int32_t width, std::int32_t height,
                                              PngColour colour,
                                              const std::vector<std::uint8_t>& pixels) {
  const std::int32_t channels = ChannelCount(colour);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width * height * 3));
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* in = &pixels[static_cast<std::size_t>((y * width + x) * channels)];
      std::uint8_t* out = &frame[static_cast<std::size_t>(((height - 1 - y) * width + x) * 3)];
      if (colour == PngColour::Grey) {
        out[0] = out[1] = out[2] = in[0];
      } else if (colour == PngColour::Palette) {
        const std::uint8_t* rgb = PaletteColour(in[0]);
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
      } else {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    }
  }
  return frame;
}

}  // namespace vantrel::testing
