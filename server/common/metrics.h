#pragma once
// Counters, gauges and histograms kept by a server, written out in the
// Prometheus text format (version 0.0.4). Every metric is safe to update from
// any thread; the registry hands out references that stay valid for its whole
// life, so hot paths look a series up once and keep the reference.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tablaro::metrics {

// Label names and values of one series, in the order given.
using Labels = std::vector<std::pair<std::string, std::string>>;

class Counter {
  public:
    void inc(uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
    uint64_t value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> value_{0};
};

class Gauge {
  public:
    void set(int64_t v) { value_.store(v, std::memory_order_relaxed); }
    void add(int64_t n) { value_.fetch_add(n, std::memory_order_relaxed); }
    int64_t value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<int64_t> value_{0};
};

// Observations in seconds, counted in cumulative buckets by upper bound.
class Histogram {
  public:
    explicit Histogram(std::vector<double> bounds);
    void observe(double seconds);
    const std::vector<double>& bounds() const { return bounds_; }
    // Bucket i counts the observations at most bounds()[i]; the last entry is +Inf.
    std::vector<uint64_t> cumulativeCounts() const;
    uint64_t count() const { return count_.load(std::memory_order_relaxed); }
    double sum() const {
        return static_cast<double>(sumNanos_.load(std::memory_order_relaxed)) * 1e-9;
    }

  private:
    std::vector<double> bounds_;
    std::unique_ptr<std::atomic<uint64_t>[]> buckets_;  // not cumulative; one more than bounds
    std::atomic<uint64_t> count_{0};
    std::atomic<uint64_t> sumNanos_{0};
};

// Bounds from 100 µs to 10 s, for request and frame handling times.
std::vector<double> latencyBuckets();

class Registry {
  public:
    // The series of a family with these labels, created on first use. A family's
    // name, kind and help are fixed by its first registration; asking for the
    // same name with another kind throws std::logic_error.
    Counter& counter(const std::string& name, const std::string& help, const Labels& labels = {});
    Gauge& gauge(const std::string& name, const std::string& help, const Labels& labels = {});
    Histogram& histogram(const std::string& name, const std::string& help,
                         const Labels& labels = {}, std::vector<double> bounds = latencyBuckets());
    // A gauge read when the metrics are written (it must be safe to call then).
    void gaugeFunction(const std::string& name, const std::string& help,
                       std::function<double()> read, const Labels& labels = {});

    // Every family in name order, each series in creation order.
    std::string text() const;

  private:
    enum class Kind { Counter, Gauge, Histogram, GaugeFunction };
    struct Series {
        Labels labels;
        std::unique_ptr<Counter> counter;
        std::unique_ptr<Gauge> gauge;
        std::unique_ptr<Histogram> histogram;
        std::function<double()> read;
    };
    struct Family {
        Kind kind;
        std::string help;
        std::vector<std::unique_ptr<Series>> series;
    };
    Series& series(const std::string& name, const std::string& help, Kind kind,
                   const Labels& labels, bool* created);

    mutable std::mutex mutex_;
    std::map<std::string, Family> families_;
};

// The content type of the text form.
inline constexpr const char* TEXT_CONTENT_TYPE = "text/plain; version=0.0.4; charset=utf-8";

// Escapes a label value for the text form: backslash, double quote, newline.
std::string escapeLabelValue(const std::string& value);

}  // namespace tablaro::metrics
