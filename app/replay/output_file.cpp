/*
 * Sends a stream's bytes to the standard output, straight to a FIFO or device, or to a temporary
 * file that takes the target's name only on success. Open picks the route and stacks an ostream on
 * a buffer over the descriptor; the caller writes through Stream and ends with Commit. Discard,
 * also run by the destructor and before each Open, drops what was not committed, so an existing
 * target file stays untouched until the rename.
 */
#include "app/replay/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <vector>

namespace vantrel {

namespace {

// How often a wait for a FIFO's reader asks whether to give up.
constexpr int CancelPollMs = 50;

}  // namespace

// A stream buffer over a descriptor that keeps the system's reason for the first failed write;
// nothing is written after it.
class OutputFile::DescriptorBuffer final : public std::streambuf {
 public:
  // `cancelled` is asked while a non-blocking descriptor cannot take more.
  DescriptorBuffer(int descriptor, Cancelled cancelled)
      : descriptor_(descriptor), cancelled_(std::move(cancelled)), bytes_(64 * 1024) {
    setp(bytes_.data(), bytes_.data() + bytes_.size());
  }

  int Cause() const { return cause_; }

 protected:
  // Runs when the buffer is full: the 65537th pending character first sends the 65536 before it,
  // then becomes the first of the emptied buffer.
  int_type overflow(int_type c) override {
    if (!WritePending()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return WritePending() ? 0 : -1; }

 private:
  bool WritePending() {
    // After a failure the pointers are not reset, so the buffer stays full and later characters
    // are refused too.
    if (cause_ != 0) return false;
    const char* from = pbase();
    while (from < pptr()) {
      const ssize_t written = ::write(descriptor_, from, static_cast<std::size_t>(pptr() - from));
      if (written < 0) {
        if (errno == EINTR) continue;
        // A full pipe is waited for in steps of at most 50 ms, with `cancelled_` asked before each
        // one.
        if (errno == EAGAIN && !(cancelled_ && cancelled_())) {
          pollfd writable = {descriptor_, POLLOUT, 0};
          ::poll(&writable, 1, CancelPollMs);
          continue;
        }
        // EAGAIN gets this far only after a cancel, and is kept as EINTR so that the message
        // speaks of an interruption.
        cause_ = errno == EAGAIN ? EINTR : errno;
        return false;
      }
      // A write may take only part: of 100 bytes with 30 taken, the next round sends the other 70.
      from += written;
    }
    setp(bytes_.data(), bytes_.data() + bytes_.size());
    return true;
  }

  int descriptor_;
  Cancelled cancelled_;
  std::vector<char> bytes_;
  int cause_ = 0;
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { Discard(); }

MaybeFailure OutputFile::Open(const std::string& path, Cancelled cancelled) {
  Discard();
  path_ = path.empty() ? "-" : path;
  OrFailure<OutputTarget> target = ResolveOutputTarget(path_);
  if (!target) return target.failure();
  target_ = std::move(*target);
  switch (target_.kind) {
    case OutputTarget::Kind::StandardOutput:
      descriptor_ = STDOUT_FILENO;
      break;
    case OutputTarget::Kind::Stream:
      // Written straight: a FIFO's reader gets the rows, a device is never replaced.
      // Not blocking, so that a FIFO that waits for its reader, or a reader that stalls, can
      // be given up.
      for (;;) {
        descriptor_ = ::open(target_.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // ENXIO is how a non-blocking open for writing reports a FIFO without a reader; only this
        // and EINTR are tried again.
        if (descriptor_ >= 0 || (errno != ENXIO && errno != EINTR)) break;
        if (cancelled && cancelled())
          return Failure("cannot write " + path_, "no process opened the FIFO to read it");
        ::poll(nullptr, 0, CancelPollMs);
      }
      if (descriptor_ < 0) return Failure("cannot write " + path_, std::strerror(errno));
      break;
    case OutputTarget::Kind::File: {
      const OrFailure<TemporaryFile> made = CreateTemporaryBeside(target_.path);
      if (!made) return made.failure();
      descriptor_ = made->descriptor;
      temporaryPath_ = made->path;
      break;
    }
  }
  buffer_ = std::make_unique<DescriptorBuffer>(descriptor_, std::move(cancelled));
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  return std::nullopt;
}

// Valid only between a successful Open and the next Commit or Discard; otherwise `stream_` is
// null.
std::ostream& OutputFile::Stream() { return *stream_; }

bool OutputFile::Failed() const { return (stream_ && !*stream_) || (buffer_ && buffer_->Cause()); }

Failure OutputFile::WriteFailure() const {
  const std::string name = path_ == "-" ? "the standard output" : path_;
  if (buffer_ && buffer_->Cause() != 0)
    return Failure("cannot write " + name, std::strerror(buffer_->Cause()));
  return Failure("cannot write " + name);
}

MaybeFailure OutputFile::Commit() {
  if (!stream_) return std::nullopt;
  // Flushed before Failed is asked, since an error may show only when the last buffered bytes are
  // written.
  stream_->flush();
  MaybeFailure failure;
  if (Failed()) failure = WriteFailure();
  if (descriptor_ != STDOUT_FILENO) {
    if (::close(descriptor_) != 0 && !failure)
      failure = Failure("cannot write " + path_, std::strerror(errno));
    // Keeps Discard from closing the same number again.
    descriptor_ = -1;
  }
  if (!failure && !temporaryPath_.empty() &&
      std::rename(temporaryPath_.c_str(), target_.path.c_str()) != 0)
    failure = Failure("cannot write " + path_, std::strerror(errno));
  // After a failure the path stays set, so that Discard removes the temporary file.
  if (!failure) temporaryPath_.clear();
  Discard();
  return failure;
}

void OutputFile::Discard() {
  // The stream goes first because it points to the buffer; bytes still pending there are dropped,
  // not written.
  stream_.reset();
  buffer_.reset();
  if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO) ::close(descriptor_);
  descriptor_ = -1;
  if (temporaryPath_.empty()) return;
  std::remove(temporaryPath_.c_str());
  temporaryPath_.clear();
}

}  // namespace vantrel
