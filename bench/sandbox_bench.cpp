// The local marketplace must start in well under a second and serve a
// 1000-item shop without becoming the bottleneck of listing benchmarks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "net/http.h"
#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
using lanshan::sandbox::Sandbox;
using lanshan::sandbox::SandboxOptions;

fs::path benchHome(const char* name) {
  return fs::temp_directory_path() / (std::string("lanshan-bench-") + name + "-" + std::to_string(::getpid()));
}

// Certificates, ports, services file: everything up to the first request.
void BM_SandboxStartAndStop(benchmark::State& state) {
  const fs::path home = benchHome("start");
  for (auto _ : state) {
    Sandbox sandbox(SandboxOptions{home, 1, 4, 30});
    if (!sandbox.start()) state.SkipWithError("sandbox did not start");
    sandbox.stop();
  }
  fs::remove_all(home);
}
BENCHMARK(BM_SandboxStartAndStop)->Unit(benchmark::kMillisecond);

// Every search page of a 1000-item shop over HTTPS, through the program's runner.
void BM_ThousandItemShopPages(benchmark::State& state) {
  const fs::path home = benchHome("shop");
  Sandbox sandbox(SandboxOptions{home, 1, 1, 1000});
  if (!sandbox.start()) {
    state.SkipWithError("sandbox did not start");
    return;
  }
  lanshan::HttpClient client(sandbox.networkSettings());
  const auto& shop = sandbox.corpus().shops().front();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (int page = 1; page <= shop.pageCount; ++page) {
      lanshan::HttpRequest request;
      request.address =
          "https://" + shop.host + "/" + shop.host + "/search.htm?search=y&pageNum=" + std::to_string(page);
      bytes += client.fetchUrl(request).size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["pages"] = shop.pageCount;
  sandbox.stop();
  fs::remove_all(home);
}
BENCHMARK(BM_ThousandItemShopPages)->Unit(benchmark::kMillisecond);

}  // namespace
