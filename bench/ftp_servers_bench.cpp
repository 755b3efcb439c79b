// SyncFTP beside "lftp mirror -R --only-newer" on the FTP servers admins run, all on 127.0.0.1
// and started by the benchmark: pyftpdlib (tests/ftp_server.py), ProFTPD 1.3.8 with MLSD and LIST
// only (tests/FtpProftpdServer.h, needs root) and vsftpd 3.0.3 (bench/vsftpd.sh), pyftpdlib and
// vsftpd also with active data connections refused. Cases: a first run of 300 and 3000 small
// archives into an empty folder, and a run with nothing changed; with active connections
// refused also a first run of 20 archives, which shows stalls of the passive data connection.
//   build/bench/quorvel_bench --benchmark_filter=Servers
//   QUORVEL_BENCH_REPS=5 (repetitions per case), QUORVEL_BENCH_REPS_3000=2 (with 3000 files)
// Each repetition runs the clients one after the other, each time starting with another, so that
// the load of a shared machine falls on all alike. Clients: q Quorvel, l lftp, and on first runs
// t lftp with temporary names (xfer:use-temp-file: it sends each file under a temporary name and
// renames it, the nearest lftp has to the replace protocol). The counters are medians in seconds
// with the spread (x_med, x_min, x_max), the server's processor time per run (x_srvcpu: where it
// nears x_med, the server is the bound), the median of Quorvel's time over each other client's
// per repetition (q/l, q/t), and the FTP commands per uploaded file of each client's first run,
// taken from the server's log (the label lists them by command).
//   QUORVEL_BENCH_CONNECTIONS=n: Quorvel's connections at once (default 4), to compare.
//   QUORVEL_BENCH_ONE_LOOP=1: pyftpdlib's own one-loop server instead of one thread a client. Where active connections work, both clients use them (the
// default of Quorvel; "set ftp:passive-mode off" for lftp); where refused, Quorvel goes over to
// passive ones on its own and lftp uses them from the start.
// Arguments: (server, files, 0 first run | 1 no-change run); servers in kServers.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FtpProftpdServer.h"
#include "SmallArchives.h"
#include "TestSupport.h"
#include "net/uFTP.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProftpdServer;

enum class Kind { Pyftpdlib, Proftpd, Vsftpd };

struct ServerSpec {
  const char* Name;
  Kind Type;
  bool Facts;       // MLSD/MLST offered
  bool RefusePort;  // active data connections refused
};

constexpr ServerSpec kServers[] = {
    {"pyftpdlib", Kind::Pyftpdlib, true, false},  {"pyftpdlib-pasv", Kind::Pyftpdlib, true, true},
    {"proftpd-mlsd", Kind::Proftpd, true, false}, {"proftpd-list", Kind::Proftpd, false, false},
    {"vsftpd", Kind::Vsftpd, false, false},       {"vsftpd-pasv", Kind::Vsftpd, false, true},
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The command's output; ok (when given) tells whether it exited with 0.
std::string Shell(const std::string& command, bool* ok = nullptr) {
  std::string out;
  bool done = false;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    done = pclose(pipe) == 0;
  }
  if (ok != nullptr) *ok = done;
  return out;
}

// One running server with its served folder and the log of the commands it received.
class Server {
 public:
  Server(const ServerSpec& spec, const fs::path& base) : spec_(spec), base_(base) {
    fs::create_directories(base_ / "root");
    if (spec.Type == Kind::Pyftpdlib) StartPyftpdlib();
    if (spec.Type == Kind::Vsftpd) StartVsftpd();
    if (spec.Type == Kind::Proftpd) {
      ProftpdServer::Options options;
      options.Root = (base_ / "root").string();
      options.Facts = spec.Facts;
      options.MaxSeconds = 7200;
      proftpd_ = std::make_unique<ProftpdServer>(options);
      if (proftpd_->Running()) {
        const std::string host = proftpd_->Host();
        port_ = std::stoi(host.substr(host.find(':') + 1));
      }
    }
  }
  ~Server() {
    if (pyftpdlib_ != nullptr) pclose(pyftpdlib_);
    if (spec_.Type == Kind::Vsftpd) Shell(Script() + " stop '" + (base_ / "state").string() + "'");
  }

