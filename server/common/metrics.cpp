/*
 * Keeps named families of metric series and writes them all out as text on request. The registry's
 * mutex guards the lookup and creation of series and the writing of the text; updates to a metric
 * go straight to its atomics without that lock. A histogram stores separate buckets and adds them
 * up only when read, so an observation touches one bucket, the count and the sum.
 */
#include "server/common/metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tablaro::metrics {

namespace {

// Ten significant digits keep rounding noise out of the text: 0.1 is written as 0.1. Values that
// aren't finite are spelled out by hand, since printf would write them as "nan" and "inf".
std::string number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string bound(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// {a="1",b="2"}, with an optional extra label last (a histogram's "le").
std::string labelText(const Labels& labels, const char* extraName = nullptr,
                      const std::string& extraValue = {}) {
    // The braces are left out altogether when there is nothing to put in them.
    if (labels.empty() && !extraName) return {};
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : labels) {
        if (!first) out += ',';
        first = false;
        out += name + "=\"" + escapeLabelValue(value) + "\"";
    }
    // The extra value is written unescaped, so it must hold no quote, backslash or newline; the
    // numbers and "+Inf" passed by text() don't.
    if (extraName) {
        if (!first) out += ',';
        out += std::string(extraName) + "=\"" + extraValue + "\"";
    }
    return out + "}";
}

// Unlike a label value, help text isn't enclosed in quotes, so a double quote stays as it is. A
// raw newline would end the HELP line early.
std::string escapeHelp(const std::string& help) {
    std::string out;
    for (char c : help) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string escapeLabelValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

Histogram::Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)) {
    // The binary search in observe() needs ascending bounds.
    std::sort(bounds_.begin(), bounds_.end());
    // One more bucket than bounds, for observations above the last bound.
    buckets_ = std::make_unique<std::atomic<uint64_t>[]>(bounds_.size() + 1);
    for (size_t i = 0; i <= bounds_.size(); ++i) buckets_[i].store(0);
}

// Finds the first bound not below the value, so a value equal to a bound counts under it. With the
// bounds of latencyBuckets(), 0.001 lands in bucket 3 and 0.0011 in bucket 4, while 11 passes all
// 16 bounds and lands in bucket 16, the +Inf one.
void Histogram::observe(double seconds) {
    if (!(seconds >= 0)) seconds = 0;  // also NaN
    size_t i = static_cast<size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), seconds) -
                                   bounds_.begin());
    buckets_[i].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    // The sum is kept in whole nanoseconds so that an integer atomic can hold it. The cap of 1e9
    // seconds gives at most 1e18, which fits the signed 64-bit result of llround, even for an
    // infinite input.
    sumNanos_.fetch_add(static_cast<uint64_t>(std::llround(std::min(seconds, 1.0e9) * 1e9)),
                        std::memory_order_relaxed);
}

// Running totals of the buckets: 2, 0, 3 become 2, 2, 5. Observations may arrive between the
// loads, but the totals still never decrease from one entry to the next.
std::vector<uint64_t> Histogram::cumulativeCounts() const {
    std::vector<uint64_t> out(bounds_.size() + 1);
    uint64_t running = 0;
    for (size_t i = 0; i <= bounds_.size(); ++i) {
        running += buckets_[i].load(std::memory_order_relaxed);
        out[i] = running;
    }
    return out;
}

std::vector<double> latencyBuckets() {
    return {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
            0.05,   0.1,     0.25,   0.5,   1,      2.5,   5,    10};
}

// The caller must hold mutex_ and, when created is set, fill in the metric before letting go of
// it, because text() dereferences the pointer that matches the family's kind. Series are held by
// pointer, so references to them survive growth of the vector.
Registry::Series& Registry::series(const std::string& name, const std::string& help, Kind kind,
                                   const Labels& labels, bool* created) {
    auto [it, fresh] = families_.try_emplace(name, Family{kind, help, {}});
    Family& family = it->second;
    if (!fresh && family.kind != kind)
        throw std::logic_error("metric " + name + " registered with another kind");
    for (auto& s : family.series) {
        // Labels are compared in order: the same pairs in another order make a second series.
        if (s->labels == labels) {
            *created = false;
            return *s;
        }
    }
    family.series.push_back(std::make_unique<Series>());
    family.series.back()->labels = labels;
    *created = true;
    return *family.series.back();
}

Counter& Registry::counter(const std::string& name, const std::string& help, const Labels& labels) {
    std::lock_guard lock(mutex_);
    bool created = false;
    Series& s = series(name, help, Kind::Counter, labels, &created);
    if (created) s.counter = std::make_unique<Counter>();
    return *s.counter;
}

Gauge& Registry::gauge(const std::string& name, const std::string& help, const Labels& labels) {
    std::lock_guard lock(mutex_);
    bool created = false;
    Series& s = series(name, help, Kind::Gauge, labels, &created);
    if (created) s.gauge = std::make_unique<Gauge>();
    return *s.gauge;
}

Histogram& Registry::histogram(const std::string& name, const std::string& help,
                               const Labels& labels, std::vector<double> bounds) {
    std::lock_guard lock(mutex_);
    bool created = false;
    Series& s = series(name, help, Kind::Histogram, labels, &created);
    // The bounds count only when the series is created; a later call with other bounds gets the
    // existing histogram unchanged.
    if (created) s.histogram = std::make_unique<Histogram>(std::move(bounds));
    return *s.histogram;
}

void Registry::gaugeFunction(const std::string& name, const std::string& help,
                             std::function<double()> read, const Labels& labels) {
    std::lock_guard lock(mutex_);
    bool created = false;
    Series& s = series(name, help, Kind::GaugeFunction, labels, &created);
    // Set whether or not the series is new, so registering again replaces the function.
    s.read = std::move(read);
}

// Runs under the lock from start to end, gauge functions included. Such a function must not call
// back into this registry, as the mutex isn't recursive.
std::string Registry::text() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& [name, family] : families_) {
        const char* type = family.kind == Kind::Counter     ? "counter"
                           : family.kind == Kind::Histogram ? "histogram"
                                                            : "gauge";
        out += "# HELP " + name + " " + escapeHelp(family.help) + "\n";
        out += "# TYPE " + name + " " + type + "\n";
        for (const auto& s : family.series) {
            switch (family.kind) {
                case Kind::Counter:
                    out += name + labelText(s->labels) + " " + std::to_string(s->counter->value()) +
                           "\n";
                    break;
                case Kind::Gauge:
                    out += name + labelText(s->labels) + " " + std::to_string(s->gauge->value()) +
                           "\n";
                    break;
                case Kind::GaugeFunction:
                    // An empty function is written as 0 rather than called, which would throw.
                    out +=
                        name + labelText(s->labels) + " " + number(s->read ? s->read() : 0) + "\n";
                    break;
                case Kind::Histogram: {
                    const Histogram& h = *s->histogram;
                    auto counts = h.cumulativeCounts();
                    for (size_t i = 0; i < counts.size(); ++i) {
                        std::string le = i < h.bounds().size() ? bound(h.bounds()[i]) : "+Inf";
                        out += name + "_bucket" + labelText(s->labels, "le", le) + " " +
                               std::to_string(counts[i]) + "\n";
                    }
                    // The count is the +Inf bucket, so the three always agree in one scrape.
                    out += name + "_sum" + labelText(s->labels) + " " + number(h.sum()) + "\n";
                    out += name + "_count" + labelText(s->labels) + " " +
                           std::to_string(counts.back()) + "\n";
                    break;
                }
            }
        }
    }
    return out;
}

}  // namespace tablaro::metrics
