/*
 * Turns a list of adapter readings and the stored diagnostic results into one metrics text. Two
 * tables, made on first use, describe the metric families: an entry of the first turns one adapter
 * into any number of samples, an entry of the second turns one test result into one number.
 * PrometheusText loops over the tables on the outside and the adapters on the inside, so that the
 * samples of a family stand together under its header, as the format demands.
 */
#include "probix/prometheus_text.h"

#include "platform/registry/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <sstream>

namespace probix {
namespace {

// The exposition format is UTF-8: a name read from a driver or an interface that is not (a byte
// such as 0xFF) is repaired rather than making the whole file unreadable.
std::string Escaped(const std::string& value) {
    std::string escaped;
    for (const char c : platform::RepairedUtf8(value)) {
        // The backslash goes in ahead of the character, which the last branch then adds: a"b
        // becomes a\"b. A line break is replaced by a backslash and an n, since a real one would
        // end the sample line.
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

using Labels = std::vector<std::pair<std::string, std::string>>;

// Only the values are escaped, so the names must already be valid label names. Two labels come out
// as {interface="eth0",mac="02:00:00:00:00:01"}, and an empty list as {}.
std::string LabelText(const Labels& labels) {
    std::string text;
    for (const auto& [name, value] : labels)
        text += (text.empty() ? "" : ",") + name + "=\"" + Escaped(value) + "\"";
    return "{" + text + "}";
}

// MAC addresses as the node exporter writes them (node_network_info's address), so that a join
// on mac finds the interface.
std::string LowerCase(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The labels that samples outside probix_adapter_info start with; callers append their own after
// them.
Labels Identity(const AdapterMetrics& adapter) {
    return {{"interface", adapter.interface}, {"mac", LowerCase(adapter.mac)}};
}

struct Sample {
    Labels labels;
    std::uint64_t value;
};

struct Family {
    const char* name;
    const char* type;
    const char* help;
    // Appends the samples of one adapter; appending none is how a value that could not be read is
    // left out.
    std::function<void(const AdapterMetrics&, std::vector<Sample>&)> samples;
};

const std::vector<Family>& AdapterFamilies() {
    static const std::vector<Family> families = [] {
        std::vector<Family> made = {
            {"probix_adapter_info", "gauge", "An adapter the program lists, with what names it.",
             [](const AdapterMetrics& a, std::vector<Sample>& out) {
                 // The value is the constant 1: the facts are in the labels, where a query can
                 // join them to other series by interface or mac.
                 out.push_back({{{"index", std::to_string(a.index)},
                                 {"interface", a.interface},
                                 {"mac", LowerCase(a.mac)},
                                 {"description", a.description},
                                 {"driver", a.driver},
                                 {"model", a.model},
                                 {"driver_version", a.driverVersion},
                                 {"pci_address", a.pciAddress},
                                 {"supported", a.supported ? "true" : "false"}},
                                1});
             }},
            {"probix_link_up", "gauge", "1 while the adapter's link is up, 0 while it is down.",
             [](const AdapterMetrics& a, std::vector<Sample>& out) {
                 // The first test asks whether the state is known, the second what it is: unknown
                 // gives no sample, down gives 0.
                 if (a.linkUp)
                     out.push_back({Identity(a), *a.linkUp ? 1u : 0u});
             }},
            // In bytes, Prometheus' base unit for data (its linter refuses bits).
            {"probix_link_speed_bytes_per_second", "gauge", "The link's speed while it is up.",
             [](const AdapterMetrics& a, std::vector<Sample>& out) {
                 // 1000000000 bits per second become 125000000; the division drops any remainder.
                 if (a.speedBitsPerSecond)
                     out.push_back({Identity(a), *a.speedBitsPerSecond / 8});
             }},
        };
        // One family takes all these statistics, with the name as a label, because the names
        // arrive with the readings while the family names are fixed here.
        made.push_back({"probix_interface_stat_total", "counter",
                        "A host adapter's statistic by its name: the kernel's standard ones "
                        "(source kernel) and its driver's own (source driver).",
                        [](const AdapterMetrics& a, std::vector<Sample>& out) {
                            for (const auto& statistic : a.statistics) {
                                Labels labels = Identity(a);
                                labels.emplace_back("source", statistic.source);
                                labels.emplace_back("name", statistic.name);
                                out.push_back({labels, statistic.value});
                            }
                        }});
        // The lambda captures row by value because it runs after the loop variable is gone. The
        // same row indexes protocol::kCounters and AdapterMetrics::counters, so a change to the
        // order of one must be made in the other.
        for (std::size_t row = 0; row < protocol::kCounterCount; ++row)
            made.push_back({protocol::kCounters[row].metric, "counter",
                            protocol::kCounters[row].metricHelp,
                            [row](const AdapterMetrics& a, std::vector<Sample>& out) {
                                if (a.counters[row])
                                    out.push_back({Identity(a), *a.counters[row]});
                            }});
        return made;
    }();
    return families;
}

struct DiagFamily {
    const char* name;
    const char* help;
    std::function<std::uint64_t(const DiagTestResult&)> value;
};

const std::vector<DiagFamily>& DiagFamilies() {
    static const std::vector<DiagFamily> families = {
        {"probix_diag_last_passes", "Passes of the test in the adapter's last probix diag run.",
         [](const DiagTestResult& r) { return static_cast<std::uint64_t>(r.pass); }},
        {"probix_diag_last_failures", "Failures of the test in the adapter's last probix diag run.",
         [](const DiagTestResult& r) { return static_cast<std::uint64_t>(r.fail); }},
        {"probix_diag_last_ok", "1 when the test found no hardware error in the last run, else 0.",
         [](const DiagTestResult& r) { return r.fail == 0 ? 1u : 0u; }},
        {"probix_diag_last_run_timestamp_seconds", "When the last run ended, in Unix time.",
         [](const DiagTestResult& r) {
             // A negative time is raised to 0 first; converted directly, -1 would become
             // 18446744073709551615.
             return static_cast<std::uint64_t>(std::max<std::int64_t>(r.endedUnixSeconds, 0));
         }},
    };
    return families;
}

void Header(std::ostringstream& out, const char* name, const char* type, const char* help) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

} // namespace

std::string PrometheusText(const std::vector<AdapterMetrics>& adapters,
                           const DiagResults& diagResults) {
    std::ostringstream out;
    for (const Family& family : AdapterFamilies()) {
        Header(out, family.name, family.type, family.help);
        std::vector<Sample> samples;
        for (const AdapterMetrics& adapter : adapters)
            family.samples(adapter, samples);
        for (const Sample& sample : samples)
            out << family.name << LabelText(sample.labels) << ' ' << sample.value << '\n';
    }
    for (const DiagFamily& family : DiagFamilies()) {
        Header(out, family.name, "gauge", family.help);
        for (const AdapterMetrics& adapter : adapters) {
            // The lookup uses the address as the adapter gives it; only the label made by Identity
            // is put in lower case. An adapter without kept results adds no lines.
            const auto kept = diagResults.find(adapter.mac);
            if (kept == diagResults.end())
                continue;
            for (const DiagTestResult& result : kept->second) {
                Labels labels = Identity(adapter);
                labels.emplace_back("test", result.test);
                out << family.name << LabelText(labels) << ' ' << family.value(result) << '\n';
            }
        }
    }
    return out.str();
}

} // namespace probix
