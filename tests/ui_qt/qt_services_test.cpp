// The small Qt services of the video window: posting to the main thread, the single-shot
// timer, error message boxes and the translation of mouse state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>
#include <ostream>
#include <thread>

#include "event_loop.h"
#include "ui/qt/main_thread_poster.h"
#include "ui/qt/qt_error_report.h"
#include "ui/qt/qt_mouse_input.h"
#include "ui/qt/qt_single_shot_timer.h"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

// Runs the Qt helpers against a real event loop on the main thread. Work reaches that loop from
// the main thread itself or from a short-lived std::thread, which is joined before anything is
// checked, so the calls made by then are known. The tests then serve events by hand, either until
// a condition holds or for a fixed span when the point is that nothing happens. The mouse tests
// need no loop: they compare plain values, mostly from a table.
TEST(MainThreadPosterTest, RunsTasksPostedFromAnotherThreadOnTheMainThreadInOrder) {
  QObject context;
  MainThreadPoster poster(&context);
  std::vector<int> order;
  // Atomic because a task that ran on the wrong thread would also write this flag from there.
  std::atomic<bool> ranElsewhere{false};
  std::thread other([&, post = poster.Function()] {
    for (int i = 0; i < 3; ++i)
      post([&, i] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
          ranElsewhere.store(true);
        order.push_back(i);
      });
  });
  other.join();
  EXPECT_TRUE(order.empty()) << "posting must not run the task at once";
  ASSERT_TRUE(ServeEventsUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(ranElsewhere.load());
}

TEST(MainThreadPosterTest, DropsPostsAfterCloseAndTasksOfADestroyedContext) {
  auto ranAfterClose = std::make_shared<bool>(false);
  auto ranAfterDestruction = std::make_shared<bool>(false);
  std::weak_ptr<bool> queuedTask;
  // Declared outside the block so that this copy of the function outlives both the poster and its
  // context.
  PostToMainThread post;
  {
    auto context = std::make_unique<QObject>();
    MainThreadPoster poster(context.get());
    post = poster.Function();
    post([flag = ranAfterDestruction] { *flag = true; });
    queuedTask = ranAfterDestruction;
    context.reset();  // the task queued above is destroyed unrun
  }
  post([flag = ranAfterClose] { *flag = true; });  // the poster is gone: dropped at once
  ServePendingEvents();
  EXPECT_FALSE(*ranAfterDestruction);
  EXPECT_FALSE(*ranAfterClose);
  // While the task is queued its lambda holds a second reference. A count of 1 therefore shows
  // that the lambda was destroyed, not merely left unrun.
  EXPECT_EQ(ranAfterDestruction.use_count(), 1) << "the unrun task still holds its capture";
}

// The callback captures this, so a TimerRun must stay where it was built; the tests keep it as a
// local variable.
struct TimerRun {
  QtSingleShotTimer timer;
  int fired = 0;
  explicit TimerRun(int intervalMs) : timer(intervalMs, [this] { ++fired; }) {}
};

TEST(SingleShotTimerTest, FiresOnceOnTheMainThread) {
  TimerRun run(5);
  run.timer.Start();
  EXPECT_TRUE(run.timer.IsActive());
  ASSERT_TRUE(ServeEventsUntil([&] { return run.fired > 0; }));
  EXPECT_FALSE(run.timer.IsActive());
  // The condition is never true, so events are served for the whole 30 ms. That is six intervals
  // of 5 ms, in which a repeating timer would raise fired above 1.
  ServeEventsUntil([] { return false; }, 30ms);
  EXPECT_EQ(run.fired, 1);
}

TEST(SingleShotTimerTest, StartFromAnotherThreadIsForwardedToTheMainThread) {
  TimerRun run(5);
  std::thread other([&] { run.timer.Start(); });
  other.join();
  EXPECT_FALSE(run.timer.IsActive()) << "the start has not reached the main thread yet";
  ASSERT_TRUE(ServeEventsUntil([&] { return run.fired > 0; }));
  EXPECT_EQ(run.fired, 1);
}

