// Launch overhead: wall time of a launcher copy that starts a no-op child as
// its Python interpreter, against a minimal program that starts the same child
// and waits, and against the same program when it first maps the MANIFEST and
// makes one pass over it; and of Java copies against Python ones. Paired
// runs, median ratio. Run under Wine by hand:
//   build/wine-run build/bench/launch_overhead_bench.exe [pairs]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "util/win32.h"

namespace fs = std::filesystem;

namespace {

fs::path OwnDirectory() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

// Under many parallel process starts Wine's CreateProcessW now and then
// fails with this code (Windows does not): a run that met it, in the
// benchmark or in a child that starts another, is made again.
constexpr DWORD kWineStartHiccup = ERROR_INTERNAL_ERROR;
constexpr int kAttempts = 5;

// Nothing when a start on the way met Wine's hiccup.
std::optional<double> TryRunMilliseconds(const std::wstring& command,
                                         DWORD expected_code) {
  std::wstring line = command;
  // The children's output goes to the NUL device, so that their messages do
  // not drown the figures.
  static const HANDLE nul = [] {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
  }();
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = nul;
  startup.hStdError = nul;
  PROCESS_INFORMATION info = {};
  const auto start = std::chrono::steady_clock::now();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    if (GetLastError() == kWineStartHiccup) return std::nullopt;
    std::fprintf(stderr, "cannot start %ls\n", command.c_str());
    std::exit(1);
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  const auto end = std::chrono::steady_clock::now();
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  if (code != expected_code) {
    if (code == kWineStartHiccup) return std::nullopt;
    std::fprintf(stderr, "%ls exited with %lu\n", command.c_str(), code);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double RunMilliseconds(const std::wstring& command, DWORD expected_code = 0) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (const auto milliseconds = TryRunMilliseconds(command, expected_code)) {
      return *milliseconds;
    }
  }
  std::fprintf(stderr, "%ls met error %lu %d times in a row\n", command.c_str(),
               kWineStartHiccup, kAttempts);
  std::exit(1);
}

constexpr int kJars = 1000;
constexpr int kSmallJars = 3;

// A jar of the Java class path, as a runfiles path without the workspace.
std::string JarPath(int jar) {
  return "third_party/java/lib_" + std::to_string(jar) + "/lib_" +
         std::to_string(jar) + ".jar";
}

std::string Utf8(const fs::path& path) {
  return reinterpret_cast<const char*>(path.u8string().c_str());
}

// A MANIFEST of `lines` lines: the main file's line first, then realistic
// filler, and every `jar_every`th line one of the Java class path's jars.
void WriteManifest(const fs::path& path, int lines, int jar_every) {
  std::ofstream manifest(path, std::ios::binary);
  manifest << "ws/app/main.py C:/src/app/main.py\n";
  for (int i = 1; i < lines; ++i) {
    const int jar = i / jar_every;
    if (i % jar_every == 0 && jar <= kJars) {
      manifest << "ws/" << JarPath(jar) << " C:/m/" << jar << ".jar\n";
      continue;
    }
    manifest << "ws/third_party/lib" << i % 997
             << "/src/m\xc3\xb3"
                "dulo_"
             << i
             << ".py C:/Users/builder/cache/execroot/ws/bazel-out/x64/bin/"
                "third_party/lib"
             << i % 997 << "/src/modulo_" << i << ".py\n";
  }
}

using namespace std::string_literals;

// The launch data of a Python program whose interpreter is `child`.
std::string PythonBlock(const fs::path& child) {
  std::string block =
      "binary_type=Python\0workspace_name=ws\0symlink_runfiles_enabled=0\0"s;
  block += "python_bin_path=" + Utf8(child) + '\0';
  block += "python_file_short_path=app/main.py"s + '\0';
  return block;
}

// The launch data of a Java program whose Java binary is `child` and whose
// class path is the first `jars` jars of the MANIFEST.
std::string JavaBlock(const fs::path& child, int jars) {
  std::string block =
      "binary_type=Java\0workspace_name=ws\0symlink_runfiles_enabled=0\0"s;
  block += "java_bin_path=" + Utf8(child) + '\0';
  block += "java_start_class=app.Main"s + '\0';
  block += "jvm_flags="s + '\0';
  block += "classpath=";
  for (int jar = 1; jar <= jars; ++jar) {
    block += JarPath(jar) + (jar < jars ? ";" : "");
  }
  block += '\0';
  return block;
}

// A launcher copy with launch data `block` and the MANIFEST beside it.
fs::path MakeCopy(const fs::path& folder, const std::wstring& name,
                  const fs::path& launcher, const std::string& block,
                  const fs::path& manifest) {
  const fs::path copy = folder / (name + L".exe");
  fs::copy_file(launcher, copy, fs::copy_options::overwrite_existing);
  fs::copy_file(manifest, folder / (name + L".exe.runfiles_manifest"),
                fs::copy_options::overwrite_existing);
  std::ofstream out(copy, std::ios::binary | std::ios::app);
  const int64_t length = static_cast<int64_t>(block.size());
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out.write(reinterpret_cast<const char*>(&length), 8);
  return copy;
}

std::wstring Quoted(const fs::path& path) {
  return L"\"" + path.wstring() + L"\"";
}

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Peak private bytes of the process that starts memory_probe.exe: the probe
// asks the system about its parent while that waits for it, and leaves the
// figures in the file that KILN_PROBE_OUTPUT names.
struct ParentMemory {
  double peak_private;  // PeakPagefileUsage
  double private_now;   // PrivateUsage
  double peak_working_set;
};

ParentMemory ProbeParent(const fs::path& folder, const std::wstring& command) {
  const fs::path output = folder / L"probe.txt";
  SetEnvironmentVariableW(L"KILN_PROBE_OUTPUT", output.c_str());
  RunMilliseconds(command);
  ParentMemory memory = {};
  std::ifstream(output) >> memory.peak_private >> memory.private_now >>
      memory.peak_working_set;
  fs::remove(output);
  return memory;
}

void ReportMemory(const fs::path& folder, const fs::path& launcher,
                  const fs::path& starter, const fs::path& probe,
                  uintmax_t manifest_bytes) {
  const fs::path copy = MakeCopy(folder, L"memory", launcher,
                                 PythonBlock(probe), folder / L"big_MANIFEST");
  const ParentMemory bare =
      ProbeParent(folder, Quoted(starter) + L" " + Quoted(probe));
  const ParentMemory launch = ProbeParent(folder, Quoted(copy));
  const double budget = 0.5 * manifest_bytes + 4e6;
  std::printf(
      "peak private bytes: launcher with the big MANIFEST %.2f MB (now %.2f, "
      "peak working set %.2f), starter %.2f MB (now %.2f, working set %.2f); "
      "budget 0.5 B per MANIFEST byte + 4 MB = %.2f MB; launcher above the "
      "starter %.2f MB = %.3f B per MANIFEST byte\n",
      launch.peak_private / 1e6, launch.private_now / 1e6,
      launch.peak_working_set / 1e6, bare.peak_private / 1e6,
      bare.private_now / 1e6, bare.peak_working_set / 1e6, budget / 1e6,
      (launch.peak_private - bare.peak_private) / 1e6,
      (launch.peak_private - bare.peak_private) / manifest_bytes);
  if (RunningUnderWine()) {
    std::printf(
        "  (under Wine these counters are the moment's, not peaks, and the "
        "launcher has let go of the MANIFEST when its child asks: the "
        "load's own peak is manifest_bench's \"peak heap\")\n");
  }
  SetEnvironmentVariableW(L"KILN_PROBE_OUTPUT", nullptr);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Compare(const char* label, const std::wstring& reference,
             const std::wstring& launcher, int pairs, DWORD launcher_code = 0) {
  for (int i = 0; i < 3; ++i) {
    RunMilliseconds(reference);
    RunMilliseconds(launcher, launcher_code);
  }
  std::vector<double> a, b, ratios, differences;
  for (int i = 0; i < pairs; ++i) {
    a.push_back(RunMilliseconds(reference));
    b.push_back(RunMilliseconds(launcher, launcher_code));
    ratios.push_back(b.back() / a.back());
    differences.push_back(b.back() - a.back());
  }
  // The difference says what the launcher adds in milliseconds, apart from
  // how long the process starts of the moment take.
  std::printf(
      "%-28s reference %7.2f ms  launcher %7.2f ms  median ratio %.3f  "
      "median difference %+.1f ms\n",
      label, Median(a), Median(b), Median(ratios), Median(differences));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int pairs = argc > 1 ? _wtoi(argv[1]) : 40;
  const fs::path build = OwnDirectory().parent_path();
  const fs::path launcher = build / L"launcher" / L"launcher.exe";
  const fs::path child = build / L"tests" / L"noop.exe";
  const fs::path starter = build / L"bench" / L"starter.exe";
  const fs::path probe = build / L"bench" / L"memory_probe.exe";
  // A folder of its own: Wine may still hold the copies of a run just
  // ended, or of one that failed.
  const fs::path folder =
      fs::temp_directory_path() /
      (L"kiln launch bench " + std::to_wstring(GetCurrentProcessId()));
  std::error_code left_over;  // by an earlier process of the same number
  fs::remove_all(folder, left_over);
  fs::create_directories(folder);

  const std::wstring reference =
      L"\"" + starter.wstring() + L"\" \"" + child.wstring() + L"\"";
  // The small class path's jars are on lines 3, 6 and 9 of the small
  // MANIFEST; all the jars are spread through the big one.
  WriteManifest(folder / L"small_MANIFEST", 10, 3);
  WriteManifest(folder / L"big_MANIFEST", 200000, 199);
  const uintmax_t big_bytes = fs::file_size(folder / L"big_MANIFEST");
  const fs::path small =
      MakeCopy(folder, L"small", launcher, PythonBlock(child),
               folder / L"small_MANIFEST");
  const fs::path big = MakeCopy(folder, L"big", launcher, PythonBlock(child),
                                folder / L"big_MANIFEST");
  const fs::path small_java =
      MakeCopy(folder, L"small_java", launcher, JavaBlock(child, kSmallJars),
               folder / L"small_MANIFEST");
  const fs::path java =
      MakeCopy(folder, L"java", launcher, JavaBlock(child, kJars),
               folder / L"big_MANIFEST");
  std::printf("launcher.exe: %llu bytes; big MANIFEST %.1f MB\n",
              static_cast<unsigned long long>(fs::file_size(launcher)),
              big_bytes / 1e6);
  Compare("10-line MANIFEST", reference, Quoted(small), pairs);
  Compare("200,000-line MANIFEST", reference, Quoted(big), pairs);
  // The floor of any stand-in that reads the big MANIFEST: the starter maps
  // it and makes one pass over it before the start.
  const std::wstring floor =
      reference + L" " + Quoted(folder / L"big.exe.runfiles_manifest");
  Compare("map and one pass vs none", reference, floor, pairs);
  Compare("200,000 lines vs the floor", floor, Quoted(big), pairs);
  // What the big MANIFEST itself costs a launch, whatever the reference does.
  Compare("200,000 vs 10 lines", Quoted(small), Quoted(big), pairs);
  // Every class path entry is looked up; the limit keeps the class path on
  // the command line, so that no classpath file is written.
  Compare("Java, 1,000 jars, vs Python", Quoted(big),
          Quoted(java) + L" --classpath_limit=30000", pairs);
  // What a Java launch costs beyond a Python one when its short class path
  // needs no classpath file.
  Compare("Java, 3 jars, vs Python", Quoted(small), Quoted(small_java), pairs);
  ReportMemory(folder, launcher, starter, probe, big_bytes);
  // A copy whose block is malformed ends at once with exit code 1: what it
  // costs against a program that does nothing.
  const fs::path malformed = folder / L"malformed.exe";
  fs::copy_file(launcher, malformed, fs::copy_options::overwrite_existing);
  {
    std::ofstream out(malformed, std::ios::binary | std::ios::app);
    const int64_t length = 3;
    out.write("abc", 3);  // an entry without "="
    out.write(reinterpret_cast<const char*>(&length), 8);
  }
  Compare("malformed block vs no-op", Quoted(child), Quoted(malformed), pairs,
          1);
  std::error_code still_held;  // Wine may hold a copy a little longer
  fs::remove_all(folder, still_held);
  return 0;
}
