/*
 * Passes one image at a time from a worker thread to the caller through a single slot guarded by
 * mutex_. Start names the image, Run decodes it without holding the lock and stores the result,
 * and Take or ClearLocked empties the slot. One condition variable serves all the waits, so each
 * has its own predicate and changes are sent with notify_all.
 */
#include "platform/image_lookahead.h"

#include <utility>

namespace vantrel {

ImageLookahead::~ImageLookahead() {
  {
    std::unique_lock lock(mutex_);
    ClearLocked(lock);
    quit_ = true;
  }
  changed_.notify_all();
  // Joined after the lock is released, because Run needs the mutex to see quit_.
  if (thread_.joinable()) thread_.join();
}

void ImageLookahead::Start(std::int64_t index, const std::string& path) {
  {
    std::unique_lock lock(mutex_);
    ClearLocked(lock);
    index_ = index;
    path_ = path;
  }
  changed_.notify_all();
  if (!thread_.joinable()) thread_ = std::thread(&ImageLookahead::Run, this);
}

bool ImageLookahead::Has(std::int64_t index) const {
  std::lock_guard lock(mutex_);
  return index_ == index;
}

ImageLookahead::Image ImageLookahead::Take(std::int64_t index) {
  std::unique_lock lock(mutex_);
  // Also ends when another index, or none, is in the slot; waiting for decoded_ alone could then
  // last forever.
  changed_.wait(lock, [&] { return index_ != index || decoded_; });
  Image image;
  if (index_ != index) {
    image.load = LoadResult::Failed;
    image.error = "Image " + std::to_string(index) + " was not being decoded";
    return image;
  }
  image = std::exchange(image_, Image{});
  index_.reset();
  decoded_ = false;
  return image;
}

void ImageLookahead::Clear() {
  std::unique_lock lock(mutex_);
  ClearLocked(lock);
}

void ImageLookahead::ClearLocked(std::unique_lock<std::mutex>& lock) {
  if (!index_) return;
  // The wait gives up the lock so that Run can store its result. Emptying the slot during a decode
  // would let the old image be stored under the next index.
  changed_.wait(lock, [&] { return !decoding_; });
  if (image_.decoded.buffer != nullptr) gst_buffer_unref(image_.decoded.buffer);
  image_ = Image{};
  index_.reset();
  decoded_ = false;
}

void ImageLookahead::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || (index_ && !decoded_ && !decoding_); });
    if (quit_) return;
    decoding_ = true;
    const std::string path = path_;
    lock.unlock();
    Image image;
    image.load = loader_.Load(path, image.decoded, image.error);
    lock.lock();
    decoding_ = false;
    decoded_ = true;
    image_ = std::move(image);
    changed_.notify_all();
  }
}

}  // namespace vantrel
