// Every allocation of the test program through global operator new and new[], counted, and
// the one chosen made to fail: the way to reach each point where a run may run out of memory.
// The count is shared by all threads (the write pool's writers and the commit's threads
// allocate too), so which step meets the failure may differ from one run to the next.
#ifndef PELTRAK_TESTS_MEMORY_FAILING_NEW_H_
#define PELTRAK_TESTS_MEMORY_FAILING_NEW_H_

namespace peltrak::testing {

/// Makes the `n`th allocation from now (1: the next) fail: a throwing new throws
/// std::bad_alloc, a nothrow one gives null. Every other allocation succeeds.
void fail_allocation(long n);

/// Fails no allocation from now.
void stop_failing();

/// True when the allocation fail_allocation() chose was asked for.
bool allocation_failed();

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_MEMORY_FAILING_NEW_H_
