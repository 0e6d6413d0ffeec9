// mark_cet_compatible FILE...: the build's post-link step that marks each PE
// file compatible with CET shadow stacks (cet_mark.h). Exit status 1, with
// the reason, when a file cannot be marked (it is left as it was) or cannot
// be written.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "hardening/cet_mark.h"

namespace {

bool ReadFile(const char* name, std::string* bytes) {
  std::ifstream file(name, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(file), {});
  return !file.bad() && file.is_open();
}

bool WriteFile(const char* name, const std::string& bytes) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return file.good();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string image;
    std::string fault = ReadFile(argv[i], &image)
                            ? kiln::hardening::MarkCetCompatible(&image)
                            : "cannot be read";
    if (fault.empty() && !WriteFile(argv[i], image))
      fault = "cannot be written";
    if (!fault.empty()) {
      std::cerr << "mark_cet_compatible: " << argv[i] << ": " << fault << "\n";
      return 1;
    }
  }
  return 0;
}
