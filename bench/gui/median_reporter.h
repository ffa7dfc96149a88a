#pragma once
// A console reporter that also remembers each benchmark's median, so a
// bench can print its closing ratios and goals: wall and CPU time in the
// unit the benchmark reports in, and the wall time in microseconds.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kv::bench {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const std::string& name = run.run_name.function_name;
            m_medians[name] = run.GetAdjustedRealTime();
            m_cpu_medians[name] = run.GetAdjustedCPUTime();
            m_real_us[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The wall-time median of the named benchmark in microseconds; -1 when
    // it did not run (filtered out or failed).
    double MedianUs(const std::string& name) const {
        const auto found = m_real_us.find(name);
        return found == m_real_us.end() ? -1.0 : found->second;
    }
    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_cpu_medians;
    std::map<std::string, double> m_real_us;
};

}  // namespace kv::bench
