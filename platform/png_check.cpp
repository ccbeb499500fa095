/*
 * Checks a PNG in two passes over the same bytes. CheckPng walks the chunks, holding each length
 * against the bytes left and each CRC against the contents, and takes the image's properties from
 * the first chunk. At IEND the header gives the number of bytes the pixels need, and
 * CheckImageData inflates the IDAT chunks to compare. The second pass reads chunk lengths without
 * bounds checks, so it may run only after the walk has succeeded.
 */
#include "platform/png_check.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace vantrel {

namespace {

constexpr std::array<std::uint8_t, 8> PngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t ChunkOverhead = 12;  // length, type, CRC
constexpr std::uint32_t IhdrLength = 13;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // Eight shift steps, lowest bit first, with the CRC-32 polynomial in its bit-reversed form.
    // Entry 128 shifts down to 1 in seven steps, and the eighth turns it into 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
  // Each byte is widened before the shift, as a promoted int would overflow for a first byte of
  // 128 or more.
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

struct ImageHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bitDepth = 0;
  std::uint8_t colourType = 0;
  std::uint8_t interlace = 0;
};

std::uint64_t RowBytes(std::uint64_t pixels, std::uint64_t bitsPerPixel) {
  // Pixels are packed into bits and each row is rounded up to whole bytes: 10 pixels of 1 bit take
  // (10 + 7) / 8 = 2 bytes.
  return (pixels * bitsPerPixel + 7) / 8;
}

