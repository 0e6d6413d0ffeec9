#include "launcher/launch_info.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/launch_data_reader.h"
#include "core/launch_data_tail.h"
#include "util/binary_file.h"
#include "util/encoding.h"
#include "util/messages.h"
#include "util/trace.h"
#include "util/windows_path.h"

namespace kiln::launcher {
namespace {

// Up to the last few bytes in front of an offset: the length field and,
// in a signed copy, the padding after it.
class BytesBefore {
 public:
  BytesBefore(const util::BinaryFile& file, int64_t end, int64_t count) {
    count = std::min(count, end);
    if (count > 0) {
      size_ = file.ReadAt(end - count, bytes_, static_cast<size_t>(count));
    }
  }
  std::string_view view() const { return {bytes_, size_}; }

 private:
  char bytes_[core::kLengthFieldSize + core::kMaxSigningPadding];
  size_t size_ = 0;
};

// Where the length field ends: the end of the file, or in front of the
// certificate table of a signed copy.
int64_t FindLengthFieldEnd(const util::BinaryFile& file, int64_t file_size) {
  char headers[core::kHeaderBytes];
  const size_t read = file.ReadAt(0, headers, sizeof headers);
  const std::optional<core::CertificateTable> table =
      core::FindCertificateTable({headers, read}, file_size);
  if (!table) return file_size;
  const BytesBefore before_table(
      file, table->offset, core::kLengthFieldSize + core::kMaxSigningPadding);
  return core::LengthFieldEnd(*table, before_table.view());
}

// Reads the block in front of the length field; false after a reported
// message. Only the tail is read, so the cost does not grow with the image.
bool ReadTail(const util::BinaryFile& file, std::string* block) {
  using Status = core::LaunchDataSpan::Status;
  const int64_t file_size = file.Size();
  const int64_t field_end = FindLengthFieldEnd(file, file_size);
  const BytesBefore field(file, field_end, core::kLengthFieldSize);
  const core::LaunchDataSpan span =
      core::LocateLaunchData(field_end, field.view());
  switch (span.status) {
    case Status::kTooShort:
      util::ReportLauncherError(
          "Launch data is invalid: the file is %lld bytes long, too short "
          "for the 8-byte length field",
          static_cast<long long>(file_size));
      return false;
    case Status::kFieldUnread:
      util::ReportLauncherError(
          "Launch data is invalid: cannot read its length");
      return false;
    case Status::kNoData:
      util::ReportLauncherError("No data appended, cannot launch anything!");
      return false;
    case Status::kNegative:
    case Status::kBeyondFile:
      util::ReportLauncherError(
          "Launch data is invalid: its length %lld is outside the %lld bytes "
          "in front of the length field",
          static_cast<long long>(span.length),
          static_cast<long long>(span.available));
      return false;
    case Status::kBlock:
      break;
  }
  util::Trace("launch data: # bytes at offset #, $", span.length, span.offset,
              field_end < file_size ? "signed copy" : "unsigned copy");
  std::string bytes(static_cast<size_t>(span.length), '\0');
  const size_t read = file.ReadAt(span.offset, bytes.data(), bytes.size());
  if (read != bytes.size()) {
    util::ReportLauncherError(
        "Launch data is invalid: read %llu of its %lld bytes",
        static_cast<unsigned long long>(read),
        static_cast<long long>(span.length));
    return false;
  }
  *block = std::move(bytes);
  return true;
}

}  // namespace

// A block holds about ten keys, each looked up once or twice: a search in
// order is as quick as a hash table's and has a small part of its code.
const std::wstring* FindLaunchInfo(const LaunchInfo& launch_info,
                                   std::string_view key) {
  for (const auto& [entry_key, value] : launch_info) {
    if (entry_key == key) return &value;
  }
  return nullptr;
}

bool ReadLaunchData(std::wstring_view path, LaunchInfo* launch_info) {
  const util::BinaryFile file(util::ToAbsoluteWindowsPath(path));
  if (!file.is_open()) {
    util::ReportLauncherError("Cannot open the binary to read launch data");
    return false;
  }
  std::string block;
  return ReadTail(file, &block) && ParseLaunchData(block, launch_info);
}

bool ParseLaunchData(std::string_view block, LaunchInfo* launch_info) {
  core::LaunchDataReader reader(block);
  core::LaunchDataEntry entry;
  for (;;) {
    switch (reader.Next(&entry)) {
      case core::LaunchDataReader::Result::kEnd:
        return true;
      case core::LaunchDataReader::Result::kNoEqualSign:
        util::ReportLauncherError("Cannot find equal symbol in line: %ls",
                                  util::ShownUtf8(entry.text).c_str());
        return false;
      case core::LaunchDataReader::Result::kEmptyKey:
        util::ReportLauncherError("Key is empty string in line: %ls",
                                  util::ShownUtf8(entry.text).c_str());
        return false;
      case core::LaunchDataReader::Result::kEntry:
        break;
    }
    if (util::TraceOn()) {
      util::Trace("entry: %", util::ShownUtf8(entry.text));
    }
    if (FindLaunchInfo(*launch_info, entry.key) != nullptr) {
      util::ReportLauncherError("Duplicated launch info key: %ls",
                                util::ShownUtf8(entry.key).c_str());
      return false;
    }
    launch_info->emplace_back(entry.key, util::CstringToWstring(entry.value));
  }
}

}  // namespace kiln::launcher
