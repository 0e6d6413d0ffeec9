// MANIFEST load: time and memory of LoadManifest on a generated MANIFEST of
// realistic runfiles paths, next to
//   the floor:    the file mapped, as the loader maps it, and the pass of
//                 bench/manifest_floor.h over its bytes, and
//   the baseline: line-by-line text-mode reading, each line decoded, an
//                 unordered_map of wide strings.
// Each figure is the best of several warm runs. Run under Wine by hand:
//   build/wine-run build/bench/manifest_bench.exe [lines]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/manifest_floor.h"
#include "launcher/manifest.h"
#include "util/binary_file.h"
#include "util/encoding.h"
#include "util/win32.h"

namespace {

// Heap bytes in use and their peak, counted by the operators below: the
// loads' own allocations, independent of how the system reports memory.
size_t g_in_use = 0;
size_t g_peak = 0;

void* Allocate(size_t size) {
  // The size is kept in front of the block so that delete can count it.
  auto* block = static_cast<size_t*>(std::malloc(size + 16));
  if (block == nullptr) std::abort();
  *block = size;
  g_in_use += size;
  g_peak = std::max(g_peak, g_in_use);
  return reinterpret_cast<char*>(block) + 16;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = reinterpret_cast<size_t*>(static_cast<char*>(pointer) - 16);
  g_in_use -= *block;
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Release(pointer); }

namespace {

namespace fs = std::filesystem;
using kiln::launcher::Manifest;

constexpr int kRuns = 11;
// The entries of a big Java class path, looked up together.
constexpr int kLookups = 1000;

// Runfiles paths as a big Java and C++ program has them: a few workspaces,
// deep packages, generated names; about one line in twenty has a folder or
// file name outside ASCII.
std::vector<std::string> RunfilesPaths(size_t count) {
  const char* workspaces[] = {"_main",    "ws",
                              "maven",    "com_github_grpc",
                              "protobuf", "rules_cc_toolchain"};
  const char* folders[] = {"src",  "main",    "java",   "com",   "example",
                           "util", "lib",     "proto",  "tests", "data",
                           "impl", "runtime", "common", "v1",    "internal",
                           "core", "io",      "net",    "api",   "third_party"};
  // The e acute in octal: a hex escape would take the e after it along.
  const char* wide_folders[] = {"donn\303\251es",
                                "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",
                                "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD1\x8B"};
  const char* extensions[] = {".jar", ".class", ".py", ".so", ".dll",
                              ".txt", ".json",  ".h",  ".cc", ".proto"};
  std::mt19937 random(42);
  const auto pick = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  std::vector<std::string> paths;
  paths.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string path = workspaces[pick(std::size(workspaces))];
    for (size_t depth = 2 + pick(3); depth > 0; --depth) {
      path += '/';
      path += pick(20) == 0 ? wide_folders[pick(std::size(wide_folders))]
                            : folders[pick(std::size(folders))];
    }
    path +=
        "/file_" + std::to_string(i) + extensions[pick(std::size(extensions))];
    paths.push_back(path);
  }
  return paths;
}

std::string ManifestText(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    text += path + " C:/b/out/x64-opt/bin/" + path + "\n";
  }
  return text;
}

template <typename Function>
double Milliseconds(const Function& function) {
  const auto start = std::chrono::steady_clock::now();
  function();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

template <typename Function>
double BestMilliseconds(const Function& function) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    best = std::min(best, Milliseconds(function));
  }
  return best;
}

// Peak heap bytes above what was in use before, over one call.
template <typename Function>
size_t PeakBytes(const Function& function) {
  const size_t before = g_in_use;
  g_peak = before;
  function();
  return g_peak - before;
}

// The file mapped as the loader maps it, and the floor pass over it.
size_t Floor(const std::wstring& path) {
  const kiln::util::BinaryFile file(path);
  kiln::util::FileView view;
  if (!file.Map(static_cast<size_t>(file.Size()), L"floor", &view)) {
    std::abort();
  }
  return kiln::bench::FloorPass(view.bytes());
}

using BaselineMap = std::unordered_map<std::wstring, std::wstring>;

