// Test program of the capture layer. GStreamer reads GST_DEBUG_DUMP_DOT_DIR only when it
// starts, so the folder for graph dumps is set up before any test runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/capture_test_support.h"

namespace vantrel::testing {

namespace {
std::filesystem::path dotDirectory;
}

const std::filesystem::path& DotDirectory() { return dotDirectory; }

}  // namespace vantrel::testing

// LeakSanitizer matches its suppressions against the stack of each allocation; only the slow
// unwinder can walk GLib's frames, which have no frame pointers (see tests/sanitizers/lsan.supp).
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-dot-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  vantrel::testing::dotDirectory = pattern;
  setenv("GST_DEBUG_DUMP_DOT_DIR", pattern.c_str(), 1);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return result;
}
