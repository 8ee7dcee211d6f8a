// The attributes of clang's thread-safety analysis (-Wthread-safety), as macros: which lock
// guards a member, which a function needs, takes or lets go of. Under clang they expand to
// the attributes, so that a build with -Wthread-safety -Werror refuses code that touches
// guarded state without its lock; under any other compiler to nothing. The #if that decides
// so asks what the compiler can check, not what the system is, which is why it stands here,
// outside platform/, and here alone: code that uses the attributes needs none.
#ifndef PELTRAK_WRITE_POOL_THREAD_ANNOTATIONS_H_
#define PELTRAK_WRITE_POOL_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define PELTRAK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PELTRAK_THREAD_ANNOTATION(x)
#endif

/// A class whose objects are locks; `name` is what the warnings call them.
#define CAPABILITY(name) PELTRAK_THREAD_ANNOTATION(capability(name))
/// A class whose objects hold a lock from their making to their end.
#define SCOPED_CAPABILITY PELTRAK_THREAD_ANNOTATION(scoped_lockable)
/// A member that is read or written only while `lock` is held.
#define GUARDED_BY(lock) PELTRAK_THREAD_ANNOTATION(guarded_by(lock))
/// A function that is called only while the locks are held, and returns with them held.
#define REQUIRES(...) PELTRAK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
/// A function that takes the locks (none named: the object itself).
#define ACQUIRE(...) PELTRAK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
/// A function that lets go of the locks (none named: the object itself).
#define RELEASE(...) PELTRAK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
/// A function after whose return the lock is known to be held, as the analysis cannot see.
#define ASSERT_CAPABILITY(lock) PELTRAK_THREAD_ANNOTATION(assert_capability(lock))

#endif  // PELTRAK_WRITE_POOL_THREAD_ANNOTATIONS_H_