// The size of the decompressed image data (filter byte plus pixels per row), or 0 when the
// header's combination of colour type, bit depth and interlacing is not valid.
std::uint64_t ExpectedImageDataSize(const ImageHeader& header) {
  std::uint64_t channels = 0;
  bool depthValid = false;
  const std::uint8_t depth = header.bitDepth;
  switch (header.colourType) {
    case 0:  // grey
      channels = 1;
      depthValid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
      break;
    case 3:  // palette
      channels = 1;
      depthValid = depth == 1 || depth == 2 || depth == 4 || depth == 8;
      break;
    case 2:  // RGB
    case 4:  // grey and alpha
    case 6:  // RGBA
      channels = header.colourType == 2 ? 3 : header.colourType == 4 ? 2 : 4;
      depthValid = depth == 8 || depth == 16;
      break;
    default:
      break;
  }
  if (!depthValid || header.interlace > 1) return 0;
  const std::uint64_t bitsPerPixel = channels * depth;
  if (header.interlace == 0) {
    // For example, a 10x4 RGB image of 8 bits needs 4 * (1 + 30) = 124 bytes.
    return header.height * (1 + RowBytes(header.width, bitsPerPixel));
  }
  // Adam7: seven passes over sub-images, each with its own rows.
  struct Pass {
    std::uint32_t x0, y0, dx, dy;
  };
  constexpr Pass Passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t total = 0;
  for (const Pass& pass : Passes) {
    // Counts the columns a pass takes, rounded up. The second pass starts at column 4: a width of
    // 5 gives (5 - 4 + 7) / 8 = 1, and a width of 4 gives 0. The comparison keeps the unsigned
    // subtraction from wrapping.
    const std::uint64_t w =
        header.width > pass.x0 ? (header.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
    const std::uint64_t h =
        header.height > pass.y0 ? (header.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
    // An empty pass has no rows at all, so it must not add filter bytes either. A 1x1 image has
    // only the first pass.
    if (w > 0 && h > 0) total += h * (1 + RowBytes(w, bitsPerPixel));
  }
  return total;
}

// Decompresses the IDAT chunks (after the chunk walk has checked the layout) and checks that
// the stream is intact, complete and exactly as long as the image needs. The decoder itself
// would show a damaged stream as a picture with wrong pixels, without an error.
bool CheckImageData(const std::uint8_t* data, std::size_t end, std::uint64_t expected,
                    std::string& problem) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    problem = "cannot be checked (out of memory)";
    return false;
  }
  std::array<std::uint8_t, 16384> scratch;
  std::uint64_t produced = 0;
  bool ended = false;
  int result = Z_OK;
  for (std::size_t offset = PngSignature.size(); offset < end && !ended;) {
    const std::uint32_t length = ReadBigEndian32(data + offset);
    const std::uint8_t* type = data + offset + 4;
    // Moves on before the type test, so that `continue` reaches the next chunk; `type` still
    // points into this one.
    offset += ChunkOverhead + length;
    if (std::memcmp(type, "IDAT", 4) != 0) continue;
    // All IDAT chunks together form one zlib stream that may be split anywhere, so the same
    // z_stream carries on from chunk to chunk.
    stream.next_in = const_cast<std::uint8_t*>(type + 4);
    stream.avail_in = length;
    // A full scratch buffer can mean more output is pending even when the input is used up, hence
    // the test of avail_out. The limit on `produced` stops a stream that inflates to far more than
    // the image needs.
    do {
      stream.next_out = scratch.data();
      stream.avail_out = static_cast<uInt>(scratch.size());
      result = inflate(&stream, Z_NO_FLUSH);
      produced += scratch.size() - stream.avail_out;
    } while (result == Z_OK && produced <= expected &&
             (stream.avail_in > 0 || stream.avail_out == 0));
    if (result == Z_STREAM_END) {
      ended = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      break;
    }
    if (produced > expected) break;
  }
  inflateEnd(&stream);
  if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
    problem = "is damaged (corrupt image data)";
    return false;
  }
  if (produced > expected) {
    problem = "is damaged (too much image data)";
    return false;
  }
  // inflate reports the stream's end only once its checksum matches, so the right byte count alone
  // is not enough. A file without IDAT chunks also ends up here.
  if (!ended || produced < expected) {
    problem = "is damaged (image data incomplete)";
    return false;
  }
  return true;
}

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  // Undoes the inversion made on return, which lets a previous result be passed in to continue;
  // with no data, `crc` comes back unchanged.
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = CrcTable[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool CheckPng(const std::uint8_t* data, std::size_t size, PngLayout& layout, std::string& problem) {
  if (size < PngSignature.size() ||
      std::memcmp(data, PngSignature.data(), PngSignature.size()) != 0) {
    problem = "is not a PNG image";
    return false;
  }
  std::size_t offset = PngSignature.size();
  bool first = true;
  ImageHeader header;
  while (true) {
    // `offset` never exceeds `size`, so this subtraction cannot wrap.
    if (size - offset < ChunkOverhead) {
      problem = "is truncated";
      return false;
    }
    const std::uint32_t length = ReadBigEndian32(data + offset);
    const std::uint8_t* type = data + offset + 4;
    // Compared by subtraction, as adding to a huge length could overflow. With 100 bytes left, the
    // longest length accepted is 88.
    if (length > size - offset - ChunkOverhead) {
      problem = "is truncated";
      return false;
    }
    const std::uint32_t storedCrc = ReadBigEndian32(type + 4 + length);
    // The CRC covers the type and the contents, but not the length field.
    if (UpdateCrc32(0, type, 4 + static_cast<std::size_t>(length)) != storedCrc) {
      problem = "is damaged (checksum mismatch in chunk " + std::string(type, type + 4) + ")";
      return false;
    }
    if (first) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != IhdrLength) {
        problem = "is damaged (no image header)";
        return false;
      }
      header.width = ReadBigEndian32(type + 4);
      header.height = ReadBigEndian32(type + 8);
      header.bitDepth = type[12];
      header.colourType = type[13];
      header.interlace = type[16];
      layout.width = static_cast<std::int32_t>(header.width);
      layout.height = static_cast<std::int32_t>(header.height);
      // Sizes above 2^31 - 1 turn negative in the casts above, so this refuses them along with
      // zero.
      if (layout.width <= 0 || layout.height <= 0) {
        problem = "is damaged (invalid image size)";
        return false;
      }
      first = false;
    }
    offset += ChunkOverhead + length;
    if (std::memcmp(type, "IEND", 4) == 0) {
      layout.length = offset;
      const std::uint64_t expected = ExpectedImageDataSize(header);
      if (expected == 0) {
        problem = "is damaged (invalid image header)";
        return false;
      }
      return CheckImageData(data, offset, expected, problem);
    }
  }
}

}  // namespace vantrel
