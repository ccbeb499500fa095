/*
 * Adds a device provider to GStreamer inside the test process, so that its device monitor finds
 * cameras that are really element descriptions. ConnectFakeCameras registers the provider on first
 * use and then replaces a list guarded by a mutex. Whenever devices are listed, GStreamer calls
 * the probe, which makes one device object per camera in that list. Opening such a device parses
 * the description it carries into a bin that acts as the source. A new list therefore affects
 * later probes, while devices already handed out keep their own description.
 */
#include "platform/fake_cameras.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/device_formats.h"
#include "platform/gst_support.h"

namespace vantrel::testing {

namespace {

constexpr const char* ElementsKey = "vantrel-elements";

std::mutex camerasMutex;
std::vector<FakeCamera> connectedCameras;  // camerasMutex

// TRUE below gives the bin ghost pads for its unlinked pads, so that it can be linked like a
// single source element. Returns null when the description gives no bin.
GstElement* CreateCameraElement(GstDevice* device, const gchar* name) {
  const auto* elements =
      static_cast<const gchar*>(g_object_get_data(G_OBJECT(device), ElementsKey));
  GError* error = nullptr;
  GstElement* bin = gst_parse_bin_from_description(elements, TRUE, &error);
  if (error != nullptr) g_error_free(error);
  if (bin != nullptr && name != nullptr) gst_object_set_name(GST_OBJECT(bin), name);
  return bin;
}

void CameraClassInit(gpointer klass, gpointer) {
  GST_DEVICE_CLASS(klass)->create_element = &CreateCameraElement;
}

// A type name can be registered only once per process, hence the static. The sizes are the
// parent's because no fields are added; the description is attached to each object as data
// instead.
GType CameraType() {
  static const GType type = g_type_register_static_simple(
      GST_TYPE_DEVICE, "VantrelFakeCamera", sizeof(GstDeviceClass), &CameraClassInit,
      sizeof(GstDevice), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

// The list and its devices pass to the caller, so nothing is released here.
GList* ProbeCameras(GstDeviceProvider*) {
  std::lock_guard lock(camerasMutex);
  GList* devices = nullptr;
  for (const FakeCamera& camera : connectedCameras) {
    const GstCapsPtr caps(gst_caps_from_string(camera.caps.c_str()));
    GstDevice* device =
        GST_DEVICE(g_object_new(CameraType(), "display-name", camera.name.c_str(), "caps",
                                caps.get(), "device-class", "Video/Source", nullptr));
    // A copy that the device frees itself, since connectedCameras may be replaced while the device
    // is still in use.
    g_object_set_data_full(G_OBJECT(device), ElementsKey, g_strdup(camera.elements.c_str()),
                           g_free);
    devices = g_list_append(devices, device);
  }
  return devices;
}

void ProviderClassInit(gpointer klass, gpointer) {
  GST_DEVICE_PROVIDER_CLASS(klass)->probe = &ProbeCameras;
  gst_device_provider_class_set_static_metadata(GST_DEVICE_PROVIDER_CLASS(klass),
                                                "Vantrel test cameras", "Video/Source",
                                                "Cameras made of elements, for tests", "Vantrel");
}

// Called by GStreamer while the plugin is being registered; the result tells it whether that
// succeeded.
gboolean RegisterProvider(GstPlugin* plugin) {
  const GType type = g_type_register_static_simple(
      GST_TYPE_DEVICE_PROVIDER, "VantrelFakeCameraProvider", sizeof(GstDeviceProviderClass),
      &ProviderClassInit, sizeof(GstDeviceProvider), nullptr, static_cast<GTypeFlags>(0));
  return gst_device_provider_register(plugin, "vantrelfakecameras", GST_RANK_PRIMARY, type);
}

void EnsureProvider() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string error;
    // GStreamer has to be initialised before a plugin can be registered.
    if (!EnsureGstreamer(error)) return;
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "vantrelfakecameras",
                               "Cameras for tests", &RegisterProvider, "1.0", "LGPL", "vantrel",
                               "vantrel", "https://invalid.example");
  });
}

}  // namespace

void ConnectFakeCameras(const std::vector<FakeCamera>& cameras) {
  EnsureProvider();
  std::lock_guard lock(camerasMutex);
  connectedCameras = cameras;
}

bool HasRealCameras() {
  // Emptied first, so that whatever is still listed does not come from this provider.
  ConnectFakeCameras({});
  return !ListVideoDevices().empty();
}

}  // namespace vantrel::testing
