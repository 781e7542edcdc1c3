// Subnormal floats (tiny values a decaying filter or reverb tail drifts into)
// cost many times a normal multiply on some processors; near silence the
// audio threads would suddenly take far longer per block. Audio threads
// therefore run with the floating-point unit set to flush them to zero.
//
// The switch lives in a per-thread control register: MXCSR (flush-to-zero and
// denormals-are-zero) on x86-64, FPCR's FZ bit on 64-bit Arm, FPSCR's FZ bit on
// 32-bit Arm. Elsewhere the guard does nothing and the arithmetic stays exact.
//
// Threads: each object changes only the thread that made it; make one on the
// audio callback thread around rendering and one at the top of each worker.
#pragma once

#include <cstdint>

namespace fent {

class ScopedFlushDenormals {
 public:
  ScopedFlushDenormals() : saved_(Read()) { Write(saved_ | kFlushBits); }
  ~ScopedFlushDenormals() { Write(saved_); }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;


 private:
#if defined(__x86_64__) || defined(__i386__)
  static constexpr uint64_t kFlushBits = 0x8040;  // FTZ (bit 15) | DAZ (bit 6)
  static uint64_t Read() {
    uint32_t csr;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
    return csr;
  }
  static void Write(uint64_t value) {
    uint32_t csr = static_cast<uint32_t>(value);
    __asm__ __volatile__("ldmxcsr %0" : : "m"(csr));
  }
#elif defined(__aarch64__)
  static constexpr uint64_t kFlushBits = uint64_t{1} << 24;  // FPCR.FZ
  static uint64_t Read() {
    uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
  }
  static void Write(uint64_t value) { __asm__ __volatile__("msr fpcr, %0" : : "r"(value)); }
#elif defined(__arm__) && defined(__ARM_FP)
  static constexpr uint64_t kFlushBits = uint64_t{1} << 24;  // FPSCR.FZ
  static uint64_t Read() {
    uint32_t fpscr;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
    return fpscr;
  }
  static void Write(uint64_t value) {
    uint32_t fpscr = static_cast<uint32_t>(value);
    __asm__ __volatile__("vmsr fpscr, %0" : : "r"(fpscr));
  }
#else
  static constexpr uint64_t kFlushBits = 0;
  static uint64_t Read() { return 0; }
  static void Write(uint64_t) {}
#endif

  uint64_t saved_;

 public:
  // True when this build can switch flushing on (false on other processors).
  static constexpr bool kSupported = kFlushBits != 0;
};

}  // namespace fent
