#pragma once
// Timing of requests against the time SQLite spends in their statements, for the benchmarks
// that drive the program over HTTP.

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Figures {
  double median_ms = 0;
  double p99_ms = 0;
  double sql_median_ms = 0;
};

// Times every statement of every connection opened from now on (the server's included).
void profile_sql();

// Times `request` (which answers its HTTP status) after a warm-up; any status but
// `expected` ends the benchmark, since its figures would not be the page's.
Figures measure(const std::function<int()>& request, int expected, int count);
// The same with `before` run ahead of each request, untimed (the write a first view follows).
Figures measure(const std::function<int()>& request, int expected, int count,
                const std::function<void()>& before);

void report(const char* name, const Figures& figures);

// The value of the page's first hidden csrf_token field ("" when there is none).
std::string form_token(const std::string& page);

// The middle value (the upper of the two middle ones of an even count); `values` holds one at
// least.
double median(std::vector<double> values);

// The value of "--name=N" on the command line, else `fallback`.
int argument(int argc, char** argv, const std::string& name, int fallback);

}  // namespace bench
