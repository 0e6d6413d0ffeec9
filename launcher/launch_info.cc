#include "launcher/launch_info.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "launcher/launch_data_reader.h"
#include "launcher/messages.h"
#include "util/binary_file.h"
#include "util/encoding.h"
#include "util/windows_path.h"

namespace kiln::launcher {
namespace {

constexpr int64_t kLengthFieldSize = 8;

// Entry bytes as they are meant to be read: the C runtime would show narrow
// UTF-8 bytes one character per byte.
std::wstring Shown(std::string_view bytes) {
  std::wstring text;
  Utf8ToWide(bytes, &text);
  return text;
}

// Reads the block in front of the length field; false after a reported
// message. Only the tail is read, so the cost does not grow with the image.
bool ReadTail(const BinaryFile& file, std::string* block) {
  const int64_t file_size = file.Size();
  if (file_size < kLengthFieldSize) {
    ReportLauncherError(
        L"Launch data is invalid: the file is %lld bytes long, too short for "
        L"the 8-byte length field",
        static_cast<long long>(file_size));
    return false;
  }
  unsigned char field[kLengthFieldSize];
  if (file.ReadAt(file_size - kLengthFieldSize, field, sizeof field) !=
      sizeof field) {
    ReportLauncherError(L"Launch data is invalid: cannot read its length");
    return false;
  }
  uint64_t raw = 0;
  for (int i = kLengthFieldSize - 1; i >= 0; --i) raw = (raw << 8) | field[i];
  const auto length = static_cast<int64_t>(raw);
  if (length == 0) {
    ReportLauncherError(L"No data appended, cannot launch anything!");
    return false;
  }
  const int64_t available = file_size - kLengthFieldSize;
  if (length < 0 || length > available) {
    ReportLauncherError(
        L"Launch data is invalid: its length %lld is outside the %lld bytes "
        L"in front of the length field",
        static_cast<long long>(length), static_cast<long long>(available));
    return false;
  }
  std::string bytes(static_cast<size_t>(length), '\0');
  const size_t read =
      file.ReadAt(available - length, bytes.data(), bytes.size());
  if (read != bytes.size()) {
    ReportLauncherError(L"Launch data is invalid: read %llu of its %lld bytes",
                        static_cast<unsigned long long>(read),
                        static_cast<long long>(length));
    return false;
  }
  *block = std::move(bytes);
  return true;
}

}  // namespace

bool ReadLaunchData(std::wstring_view path, LaunchInfo* launch_info) {
  const BinaryFile file(ToAbsoluteWindowsPath(path));
  if (!file.is_open()) {
    ReportLauncherError(L"Cannot open the binary to read launch data");
    return false;
  }
  std::string block;
  return ReadTail(file, &block) && ParseLaunchData(block, launch_info);
}

bool ParseLaunchData(std::string_view block, LaunchInfo* launch_info) {
  LaunchDataReader reader(block);
  LaunchDataEntry entry;
  for (;;) {
    switch (reader.Next(&entry)) {
      case LaunchDataReader::Result::kEnd:
        return true;
      case LaunchDataReader::Result::kNoEqualSign:
        ReportLauncherError(L"Cannot find equal symbol in line: %ls",
                            Shown(entry.text).c_str());
        return false;
      case LaunchDataReader::Result::kEmptyKey:
        ReportLauncherError(L"Key is empty string in line: %ls",
                            Shown(entry.text).c_str());
        return false;
      case LaunchDataReader::Result::kEntry:
        break;
    }
    std::string key(entry.key);
    if (launch_info->count(key) != 0) {
      ReportLauncherError(L"Duplicated launch info key: %ls",
                          Shown(key).c_str());
      return false;
    }
    launch_info->emplace(std::move(key), CstringToWstring(entry.value));
  }
}

}  // namespace kiln::launcher