TEST(SingleShotTimerTest, StartWhileActiveKeepsThePeriodRunning) {
  // A minute is far longer than the test takes, so the timer cannot run out between the two
  // readings.
  TimerRun run(60'000);
  run.timer.Start();
  const int remaining = run.timer.RemainingMs();
  // Lets the remaining time fall visibly. If the second Start began a new period, the reading
  // would be back near 60000 instead of below the first one.
  QThread::msleep(20);
  run.timer.Start();
  EXPECT_LT(run.timer.RemainingMs(), remaining) << "the period was started again";
}

TEST(SingleShotTimerTest, StopCancelsAStartForwardedEarlier) {
  TimerRun run(5);
  std::thread other([&] { run.timer.Start(); });
  other.join();
  // No events have been served since the join, so the forwarded start is still waiting. Stop has
  // to cancel that request too, not only a timer that already runs.
  run.timer.Stop();
  ServeEventsUntil([] { return false; }, 50ms);
  EXPECT_FALSE(run.timer.IsActive());
  EXPECT_EQ(run.fired, 0);
}

TEST(SingleShotTimerTest, StopDisablesARunningTimer) {
  TimerRun run(20);
  run.timer.Start();
  run.timer.Stop();
  EXPECT_FALSE(run.timer.IsActive());
  ServeEventsUntil([] { return false; }, 60ms);
  EXPECT_EQ(run.fired, 0);
}

// Searches all descendants of the owner anew at each call. Pointers from an earlier call must not
// be used once a box has been closed and events were served.
std::vector<QMessageBox*> ErrorBoxes(QWidget& owner) {
  const QList<QMessageBox*> boxes = owner.findChildren<QMessageBox*>(QtErrorReport::BoxObjectName);
  return {boxes.begin(), boxes.end()};
}

TEST(ErrorReportTest, ShowsAMessageBoxThatBlocksNoOneFromAnyThread) {
  QWidget owner;
  owner.show();
  QtErrorReport errors(&owner);
  std::thread other([&] { errors.ReportError("The device was unplugged"); });
  // The join fixes the order of the two reports, which the comparison of the texts below relies
  // on.
  other.join();
  errors.ReportError("Second message");
  ASSERT_TRUE(ServeEventsUntil([&] { return ErrorBoxes(owner).size() == 2; }));

  std::vector<QString> texts;
  for (QMessageBox* box : ErrorBoxes(owner)) {
    texts.push_back(box->text());
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
  }
  EXPECT_EQ(texts, (std::vector<QString>{"The device was unplugged", "Second message"}));

  ErrorBoxes(owner).front()->close();
  // Closing a box with WA_DeleteOnClose only schedules its deletion, so it stays a child of the
  // owner until events are served.
  ServePendingEvents();
  EXPECT_EQ(ErrorBoxes(owner).size(), 1u) << "a closed box is deleted";
}

struct ShiftCase {
  Qt::MouseButtons buttons;
  Qt::KeyboardModifiers modifiers;
  HeldKeys expected;
};

// GoogleTest uses this to print the parameter of a failing case.
std::ostream& operator<<(std::ostream& out, const ShiftCase& c) {
  return out << "buttons " << c.buttons.toInt() << " modifiers " << c.modifiers.toInt();
}

class ShiftStateTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftStateTest, NamesTheButtonsAndKeysHeld) {
  EXPECT_EQ(HeldKeysOf(GetParam().buttons, GetParam().modifiers), GetParam().expected);
}

// Inputs without a flag of their own add nothing and do not disturb the others: Left with Shift
// and Control gives LeftButtonHeld | ShiftKeyHeld, and the Back button alone gives 0.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ShiftStateTest,
    ::testing::Values(ShiftCase{Qt::NoButton, Qt::NoModifier, 0},
                      ShiftCase{Qt::LeftButton, Qt::NoModifier, LeftButtonHeld},
                      ShiftCase{Qt::RightButton, Qt::NoModifier, RightButtonHeld},
                      ShiftCase{Qt::MiddleButton, Qt::NoModifier, MiddleButtonHeld},
                      ShiftCase{Qt::LeftButton | Qt::RightButton, Qt::NoModifier,
                                LeftButtonHeld | RightButtonHeld},
                      ShiftCase{Qt::BackButton, Qt::NoModifier, 0},
                      ShiftCase{Qt::NoButton, Qt::ShiftModifier, ShiftKeyHeld},
                      ShiftCase{Qt::NoButton, Qt::ControlModifier, 0},
                      ShiftCase{Qt::NoButton, Qt::AltModifier, 0},
                      ShiftCase{Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                                LeftButtonHeld | ShiftKeyHeld},
                      ShiftCase{Qt::NoButton, Qt::MetaModifier | Qt::KeypadModifier, 0}));

TEST(MouseButtonTest, KnowsLeftRightAndMiddleOnly) {
  EXPECT_EQ(MouseButtonOf(Qt::LeftButton), MouseButton::Left);
  EXPECT_EQ(MouseButtonOf(Qt::RightButton), MouseButton::Right);
  EXPECT_EQ(MouseButtonOf(Qt::MiddleButton), MouseButton::Middle);
  // An unsupported button and no button at all give the same empty result, so a caller must test
  // the optional before using it.
  EXPECT_EQ(MouseButtonOf(Qt::BackButton), std::nullopt);
  EXPECT_EQ(MouseButtonOf(Qt::NoButton), std::nullopt);
}

}  // namespace
}  // namespace vantrel::testing
