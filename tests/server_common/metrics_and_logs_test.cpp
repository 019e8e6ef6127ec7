// The servers' shared pieces: the metrics registry and its text form, the log
// line format, and the HOST:PORT reader of --metrics-address.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "server/common/log_format.h"
#include "server/common/metrics.h"
#include "server/common/metrics_listener.h"
#include "tests/support/prometheus_text.h"

namespace tablaro {
namespace {

// The registry is filled, rendered once, and read back through the test parser, so the text form
// is checked by meaning instead of by exact layout. Only the help line is searched for in the raw
// text.
TEST(MetricsRegistry, writesEveryKindInTheTextFormWithEscapedLabels) {
    metrics::Registry r;
    r.counter("t_requests_total", "Requests", {{"action", "save"}}).inc(3);
    r.counter("t_requests_total", "Requests", {{"action", "list"}}).inc();
    // Same name and labels reach the series made above, so the count becomes 3 + 2 = 5, and this
    // second help text is dropped.
    r.counter("t_requests_total", "ignored: the first help stays", {{"action", "save"}}).inc(2);
    r.gauge("t_open", "Open things").set(-4);
    r.gaugeFunction("t_pool", "Pool", [] { return 2.5; });
    r.counter("t_odd_total", "Odd labels", {{"v", "a\"b\\c\nd"}}).inc();
    auto& h = r.histogram("t_seconds", "Durations", {{"action", "save"}}, {0.1, 1});
    // Buckets are cumulative. 0.05 and 0.1 lie within the first bound (2), 0.5 joins them under
    // the second (3), and 3.0 exceeds both bounds and shows only in +Inf (4). The sum is 3.65,
    // compared with a tolerance because it is added up in floating point.
    for (double v : {0.05, 0.1, 0.5, 3.0}) h.observe(v);
    const std::string text = r.text();
    auto m = testing::parsePrometheusText(text);
    EXPECT_EQ(m.types["t_requests_total"], "counter");
    EXPECT_EQ(m.types["t_open"], "gauge");
    EXPECT_EQ(m.types["t_pool"], "gauge");
    EXPECT_EQ(m.types["t_seconds"], "histogram");
    EXPECT_EQ(m.count("t_requests_total", {{"action", "save"}}), 5);
    EXPECT_EQ(m.count("t_requests_total", {{"action", "list"}}), 1);
    EXPECT_EQ(m.count("t_open"), -4);
    EXPECT_EQ(m.count("t_pool"), 2.5);
    EXPECT_EQ(m.count("t_odd_total", {{"v", "a\"b\\c\nd"}}), 1) << text;
    // A bound is inclusive: 0.1 falls in le="0.1".
    EXPECT_EQ(m.count("t_seconds_bucket", {{"action", "save"}, {"le", "0.1"}}), 2);
    EXPECT_EQ(m.count("t_seconds_bucket", {{"action", "save"}, {"le", "1"}}), 3);
    EXPECT_EQ(m.count("t_seconds_bucket", {{"action", "save"}, {"le", "+Inf"}}), 4);
    EXPECT_NEAR(m.count("t_seconds_sum", {{"action", "save"}}), 3.65, 1e-9);
    EXPECT_NE(text.find("# HELP t_requests_total Requests\n"), std::string::npos);
    // A name keeps the kind it was first registered with; asking for it as another kind throws
    // instead of writing two types under one name.
    EXPECT_THROW(r.gauge("t_requests_total", "again"), std::logic_error);
}

// Eight threads of 10000 rounds give 80000 updates per metric, so a single lost update fails the
// exact comparison.
TEST(MetricsRegistry, countsExactlyUnderConcurrentUpdates) {
    metrics::Registry r;
    auto& c = r.counter("t_total", "T");
    auto& h = r.histogram("t_seconds", "T");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                c.inc();
                h.observe(0.001);
                // The lookup is repeated in each round on purpose: threads race to create the
                // three series as well as to increment them. Per thread, n=0 gets 3334 increments
                // and the other two 3333 each.
                r.counter("t_labelled_total", "T", {{"n", std::to_string(i % 3)}}).inc();
            }
        });
    }
    // All threads must finish before the text is taken, or the totals would still be moving.
    for (auto& t : threads) t.join();
    auto m = testing::parsePrometheusText(r.text());
    EXPECT_EQ(m.count("t_total"), 80000);
    EXPECT_EQ(m.count("t_seconds_count"), 80000);
    EXPECT_EQ(m.count("t_labelled_total", {{"n", "0"}}) +
                  m.count("t_labelled_total", {{"n", "1"}}) +
                  m.count("t_labelled_total", {{"n", "2"}}),
              80000);
}