  bool Running() const { return port_ != 0; }
  int Port() const { return port_; }
  std::string User() const {
    if (spec_.Type == Kind::Vsftpd) return "anonymous";
    return spec_.Type == Kind::Proftpd ? ProftpdServer::kUser : "tester";
  }
  std::string Password() const {
    if (spec_.Type == Kind::Vsftpd) return "bench@";
    return spec_.Type == Kind::Proftpd ? ProftpdServer::kPassword : "secret";
  }
  // vsftpd lets anonymous users write only below its read-only root.
  std::string Remote(const std::string& name) const {
    return spec_.Type == Kind::Vsftpd ? "w/" + name : name;
  }
  // Moves the folder out of the server's root rather than deleting it: pyftpdlib's threaded
  // server changes the working folder of its whole process for a CWD, so the folder of another
  // client's last CWD may be its working folder; deleted, every later CWD fails ("Errno 2") and
  // the server drops the connection. The moved folders go with the rest at the end.
  void Clear(const std::string& name) {
    const fs::path folder = base_ / "root" / Remote(name);
    std::error_code ec;
    if (!fs::exists(folder, ec)) return;
    fs::create_directories(base_ / "cleared", ec);
    fs::rename(folder, base_ / "cleared" / std::to_string(++cleared_), ec);
    if (ec) fs::remove_all(folder, ec);
  }
  // The processor time the server has spent so far, in seconds, its sessions' processes included
  // once they have ended (ProFTPD and vsftpd fork one per session and reap it); -1 where unknown.
  double CpuSeconds() const {
    const std::string pattern = spec_.Type == Kind::Proftpd ? "-x proftpd"
                                : spec_.Type == Kind::Vsftpd
                                    ? "-f '" + (base_ / "state" / "vsftpd.conf").string() + "'"
                                    : "-f '" + (base_ / "root").string() + "'";
    const int pid = std::atoi(Shell("pgrep -o " + pattern).c_str());
    std::istringstream stat(ReadAll("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    // Fields 14-17: utime, stime, cutime, cstime (after the name, which holds no blank here).
    double ticks = 0;
    for (int i = 1; i <= 17 && stat >> field; ++i) {
      if (i >= 14) ticks += std::atof(field.c_str());
    }
    return pid > 0 ? ticks / static_cast<double>(sysconf(_SC_CLK_TCK)) : -1;
  }

  // The commands received so far, one verb a line.
  std::vector<std::string> Commands() const {
    std::vector<std::string> verbs;
    std::istringstream lines(Log());
    const std::string vsftpdMark = "FTP command: Client \"127.0.0.1\", \"";
    for (std::string line; std::getline(lines, line);) {
      std::string command;
      const size_t arrow = line.find("] <- ");  // pyftpdlib: "...-[user] <- COMMAND"
      if (line.rfind("<- ", 0) == 0) command = line.substr(3);
      if (line.rfind("DEBUG:pyftpdlib:", 0) == 0 && arrow != std::string::npos) {
        command = line.substr(arrow + 5);
      }
      const size_t at = line.find(vsftpdMark);
      if (at != std::string::npos) command = line.substr(at + vsftpdMark.size());
      if (command.empty()) continue;
      verbs.push_back(command.substr(0, command.find_first_of(" \"")));
    }
    return verbs;
  }

 private:
  std::string Script() const { return QUORVEL_SOURCE_DIR "/bench/vsftpd.sh"; }
  std::string Log() const {
    if (spec_.Type == Kind::Proftpd) return proftpd_->Log();
    if (spec_.Type == Kind::Vsftpd) return ReadAll((base_ / "state" / "vsftpd.log").string());
    return ReadAll((base_ / "commands.log").string());
  }

  void StartPyftpdlib() {
    const std::string portFile = (base_ / "port").string();
    std::string command = "exec /usr/bin/python3 " QUORVEL_SOURCE_DIR
                          "/tests/ftp_server.py --max-seconds 7200 --root '" +
                          (base_ / "root").string() + "' --port-file '" + portFile + "' --log '" +
                          (base_ / "commands.log").string() + "'";
    if (spec_.RefusePort) command += " --refuse-port";
    if (std::getenv("QUORVEL_BENCH_ONE_LOOP") != nullptr) command += " --one-loop";
    pyftpdlib_ = popen(command.c_str(), "w");
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream in(portFile);
      if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void StartVsftpd() {
    std::string command = Script() + " start '" + (base_ / "state").string() + "' '" +
                          (base_ / "root").string() + "'";
    if (spec_.RefusePort) command += " --refuse-port";
    port_ = std::atoi(Shell(command).c_str());
  }

  ServerSpec spec_;
  fs::path base_;
  std::FILE* pyftpdlib_ = nullptr;
  std::unique_ptr<ProftpdServer> proftpd_;
  int port_ = 0;
  int cleared_ = 0;
};

// The local folders of small archives and the servers, started when first asked for.
class Setup {
 public:
  Setup() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    base_ = fs::temp_directory_path() / ("quorvel-bench-servers-" + std::to_string(stamp));
    for (const int files : {20, 300, 3000}) {
      bench::WriteSmallArchives(Local(files), files);
    }
  }
  ~Setup() {
    for (auto& server : servers_) server.reset();
    // QUORVEL_BENCH_KEEP=1 keeps the servers' folders and logs for a look afterwards.
    if (std::getenv("QUORVEL_BENCH_KEEP") != nullptr) return;
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  std::string Local(int files) const {
    return (base_ / ("small" + std::to_string(files))).string();
  }
  Server& TheServer(size_t index) {
    if (!servers_[index]) {
      servers_[index] =
          std::make_unique<Server>(kServers[index], base_ / ("server" + std::to_string(index)));
    }
    return *servers_[index];
  }

 private:
  fs::path base_;
  std::unique_ptr<Server> servers_[std::size(kServers)];
};

// Destroyed at exit, which stops the servers and removes the folders.
Setup& TheSetup() {
  static Setup setup;
  return setup;
}

bool RunQuorvel(const Server& server, const std::string& local, const std::string& remote) {
  TFTPClient client;
  client.SetHost("127.0.0.1:" + std::to_string(server.Port()));
  client.SetUsername(server.User());
  client.SetPassword(server.Password());
  TSyncPolicy policy;
  policy.Retries = 0;
  // QUORVEL_BENCH_CONNECTIONS: connections at once, to compare with the default.
  if (const char* value = std::getenv("QUORVEL_BENCH_CONNECTIONS"); value != nullptr) {
    policy.Connections = std::max(1, std::atoi(value));
  }
  TSyncFTPReport report;
  if (SyncFTP(local + "/", server.Remote(remote), client, policy, nullptr, tgUpload, false,
              &report)) {
    return true;
  }
  std::fprintf(stderr, "Quorvel: %s\n", report.LastError.c_str());
  return false;
}

// tempNames: lftp's own safe mode, each file sent under a temporary name and then renamed, the
// nearest lftp comes to the replace protocol.
bool RunLftp(const Server& server, bool passive, const std::string& local,
             const std::string& remote, bool tempNames = false) {
  const std::string command = "lftp -u '" + server.User() + "," + server.Password() + "' -p " +
                              std::to_string(server.Port()) + " -e 'set ftp:passive-mode " +
                              (passive ? "on" : "off") + "; set xfer:use-temp-file " +
                              (tempNames ? "on" : "off") +
                              "; set net:max-retries 2; mirror -R --only-newer --no-perms " +
                              local + " /" + server.Remote(remote) + "; quit' 127.0.0.1 2>&1";
  bool ok = false;
  const std::string output = Shell(command, &ok);
  if (!ok) std::fprintf(stderr, "lftp: %s\n", output.c_str());
  return ok;
}

size_t Discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// The least a run with nothing to upload asks of the server: a log-in and one listing of the
// folder (MLSD where offered, else LIST), over libcurl in this process as Quorvel's runs are.
// Where this floor takes more than half of lftp's time, no client gets a no-change run under
// 0.5x lftp on that server.
bool RunFloor(const Server& server, bool facts, bool passive, const std::string& remote) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  CURL* curl = initialised ? curl_easy_init() : nullptr;
  if (curl == nullptr) return false;
  const std::string url =
      "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/" + server.Remote(remote) + "/";
  const std::string login = server.User() + ":" + server.Password();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERPWD, login.c_str());
  if (facts) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "MLSD");
  if (!passive) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) std::fprintf(stderr, "floor: %s\n", curl_easy_strerror(code));
  return code == CURLE_OK;
}

