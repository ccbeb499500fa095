#include "core/main_thread_call.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/mutex.h"

namespace vantrel {

// The state that a queued task refers to. Slots are never freed, only handed to later calls,
// so a task that runs late, its call long gone, still finds valid memory; its ticket then no
// longer matches and it does nothing.
struct CancellableMainThreadCall::Slot {
  // Guards the call's ticket, its task and its progress (cancelled, started, done).
  Mutex mutex;
  std::condition_variable changed;
  std::uint64_t lastTicket GUARDED_BY(mutex) = 0;  // never reset: tickets are never reused
  std::uint64_t current GUARDED_BY(mutex) = 0;     // the call that may run; 0 for none
  bool cancelled GUARDED_BY(mutex) = false;
  bool started GUARDED_BY(mutex) = false;
  bool done GUARDED_BY(mutex) = false;
  std::function<void()> task GUARDED_BY(mutex);

  void RunQueued(std::uint64_t ticket);
};

namespace {

class SlotPool {
 public:
  CancellableMainThreadCall::Slot* Take() {
    MutexLock lock(mutex_);
    if (free_.empty()) {
      all_.push_back(std::make_unique<CancellableMainThreadCall::Slot>());
      return all_.back().get();
    }
    CancellableMainThreadCall::Slot* slot = free_.back();
    free_.pop_back();
    return slot;
  }
  void Give(CancellableMainThreadCall::Slot* slot) {
    MutexLock lock(mutex_);
    free_.push_back(slot);
  }

 private:
  // Guards the pool's slots and the list of the free ones.
  Mutex mutex_;
  std::vector<std::unique_ptr<CancellableMainThreadCall::Slot>> all_ GUARDED_BY(mutex_);
  std::vector<CancellableMainThreadCall::Slot*> free_ GUARDED_BY(mutex_);
};

// Never destroyed: a queued task may run while the process ends.
SlotPool& Pool() {
  static SlotPool* pool = new SlotPool;
  return *pool;
}

}  // namespace

void CancellableMainThreadCall::Slot::RunQueued(std::uint64_t ticket) {
  std::function<void()> run;
  {
    MutexLock lock(mutex);
    if (current != ticket || cancelled || started) return;
    started = true;
    run = std::move(task);
  }
  // Whatever happens in the task, the waiting caller must be released.
  struct Release {
    Slot& slot;
    ~Release() {
      MutexLock lock(slot.mutex);
      slot.done = true;
      slot.changed.notify_all();
    }
  } release{*this};
  run();
}

CancellableMainThreadCall::CancellableMainThreadCall() : slot_(Pool().Take()) {}

CancellableMainThreadCall::~CancellableMainThreadCall() {
  {
    MutexLock lock(slot_->mutex);
    slot_->current = 0;
    slot_->cancelled = false;
    slot_->task = nullptr;
  }
  Pool().Give(slot_);
}

bool CancellableMainThreadCall::Run(const PostToMainThread& post, std::function<void()> task) {
  if (!post) return false;
  Slot* const slot = slot_;
  std::uint64_t ticket = 0;
  {
    MutexLock lock(slot->mutex);
    if (slot->cancelled) return false;
    ticket = ++slot->lastTicket;
    slot->current = ticket;
    slot->started = false;
    slot->done = false;
    slot->task = std::move(task);
  }
  // A pointer and a number: std::function keeps them inline.
  post([slot, ticket] { slot->RunQueued(ticket); });
  MutexLock lock(slot->mutex);
  while (!slot->done && !(slot->cancelled && !slot->started)) lock.Wait(slot->changed);
  const bool ran = slot->done;
  slot->current = 0;  // a copy of the task still queued finds nothing to do
  slot->task = nullptr;
  return ran;
}

void CancellableMainThreadCall::Cancel() {
  MutexLock lock(slot_->mutex);
  slot_->cancelled = true;
  slot_->changed.notify_all();
}

bool CancellableMainThreadCall::Cancelled() const {
  MutexLock lock(slot_->mutex);
  return slot_->cancelled;
}

}  // namespace vantrel
