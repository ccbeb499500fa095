// A video capture device, found through the device monitor.
#include "platform/device_formats.h"
#include "platform/gst_support.h"
#include "platform/source_branch.h"

namespace vantrel {

namespace {

// Open comes first: it picks the device and fills the name and formats that the other methods use.
// The caller then hands one entry of Formats back to Attach, which parses its sourceFormat into
// the caps that hold the device to that format.
class DeviceBranch final : public SourceBranch {
 public:
  DeviceBranch(std::int32_t index, const Geometry& geometry) : index_(index), geometry_(geometry) {}

  bool Open(std::string& error) override {
    auto devices = ListVideoDevices();
    // A device asked for by number is named, with the ones that exist.
    if (devices.empty()) {
      error = "No video capture device found";
      if (index_ != 0) error += " (device " + std::to_string(index_) + " was asked for)";
      return false;
    }
    // The index counts from zero in the order of ListVideoDevices: with two devices, 2 fails here
    // and the message names 0 and 1.
    if (index_ < 0 || static_cast<std::size_t>(index_) >= devices.size()) {
      error = "No video capture device " + std::to_string(index_) + "; the devices found are";
      for (std::size_t i = 0; i < devices.size(); ++i) {
        const GCharPtr name(gst_device_get_display_name(devices[i].get()));
        error +=
            (i == 0 ? " " : ", ") + std::to_string(i) + " \"" + (name ? name.get() : "") + "\"";
      }
      return false;
    }
    // Moving the pointer out keeps this device's reference beyond the local list, which releases
    // the other devices when Open returns.
    device_ = std::move(devices[static_cast<std::size_t>(index_)]);
    const GCharPtr name(gst_device_get_display_name(device_.get()));
    name_ = name ? name.get() : "";
    const GstCapsPtr caps(gst_device_get_caps(device_.get()));
    // A device without a usable format still opens: the list is then empty, and Open returns true.
    formats_ = FormatsFromCaps(caps.get(), geometry_);
    return true;
  }

  VideoFormatList Formats() const override { return formats_; }

  bool Attach(GstBin* pipeline, GstElement* converter, const VideoFormat& format,
              std::string& error) override {
    const GstCapsPtr caps(gst_caps_from_string(format.sourceFormat.c_str()));
    if (!caps || gst_caps_is_empty(caps.get())) {
      error = "The capture format \"" + format.sourceFormat + "\" is not valid";
      return false;
    }
    GstElement* source = gst_device_create_element(device_.get(), "source");
    if (source == nullptr) {
      error = "The video capture device \"" + name_ + "\" cannot be opened";
      return false;
    }
    GstElement* filter = MakeElement("capsfilter", "source-format", error);
    if (filter == nullptr) {
      // No bin has taken the source yet, so its reference may still be floating; it is sunk first,
      // and the unref then gives it up.
      gst_object_unref(gst_object_ref_sink(source));
      return false;
    }
    g_object_set(filter, "caps", caps.get(), nullptr);
    // The bin owns both elements from here on, so the failure returns below release nothing.
    // Elements are added before they are linked, because a link needs them in the same bin.
    gst_bin_add_many(pipeline, source, filter, nullptr);
    GstElement* last = filter;
    // `last` is whatever feeds the converter: the filter for raw video, the decoder for JPEG.
    if (IsJpegFormat(caps.get())) {
      GstElement* decoder = MakeElement("jpegdec", "decoder", error);
      if (decoder == nullptr) return false;
      gst_bin_add(pipeline, decoder);
      if (!gst_element_link(filter, decoder)) return LinkFailed(error);
      last = decoder;
    }
    if (!gst_element_link(source, filter) || !gst_element_link(last, converter)) {
      return LinkFailed(error);
    }
    return true;
  }

  bool PacesItself() const override { return true; }

  std::string DescribeError(const std::string& gstreamerMessage) const override {
    return "Video capture device \"" + name_ + "\": " + gstreamerMessage;
  }

 private:
  bool LinkFailed(std::string& error) const {
    error = "The video capture device \"" + name_ + "\" does not offer the chosen format";
    return false;
  }

  std::int32_t index_;
  Geometry geometry_;
  GstObjectPtr<GstDevice> device_;
  std::string name_;
  VideoFormatList formats_;
};

}  // namespace

std::unique_ptr<SourceBranch> MakeDeviceBranch(std::int32_t deviceIndex, const Geometry& geometry) {
  return std::make_unique<DeviceBranch>(deviceIndex, geometry);
}

}  // namespace vantrel
