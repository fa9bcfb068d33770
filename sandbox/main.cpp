// lanshan-sandbox --home DIR [--seed N] [--shops N] [--items-per-shop N]
//                 [--latency-ms N] [--random-faults PERCENT] [--http-port P] [--https-port Q]
// Serves the local marketplace until SIGINT or SIGTERM. Prints the
// addresses to try, one per line ("shop", "category", "item"), then "ready".
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sandbox.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: lanshan-sandbox --home DIR [--seed N] [--shops N] [--items-per-shop N] [--latency-ms N]\n"
               "                       [--random-faults PERCENT] [--http-port P] [--https-port Q]\n");
  return 2;
}

bool readNumber(const char* text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  lanshan::sandbox::SandboxOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    long long n = 0;
    if (arg == "--home") {
      options.home = value;
      continue;
    }
    if (!readNumber(value, n)) return usage();
    if (arg == "--seed") {
      options.seed = static_cast<std::uint64_t>(n);
    } else if (arg == "--shops") {
      options.shops = static_cast<int>(n);
    } else if (arg == "--items-per-shop") {
      options.itemsPerShop = static_cast<int>(n);
    } else if (arg == "--latency-ms") {
      options.latencyMs = static_cast<int>(n);
    } else if (arg == "--random-faults") {
      if (n > 100) return usage();
      options.randomFaultPercent = static_cast<int>(n);
    } else if (arg == "--http-port") {
      options.httpPort = static_cast<int>(n);
    } else if (arg == "--https-port") {
      options.httpsPort = static_cast<int>(n);
    } else {
      return usage();
    }
  }
  if (options.home.empty()) return usage();

  // Block the stop signals before any server thread exists, so that they
  // all inherit the mask and only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  lanshan::sandbox::Sandbox sandbox(options);
  if (!sandbox.start()) {
    std::fprintf(stderr, "lanshan-sandbox: cannot start (ports in use, or %s not writable)\n",
                 options.home.string().c_str());
    return 1;
  }
  const auto& corpus = sandbox.corpus();
  for (const auto& shop : corpus.shops()) std::printf("shop %s\n", shop.address.c_str());
  for (const auto& shop : corpus.shops()) {
    for (std::size_t c = 0; c < shop.categories.size(); ++c) {
      const auto& cat = shop.categories[c];
      // Each of the three address forms of a category shows up somewhere.
      const std::size_t form = (static_cast<std::size_t>(shop.index) + c) % 3;
      std::printf("category %s\n", form == 0   ? cat.scidAddress.c_str()
                                   : form == 1 ? cat.catIdAddress.c_str()
                                               : cat.categoryPageAddress.c_str());
    }
  }
  for (const auto& address : corpus.sampleItemAddresses()) std::printf("item %s\n", address.c_str());
  std::printf("ready http=%d https=%d services=%s\n", sandbox.httpPort(), sandbox.httpsPort(),
              (sandbox.home() / "options" / "services.ini").string().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  sandbox.stop();
  // Every request of every host, so a run's requests per item can be measured from outside.
  std::printf("served %zu requests\n", sandbox.requestCount());
  std::fflush(stdout);
  return 0;
}
