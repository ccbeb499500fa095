// Lock rules that the compiler checks: Clang's thread-safety analysis (-Wthread-safety). Under
// other compilers the annotations expand to nothing.
#pragma once

#if defined(__clang__)
#define VANTREL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VANTREL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) VANTREL_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY VANTREL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) VANTREL_THREAD_ANNOTATION(guarded_by(x))
// Protects the data pointed to; the pointer itself may be read without the lock.
#define PT_GUARDED_BY(x) VANTREL_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) VANTREL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VANTREL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VANTREL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The first argument is the return value that means success, as in TRY_ACQUIRE(true); later ones
// name the locks.
#define TRY_ACQUIRE(...) VANTREL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// For functions that take the lock themselves: a caller already holding a non-recursive mutex
// would deadlock.
#define EXCLUDES(...) VANTREL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS VANTREL_THREAD_ANNOTATION(no_thread_safety_analysis)
