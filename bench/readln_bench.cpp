// Reading the lines of a 200 MB text file: TFile::Readln side by side with std::getline on an
// std::ifstream of the same file, in one run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/uFile.h"

namespace {

// The size is decimal 200 MB. The writer stops after the first 1000-line block that reaches it, so
// the file is slightly larger, and Size() reports the real byte count.
constexpr int64_t kFileSize = 200LL * 1000 * 1000;

// The test file, written once per run into the system's temporary folder and removed at exit.
class TextFile {
 public:
  TextFile() {
    path_ = (std::filesystem::temp_directory_path() / "quorvel-bench-lines.txt").string();
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    std::string block;
    uint32_t seed = 12345;
    int64_t written = 0;
    while (written < kFileSize) {
      block.clear();
      for (int line = 0; line < 1000; ++line) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = 10 + (seed >> 16) % 110;  // 10..119 bytes, mean about 65
        for (size_t i = 0; i < length; ++i) block += static_cast<char>('a' + (i * 7 + line) % 26);
        // Every fourth line ends in CR LF and the rest in LF, so both readers meet both line ends.
        // std::getline in binary mode keeps the CR in its line.
        block += line % 4 == 0 ? "\r\n" : "\n";
      }
      out << block;
      written += static_cast<int64_t>(block.size());
    }
    size_ = written;
  }
  ~TextFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  const std::string& Path() const { return path_; }
  int64_t Size() const { return size_; }

 private:
  std::string path_;
  int64_t size_ = 0;
};

const TextFile& File() {
  // As a function-local static, the file is written when the first benchmark asks for it, and its
  // destructor removes it at exit.
  static const TextFile file;
  return file;
}

void ReadWithTFile(benchmark::State& state, TFileCharset charset) {
  const TextFile& text = File();
  for (auto _ : state) {
    TFile file;
    file.DefaultCharset = charset;
    // A failed open ends the benchmark with an error instead of timing an empty loop.
    if (!file.Open(text.Path(), fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN)) {
      state.SkipWithError("cannot open");
      return;
    }
    std::string line;
    int64_t lines = 0;
    while (file.Readln(line)) ++lines;
    // Keeps the line count alive so the reading loop is not optimised away.
    benchmark::DoNotOptimize(lines);
    file.Close(true, false);
  }
  // Bytes per iteration are the file's written size, so all three benchmarks report comparable
  // rates.
  state.SetBytesProcessed(state.iterations() * text.Size());
}

void BM_TFileReadlnAnsi(benchmark::State& state) {
  ReadWithTFile(state, fcAnsi);
}
void BM_TFileReadlnUtf8(benchmark::State& state) {
  ReadWithTFile(state, fcUTF8);
}

void BM_IfstreamGetline(benchmark::State& state) {
  const TextFile& text = File();
  for (auto _ : state) {
    std::ifstream in(text.Path(), std::ios::binary);
    std::string line;
    int64_t lines = 0;
    while (std::getline(in, line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * text.Size());
}

}  // namespace

BENCHMARK(BM_IfstreamGetline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TFileReadlnAnsi)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TFileReadlnUtf8)->Unit(benchmark::kMillisecond)->Iterations(5);
