// Test media made with GStreamer's own elements: clips of its test source, PNG sequences
// encoded as video, any pipeline run to its end, and video files decoded plainly. Knows no frame
// size: the callers give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::testing {

// Runs a gst-launch pipeline description to its end of stream; false with what failed in
// `error`.
bool RunPipeline(const std::string& description, std::string& error);

// `frameCount` frames of GStreamer's test source as raw video of the size given: by default the
// SMPTE bars at 30 frames per second, in whichever format the next element takes.
struct TestClip {
  TestClip(std::int32_t frameCount, std::int32_t frameWidth, std::int32_t frameHeight)
      : frames(frameCount), width(frameWidth), height(frameHeight) {}
  // The source's pattern, with any further properties: "ball motion=sweep".
  TestClip& Pattern(std::string value) { return pattern = std::move(value), *this; }
  TestClip& Rate(std::string value) { return rate = std::move(value), *this; }  // "": its own
  TestClip& Format(std::string value) { return format = std::move(value), *this; }

  std::int32_t frames;
  std::int32_t width;
  std::int32_t height;
  std::string pattern = "smpte";
  std::string rate = "30/1";
  std::string format;
};

// The pipeline's description up to the raw frames, for a caller that goes on from there.
std::string TestClipSource(const TestClip& clip);

// Encodes the clip with `encoding` (elements up to the muxer: "vp8enc ! webmmux") into `path`.
bool MakeTestClip(const TestClip& clip, const std::string& encoding, const std::string& path,
                  std::string& error);

// Encodes the PNG sequence `pattern` (numbered from 0, at 30 frames per second) with `encoding`
// (elements up to the muxer, from raw frames on) into `path`.
bool EncodePngSequence(const std::string& pattern, const std::string& encoding,
                       const std::string& path, std::string& error);

struct DecodedFrame {
  std::int64_t timeNs = -1;
  std::vector<std::uint8_t> bgr;  // width × 3 bytes a row, top row first
};

// Every frame of width × height that GStreamer's decoders give for the file, at its time, as
// packed BGR made by `converter`.
std::vector<DecodedFrame> DecodeVideoFile(const std::string& path, std::int32_t width,
                                          std::int32_t height,
                                          const std::string& converter = "videoconvert");

// Alters `length` bytes of the file from `offset` on (each XOR 0x5a), in place.
void DamageBytes(const std::string& path, std::size_t offset, std::size_t length);

}  // namespace vantrel::testing
