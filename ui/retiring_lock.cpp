#include "ui/retiring_lock.h"

#include <utility>

namespace vantrel {

// The analysis checks the callers; these two only implement the capability.
RetiringLock::RetiringLock(Mutex& mutex) NO_THREAD_SAFETY_ANALYSIS : mutex_(mutex) {
  mutex_.lock();
}

RetiringLock::~RetiringLock() NO_THREAD_SAFETY_ANALYSIS {
  mutex_.unlock();
  retired_.clear();
}

void RetiringLock::Retire(std::shared_ptr<TrackingWorker>& worker) {
  if (!worker) return;
  worker->RequestStop();
  retired_.push_back(std::move(worker));
  worker = nullptr;
}

}  // namespace vantrel
