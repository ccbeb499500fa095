// What an output path names, and so how it is written: a new name or a regular file (through
// its links) may be replaced, a FIFO or a character device is written straight, "-" is the
// standard output, and anything else is refused with the system's reason.
#include "app/common/output_target.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

using OutputTargetTest = TestFolderTest;

TEST_F(OutputTargetTest, EachKindOfPathIsWrittenItsOwnWay) {
  std::ofstream(Path("old.csv")) << "old";
  ASSERT_EQ(::mkfifo(Path("rows.fifo").c_str(), 0600), 0);
  fs::create_symlink("old.csv", folder_ / "link.csv");
  fs::create_symlink("sub/new.csv", folder_ / "dangling.csv");
  fs::create_symlink("dangling.csv", folder_ / "chain.csv");
  struct Case {
    std::string path;
    OutputTarget::Kind kind;
    std::string resolved;
  };
  const Case cases[] = {
      {"-", OutputTarget::Kind::StandardOutput, ""},
      {Path("new.csv"), OutputTarget::Kind::File, Path("new.csv")},
      {Path("old.csv"), OutputTarget::Kind::File, Path("old.csv")},
      {Path("link.csv"), OutputTarget::Kind::File, fs::canonical(Path("old.csv")).string()},
      {Path("dangling.csv"), OutputTarget::Kind::File, Path("sub/new.csv")},
      {Path("chain.csv"), OutputTarget::Kind::File, Path("sub/new.csv")},
      {Path("rows.fifo"), OutputTarget::Kind::Stream, Path("rows.fifo")},
  };
  for (const Case& c : cases) {
    const OrFailure<OutputTarget> target = ResolveOutputTarget(c.path);
    ASSERT_TRUE(target) << c.path << ": " << target.failure().Text();
    EXPECT_EQ(target->kind, c.kind) << c.path;
    EXPECT_EQ(target->path, c.resolved) << c.path;
    EXPECT_EQ(target->IsFile(), c.kind == OutputTarget::Kind::File) << c.path;
  }
}

TEST_F(OutputTargetTest, WhatCannotBeAnOutputIsRefusedWithTheReason) {
  fs::create_directories(folder_ / "folder");
  fs::create_symlink("loop-b", folder_ / "loop-a");
  fs::create_symlink("loop-a", folder_ / "loop-b");
  const std::pair<std::string, std::string> cases[] = {
      {Path("folder"), "cannot write " + Path("folder") + ": Is a directory"},
      {Path("loop-a"), "cannot write " + Path("loop-a") + ": Too many levels of symbolic links"},
      {"", "an output needs a file name"},
  };
  for (const auto& [path, message] : cases) {
    const OrFailure<OutputTarget> target = ResolveOutputTarget(path);
    ASSERT_FALSE(target) << path;
    EXPECT_EQ(target.failure().Text(), message);
  }
}

// The settings file: whole or not at all, the old one kept until the new one is complete, a
// link kept as a link; a missing folder named with the system's reason.
TEST_F(OutputTargetTest, AWholeFileReplacesTheOldOneInOneStep) {
  std::ofstream(Path("target.json")) << "old";
  fs::create_symlink("target.json", folder_ / "link.json");
  const MaybeFailure written = WriteWholeFile(Path("link.json"), "{\"new\": 1}\n");
  ASSERT_FALSE(written) << written->Text();
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.json"));
  std::ifstream in(Path("target.json"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "{\"new\": 1}\n");
  const MaybeFailure refused = WriteWholeFile(Path("absent/x.json"), "{}");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Text(),
            "cannot write " + Path("absent/x.json") + ": No such file or directory");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 2u) << "a temporary file was left";
}

// Temporary files beside the target, each under a name of its own, and the file that takes the
// target's name has the permissions any new file gets under the creation mask.
TEST_F(OutputTargetTest, TemporaryFilesAreOwnNamesBesideTheTargetWithTheUsualPermissions) {
  const OrFailure<TemporaryFile> a = CreateTemporaryBeside(Path("rows.csv"));
  const OrFailure<TemporaryFile> b = CreateTemporaryBeside(Path("rows.csv"));
  ASSERT_TRUE(a) << a.failure().Text();
  ASSERT_TRUE(b) << b.failure().Text();
  ASSERT_GE(a->descriptor, 0);
  ASSERT_GE(b->descriptor, 0);
  const std::string first = a->path, second = b->path;
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(fs::path(name).parent_path(), folder_) << name;
    EXPECT_EQ(fs::path(name).filename().string().rfind("rows.csv.tmp", 0), 0u) << name;
  }
  ::close(a->descriptor);
  ::close(b->descriptor);
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}}) {
    const mode_t previous = ::umask(mask);
    const std::string name = Path("settings-" + std::to_string(mask) + ".json");
    const MaybeFailure failure = WriteWholeFile(name, "{}\n");
    ::umask(previous);
    ASSERT_FALSE(failure) << failure->Text();
    struct stat info = {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "under the mask " << mask;
  }
}

// The room reserved at the start is where the text goes; without Write nothing is left.
TEST_F(OutputTargetTest, AReservedFileIsWrittenIntoItsRoomOrLeavesNothing) {
  {
    ReservedFile settings;
    const MaybeFailure reserved = settings.Reserve(Path("run.json"), 4096);
    ASSERT_FALSE(reserved) << reserved->Text();
    EXPECT_FALSE(fs::exists(Path("run.json")));
  }
  EXPECT_TRUE(fs::is_empty(folder_)) << "an unwritten reservation was left";
  ReservedFile settings;
  const MaybeFailure reserved = settings.Reserve(Path("run.json"), 4096);
  ASSERT_FALSE(reserved) << reserved->Text();
  const MaybeFailure written = settings.Write("{}\n");
  ASSERT_FALSE(written) << written->Text();
  EXPECT_EQ(fs::file_size(Path("run.json")), 3u);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace vantrel::testing
