// Times the configuration load alone: the six section passes over a
// QORV.CFG already in memory, and the whole load from the file.
// Prints "lines text_median_ms file_median_ms" over the given rounds.
//
//   bench_config_load <QORV.CFG> [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/suite_settings.h"

namespace {

// QORV.CFG as the loader sees it: CRs dropped, ended at a Ctrl-Z.
std::string read_config_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::fprintf(stderr, "bench_config_load: cannot read %s\n", path);
    std::exit(1);
  }
  std::string text;
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  return text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename Load>
double time_rounds(int rounds, Load load) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    veldmor::SuiteSettings settings;
    settings.target_path = "*.IDX";  // the target as typed, which [MES_MAX] and [HPATIO] match
    auto start = std::chrono::steady_clock::now();
    bool refused = load(settings).has_value();
    auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    if (refused || settings.message_max != 800 || settings.title_class_count == 0) {
      std::fprintf(stderr, "bench_config_load: the configuration was not read as generated\n");
      std::exit(1);
    }
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_config_load <QORV.CFG> [rounds]\n");
    return 2;
  }
  int rounds = argc > 2 ? std::atoi(argv[2]) : 31;
  std::string text = read_config_text(argv[1]);
  long lines = std::count(text.begin(), text.end(), '\n');
  std::optional<std::string> path(argv[1]);
  double in_memory = time_rounds(rounds, [&](veldmor::SuiteSettings& s) { return veldmor::load_suite_config_text(s, text); });
  double from_file = time_rounds(rounds, [&](veldmor::SuiteSettings& s) { return veldmor::load_suite_config(s, path); });
  std::printf("%ld %.3f %.3f\n", lines, in_memory, from_file);
  return 0;
}
