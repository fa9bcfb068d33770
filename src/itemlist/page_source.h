#pragma once
// Where the listing and the single-item adding get their pages from. The
// program uses the shared HttpClient; tests hand in canned pages.
#include "net/http.h"
#include "text/text.h"

namespace lanshan {

class PageSource {
 public:
  virtual ~PageSource() = default;
  // A page read with the first runner, every option at its default.
  // `outcome`, when given, tells how the exchange ended.
  virtual Bytes fetchUrl(const Text& address, ExchangeOutcome* outcome = nullptr) = 0;
  // The same address read with the second engine.
  virtual Bytes comRequest(const Text& address, ExchangeOutcome* outcome = nullptr) = 0;
};

class HttpPageSource final : public PageSource {
 public:
  // `cancel`, when given, ends a transfer in flight as soon as it is tripped.
  explicit HttpPageSource(HttpClient& client, const CancelToken* cancel = nullptr)
      : client_(client), cancel_(cancel) {}

  Bytes fetchUrl(const Text& address, ExchangeOutcome* outcome = nullptr) override;
  Bytes comRequest(const Text& address, ExchangeOutcome* outcome = nullptr) override;

 private:
  HttpClient& client_;
  const CancelToken* cancel_;
};

}  // namespace lanshan
