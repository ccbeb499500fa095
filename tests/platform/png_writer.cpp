/*
 * Makes the PNG files and reference pixels the image tests work with. Good files are written by
 * libpng into memory. Files with faulty image data are put together by hand from chunks whose
 * checksums are right, so that a reader gets as far as the fault in the data itself. Pictures come
 * from a repeatable pattern, and the expected blue, green, red result is computed from the same
 * bytes and the same palette that the encoder uses, without decoding anything.
 */
#include "platform/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace vantrel::testing {

namespace {

// Writes the highest byte first, as PNG does for its numbers: 5 becomes 0, 0, 0, 5.
void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// type must point to at least four characters, as exactly four are copied.
void AppendChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  // Kept as an index, because the insertions below may move the vector's memory.
  const std::size_t typeStart = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length in front of them, hence 4 +
  // data.size().
  const uLong crc = crc32(0, &out[typeStart], static_cast<uInt>(4 + data.size()));
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

// A zlib stream of "stored" (uncompressed) deflate blocks.
std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  // The length field of a stored block has 16 bits, so longer data is split over several blocks.
  constexpr std::size_t MaxBlock = 65535;
  std::size_t offset = 0;
  // The body runs once even for empty input, because the stream needs a block marked as the last
  // one.
  do {
    const std::size_t length = std::min(MaxBlock, raw.size() - offset);
    const bool last = offset + length == raw.size();
    out.push_back(last ? 1 : 0);
    // The length goes low byte first and is followed by its complement, which a decoder compares.
    // A block of 32 bytes gets 20 00 DF FF in hexadecimal.
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
               raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < raw.size());
  // This checksum is taken over the uncompressed bytes and, unlike the block lengths, is stored
  // highest byte first.
  AppendBigEndian32(
      out, static_cast<std::uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size()))));
  return out;
}

// Puts the image data into a single IDAT chunk without looking at it, so it may be anything. No
// palette chunk is written, so this does not serve for palette images.
std::vector<std::uint8_t> Assemble(std::int32_t width, std::int32_t height, PngColour colour,
                                   const std::vector<std::uint8_t>& imageData) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(height));
  // Bit depth 8, the colour type, then compression, filter and interlacing, all 0. The values of
  // PngColour go into the file as they are, so they have to equal PNG's own colour type numbers.
  header.insert(header.end(), {8, static_cast<std::uint8_t>(colour), 0, 0, 0});
  AppendChunk(out, "IHDR", header);
  AppendChunk(out, "IDAT", imageData);
  AppendChunk(out, "IEND", {});
  return out;
}

// The image data before compression: each row behind a filter byte "none".
std::vector<std::uint8_t> FilteredRows(std::int32_t width, std::int32_t rows, PngColour colour,
                                       const std::vector<std::uint8_t>& pixels) {
  const std::size_t rowBytes = static_cast<std::size_t>(width * ChannelCount(colour));
  // More pixels than needed are allowed, since the missing-rows file passes a whole picture but
  // asks for only half its rows.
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

}  // namespace

// Throws if the pixels do not fill the picture exactly, or if libpng fails. Rows are given from
// the top, without padding, in the channel order of the file.
std::vector<std::uint8_t> EncodePng(std::int32_t width, std::int32_t height, PngColour colour,
                                    const std::vector<std::uint8_t>& pixels, bool interlaced) {
  const std::size_t rowBytes = static_cast<std::size_t>(width * ChannelCount(colour));
  if (pixels.size() != rowBytes * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("picture size does not match");
  }
  std::vector<std::uint8_t> out;
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // libpng takes pointers to non-const rows but only reads them when writing, so the caller's
    // pixels stay unchanged.
    rows[y] = const_cast<png_bytep>(pixels.data() + y * rowBytes);
  }
  std::vector<png_color> palette(256);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const std::uint8_t* rgb = PaletteColour(static_cast<std::uint8_t>(i));
    palette[i] = png_color{rgb[0], rgb[1], rgb[2]};
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports its errors by jumping back here; everything it may skip is declared above.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    // Reached after a jump from any libpng call below, and also when one of the two structures
    // could not be created; libpng accepts null pointers here.
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng cannot write the picture");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp writer, png_bytep data, png_size_t length) {
        // The pointer given to png_set_write_fn comes back here. libpng delivers the file in
        // pieces, which are appended in order.
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(writer));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  // Fast and plain: the tests write many pictures, and their bytes come back exactly anyway.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               static_cast<int>(colour), interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // The palette has to be set before png_write_info, which writes the chunks that come ahead of
  // the image data.
  if (colour == PngColour::Palette) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());  // all seven passes when interlaced
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The header promises the full height but the data holds height / 2 rows. For 5 x 4 that is 2 rows
// of 16 bytes, 32 where 64 are due. All checksums are right, so only the amount of data shows the
// fault.
std::vector<std::uint8_t> EncodePngWithMissingRows(std::int32_t width, std::int32_t height) {
  const auto pixels = PatternPixels(width, height, 3, 7);
  return Assemble(width, height, PngColour::Rgb,
                  ZlibStored(FilteredRows(width, height / 2, PngColour::Rgb, pixels)));
}

// The third byte, 0x07, has its three lowest bits set: the last-block flag and block type 3. The
// chunk's checksum is correct, so the fault appears only on decompression.
std::vector<std::uint8_t> EncodePngWithBrokenStream(std::int32_t width, std::int32_t height) {
  // Block type 3 does not exist in deflate.
  std::vector<std::uint8_t> broken = {0x78, 0x01, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return Assemble(width, height, PngColour::Rgb, broken);
}

// Entry i is red i, green 255 - i and blue i * 7 cut to a byte, so index 40 gives 40, 215 and 280
// - 256 = 24. The table is built once and never changed, so the returned pointer stays valid, and
// its 256 entries cover each possible index.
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

// Replaces a file that already exists, which the tests that rewrite images in the same folder
// need.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened leaves the stream in a failed state too, so this one check
  // covers both cases.
  if (!file) throw std::runtime_error("cannot write " + path);
}

// Gives the same bytes for the same size and seed, so a picture can be made again instead of being
// stored.
std::vector<std::uint8_t> PatternPixels(std::int32_t width, std::int32_t height,
                                        std::int32_t channels, std::int32_t seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * channels));
  std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(seed);
  for (auto& value : pixels) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of such a generator repeat after a few steps. The
    // unsigned arithmetic wraps around by design.
    value = static_cast<std::uint8_t>(state >> 24);
  }
  return pixels;
}

// Keeps the row order of the input and leaves no padding between rows. Palette index 40, which is
// red 40, green 215, blue 24, comes out as 24, 215, 40.
std::vector<std::uint8_t> ExpectedBgr(std::int32_t width, std::int32_t height, PngColour colour,
                                      const std::vector<std::uint8_t>& pixels) {
  const std::int32_t channels = ChannelCount(colour);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width * height * 3));
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* in = &pixels[static_cast<std::size_t>((y * width + x) * channels)];
      std::uint8_t* out = &frame[static_cast<std::size_t>((y * width + x) * 3)];
      if (colour == PngColour::Grey) {
        out[0] = out[1] = out[2] = in[0];
      } else if (colour == PngColour::Palette) {
        const std::uint8_t* rgb = PaletteColour(in[0]);
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
      } else {
        // Red and blue change places; a fourth channel, if there is one, is left out.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    }
  }
  return frame;
}

}  // namespace vantrel::testing
