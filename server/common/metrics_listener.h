#pragma once
// A listener of its own for GET /metrics, for servers started with
// --metrics-address (e.g. a private interface the public cannot reach). One
// thread; every connection answers one request and closes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tablaro::metrics {

// "HOST:PORT" (IPv6 in brackets, "[::1]:9100"); nothing when malformed.
std::optional<std::pair<std::string, uint16_t>> parseHostPort(const std::string& text);

class MetricsListener {
  public:
    explicit MetricsListener(std::function<std::string()> render);
    ~MetricsListener();  // stops and joins
    MetricsListener(const MetricsListener&) = delete;
    MetricsListener& operator=(const MetricsListener&) = delete;

    // Binds, starts the thread, returns the bound port. Throws std::runtime_error.
    uint16_t start(const std::string& address, uint16_t port);
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tablaro::metrics
