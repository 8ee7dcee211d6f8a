// Global operator new and delete replaced for this test program; see failing_new.h.
//
// Every standard form is replaced (plain, array, nothrow, sized and aligned), so that no
// block is made by one allocator and freed by another: the memory comes from malloc, and an
// aligned block keeps the address malloc gave just before the one it hands out.
#include "tests/memory/failing_new.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace peltrak::testing {

namespace {

// The allocations left until the one that fails; none is counted at 0 or below.
std::atomic<long> g_until_failure{0};
std::atomic<bool> g_failed{false};

// True when this allocation is the one chosen to fail.
bool fails_now() {
  if (g_until_failure.load(std::memory_order_relaxed) <= 0) return false;
  if (g_until_failure.fetch_sub(1, std::memory_order_relaxed) != 1) return false;
  g_failed.store(true, std::memory_order_relaxed);
  return true;
}

// `size` bytes from malloc, or null when this allocation fails.
void* take(std::size_t size) {
  if (fails_now()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

// `size` bytes at a multiple of `alignment`, the address malloc gave stored just before.
void* take_aligned(std::size_t size, std::align_val_t alignment) {
  auto align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  void* raw = take(size + align + sizeof(void*));
  if (!raw) return nullptr;
  auto at = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  at = (at + align - 1) / align * align;
  reinterpret_cast<void**>(at)[-1] = raw;
  return reinterpret_cast<void*>(at);
}

// Frees what take_aligned() gave.
void give_back_aligned(void* block) {
  if (block) std::free(static_cast<void**>(block)[-1]);
}

// The throwing forms: take(), or std::bad_alloc.
void* take_or_throw(std::size_t size) {
  if (void* block = take(size)) return block;
  throw std::bad_alloc();
}
void* take_aligned_or_throw(std::size_t size, std::align_val_t alignment) {
  if (void* block = take_aligned(size, alignment)) return block;
  throw std::bad_alloc();
}

}  // namespace

void fail_allocation(long n) {
  g_failed.store(false);
  g_until_failure.store(n);
}

void stop_failing() {
  g_until_failure.store(0);
}

bool allocation_failed() {
  return g_failed.load();
}

}  // namespace peltrak::testing

using peltrak::testing::give_back_aligned;
using peltrak::testing::take;
using peltrak::testing::take_aligned;
using peltrak::testing::take_aligned_or_throw;
using peltrak::testing::take_or_throw;

void* operator new(std::size_t size) {
  return take_or_throw(size);
}
void* operator new[](std::size_t size) {
  return take_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return take(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return take_aligned_or_throw(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return take_aligned_or_throw(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return take_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return take_aligned(size, alignment);
}

void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  give_back_aligned(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  give_back_aligned(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  give_back_aligned(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  give_back_aligned(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  give_back_aligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  give_back_aligned(block);
}
