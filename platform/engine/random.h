#pragma once
// One seedable generator per context. range(min, max) answers a whole number
// in [min, max), the upper bound excluded; min when the range is empty.
#include <cstdint>
#include <random>

namespace tablaro {

class Random {
public:
    explicit Random(uint64_t seed = 1) : engine_(seed), seed_(seed) {}
    void reseed(uint64_t seed) {
        engine_.seed(seed);
        seed_ = seed;
    }
    uint64_t seed() const { return seed_; }
    int range(int min, int maxExclusive);
    // A float in [min, max], both ends included.
    float rangeFloat(float min, float max);
    // A float in [0, 1].
    float value() { return rangeFloat(0.0f, 1.0f); }
    uint64_t next() { return engine_(); }

private:
    std::mt19937_64 engine_;
    uint64_t seed_;
};

}  // namespace tablaro
