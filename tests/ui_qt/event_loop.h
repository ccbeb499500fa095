// Serving the main thread's events in tests until something has happened.
#pragma once

#include <chrono>
#include <functional>

namespace vantrel::testing {

// Processes events until `done()` holds or `limit` has passed; true when it held. The limit
// only keeps a broken build from hanging: the tests never depend on how fast things happen.
bool ServeEventsUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(60));

// Processes the events queued now, and those that they queue, without waiting.
void ServePendingEvents();

}  // namespace vantrel::testing
