// Per-frame cost of the frame core, and where OpenCV is available the closest OpenCV chain on
// the same frames. Pairs are named "<case>/vantrel" and "<case>/opencv"; bench/run.sh turns
// one run into a table of ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/foreground_measure.h"
#include "core/frame_cycle.h"
#include "core/frame_geometry.h"
#include "core/frame_state.h"
#include "core/intensity_pipeline.h"
#include "core/template_search.h"
#include "core/tracking_worker.h"

#if VANTREL_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace vantrel;

// The CPU time of this thread, for benchmarks that time only part of an iteration. Both sides
// of a pair work on one thread, and CPU time suffers less from a machine shared with others.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A camera-like frame: smooth gradients in every channel, a brighter disc somewhere and sensor
// noise. Deterministic; `seed` moves the gradients, the disc and the noise.
std::vector<std::uint8_t> CameraFrame(std::uint32_t seed) {
  std::vector<std::uint8_t> frame(FrameBytes);
  std::uint32_t state = 0x9e3779b9u * (seed + 1);
  const std::int32_t discX = FrameWidth * static_cast<std::int32_t>(3 + seed % 5) / 10;
  const std::int32_t discY = FrameHeight * static_cast<std::int32_t>(3 + seed % 3) / 10;
  const std::int32_t discRadius = FrameWidth / 8;
  for (std::int32_t y = 0; y < FrameHeight; ++y) {
    for (std::int32_t x = 0; x < FrameWidth; ++x) {
      const std::int32_t dx = x - discX, dy = y - discY;
      const std::int32_t disc = dx * dx + dy * dy < discRadius * discRadius ? 70 : 0;
      for (std::int32_t channel = 0; channel < 3; ++channel) {
        state = state * 1664525u + 1013904223u;
        const std::int32_t noise = static_cast<std::int32_t>(state >> 27) - 16;  // -16..15
        const std::int32_t gradient =
            20 + (120 * x) / FrameWidth +
            (60 * y * static_cast<std::int32_t>(1 + seed % 2)) / FrameHeight / 2 + 10 * channel;
        const std::int32_t value = gradient + disc + noise;
        frame[3 * (y * FrameWidth + x) + channel] =
            static_cast<std::uint8_t>(value < 0     ? 0
                                      : value > 255 ? 255
                                                    : value);
      }
    }
  }
  return frame;
}

const std::vector<std::uint8_t>& LiveFrame() {
  static const std::vector<std::uint8_t> frame = CameraFrame(1);
  return frame;
}

const std::vector<std::uint8_t>& BackgroundFrame() {
  static const std::vector<std::uint8_t> frame = CameraFrame(4);
  return frame;
}

// The stretched plane of a frame, as PrepareFrame leaves it.
std::unique_ptr<FramePlane> StretchedOf(const std::vector<std::uint8_t>& frame) {
  const auto planes = std::make_unique<FrameState>();
  StoreFrame(*planes, frame.data());
  PrepareFrame(*planes);
  return std::make_unique<FramePlane>(planes->StretchedPlane);
}

// The cycle as the capture thread runs it outside tracking.
void LiveCycle(FrameState& planes, std::vector<std::uint8_t>& picture) {
  RunFrameCycle(planes, LiveFrame().data(), picture.data());
}

