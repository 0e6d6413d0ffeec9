// Launch overhead: wall time of a launcher copy that starts a no-op child as
// its Python interpreter, against a minimal program that starts the same child
// and waits. Paired runs, median ratio. Run under Wine by hand:
//   build/wine-run build/bench/launch_overhead_bench.exe [pairs]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "util/win32.h"

namespace fs = std::filesystem;

namespace {

fs::path OwnDirectory() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

double RunMilliseconds(const std::wstring& command, DWORD expected_code = 0) {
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
    std::fprintf(stderr, "%ls exited with %lu\n", command.c_str(), code);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

std::string Utf8(const fs::path& path) {
  return reinterpret_cast<const char*>(path.u8string().c_str());
}

// A launcher copy whose interpreter is the no-op child, with a MANIFEST of
// `lines` lines (the main file's line first; the rest realistic filler).
fs::path MakeCopy(const fs::path& folder, const std::wstring& name,
                  const fs::path& launcher, const fs::path& child, int lines) {
  const fs::path copy = folder / (name + L".exe");
  fs::copy_file(launcher, copy, fs::copy_options::overwrite_existing);
  std::ofstream manifest(folder / (name + L".exe.runfiles_manifest"),
                         std::ios::binary);
  manifest << "ws/app/main.py C:/src/app/main.py\n";
  for (int i = 1; i < lines; ++i) {
    manifest << "ws/third_party/lib" << i % 997
             << "/src/m\xc3\xb3"
                "dulo_"
             << i
             << ".py C:/Users/builder/cache/execroot/ws/bazel-out/x64/bin/"
                "third_party/lib"
             << i % 997 << "/src/modulo_" << i << ".py\n";
  }
  using namespace std::string_literals;
  std::string block =
      "binary_type=Python\0workspace_name=ws\0symlink_runfiles_enabled=0\0"s;
  block += "python_bin_path=" + Utf8(child);
  block.push_back('\0');
  block += "python_file_short_path=app/main.py";
  block.push_back('\0');
  std::ofstream out(copy, std::ios::binary | std::ios::app);
  const int64_t length = static_cast<int64_t>(block.size());
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out.write(reinterpret_cast<const char*>(&length), 8);
  return copy;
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
  std::vector<double> a, b, ratios;
  for (int i = 0; i < pairs; ++i) {
    a.push_back(RunMilliseconds(reference));
    b.push_back(RunMilliseconds(launcher, launcher_code));
    ratios.push_back(b.back() / a.back());
  }
  std::printf(
      "%-28s reference %7.2f ms  launcher %7.2f ms  median ratio %.3f\n", label,
      Median(a), Median(b), Median(ratios));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int pairs = argc > 1 ? _wtoi(argv[1]) : 40;
  const fs::path build = OwnDirectory().parent_path();
  const fs::path launcher = build / L"launcher" / L"launcher.exe";
  const fs::path child = build / L"tests" / L"noop.exe";
  const fs::path starter = build / L"bench" / L"starter.exe";
  const fs::path folder = fs::temp_directory_path() / L"kiln launch bench";
  fs::create_directories(folder);

  const std::wstring reference =
      L"\"" + starter.wstring() + L"\" \"" + child.wstring() + L"\"";
  const fs::path small = MakeCopy(folder, L"small", launcher, child, 10);
  const fs::path big = MakeCopy(folder, L"big", launcher, child, 200000);
  std::printf("launcher.exe: %llu bytes\n",
              static_cast<unsigned long long>(fs::file_size(launcher)));
  Compare("10-line MANIFEST", reference, L"\"" + small.wstring() + L"\"",
          pairs);
  Compare("200,000-line MANIFEST", reference, L"\"" + big.wstring() + L"\"",
          pairs);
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
  Compare("malformed block vs no-op", L"\"" + child.wstring() + L"\"",
          L"\"" + malformed.wstring() + L"\"", pairs, 1);
  fs::remove_all(folder);
  return 0;
}
