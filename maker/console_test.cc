#include "maker/console.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/scoped_temp_dir.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kiln::maker {
namespace {

using ::testing::StartsWith;

// A stream on a file of a test's folder, closed when it goes.
class Stream {
 public:
  Stream(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::string narrow(mode);
    file_ = _wfopen(path.c_str(),
                    std::wstring(narrow.begin(), narrow.end()).c_str());
#else
    file_ = std::fopen(path.c_str(), mode);
#endif
    if (file_ == nullptr) ADD_FAILURE() << "cannot open " << path;
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    if (file_ != nullptr) std::fclose(file_);
  }
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
};

std::string Content(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(ConsoleTest, ShownTextComesBeforeWhatIsSaidOfIt) {
  // Both streams append to one file, as when a shell sends both to one
  // place; the error stream is unbuffered, as standard error is.
  test::ScopedTempDir dir;
  const std::filesystem::path both = dir.Join("both");
  const Stream out(both, "ab");
  const Stream err(both, "ab");
  std::setvbuf(err.get(), nullptr, _IONBF, 0);
  Console console(out.get(), err.get());
  console.Out("a=1\n");
  console.Warning("of a");
  console.Out("b=2\n");
  console.Error("of b");
  console.Note("last");
  EXPECT_EQ(console.Finish(kExitSuccess), kExitSuccess);
  EXPECT_EQ(Content(both),
            "a=1\n"
            "launcher-maker: warning: of a\n"
            "b=2\n"
            "launcher-maker: error: of b\n"
            "launcher-maker: note: last\n");
}

TEST(ConsoleTest, ARunWhoseTextIsLostFails) {
  const struct {
    const char* name;
    int exit_code;
    bool out_lost;
    bool err_lost;
    int finished;
  } kCases[] = {
      {"all written", kExitSuccess, false, false, kExitSuccess},
      {"all written, usage error", kExitUsage, false, false, kExitUsage},
      {"output lost", kExitSuccess, true, false, kExitFailure},
      {"output lost, usage error", kExitUsage, true, false, kExitFailure},
      {"messages lost", kExitSuccess, false, true, kExitFailure},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::ScopedTempDir dir;
    // A stream opened only to read takes no text: its writes fail.
    std::ofstream(dir.Join("out"));
    std::ofstream(dir.Join("err"));
    const Stream out(dir.Join("out"), c.out_lost ? "rb" : "wb");
    const Stream err(dir.Join("err"), c.err_lost ? "rb" : "wb");
    {
      Console console(out.get(), err.get());
      console.Out("shown\n");
      console.Warning("said");
      EXPECT_EQ(console.Finish(c.exit_code), c.finished);
    }
    std::fflush(err.get());
    const std::string said = Content(dir.Join("err"));
    if (c.err_lost) {
      EXPECT_EQ(said, "");
    } else if (c.out_lost) {
      EXPECT_THAT(said, StartsWith("launcher-maker: warning: said\n"
                                   "launcher-maker: error: cannot write to "
                                   "standard output: "));
    } else {
      EXPECT_EQ(said, "launcher-maker: warning: said\n");
    }
  }
}

// A reader that stopped reading (show | head -1): exit status 1, nothing
// said. The write end of a pipe whose read end is closed fails with EPIPE.
TEST(ConsoleTest, AClosedPipeEndsTheRunWithOneAndNoMessage) {
  int ends[2];
#ifdef _WIN32
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
  _close(ends[0]);
  std::FILE* out = _fdopen(ends[1], "wb");
#else
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  std::FILE* out = fdopen(ends[1], "wb");
  // What the tool does at its start; the test program keeps it.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  ASSERT_NE(out, nullptr);
  test::ScopedTempDir dir;
  const Stream err(dir.Join("err"), "wb");
  Console console(out, err.get());
  console.Out(std::string(100000, 'x'));
  EXPECT_EQ(console.Finish(kExitSuccess), kExitFailure);
  std::fclose(out);
  std::fflush(err.get());
  EXPECT_EQ(Content(dir.Join("err")), "");
}

}  // namespace
}  // namespace kiln::maker
