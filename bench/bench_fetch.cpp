// Whole-process `velmora fetch --url` from an HTTP server on 127.0.0.1 that
// adds one day to a 6000-day history and recomputes the stream, beside its
// anchor: `velmora import --append` of the same CSV and then `velmora update`.
// The goal: fetch within 1.5 times the two. Each iteration starts from the
// same three files; BM_FetchRatio runs the two ways in turn and reports the
// ratio of their wall times (and of their processor times).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/fixtures.h"
#include "bench/process.h"
#include "engine/dates.h"

namespace {

namespace fs = std::filesystem;

// A minimal HTTP server on 127.0.0.1: every request gets the same CSV.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string body) {
    response_ = "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      size_t sent = 0;
      while (sent < response_.size()) {
        const ssize_t put = ::send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<size_t>(put);
      }
      ::close(client);
    }
  }

  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_all(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Weekdays from 2000-01-03 on, one per close.
std::vector<int> weekdays(size_t count) {
  std::vector<int> dates;
  int day = engine::days_from_civil(2000, 1, 3);
  while (dates.size() < count) {
    const int weekday = ((day % 7) + 11) % 7;  // 0 Monday (1970-01-01 was a Thursday)
    if (weekday < 5) dates.push_back(day);
    ++day;
  }
  return dates;
}

// A data folder (in memory where there is /dev/shm: both ways sync what they
// write) holding a 6000-day history with its dates, the sample map and the
// stream; the CSV of its last ten days and one new day, as day.csv.
struct Folder {
  fs::path dir;
  std::string csv;
  std::string files[3];  // djia.dat, djia.dates, maph30.prd as made
  static constexpr const char* kNames[3] = {"djia.dat", "djia.dates", "maph30.prd"};

  explicit Folder(const std::string& name) {
    const fs::path root = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir = root / ("velmora-bench-" + std::to_string(getpid()) + "-" + name);
    fs::create_directories(dir);
    const engine::DayArrays days = bench::full_history();
    const std::vector<int> dates = weekdays(engine::kDays + 1);
    std::string history = "Date,Close\n";
    char row[64];
    for (int d = 0; d < engine::kDays; ++d) {
      std::snprintf(row, sizeof row, "%s,%.2f\n", engine::iso_date(dates[static_cast<size_t>(d)]).c_str(),
                    static_cast<double>(days.p[static_cast<size_t>(d)]));
      history += row;
      if (d >= engine::kDays - 10) csv += row;
    }
    std::snprintf(row, sizeof row, "%s,%.2f\n", engine::iso_date(dates.back()).c_str(),
                  static_cast<double>(days.p[engine::kDays - 1]) * 1.001);
    csv = "Date,Close\n" + csv + row;
    write_all(dir / "history.csv", history);
    write_all(dir / "day.csv", csv);
    fs::copy_file(std::string(VELMORA_SOURCE_DIR) + "/data/maphc30.map", dir / "maphc30.map",
                  fs::copy_options::overwrite_existing);
    ok = bench::run_in(dir, VELMORA_BINARY, {"import", "history.csv"}) &&
         bench::run_in(dir, VELMORA_BINARY, {"update"});
    for (int i = 0; i < 3; ++i) files[i] = read_all(dir / kNames[i]);
  }
  ~Folder() { fs::remove_all(dir); }
  void restore() const {
    for (int i = 0; i < 3; ++i) write_all(dir / kNames[i], files[i]);
  }
  bool ok = false;
};

bool run_fetch(const Folder& folder, const std::string& url) {
  return bench::run_in(folder.dir, VELMORA_BINARY, {"fetch", "--url", url.c_str()});
}
// No proxy from the environment between the program and the server.
void loopback_only() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  ::setenv("no_proxy", "127.0.0.1", 1);
}

void BM_FetchRatio(benchmark::State& state) {
  loopback_only();
  const Folder fetch_folder("fetch"), import_folder("import");
  if (!fetch_folder.ok || !import_folder.ok) {
    state.SkipWithError("making the 6000-day history failed");
    return;
  }
  LoopbackServer server(fetch_folder.csv);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/day.csv";
  using Clock = std::chrono::steady_clock;
  double fetch_s = 0, import_s = 0, fetch_cpu_s = 0, import_cpu_s = 0, import_alone_s = 0;
  for (auto _ : state) {
    fetch_folder.restore();
    import_folder.restore();
    const auto t0 = Clock::now();
    if (!run_fetch(fetch_folder, url)) state.SkipWithError("velmora fetch failed");
    const auto t1 = Clock::now();
    fetch_cpu_s += bench::last_cpu_s;
    if (!bench::run_in(import_folder.dir, VELMORA_BINARY, {"import", "--append", "day.csv"})) {
      state.SkipWithError("velmora import --append failed");
    }
    import_cpu_s += bench::last_cpu_s;
    import_alone_s += std::chrono::duration<double>(Clock::now() - t1).count();
    if (!bench::run_in(import_folder.dir, VELMORA_BINARY, {"update"})) state.SkipWithError("velmora update failed");
    import_cpu_s += bench::last_cpu_s;
    const auto t2 = Clock::now();
    fetch_s += std::chrono::duration<double>(t1 - t0).count();
    import_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fetch_ms"] = fetch_s * 1e3 / n;
  state.counters["import_update_ms"] = import_s * 1e3 / n;
  state.counters["ratio"] = import_s > 0 ? fetch_s / import_s : 0;
  state.counters["cpu_ratio"] = import_cpu_s > 0 ? fetch_cpu_s / import_cpu_s : 0;
  // import --append now recomputes the stream itself: fetch against it alone too.
  state.counters["ratio_to_import"] = import_alone_s > 0 ? fetch_s / import_alone_s : 0;
  // Both ways must have come to the same files.
  for (const char* name : Folder::kNames) {
    if (read_all(fetch_folder.dir / name) != read_all(import_folder.dir / name)) {
      state.SkipWithError((std::string(name) + " differs between fetch and import + update").c_str());
    }
  }
}
BENCHMARK(BM_FetchRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
