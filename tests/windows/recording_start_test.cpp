// A recording that cannot start leaves nothing behind: no events file beside a recording that
// was never made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/windows/session_recording.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

TEST(RecordingStartTest, ARecordingThatCannotStartLeavesNoEventsFile) {
  const fs::path folder =
      fs::temp_directory_path() / ("vantrel-record-start-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "taken.mkv");  // a folder where the recording should go
  for (const fs::path& path : {folder / "taken.mkv", folder / "absent" / "session.mkv"}) {
    SessionRecording recording(Geometry{320, 240});
    const MaybeFailure failure = recording.Start(path.string(), /*overwrite=*/false);
    ASSERT_TRUE(failure) << path;
    EXPECT_FALSE(failure->Text().empty()) << path;
    EXPECT_FALSE(fs::exists(SessionRecording::EventsPath(path.string()))) << path;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vantrel::testing
