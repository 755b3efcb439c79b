// FTP synchronisation of many small files against a real ProFTPD (tests/FtpProftpdServer.h, run
// as root), LIST only and with MLSD, side by side with "lftp mirror -R --only-newer" on the same
// server in the same run (both with active data connections, the client's default):
// - 300 and 3000 small files uploaded into an empty server folder (first run);
// - the same again with nothing changed (no-change run).
// Each first-run iteration starts from an empty server folder, emptied outside the timing.
//   build/bench/quorvel_bench --benchmark_filter=Proftpd
// Arguments: (files, 0 first run | 1 no-change run, 0 LIST only | 1 MLSD).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FtpProftpdServer.h"
#include "SmallArchives.h"
#include "TestSupport.h"
#include "net/uFTP.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProftpdServer;

// Two servers over one served folder each, and local folders of 300 and 3000 small files.
class ProftpdSetup {
 public:
  ProftpdSetup() {
    for (const int files : {300, 3000}) {
      bench::WriteSmallArchives(Local(files), files);
    }
    for (const bool mlsd : {false, true}) {
      ProftpdServer::Options options;
      options.Root = served_[mlsd].Folder();
      options.Facts = mlsd;
      options.MaxSeconds = 3600;
      servers_[mlsd] = std::make_unique<ProftpdServer>(options);
    }
  }

  std::string Local(int files) const { return local_.Path("small" + std::to_string(files)); }
  const ProftpdServer& Server(bool mlsd) const { return *servers_[mlsd]; }
  void Clear(bool mlsd, const std::string& remote) const {
    std::error_code ec;
    fs::remove_all(served_[mlsd].Path(remote), ec);
  }

 private:
  testsupport::ScopedTempDir local_;
  testsupport::ScopedTempDir served_[2];
  std::unique_ptr<ProftpdServer> servers_[2];
};

ProftpdSetup& TheSetup() {
  static ProftpdSetup* setup = new ProftpdSetup();
  return *setup;
}

bool Sync(bool mlsd, const std::string& local, const std::string& remote) {
  TFTPClient client;
  client.SetHost(TheSetup().Server(mlsd).Host());
  client.SetUsername(ProftpdServer::kUser);
  client.SetPassword(ProftpdServer::kPassword);
  return SyncFTP(local + "/", remote, client, 0, 0, nullptr, tgUpload, false);
}

std::string LftpMirror(bool mlsd, const std::string& local, const std::string& remote) {
  const std::string host = TheSetup().Server(mlsd).Host();
  const std::string port = host.substr(host.find(':') + 1);
  return std::string("lftp -u ") + ProftpdServer::kUser + "," + ProftpdServer::kPassword + " -p " +
         port + " -e 'set ftp:passive-mode off; mirror -R --only-newer --no-perms " + local + " /" +
         remote + "; quit' 127.0.0.1 >/dev/null";
}

// One benchmark body for both clients: run does one synchronisation of local to remote.
template <class Run>
void Measure(benchmark::State& state, const std::string& remote, Run run) {
  const std::string why = ProftpdServer::Unavailable();
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const int files = static_cast<int>(state.range(0));
  const bool again = state.range(1) == 1;
  const bool mlsd = state.range(2) == 1;
  const std::string name = remote + std::to_string(files) + (mlsd ? "m" : "l");
  const ProftpdSetup& setup = TheSetup();
  if (again && !run(mlsd, setup.Local(files), name)) state.SkipWithError("the first run failed");
  for (auto _ : state) {
    if (!again) {
      state.PauseTiming();
      setup.Clear(mlsd, name);
      state.ResumeTiming();
    }
    if (!run(mlsd, setup.Local(files), name)) state.SkipWithError("the run failed");
  }
}

void BM_Proftpd_SyncFTP(benchmark::State& state) {
  Measure(state, "sync", &Sync);
}

void BM_Proftpd_LftpMirror(benchmark::State& state) {
  Measure(state, "lftp", [](bool mlsd, const std::string& local, const std::string& remote) {
    return std::system(LftpMirror(mlsd, local, remote).c_str()) == 0;
  });
}

void Cases(benchmark::internal::Benchmark* b) {
  for (const int mlsd : {0, 1}) {
    for (const int files : {300, 3000}) {
      for (const int again : {0, 1}) b->Args({files, again, mlsd});
    }
  }
  b->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Proftpd_SyncFTP)->Apply(Cases);
BENCHMARK(BM_Proftpd_LftpMirror)->Apply(Cases);

}  // namespace
