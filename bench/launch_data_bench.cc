// What reading a copy's launch data costs, unsigned and signed: the whole
// ReadLaunchData of a copy, and the part that a signed copy adds (its PE
// headers read and judged). Best of 7 passes of 2,000 reads each, warm.
// Run under Wine by hand:
//   build/wine-run build/bench/launch_data_bench.exe PATH-TO-launcher.exe
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/launch_data_tail.h"
#include "launcher/launch_info.h"
#include "util/binary_file.h"
#include "util/win32.h"

namespace {

using kiln::launcher::LaunchInfo;
using kiln::util::BinaryFile;

constexpr int kReads = 2000;
constexpr int kPasses = 7;

void Put32(std::string* bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i, value >>= 8) {
    (*bytes)[at + i] = static_cast<char>(value & 0xFF);
  }
}

// What signing does to the bytes the reader looks at: zero padding to a
// multiple of 8 and a table named in the security directory (its content
// is no real signature; the launcher does not check it).
std::string Signed(std::string copy) {
  copy.resize((copy.size() + 7) / 8 * 8, '\0');
  const uint32_t pe =
      static_cast<uint8_t>(copy[0x3C]) | static_cast<uint8_t>(copy[0x3D]) << 8;
  const size_t security = pe + 4 + 20 + 112 + 4 * 8;
  const std::string table(1504, '\x30');
  Put32(&copy, security, static_cast<uint32_t>(copy.size()));
  Put32(&copy, security + 4, static_cast<uint32_t>(table.size()));
  return copy + table;
}

void Write(const std::wstring& path, const std::string& bytes) {
  std::ofstream(std::filesystem::path(path), std::ios::binary)
      .write(bytes.data(), bytes.size());
}

// Microseconds per call of `run`, best of kPasses.
template <typename Run>
double BestMicroseconds(const Run& run) {
  double best = 1e30;
  for (int pass = 0; pass < kPasses; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) run();
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / kReads);
  }
  return best;
}

double ReadLaunchDataMicroseconds(const std::wstring& copy) {
  return BestMicroseconds([&] {
    LaunchInfo info;
    if (!kiln::launcher::ReadLaunchData(copy, &info) || info.size() != 5) {
      std::fprintf(stderr, "the copy did not read back\n");
      std::exit(1);
    }
  });
}

double HeaderMicroseconds(const std::wstring& copy, int64_t size) {
  const BinaryFile file(copy);
  return BestMicroseconds([&] {
    char headers[kiln::core::kHeaderBytes];
    const size_t read = file.ReadAt(0, headers, sizeof headers);
    if (!kiln::core::FindCertificateTable({headers, read}, size)) {
      std::fprintf(stderr, "the signed copy was not seen as signed\n");
      std::exit(1);
    }
  });
}

double JudgementMicroseconds(const std::string& file) {
  const std::string_view headers(file.data(), kiln::core::kHeaderBytes);
  const auto size = static_cast<int64_t>(file.size());
  return BestMicroseconds([&] {
    if (!kiln::core::FindCertificateTable(headers, size)) std::exit(1);
  });
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: launch_data_bench PATH-TO-launcher.exe\n");
    return 2;
  }
  std::ifstream in(std::filesystem::path(argv[1]), std::ios::binary);
  const std::string launcher{std::istreambuf_iterator<char>(in), {}};
  constexpr char kEntries[] =
      "binary_type=Bash\0workspace_name=ws\0symlink_runfiles_enabled=0\0"
      "bash_bin_path=bash\0bash_file_rlocationpath=ws/run.sh\0";
  const std::string block(kEntries, sizeof kEntries - 1);
  const std::string copy =
      launcher + block +
      kiln::core::EncodeLengthField(static_cast<int64_t>(block.size()));
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring unsigned_copy = std::wstring(temp) + L"kiln-bench.exe";
  const std::wstring signed_copy = std::wstring(temp) + L"kiln-bench-s.exe";
  Write(unsigned_copy, copy);
  const std::string signed_bytes = Signed(copy);
  Write(signed_copy, signed_bytes);
  const std::wstring unsigned_path = L"\\\\?\\" + unsigned_copy;
  const std::wstring signed_path = L"\\\\?\\" + signed_copy;
  std::printf("ReadLaunchData, unsigned copy: %.1f us\n",
              ReadLaunchDataMicroseconds(unsigned_path));
  std::printf("ReadLaunchData, signed copy:   %.1f us\n",
              ReadLaunchDataMicroseconds(signed_path));
  std::printf("of which headers read and judged: %.1f us\n",
              HeaderMicroseconds(signed_path,
                                 static_cast<int64_t>(signed_bytes.size())));
  std::printf("of which judged (no reading):      %.3f us\n",
              JudgementMicroseconds(signed_bytes));
  DeleteFileW(unsigned_copy.c_str());
  DeleteFileW(signed_copy.c_str());
  return 0;
}
