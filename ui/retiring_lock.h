// The video window's lock, together with the workers retired while it is held.
#pragma once

#include <memory>
#include <vector>

#include "core/mutex.h"
#include "core/tracking_worker.h"

namespace vantrel {

// Holds the lock for its scope. A worker retired under it is asked to stop at once and kept;
// when the scope ends the lock is released first and the workers are destroyed after, because
// destroying a worker joins its thread, which may be waiting for this very lock to deliver.
class SCOPED_CAPABILITY RetiringLock {
 public:
  explicit RetiringLock(Mutex& mutex) ACQUIRE(mutex);
  ~RetiringLock() RELEASE();

  RetiringLock(const RetiringLock&) = delete;
  RetiringLock& operator=(const RetiringLock&) = delete;

  // Stops `worker` (if any), keeps it until the lock is released and clears the reference.
  void Retire(std::shared_ptr<TrackingWorker>& worker);

 private:
  Mutex& mutex_;
  std::vector<std::shared_ptr<TrackingWorker>> retired_;
};

}  // namespace vantrel
