// A small seeded random source for the sample data, the same on every
// platform and compiler (the standard distributions are not).
#ifndef VELMOR_TOOL_SAMPLE_RNG_H_
#define VELMOR_TOOL_SAMPLE_RNG_H_

#include <cstdint>

namespace velmor {

// SplitMix64.
class SampleRng {
 public:
  explicit SampleRng(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1; n > 0.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // lo .. hi inclusive.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // True with probability percent / 100.
  bool chance(int percent) { return below(100) < percent; }
  // 0 .. n-1, small values far more often: regulars call, most don't.
  int skewed_below(int n) {
    double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
    int v = static_cast<int>(u * u * u * n);
    return v < n ? v : n - 1;
  }

 private:
  uint64_t state_;
};

}  // namespace velmor

#endif  // VELMOR_TOOL_SAMPLE_RNG_H_