void LivePathVantrel(benchmark::State& state) {
  const auto planes = std::make_unique<FrameState>();
  std::vector<std::uint8_t> picture(FrameBytes);
  for (auto _ : state) {
    LiveCycle(*planes, picture);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}

// The background is put back before every frame (outside the timed part), so each frame meets
// the same foreground instead of one that fades into the background.
void LiveForegroundVantrel(benchmark::State& state) {
  const auto background = StretchedOf(BackgroundFrame());
  const auto planes = std::make_unique<FrameState>();
  planes->MeasuringForeground = true;
  std::vector<std::uint8_t> picture(FrameBytes);
  for (auto _ : state) {
    planes->BackgroundPlane = *background;
    benchmark::ClobberMemory();
    const double start = ThreadSeconds();
    LiveCycle(*planes, picture);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
    state.SetIterationTime(ThreadSeconds() - start);
  }
  if (planes->ObjectRadius.load() == 0) state.SkipWithError("the frame has no foreground");
}

// A size x size block of the live frame's plane, near the middle.
struct TemplateBlock {
  std::int32_t x;    // left column
  std::int32_t top;  // top row
};

TemplateBlock TemplateCase(std::int32_t size) {
  return {FrameWidth / 2 - size / 2, FrameHeight / 2 - size / 2};
}

// The search starts a few pixels away from the block so that every one of the
// (2 * radius + 1)^2 positions lies inside the plane and is scored.
void FindTemplateVantrel(benchmark::State& state, std::int32_t size) {
  const auto planes = std::make_unique<FrameState>();
  planes->IntensityPlane = *StretchedOf(LiveFrame());
  const TemplateBlock block = TemplateCase(size);
  if (!ExtractTemplate(*planes, block.x, block.top, size, size)) {
    state.SkipWithError("template does not fit");
    return;
  }
  std::int32_t outX = 0, outTop = 0, score = 0;
  for (auto _ : state) {
    score = FindTemplate(*planes, block.x + 3, block.top - 2, SearchRadius, outX, outTop);
    benchmark::DoNotOptimize(score);
  }
  if (score != 0 || outX != block.x || outTop != block.top) {
    state.SkipWithError("the block was not found where it was taken");
  }
}

#if VANTREL_BENCH_OPENCV

// The live path in OpenCV: green + red into 16 bits, min/max, a linear stretch onto 0..511
// (convertTo with scale and shift; LUT takes only 8-bit input), halving to 8 bits and grey to
// BGR. It writes one picture, where ours also leaves the grey picture in FrameBuffer and the
// stretched values in both IntensityPlane and StretchedPlane.
struct OpenCvLive {
  std::vector<std::uint8_t> pictureBytes = std::vector<std::uint8_t>(FrameBytes);
  cv::Mat frame, channels[3], sum, stretched, grey, picture;  // picture wraps pictureBytes

  OpenCvLive()
      : frame(FrameHeight, FrameWidth, CV_8UC3, const_cast<std::uint8_t*>(LiveFrame().data())),
        picture(FrameHeight, FrameWidth, CV_8UC3, pictureBytes.data()) {}

  void Prepare() {
    cv::split(frame, channels);  // one pass; faster here than two extractChannel calls
    cv::add(channels[1], channels[2], sum, cv::noArray(), CV_16S);
    double low = 0, high = 0;
    cv::minMaxLoc(sum, &low, &high);
    const double scale = high > low ? 511.0 / (high - low) : 0.0;
    sum.convertTo(stretched, CV_16S, scale, -low * scale);
  }

  void Render(const cv::Mat& plane) {
    plane.convertTo(grey, CV_8U, 0.5);
    cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
  }
};

void SingleThreadedOpenCv() {
  cv::setNumThreads(1);
  cv::ocl::setUseOpenCL(false);
}

void LivePathOpenCv(benchmark::State& state) {
  SingleThreadedOpenCv();
  OpenCvLive live;
  for (auto _ : state) {
    live.Prepare();
    live.Render(live.stretched);
    benchmark::DoNotOptimize(live.pictureBytes.data());
    benchmark::ClobberMemory();
  }
}

// The foreground in OpenCV: absolute difference to the background, threshold, the foreground's
// intensities (bitwise and with the mask) and their moments.
void LiveForegroundOpenCv(benchmark::State& state) {
  SingleThreadedOpenCv();
  const auto backgroundPlane = StretchedOf(BackgroundFrame());
  cv::Mat background(FrameHeight, FrameWidth, CV_16S, backgroundPlane->data());
  OpenCvLive live;
  cv::Mat difference, mask, foreground;
  double area = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    live.Prepare();
    cv::absdiff(live.stretched, background, difference);
    cv::threshold(difference, mask, ForegroundThreshold, -1.0, cv::THRESH_BINARY);
    cv::bitwise_and(live.stretched, mask, foreground);
    const cv::Moments moments = cv::moments(foreground);
    area = moments.m00;
    live.Render(live.stretched);
    benchmark::DoNotOptimize(area);
    benchmark::DoNotOptimize(live.pictureBytes.data());
    benchmark::ClobberMemory();
    state.SetIterationTime(ThreadSeconds() - start);
  }
  if (area == 0) state.SkipWithError("the frame has no foreground");
}

// matchTemplate on the same plane converted to 32-bit floats beforehand (it takes 8-bit or
// float input only, and 0..511 does not fit 8 bits); the region gives exactly the
// (2 * radius + 1)^2 positions of our search. minMaxLoc picks the best one.
void FindTemplateOpenCv(benchmark::State& state, std::int32_t size) {
  SingleThreadedOpenCv();
  const auto plane = StretchedOf(LiveFrame());
  cv::Mat planeFloat;
  cv::Mat(FrameHeight, FrameWidth, CV_16S, plane->data()).convertTo(planeFloat, CV_32F);
  const TemplateBlock block = TemplateCase(size);
  const cv::Mat templ = planeFloat(cv::Rect(block.x, block.top, size, size));
  const std::int32_t firstColumn = block.x + 3 - SearchRadius;
  const std::int32_t firstRow = block.top - 2 - SearchRadius;
  const std::int32_t span = size + 2 * SearchRadius;
  const cv::Mat region = planeFloat(cv::Rect(firstColumn, firstRow, span, span));
  cv::Mat result;
  double best = -1;
  cv::Point where;
  for (auto _ : state) {
    cv::matchTemplate(region, templ, result, cv::TM_SQDIFF);
    cv::minMaxLoc(result, &best, nullptr, &where);
    benchmark::DoNotOptimize(best);
  }
  if (result.rows != 2 * SearchRadius + 1 || result.cols != 2 * SearchRadius + 1 ||
      where != cv::Point(SearchRadius - 3, SearchRadius + 2)) {
    state.SkipWithError("matchTemplate did not score the same positions");
  }
}

#endif  // VANTREL_BENCH_OPENCV

void RegisterAll() {
  using benchmark::RegisterBenchmark;
  RegisterBenchmark("LivePath/vantrel", LivePathVantrel);
#if VANTREL_BENCH_OPENCV
  RegisterBenchmark("LivePath/opencv", LivePathOpenCv);
#endif
  RegisterBenchmark("LiveForeground/vantrel", LiveForegroundVantrel)->UseManualTime();
#if VANTREL_BENCH_OPENCV
  RegisterBenchmark("LiveForeground/opencv", LiveForegroundOpenCv)->UseManualTime();
#endif
  std::vector<std::int32_t> sizes = {20, 60, 100};
  if (FrameWidth >= 400 && FrameHeight >= 400) sizes.push_back(200);  // large frames only
  for (const std::int32_t size : sizes) {
    const std::string name = "FindTemplate/" + std::to_string(size) + "x" + std::to_string(size);
    RegisterBenchmark((name + "/vantrel").c_str(), FindTemplateVantrel, size);
#if VANTREL_BENCH_OPENCV
    RegisterBenchmark((name + "/opencv").c_str(), FindTemplateOpenCv, size);
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  benchmark::AddCustomContext("geometry", GeometryName());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
