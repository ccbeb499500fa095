// The built-in test scene, rendered frame by frame into an appsrc.
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <atomic>

#include "platform/gst_support.h"
#include "platform/sequence_pattern.h"
#include "platform/source_branch.h"
#include "platform/test_scene.h"

namespace vantrel {

namespace {

// Used for both the caps and the timestamps, so the two agree.
constexpr FrameRate SceneRate{TestSceneFramesPerSecond, 1};

// Attach prepares the pool and the callback, the appsrc then pulls frames through OnNeedData on
// its own thread, and Detach releases the pool once that thread has stopped. The appsrc holds a
// plain pointer to this object, which must therefore outlive the running pipeline.
class TestSceneBranch final : public SourceBranch {
 public:
  explicit TestSceneBranch(const Geometry& geometry) : scene_(geometry) {}

  bool Open(std::string&) override { return true; }

  // Offers a single entry, which is why Attach can ignore the format it is given.
  VideoFormatList Formats() const override {
    VideoFormat type;
    type.width = scene_.FrameGeometry().width;
    type.height = scene_.FrameGeometry().height;
    type.sourceFormat = SceneCapsText();
    return {type};
  }

  bool Attach(GstBin* pipeline, GstElement* converter, const VideoFormat&,
              std::string& error) override {
    GstElement* source = MakeElement("appsrc", "test-scene", error);
    if (source == nullptr) return false;
    const GstCapsPtr caps(gst_caps_from_string(SceneCapsText().c_str()));
    // Buffers carry times in nanoseconds, whereas an appsrc works in bytes unless told otherwise.
    g_object_set(source, "caps", caps.get(), "format", GST_FORMAT_TIME, nullptr);
    // The bin takes ownership of the source, so the error returns below do not release it.
    gst_bin_add(pipeline, source);
    if (!gst_element_link(source, converter)) {
      error = "The test scene cannot be connected";
      return false;
    }

    // Frames are recycled through a pool instead of being allocated one by one.
    pool_ = gst_buffer_pool_new();
    // This is a copy of the configuration, and gst_buffer_pool_set_config takes it over, so it is
    // not freed here. The pool starts with 2 buffers, and a maximum of 0 means no limit.
    GstStructure* config = gst_buffer_pool_get_config(pool_);
    gst_buffer_pool_config_set_params(
        config, caps.get(), static_cast<guint>(scene_.FrameGeometry().FrameBytes()), 2, 0);
    if (!gst_buffer_pool_set_config(pool_, config) || !gst_buffer_pool_set_active(pool_, TRUE)) {
      error = "The test scene cannot allocate its frames";
      return false;
    }
    // Each Attach starts again at frame 0. The callback is installed last because it uses both the
    // counter and the pool.
    nextFrame_.store(0);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &TestSceneBranch::OnNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, this, nullptr);
    return true;
  }

  // Clearing the pointer lets the destructor call this again without harm, and it also cleans up
  // after an Attach that failed with the pool already made.
  void Detach() override {
    if (pool_ != nullptr) {
      gst_buffer_pool_set_active(pool_, FALSE);
      gst_object_unref(pool_);
      pool_ = nullptr;
    }
  }

  ~TestSceneBranch() override { Detach(); }

  std::string DescribeError(const std::string& gstreamerMessage) const override {
    return "Test scene: " + gstreamerMessage;
  }

 private:
  std::string SceneCapsText() const {
    return "video/x-raw,format=BGR,width=" + std::to_string(scene_.FrameGeometry().width) +
           ",height=" + std::to_string(scene_.FrameGeometry().height) +
           ",framerate=" + std::to_string(SceneRate.numerator) + "/" +
           std::to_string(SceneRate.denominator);
  }

  // On the appsrc's streaming thread: one frame per request, forever.
  static void OnNeedData(GstAppSrc* source, guint, gpointer self) {
    auto* branch = static_cast<TestSceneBranch*>(self);
    GstBuffer* buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(branch->pool_, &buffer, nullptr) != GST_FLOW_OK) return;
    // Taken only once a buffer is in hand, so a failed acquire leaves no gap in the numbering.
    const std::int64_t index = branch->nextFrame_.fetch_add(1);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
      gst_buffer_unref(buffer);
      return;
    }
    branch->scene_.RenderPicture(index, map.data);
    gst_buffer_unmap(buffer, &map);
    // The duration is the distance to the next frame's rounded time, so frames meet without gaps:
    // frame 1 runs from 33333333 to 66666666 ns, and frame 2 lasts 33333334 ns, ending at exactly
    // 100000000.
    const std::int64_t time = FrameTimeNs(index, SceneRate);
    StampBuffer(buffer, static_cast<GstClockTime>(time),
                static_cast<GstClockTime>(FrameTimeNs(index + 1, SceneRate) - time),
                static_cast<guint64>(index));
    // Hands over the buffer, which returns to the pool when its last user lets go.
    gst_app_src_push_buffer(source, buffer);
  }

  const TestScene scene_;
  GstBufferPool* pool_ = nullptr;
  std::atomic<std::int64_t> nextFrame_{0};
};

}  // namespace

std::unique_ptr<SourceBranch> MakeTestSceneBranch(const Geometry& geometry) {
  return std::make_unique<TestSceneBranch>(geometry);
}

}  // namespace vantrel