void Baseline(const fs::path& path, BaselineMap* map) {
  map->clear();
  std::ifstream file(path);  // text mode: CR LF becomes LF
  std::string line;
  while (std::getline(file, line)) {
    if (line.find(' ') == std::string::npos) std::abort();
    const std::wstring decoded = kiln::util::CstringToWstring(line);
    const size_t blank = decoded.find(L' ');
    map->emplace(decoded.substr(0, blank), decoded.substr(blank + 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
  const std::vector<std::string> paths = RunfilesPaths(lines);
  const std::string text = ManifestText(paths);
  const fs::path file = fs::temp_directory_path() / "manifest_bench_MANIFEST";
  std::ofstream(file, std::ios::binary) << text;
  const std::wstring path = file.wstring();
  std::printf("MANIFEST: %zu lines, %.1f MB\n", lines, text.size() / 1e6);

  // The floor and the load in turn, so that both see the same moments of a
  // busy machine.
  size_t blanks = 0;
  Manifest manifest;
  double floor = 1e30;
  double load = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    floor = std::min(floor, Milliseconds([&] { blanks += Floor(path); }));
    manifest = Manifest();
    load = std::min(load, Milliseconds([&] {
                      kiln::launcher::LoadManifest(path, &manifest);
                    }));
  }
  if (blanks == 0) std::abort();
  BaselineMap baseline_map;
  const double baseline =
      BestMilliseconds([&] { Baseline(file, &baseline_map); });
  if (baseline_map.size() != lines) std::abort();

  std::printf("floor    (map, find line feeds, blanks)  %8.1f ms\n", floor);
  std::printf("baseline (getline, decode, unordered_map) %8.1f ms\n", baseline);
  std::printf("LoadManifest                              %8.1f ms\n", load);
  std::printf("load / floor    %.2f  (target at most 1.5)\n", load / floor);
  std::printf("baseline / load %.2f  (target at least 2)\n", baseline / load);

  // Every runfiles path at once: all must be found.
  std::vector<std::wstring> wide_paths;
  for (const std::string& runfiles_path : paths) {
    wide_paths.push_back(kiln::util::CstringToWstring(runfiles_path));
  }
  const std::vector<std::wstring_view> all(wide_paths.begin(),
                                           wide_paths.end());
  for (const auto& real_path : manifest.FindEach(all)) {
    if (!real_path) std::abort();
  }

  // A lookup is a pass over the list of lines that stops at the first line
  // of the path: the last line is the worst case. A class path's entries go
  // together in one pass.
  std::mt19937 random(7);
  std::vector<std::wstring_view> class_path;
  for (int i = 0; i < kLookups; ++i) {
    class_path.push_back(
        all[std::uniform_int_distribution<size_t>(0, lines - 1)(random)]);
  }
  const double one_lookup = BestMilliseconds([&] {
    if (!manifest.Find(all.back())) std::abort();
  });
  const double many_lookups = BestMilliseconds([&] {
    if (!manifest.FindEach(class_path).back()) std::abort();
  });
  std::printf("Find of the last line's path: %.3f ms\n", one_lookup);
  std::printf("FindEach of %d random paths: %.3f ms\n", kLookups, many_lookups);

  // Each measured from nothing loaded.
  manifest = Manifest();
  baseline_map = BaselineMap();
  const size_t load_peak =
      PeakBytes([&] { kiln::launcher::LoadManifest(path, &manifest); });
  const size_t lookups_peak = PeakBytes([&] { manifest.FindEach(class_path); });
  const size_t baseline_peak =
      PeakBytes([&] { Baseline(file, &baseline_map); });
  const double budget = 0.5 * text.size() + 4e6;
  std::printf(
      "peak heap: LoadManifest %.1f MB (%.2f B per MANIFEST byte; "
      "budget %.1f MB), FindEach %.2f MB more, baseline %.1f MB\n",
      load_peak / 1e6, double(load_peak) / text.size(), budget / 1e6,
      lookups_peak / 1e6, baseline_peak / 1e6);
  fs::remove(file);
  return 0;
}