TEST(PrometheusReader, refusesMalformedText) {
    // Each sample breaks one rule of the reader. In the first histogram the buckets fall from 2 to
    // 1 although they must not decrease; in the second the +Inf bucket says 2 while the count says
    // 3.
    for (const char* bad : {
             "x 1\n",                            // no TYPE
             "# TYPE x counter\nx{a=\"1\" 1\n",  // open label set
             "# TYPE x counter\nx{a=1} 1\n",     // unquoted value
             "# TYPE x counter\nx one\n",        // not a number
             "# TYPE x counter\nx 1\nx 2\n",     // repeated series
             "# TYPE x counter\nx -1\n",         // negative counter
             "# TYPE x histogram\nx_bucket{le=\"1\"} 2\nx_bucket{le=\"+Inf\"} 1\nx_sum 1\nx_count "
             "1\n",
             "# TYPE x histogram\nx_bucket{le=\"+Inf\"} 2\nx_sum 1\nx_count 3\n",
             "# TYPE x counter\nx 1",  // no final newline
         }) {
        EXPECT_THROW(testing::parsePrometheusText(bad), std::runtime_error) << bad;
    }
}

TEST(LogFormat, keyValueQuotesWhatWouldBreakAPairAndJsonIsOneObject) {
    const int64_t t = 1767323045678;  // 2026-01-02T03:04:05.678Z
    struct Case {
        std::string value;
        std::string written;
    };
    // Quotes appear when the value is empty or holds a space, an equals sign, a quote, a line
    // break or a control byte. The last value is built with an explicit length of 5, since a plain
    // literal would end at its NUL.
    const std::vector<Case> cases{
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"a=b", "\"a=b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash \"", "\"back\\\\slash \\\"\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {std::string("nul\0x", 5), "\"nul\\x00x\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLogLine(LogFormat::KeyValue, t, "info", "m", {{"k", c.value}}),
                  "ts=2026-01-02T03:04:05.678Z level=info msg=m k=" + c.written);
        // The same values go through the JSON form, where the parsed field must equal the raw
        // value and no real line break may remain, so one record stays one line.
        std::string json = formatLogLine(LogFormat::Json, t, "warn", "m", {{"k", c.value}});
        auto parsed = nlohmann::json::parse(json);
        EXPECT_EQ(parsed["k"], c.value);
        EXPECT_EQ(parsed["level"], "warn");
        EXPECT_EQ(parsed["ts"], "2026-01-02T03:04:05.678Z");
        EXPECT_EQ(json.find('\n'), std::string::npos);
    }
    // A field cannot overwrite the level; bytes that are not UTF-8 do not break the line.
    auto parsed = nlohmann::json::parse(
        formatLogLine(LogFormat::Json, t, "error", "\xff", {{"level", "info"}}));
    EXPECT_EQ(parsed["level"], "error");
    EXPECT_EQ(parseLogFormat("json"), LogFormat::Json);
    EXPECT_EQ(parseLogFormat("keyvalue"), LogFormat::KeyValue);
    EXPECT_FALSE(parseLogFormat("xml"));
}

TEST(MetricsAddress, readsHostAndPortAndRefusesTheRest) {
    EXPECT_EQ(metrics::parseHostPort("127.0.0.1:9100"),
              std::make_pair(std::string("127.0.0.1"), uint16_t{9100}));
    // The brackets separate an IPv6 address from its port and are not part of the returned host.
    // Port 0 is accepted.
    EXPECT_EQ(metrics::parseHostPort("[::1]:0"), std::make_pair(std::string("::1"), uint16_t{0}));
    // The port must be all digits and fit 16 bits, so 65536 fails by one. A host name is refused,
    // as is an IPv6 address without brackets, whose last colon would be ambiguous.
    for (const char* bad :
         {"", "127.0.0.1", ":9100", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:9x",
          "localhost:9100", "::1:9100", "[::1]9100", "10.0.0.1:-1"}) {
        EXPECT_FALSE(metrics::parseHostPort(bad)) << bad;
    }
}

}  // namespace
}  // namespace tablaro
