// The benchmark's truth and its counting: what decides whether its table can be trusted.
#include "loss_benchmark/loss_table.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

// A 20 x 10 frame whose object is the 8 x 4 block at columns 4..11, rows 3..6 (32 pixels).
SceneFrame BlockFrame() {
  SceneFrame frame;
  frame.width = 20;
  frame.height = 10;
  frame.grey.assign(200, 0);
  frame.objectMask.assign(200, 0);
  for (std::int32_t y = 3; y <= 6; ++y)
    for (std::int32_t x = 4; x <= 11; ++x)
      frame.objectMask[static_cast<std::size_t>(y) * 20 + x] = 1;
  frame.objectArea = 32;
  return frame;
}

TEST(LossTruthTest, LostOnlyWhenLessThanHalfOfTheObjectIsInside) {
  const struct {
    const char* what;
    SceneBox rectangle;  // inclusive
    bool lost;
  } cases[] = {
      {"all inside", {4, 3, 11, 6}, false},
      {"exactly half: columns 4..7", {0, 0, 7, 9}, false},
      {"one column less than half", {0, 0, 6, 9}, true},
      {"half of the rows", {0, 5, 19, 9}, false},
      {"beside it", {12, 0, 19, 9}, true},
      {"partly off the frame, covering it all", {-5, -5, 30, 30}, false},
      {"off the frame entirely", {25, 0, 30, 9}, true},
  };
  const SceneFrame frame = BlockFrame();
  for (const auto& c : cases) EXPECT_EQ(TrulyLost(frame, c.rectangle), c.lost) << c.what;
}

// Hidden or off-frame pixels are not in the mask but still part of the object's area.
TEST(LossTruthTest, HiddenPixelsCountAgainstTheRectangle) {
  SceneFrame frame = BlockFrame();
  for (std::int32_t y = 3; y <= 6; ++y)
    for (std::int32_t x = 4; x <= 8; ++x)
      frame.objectMask[static_cast<std::size_t>(y) * 20 + x] = 0;
  EXPECT_TRUE(TrulyLost(frame, {0, 0, 19, 9}));  // 12 of 32 visible
  frame.objectMask.assign(200, 0);
  EXPECT_TRUE(TrulyLost(frame, {0, 0, 19, 9}));  // wholly hidden
  frame.objectArea = 0;
  EXPECT_TRUE(TrulyLost(frame, {0, 0, 19, 9}));  // no object at all
}

TEST(LossTableTest, CountsAgreementsAndBothKindsOfMistake) {
  SceneResult result;
  Count(result, {1, {}, false}, false);
  Count(result, {2, {}, true}, true);
  Count(result, {3, {}, true}, false);  // false "lost"
  Count(result, {4, {}, false}, true);  // missed "lost"
  Count(result, {5, {}, false}, true);
  EXPECT_EQ(result.rows, 5);
  EXPECT_EQ(result.agreed, 2);
  EXPECT_EQ(result.falseLost, 1);
  EXPECT_EQ(result.missedLost, 2);
  EXPECT_EQ(result.disagreements, (std::vector<std::int64_t>{3, 4, 5}));
  EXPECT_DOUBLE_EQ(result.Agreement(), 0.4);
}

TEST(LossTableTest, GoalsHoldOverallAndInEveryScene) {
  SceneResult good{"good", SceneGroup::Tuning, 100, 100, 0, 0, {}};
  SceneResult weak{"weak", SceneGroup::HeldOut, 20, 18, 2, 0, {}};  // 90 %
  std::string failures;
  EXPECT_TRUE(MeetsGoals({good, weak}, {0.98, 0.90}, failures)) << failures;
  EXPECT_FALSE(MeetsGoals({good, weak}, {0.98, 0.95}, failures));
  EXPECT_NE(failures.find("weak"), std::string::npos) << failures;
  EXPECT_FALSE(MeetsGoals({good, weak}, {0.99, 0.90}, failures));
  EXPECT_NE(failures.find("overall"), std::string::npos) << failures;
  SceneResult empty{"empty", SceneGroup::Tuning, 0, 0, 0, 0, {}};
  EXPECT_FALSE(MeetsGoals({good, empty}, {0.5, 0.5}, failures));  // a scene without rows
  const std::string table = FormatTable({good, weak});
  EXPECT_NE(table.find("| weak | 20 | 90.0 % | 2 | 0 |"), std::string::npos) << table;
  EXPECT_NE(table.find("| **all scenes** | 120 | 98.3 % | 2 | 0 |"), std::string::npos) << table;
  // Each group with its own total, and all of them in the last line.
  const SceneResult later{"later", SceneGroup::AddedLater, 10, 9, 0, 1, {}};
  const std::string three = FormatTable({later, good, weak});
  const auto at = [&](const char* line) { return three.find(line); };
  EXPECT_LT(at("| **tuning, all** | 100 | 100.0 % | 0 | 0 |"), at("| weak |")) << three;
  EXPECT_LT(at("| **held out, all** | 20 | 90.0 % | 2 | 0 |"), at("| later |")) << three;
  EXPECT_LT(at("| **added later, all** | 10 | 90.0 % | 0 | 1 |"),
            at("| **all scenes** | 130 | 97.7 % | 2 | 1 |"))
      << three;
  EXPECT_NE(at("| **all scenes** | 130 | 97.7 % | 2 | 1 |"), std::string::npos) << three;
}

}  // namespace
}  // namespace vantrel::testing
