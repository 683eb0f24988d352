// Linked into every fuzz target: while an input runs, a single claim above a
// limit fails the way it fails on a machine without the memory (malloc,
// calloc and realloc give null, operator new throws std::bad_alloc), so the
// readers' allocation-failure branches run. libFuzzer's -malloc_limit_mb
// cannot do this: it reports the claim as out-of-memory and stops.
//
// How: the link wraps malloc, calloc and realloc (-Wl,--wrap, see
// tests/CMakeLists.txt) for every object of the program, and wraps
// LLVMFuzzerTestOneInput so the limit holds only while an input runs (the
// fuzzer's own start-up claims tens of megabytes). AddressSanitizer's operator
// new would report a failed claim as fatal instead of throwing, so the plain
// and nothrow forms are replaced here (its definitions are weak for this);
// the price is that these builds cannot tell new from malloc, which the
// sanitizer test build still checks. Shared libraries (zlib, FFmpeg) allocate
// unwrapped; FFmpeg has a limit of its own (av_max_alloc). The aligned forms
// (posix_memalign, aligned operator new) are left alone: no reader uses them.
//
// TUNEBOX_FUZZ_ALLOCATION_LIMIT_KB sets another limit for a run.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
int __real_LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
}

namespace {

// An input of fuzzing size (a few kilobytes) needs far less in one piece:
// what comes near this is a size field's claim (or a deflate stream that
// expands a thousandfold), which is what should fail. The fuzz targets' own
// buffers (the WAV writer's 256 KiB) stay below it.
constexpr std::size_t kDefaultLimitKb = 1024;
constexpr std::size_t kUnlimited = SIZE_MAX;

std::atomic<std::size_t> currentLimit{kUnlimited};

std::size_t InputLimit() {
  static const std::size_t limit = [] {
    const char* text = std::getenv("TUNEBOX_FUZZ_ALLOCATION_LIMIT_KB");
    const std::size_t kb = text && *text ? std::strtoull(text, nullptr, 10) : kDefaultLimitKb;
    return kb * 1024;
  }();
  return limit;
}

bool Refused(std::size_t size) {
  if (size <= currentLimit.load(std::memory_order_relaxed)) return false;
  errno = ENOMEM;
  return true;
}

void* Allocate(std::size_t size) noexcept {
  return Refused(size) ? nullptr : __real_malloc(size ? size : 1);
}

}  // namespace

extern "C" {

void* __wrap_malloc(std::size_t size) {
  return Refused(size) ? nullptr : __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
  std::size_t total = 0;
  // An overflowing product gives null, as the C library's calloc does (the
  // sanitizer's would stop the run with a report instead).
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Refused(total) ? nullptr : __real_calloc(count, size);
}

void* __wrap_realloc(void* p, std::size_t size) {
  return Refused(size) ? nullptr : __real_realloc(p, size);
}

int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  currentLimit.store(InputLimit(), std::memory_order_relaxed);
  const int result = __real_LLVMFuzzerTestOneInput(data, size);
  currentLimit.store(kUnlimited, std::memory_order_relaxed);
  return result;
}

}  // extern "C"

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
