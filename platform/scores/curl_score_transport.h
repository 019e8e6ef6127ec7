#pragma once
// ScoreTransport on libcurl's multi interface: many calls in flight, advanced
// by poll() from the game's main loop, on the caller's thread only.
#include <map>
#include <memory>

#include "platform/scores/score_transport.h"

namespace tablaro {

struct CurlScoreCall;

struct CurlScoreTransportOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    size_t maxAnswerBytes = 1 << 20;  // a longer answer fails the call
};

class CurlScoreTransport final : public ScoreTransport {
public:
    explicit CurlScoreTransport(CurlScoreTransportOptions options = {});
    ~CurlScoreTransport() override;  // abandons calls still in flight
    CurlScoreTransport(const CurlScoreTransport&) = delete;
    CurlScoreTransport& operator=(const CurlScoreTransport&) = delete;

    void post(ScoreCallId id, const std::string& url, const std::string& formBody) override;
    std::vector<TransportCompletion> poll() override;
    size_t pending() const override { return calls_.size() + failedAtStart_.size(); }

private:
    CurlScoreTransportOptions options_;
    void* multi_ = nullptr;  // CURLM*
    std::map<void*, std::unique_ptr<CurlScoreCall>> calls_;  // by CURL* handle
    std::vector<TransportCompletion> failedAtStart_;
};

}  // namespace tablaro
