/*
 * Turns what GStreamer's device monitor reports into a list of devices and, for each device's
 * caps, a list of formats to choose from. The device list is a snapshot, taken between starting
 * and stopping a monitor. Each caps structure that passes the media type, memory and size tests
 * becomes a caps string with a fixed width and height. Parsed again, that string selects the
 * format, and the JPEG test reads its first structure.
 */
#include "platform/device_formats.h"

namespace vantrel {

namespace {

// The single width or height that `field` offers: a fixed value, or the wanted value when
// it is a range (with step) that holds it. Zero when there is none.
std::int32_t OfferedDimension(const GstStructure* structure, const char* field,
                              std::int32_t buildValue) {
  const GValue* value = gst_structure_get_value(structure, field);
  if (value == nullptr) return 0;
  // A fixed size is returned even when it differs from the wanted one, so formats of other sizes
  // are listed too.
  if (G_VALUE_HOLDS_INT(value)) return g_value_get_int(value);
  if (GST_VALUE_HOLDS_INT_RANGE(value)) {
    const std::int32_t low = gst_value_get_int_range_min(value);
    const std::int32_t high = gst_value_get_int_range_max(value);
    const std::int32_t step = gst_value_get_int_range_step(value);
    // In a range of 160 to 1920 with step 16, 320 is held (160 % 16 is 0) but 330 is not (170 % 16
    // is 10).
    if (buildValue >= low && buildValue <= high && (buildValue - low) % step == 0) {
      return buildValue;
    }
  }
  return 0;
}

}  // namespace

std::vector<GstObjectPtr<GstDevice>> ListVideoDevices() {
  std::vector<GstObjectPtr<GstDevice>> devices;
  GstObjectPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
  gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
  if (!gst_device_monitor_start(monitor.get())) return devices;
  GList* list = gst_device_monitor_get_devices(monitor.get());
  for (GList* item = list; item != nullptr; item = item->next) {
    devices.emplace_back(GST_DEVICE(item->data));  // takes the list's reference
  }
  // Frees only the list's nodes, since the devices' references now belong to the vector.
  g_list_free(list);
  gst_device_monitor_stop(monitor.get());
  return devices;
}

VideoFormatList FormatsFromCaps(const GstCaps* caps, const Geometry& geometry) {
  VideoFormatList types;
  if (caps == nullptr || gst_caps_is_any(caps)) return types;
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    const GstStructure* structure = gst_caps_get_structure(caps, i);
    if (!gst_structure_has_name(structure, "video/x-raw") &&
        !gst_structure_has_name(structure, "image/jpeg")) {
      continue;
    }
    // Frames in device memory (DMABuf and the like) cannot be read directly.
    const GstCapsFeatures* features = gst_caps_get_features(caps, i);
    if (features != nullptr &&
        !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY)) {
      continue;
    }
    const std::int32_t width = OfferedDimension(structure, "width", geometry.width);
    const std::int32_t height = OfferedDimension(structure, "height", geometry.height);
    if (width <= 0 || height <= 0) continue;

    // The caps are the caller's and const, so a copy is narrowed. Only width and height are fixed;
    // other fields, such as a framerate range, stay as offered.
    GstStructure* selection = gst_structure_copy(structure);
    gst_structure_set(selection, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    GstCaps* selector = gst_caps_new_empty();
    // The caps take over the structure, so releasing them below frees both. It is appended without
    // features, which means system memory, the only kind that passes the test above.
    gst_caps_append_structure(selector, selection);
    const GCharPtr text(gst_caps_to_string(selector));
    gst_caps_unref(selector);

    VideoFormat type;
    type.width = width;
    type.height = height;
    type.sourceFormat = text.get();
    types.push_back(std::move(type));
  }
  return types;
}

bool IsJpegFormat(const GstCaps* caps) {
  return caps != nullptr && gst_caps_get_size(caps) > 0 &&
         gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg");
}

}  // namespace vantrel
