#include "core/failure.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

// One failure, three forms of its one line: as given, as a window's sentence, and after the
// program's name, where an abbreviation keeps its capitals.
TEST(FailureTest, RendersOneLineAsGivenAsASentenceAndAfterTheProgramsName) {
  struct Case {
    Failure failure;
    const char* text;
    const char* sentence;
    const char* afterName;
  };
  const Case cases[] = {
      {Failure("Cannot write x.csv", "No such file or directory"),
       "Cannot write x.csv: No such file or directory",
       "Cannot write x.csv: No such file or directory",
       "cannot write x.csv: No such file or directory"},
      {Failure("cannot write x.csv", "No space left on device"),
       "cannot write x.csv: No space left on device", "Cannot write x.csv: No space left on device",
       "cannot write x.csv: No space left on device"},
      {Failure("the source delivered no frame"), "the source delivered no frame",
       "The source delivered no frame", "the source delivered no frame"},
      {Failure("FFV1 cannot encode", "no encoder"), "FFV1 cannot encode: no encoder",
       "FFV1 cannot encode: no encoder", "FFV1 cannot encode: no encoder"},
      {Failure("X"), "X", "X", "x"},
      {Failure(), "", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.failure.Text(), c.text);
    EXPECT_EQ(c.failure.Sentence(), c.sentence);
    EXPECT_EQ(c.failure.AfterProgramName(), c.afterName);
  }
}

}  // namespace
}  // namespace vantrel::testing
