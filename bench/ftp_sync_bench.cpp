// FTP synchronisation against the test server (tests/ftp_server.py, pyftpdlib on 127.0.0.1),
// side by side with the command-line tools on the same server in the same run:
// - one 1 GiB archive uploaded by SyncFTP and by "curl -T" (both with active data connections,
//   the client's default);
// - a folder of 1000 small files uploaded to an empty server folder, and a second run with
//   nothing changed, by SyncFTP and by "lftp mirror -R --only-newer".
// Each iteration starts from the same state: the server's copies are removed outside the timing.
// Needs the curl and lftp programs (a run without them reports those benchmarks as failed):
//   build/bench/quorvel_bench --benchmark_filter='UploadBig|SmallFiles'
// The files (1 GiB and 1000 small ones) are written once to the temporary folder and removed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "net/uFTP.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kBigSize = int64_t{1} << 30;
constexpr int kSmallFiles = 1000;

void WriteFile(const std::string& path, int64_t size, uint32_t seed) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block(1 << 20, '\0');
  for (int64_t written = 0; written < size;) {
    for (char& c : block) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 24);
    }
    const int64_t n = std::min<int64_t>(size - written, static_cast<int64_t>(block.size()));
    out.write(block.data(), n);
    written += n;
  }
}

// The test server over a root folder, with a 1 GiB archive and a folder of small files beside
// it; everything is removed when the benchmarks end.
class Setup {
 public:
  Setup() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    base_ = fs::temp_directory_path() / ("quorvel-bench-ftp-" + std::to_string(stamp));
    fs::create_directories(base_ / "root");
    fs::create_directories(base_ / "big");
    fs::create_directories(base_ / "small");
    WriteFile(Path("big/big.7z"), kBigSize, 1);
    for (int i = 0; i < kSmallFiles; ++i) {
      WriteFile(Path("small/file" + std::to_string(i) + ".7z"), 1000 + i * 7, i);
    }
    const std::string portFile = Path("port");
    const std::string command = "exec /usr/bin/python3 " QUORVEL_SOURCE_DIR
                                "/tests/ftp_server.py --max-seconds 3600 --root '" +
                                Path("root") + "' --port-file '" + portFile + "'";
    server_ = popen(command.c_str(), "w");
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream in(portFile);
      if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Setup() {
    if (server_ != nullptr) pclose(server_);
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  std::string Path(const std::string& name) const { return (base_ / name).string(); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }
  // Removes a folder of the server's.
  void Clear(const std::string& remoteFolder) const {
    std::error_code ec;
    fs::remove_all(base_ / "root" / remoteFolder, ec);
  }

 private:
  fs::path base_;
  std::FILE* server_ = nullptr;
  int port_ = 0;
};

Setup& TheSetup() {
  static Setup* setup = new Setup();
  return *setup;
}

bool Sync(const std::string& local, const std::string& remote) {
  TFTPClient client;
  client.SetHost(TheSetup().Host());
  client.SetUsername("tester");
  client.SetPassword("secret");
  return SyncFTP(local, remote, client, 0, 0, nullptr, tgUpload, false);
}

void Run(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

std::string CurlUpload(const std::string& file, const std::string& remotePath) {
  return "curl -s -S --ftp-port - --ftp-create-dirs -u tester:secret -T '" + file + "' ftp://" +
         TheSetup().Host() + "/" + remotePath;
}

std::string LftpMirror(const std::string& folder, const std::string& remote) {
  return "lftp -u tester,secret -p " + std::to_string(TheSetup().Port()) +
         " -e 'set ftp:passive-mode off; mirror -R --only-newer --no-perms " + folder + " /" +
         remote + "; quit' 127.0.0.1 >/dev/null";
}

void BM_UploadBig_SyncFTP(benchmark::State& state) {
  const Setup& setup = TheSetup();
  for (auto _ : state) {
    state.PauseTiming();
    setup.Clear("sync-big");
    state.ResumeTiming();
    if (!Sync(setup.Path("big/"), "sync-big")) state.SkipWithError("SyncFTP failed");
  }
  state.SetBytesProcessed(state.iterations() * kBigSize);
}

void BM_UploadBig_CurlT(benchmark::State& state) {
  const Setup& setup = TheSetup();
  for (auto _ : state) {
    state.PauseTiming();
    setup.Clear("curl-big");
    state.ResumeTiming();
    Run(state, CurlUpload(setup.Path("big/big.7z"), "curl-big/big.7z"));
  }
  state.SetBytesProcessed(state.iterations() * kBigSize);
}

// state.range(0): 0 for an empty server folder, 1 for a second run with nothing changed.
void BM_SmallFiles_SyncFTP(benchmark::State& state) {
  const Setup& setup = TheSetup();
  const std::string local = setup.Path("small/");
  if (state.range(0) == 1) Sync(local, "sync-small");
  for (auto _ : state) {
    if (state.range(0) == 0) {
      state.PauseTiming();
      setup.Clear("sync-small");
      state.ResumeTiming();
    }
    if (!Sync(local, "sync-small")) state.SkipWithError("SyncFTP failed");
  }
}

void BM_SmallFiles_LftpMirror(benchmark::State& state) {
  const Setup& setup = TheSetup();
  const std::string command = LftpMirror(setup.Path("small"), "lftp-small");
  if (state.range(0) == 1) Run(state, command);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      state.PauseTiming();
      setup.Clear("lftp-small");
      state.ResumeTiming();
    }
    Run(state, command);
  }
}

BENCHMARK(BM_UploadBig_SyncFTP)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadBig_CurlT)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallFiles_SyncFTP)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SmallFiles_LftpMirror)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
