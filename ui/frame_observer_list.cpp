/*
 * Fans frame events out to a set of observers fixed at construction. Nulls are removed there once,
 * so the forwarding loops dereference every pointer unchecked. Calls that return an answer combine
 * the observers' answers with a logical and; the others just pass their arguments on.
 */
#include "ui/frame_observer_list.h"

#include <algorithm>
#include <utility>

namespace vantrel {

FrameObserverList::FrameObserverList(std::vector<FrameObserver*> observers)
    : observers_(std::move(observers)) {
  std::erase(observers_, nullptr);
}

FrameObserver* FrameObserverList::Single() {
  // The count is taken without the nulls: {nullptr, a} yields a itself, not this list.
  if (observers_.empty()) return nullptr;
  return observers_.size() == 1 ? observers_.front() : this;
}

bool FrameObserverList::FrameArriving(std::int64_t timestampNs) {
  bool wanted = true;
  // Every observer sees the arrival, even after one has dropped the frame.
  for (FrameObserver* observer : observers_)
    wanted = observer->FrameArriving(timestampNs) && wanted;
  return wanted;
}

void FrameObserverList::FrameDispatched(std::int64_t timestampNs, VideoMode mode) {
  for (FrameObserver* observer : observers_) observer->FrameDispatched(timestampNs, mode);
}

void FrameObserverList::FrameDone(const FrameResult& result) {
  for (FrameObserver* observer : observers_) observer->FrameDone(result);
}

bool FrameObserverList::FrameForWorker(std::int64_t timestampNs) {
  // Starts true, so an empty list keeps the frame. The call stands left of &&: answers false, true
  // still reach both observers and give false.
  bool wanted = true;
  for (FrameObserver* observer : observers_)
    wanted = observer->FrameForWorker(timestampNs) && wanted;
  return wanted;
}

void FrameObserverList::FrameOfOtherSize(std::int32_t width, std::int32_t height,
                                         std::int64_t timestampNs) {
  for (FrameObserver* observer : observers_) observer->FrameOfOtherSize(width, height, timestampNs);
}

}  // namespace vantrel
