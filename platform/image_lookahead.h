// Decodes the next image of a sequence on a thread of its own while the source's streaming
// thread decodes the current one: PNG decoding is what a replay of a sequence waits for, and
// this way two images are decoded at once. The images still go out one by one, in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/image_loader.h"

namespace vantrel {

class ImageLookahead {
 public:
  struct Image {
    LoadResult load = LoadResult::Missing;
    DecodedImage decoded;  // its buffer is the taker's when loaded
    std::string error;
  };

  ImageLookahead() = default;
  ImageLookahead(const ImageLookahead&) = delete;
  ImageLookahead& operator=(const ImageLookahead&) = delete;
  // Waits for an image being decoded and drops it.
  ~ImageLookahead();

  // Starts decoding image `index`, read from `path`, after dropping any image started before.
  void Start(std::int64_t index, const std::string& path);
  // Whether image `index` was started and not taken.
  bool Has(std::int64_t index) const;
  // Waits for image `index`, which Has, and hands it over.
  Image Take(std::int64_t index);
  // Drops the image started, once it is decoded.
  void Clear();

 private:
  void Run();
  void ClearLocked(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::int64_t> index_;  // the image started and not taken
  std::string path_;
  bool decoding_ = false;
  bool decoded_ = false;
  bool quit_ = false;
  Image image_;
  ImageLoader loader_;  // the lookahead's thread only
  std::thread thread_;  // started with the first image
};

}  // namespace vantrel