double Seconds(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Spread {
  double Median = 0, Min = 0, Max = 0, Mean = 0;
};

Spread Summary(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  double sum = 0;
  for (const double value : values) sum += value;
  return {median, values.front(), values.back(), sum / static_cast<double>(n)};
}

// The commands of one run: per uploaded file, and by verb.
struct CommandCount {
  double PerFile = 0;
  std::string ByVerb;
};

CommandCount CountSince(const Server& server, size_t before, int files) {
  const std::vector<std::string> verbs = server.Commands();
  std::map<std::string, int> counts;
  for (size_t i = before; i < verbs.size(); ++i) ++counts[verbs[i]];
  CommandCount result;
  result.PerFile = static_cast<double>(verbs.size() - before) / files;
  for (const auto& [verb, count] : counts) {
    result.ByVerb += verb + "=" + std::to_string(count) + " ";
  }
  return result;
}

int Repetitions(int files) {
  const char* value = std::getenv("QUORVEL_BENCH_REPS");
  const int reps = value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 5;
  const char* large = std::getenv("QUORVEL_BENCH_REPS_3000");
  return files >= 3000 ? (large != nullptr && std::atoi(large) > 0 ? std::atoi(large) : 2) : reps;
}

// The clients side by side: Quorvel, lftp, on first runs lftp with temporary names, and on
// no-change runs the floor (f: a log-in and one listing).
struct Client {
  using Runner =
      std::function<bool(const Server&, const std::string& local, const std::string& remote)>;
  Client(const char* tag, Runner run) : Tag(tag), Run(std::move(run)) {}

  const char* Tag;  // q, l, t, f
  Runner Run;
  std::vector<double> Seconds;
  std::vector<double> Ratio;  // Quorvel's time over this one's, per repetition
  CommandCount Commands;
  std::vector<double> ServerCpu;  // the server's processor time for this client's runs
};

// Every data connection leaves a socket in TIME-WAIT for a minute, and a run of 3000 files makes
// 3000 of them: a few such runs in a row use up the local ports (28232 by default), and whichever
// client comes next waits for ports. Each run starts once most have drained.
void WaitForFreePorts() {
  for (int second = 0; second < 70; ++second) {
    if (std::atoi(Shell("ss -Htan state time-wait | wc -l").c_str()) < 12000) return;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

void Report(benchmark::State& state, const std::vector<Client>& clients, const char* name) {
  std::string label = name;
  for (const Client& client : clients) {
    const std::string tag = client.Tag;
    const Spread spread = Summary(client.Seconds);
    state.counters[tag + "_med"] = spread.Median;
    state.counters[tag + "_min"] = spread.Min;
    state.counters[tag + "_max"] = spread.Max;
    state.counters[tag + "_cmd/file"] = client.Commands.PerFile;
    state.counters[tag + "_srvcpu"] = Summary(client.ServerCpu).Median;
    if (tag != "q") state.counters["q/" + tag] = Summary(client.Ratio).Median;
    label += " | " + tag + ": " + client.Commands.ByVerb;
  }
  state.SetLabel(label);
}

void BM_Servers(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  const int files = static_cast<int>(state.range(1));
  const bool again = state.range(2) == 1;
  const ServerSpec& spec = kServers[index];
  state.SetLabel(spec.Name);
  if (spec.Type == Kind::Proftpd && !ProftpdServer::Unavailable().empty()) {
    state.SkipWithError(ProftpdServer::Unavailable().c_str());
    return;
  }
  Server& server = TheSetup().TheServer(index);
  if (!server.Running()) {
    state.SkipWithError("the server did not start");
    return;
  }
  const std::string local = TheSetup().Local(files);
  const bool passive = spec.RefusePort;
  std::vector<Client> clients;
  clients.emplace_back("q", RunQuorvel);
  clients.emplace_back("l", [passive](const Server& s, const std::string& from,
                                      const std::string& to) {
    return RunLftp(s, passive, from, to);
  });
  if (!again) {
    clients.emplace_back("t", [passive](const Server& s, const std::string& from,
                                        const std::string& to) {
      return RunLftp(s, passive, from, to, true);
    });
  } else {
    // The floor lists the folder Quorvel's first run filled.
    clients.emplace_back("f", [passive, &spec, files](const Server& s, const std::string&,
                                                      const std::string&) {
      return RunFloor(s, spec.Facts, passive, "q" + std::to_string(files));
    });
  }
  const auto remote = [files](const Client& client) {
    return std::string(client.Tag) + std::to_string(files);
  };
  for (auto _ : state) {
    for (int rep = 0; rep < Repetitions(files); ++rep) {
      for (Client& client : clients) {
        if (!again || rep == 0) server.Clear(remote(client));
        if (again && rep == 0 && !client.Run(server, local, remote(client))) {
          state.SkipWithError((std::string("a first run failed: ") + client.Tag).c_str());
          return;
        }
      }
      std::vector<double> seconds(clients.size());
      for (size_t turn = 0; turn < clients.size(); ++turn) {
        // Each repetition starts with another client, so that the load of a shared machine
        // falls on all alike.
        const size_t which = (turn + static_cast<size_t>(rep)) % clients.size();
        Client& client = clients[which];
        // ProFTPD's master pauses 0.4 s after a session ends before it greets the next one
        // (two 200 ms sleeps after SIGCHLD, seen with strace): that pause belongs to neither
        // client, so each run starts after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        WaitForFreePorts();
        const size_t before = server.Commands().size();
        const double cpuBefore = server.CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (!client.Run(server, local, remote(client))) {
          state.SkipWithError((std::string("a run failed: ") + client.Tag).c_str());
          return;
        }
        seconds[which] = Seconds(start);
        // The sessions end and are reaped a moment after the client has gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        client.ServerCpu.push_back(server.CpuSeconds() - cpuBefore);
        if (rep == 0) client.Commands = CountSince(server, before, files);
      }
      for (size_t i = 0; i < clients.size(); ++i) {
        clients[i].Seconds.push_back(seconds[i]);
        clients[i].Ratio.push_back(seconds[0] / seconds[i]);
      }
    }
  }
  Report(state, clients, spec.Name);
}

void ServerCases(benchmark::internal::Benchmark* b) {
  for (size_t server = 0; server < std::size(kServers); ++server) {
    // 20 files show the stall of passive data connections.
    if (kServers[server].RefusePort) b->Args({static_cast<int64_t>(server), 20, 0});
    for (const int files : {300, 3000}) {
      for (const int again : {0, 1}) b->Args({static_cast<int64_t>(server), files, again});
    }
  }
  b->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

BENCHMARK(BM_Servers)->Apply(ServerCases);

}  // namespace
