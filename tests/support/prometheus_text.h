/*
 * Parsing runs in two stages. The first reads the text line by line, fills the family-to-type map
 * from TYPE lines and appends each sample after checking it against that map, so declarations have
 * to come first. The second runs once all samples are stored and groups each histogram's buckets,
 * because the matching _sum and _count may stand after them. Tests then look series up by name and
 * exact label set in the returned value.
 */
#pragma once
// A strict reader of the Prometheus text format (0.0.4) for tests: it checks
// every line's form, that each sample belongs to a family declared by a TYPE
// line before it, that no series repeats, and that every histogram's buckets
// are cumulative with a +Inf bucket equal to its _count. Any fault throws
// std::runtime_error naming the line.
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tablaro::testing {

struct PromSample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

// Samples keep the order of the text, which the histogram check relies on when it compares
// neighbouring buckets.
struct PromExposition {
    std::map<std::string, std::string> types;  // family -> counter, gauge, histogram, ...
    std::vector<PromSample> samples;

    // The value of the series with exactly these labels, if present.
    std::optional<double> value(const std::string& name,
                                const std::map<std::string, std::string>& labels = {}) const {
        // The label maps are compared whole, so asking with only some of a series' labels finds
        // nothing. The parser refuses a repeated series, so in a parsed result the first match is
        // the only one.
        for (const auto& s : samples) {
            if (s.name == name && s.labels == labels) return s.value;
        }
        return std::nullopt;
    }
    // The value, or 0 when the series is absent (a counter never touched).
    double count(const std::string& name,
                 const std::map<std::string, std::string>& labels = {}) const {
        // This hides the difference between an absent series and one that is 0; a test that cares
        // has to call value().
        return value(name, labels).value_or(0);
    }
};

inline PromExposition parsePrometheusText(const std::string& text) {
    static const std::regex NAME("[a-zA-Z_:][a-zA-Z0-9_:]*");
    static const std::regex LABEL_NAME("[a-zA-Z_][a-zA-Z0-9_]*");
    static const std::set<std::string> TYPES{"counter", "gauge", "histogram", "summary", "untyped"};
    PromExposition out;
    std::set<std::string> helped;
    std::set<std::string> seen;  // name + labels
    // The loop below counts on finding a newline for each line. Without this check find() could
    // return npos, end + 1 would wrap to 0 and the loop would start over forever. Empty text
    // passes and gives an empty result.
    if (!text.empty() && text.back() != '\n')
        throw std::runtime_error("the text does not end with a newline");
    size_t start = 0;
    int lineNumber = 0;
    // It captures lineNumber by reference and so reports the line being read at the time of the
    // call. It throws each time, so code after a failed check can take the checked condition as
    // true.
    auto fail = [&](const std::string& line, const std::string& why) {
        throw std::runtime_error("line " + std::to_string(lineNumber) + " (" + line + "): " + why);
    };
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.empty()) continue;
        if (line[0] == '#') {
            std::smatch m;
            static const std::regex HELP("# HELP ([^ ]+) (.*)");
            static const std::regex TYPE("# TYPE ([^ ]+) ([a-z]+)");
            if (std::regex_match(line, m, TYPE)) {
                std::string name = m[1];
                if (!std::regex_match(name, NAME)) fail(line, "bad metric name");
                if (!TYPES.count(m[2])) fail(line, "unknown type");
                if (out.types.count(name)) fail(line, "a second TYPE line");
                for (const auto& s : out.samples) {
                    if (s.name.rfind(name, 0) == 0) fail(line, "TYPE after the family's samples");
                }
                out.types[name] = m[2];
            } else if (std::regex_match(line, m, HELP)) {
                // The insert fails when the name is already in the set, which is how a second HELP
                // line shows.
                if (!helped.insert(m[1]).second) fail(line, "a second HELP line");
            } else if (line.rfind("# HELP", 0) == 0 || line.rfind("# TYPE", 0) == 0) {
                fail(line, "malformed HELP or TYPE line");
            }
            // A line with # that is neither HELP nor TYPE is an ordinary comment and is skipped.
            continue;
        }
        PromSample sample;
        // From here i is a cursor over the line. For http_total{code="200"} 5 it stops at 10 on
        // the brace, the label name runs from 11 to 14, the value 200 from 17 to 19, the closing
        // brace is at 21 and the number starts at 23.
        size_t i = 0;
        while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
        sample.name = line.substr(0, i);
        if (!std::regex_match(sample.name, NAME)) fail(line, "bad metric name");
        if (i < line.size() && line[i] == '{') {
            ++i;
            // Each pass reads one label and leaves i just after its closing quote and comma. An
            // empty set {} skips the loop.
            while (i < line.size() && line[i] != '}') {
                size_t eq = line.find('=', i);
                if (eq == std::string::npos) fail(line, "label without '='");
                std::string label = line.substr(i, eq - i);
                if (!std::regex_match(label, LABEL_NAME)) fail(line, "bad label name");
                i = eq + 1;
                if (i >= line.size() || line[i] != '"') fail(line, "label value not quoted");
                ++i;
                std::string value;
                // Only an unescaped quote ends the value, so a comma, brace or equals sign inside
                // the quotes is plain data.
                while (i < line.size() && line[i] != '"') {
                    // An escape consumes two characters at once, so two backslashes followed by n
                    // give one backslash and the letter n, not a line break.
                    if (line[i] == '\\') {
                        ++i;
                        if (i >= line.size()) fail(line, "escape at the end");
                        if (line[i] == 'n')
                            value += '\n';
                        else if (line[i] == '\\' || line[i] == '"')
                            value += line[i];
                        else
                            fail(line, "unknown escape");
                    } else {
                        value += line[i];
                    }
                    ++i;
                }
                if (i >= line.size()) fail(line, "unterminated label value");
                ++i;
                // This has to come before the assignment, which would silently overwrite the first
                // value.
                if (sample.labels.count(label)) fail(line, "repeated label");
                sample.labels[label] = value;
                if (i < line.size() && line[i] == ',') ++i;
            }
            // The loop ends at the closing brace or at the end of the line, and only the brace is
            // acceptable.
            if (i >= line.size()) fail(line, "unterminated label set");
            ++i;
        }
        if (i >= line.size() || line[i] != ' ') fail(line, "no value");
        std::string value = line.substr(i + 1);
        size_t space = value.find(' ');
        if (space != std::string::npos) value = value.substr(0, space);  // a time stamp may follow
        if (value == "+Inf")
            sample.value = INFINITY;
        else if (value == "-Inf")
            sample.value = -INFINITY;
        else if (value == "NaN")
            sample.value = NAN;
        else {
            char* endp = nullptr;
            sample.value = std::strtod(value.c_str(), &endp);
            // The number has to fill the whole field, so 12abc is refused. Emptiness needs its own
            // test: for an empty string strtod stops at once on the terminator, which looks like a
            // complete read.
            if (value.empty() || *endp != '\0') fail(line, "value is not a number");
        }
        // The family it belongs to.
        std::string family = sample.name;
        // A suffix is stripped only if the full name is not declared and the shorter one is. With
        // a histogram http_seconds, the sample http_seconds_bucket maps to http_seconds, while a
        // counter declared as jobs_count keeps its own name.
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            std::string s(suffix);
            if (!out.types.count(family) && family.size() > s.size() &&
                family.compare(family.size() - s.size(), s.size(), s) == 0 &&
                out.types.count(family.substr(0, family.size() - s.size()))) {
                family = family.substr(0, family.size() - s.size());
            }
        }
        if (!out.types.count(family)) fail(line, "sample of an undeclared family");
        // The negated comparison also refuses NaN, for which value < 0 would be false.
        if (out.types[family] == "counter" && !(sample.value >= 0)) fail(line, "negative counter");
        // The label map is sorted by name, so x{b="2",a="1"} and x{a="1",b="2"} both give the key
        // x|a=1|b=2 and count as the same series.
        std::string key = sample.name;
        for (const auto& [k, v] : sample.labels) key += "|" + k + "=" + v;
        if (!seen.insert(key).second) fail(line, "repeated series");
        out.samples.push_back(std::move(sample));
    }
    // Histograms: cumulative buckets per label set, +Inf equal to _count.
    for (const auto& [family, type] : out.types) {
        if (type != "histogram") continue;
        // The key is the label set without le, so each series of the family is checked by itself.
        // The pairs hold the upper bound and the cumulative count, in text order.
        std::map<std::map<std::string, std::string>, std::vector<std::pair<double, double>>>
            buckets;
        for (const auto& s : out.samples) {
            if (s.name != family + "_bucket") continue;
            auto labels = s.labels;
            if (!labels.count("le")) throw std::runtime_error(family + ": a bucket without le");
            std::string le = labels["le"];
            labels.erase("le");
            buckets[labels].emplace_back(le == "+Inf" ? INFINITY : std::stod(le), s.value);
        }
        for (const auto& [labels, list] : buckets) {
            // Bounds have to rise strictly, while counts may stay level when a bucket adds
            // nothing. Counts 3, 3, 5 for the bounds 0.1, 0.5, +Inf pass; 3 followed by 2 throws.
            for (size_t k = 1; k < list.size(); ++k) {
                if (!(list[k].first > list[k - 1].first) || list[k].second < list[k - 1].second) {
                    throw std::runtime_error(family + ": buckets are not cumulative in order");
                }
            }
            if (list.empty() || !std::isinf(list.back().first))
                throw std::runtime_error(family + ": no +Inf bucket");
            // These labels no longer contain le, so the exact lookup finds the _count of the same
            // series. With the counts 3, 3, 5 it has to be 5.
            auto count = out.value(family + "_count", labels);
            if (!count || *count != list.back().second)
                throw std::runtime_error(family + ": _count is not the +Inf bucket");
            if (!out.value(family + "_sum", labels)) throw std::runtime_error(family + ": no _sum");
        }
    }
    return out;
}

}  // namespace tablaro::testing
