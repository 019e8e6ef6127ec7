/*
 * Sends score calls through a transport and later runs their callbacks. request() stores the
 * callback under a fresh id, then posts the call or, without settings or a transport, queues the
 * id in unsent_. poll() gathers both kinds of result, parses them and runs the callbacks, so none
 * runs inside request().
 */
#include "platform/scores/score_client.h"

namespace tablaro {

ScoreClient::ScoreClient(ScoreSettings settings, std::unique_ptr<ScoreTransport> transport,
                         LogSink log)
    : settings_(std::move(settings)), transport_(std::move(transport)), log_(std::move(log)) {}

ScoreClient::~ScoreClient() = default;

ScoreCallId ScoreClient::request(const std::string& section, const std::string& action,
                                 const OrderedJson& params, Callback done) {
    ScoreCallId id = nextId_++;
    callbacks_[id] = Pending{action, std::move(done)};
    if (!settings_.configured() || !transport_) {
        unsent_.push_back(id);
        return id;
    }
    ScoreRequest built = buildScoreRequest(settings_.baseAddress, settings_.publicKey,
                                           settings_.privateKey, section, action, params);
    transport_->post(id, built.url, built.formBody);
    log("score call " + std::to_string(id) + ": " + section + "/" + action + " sent");
    return id;
}

void ScoreClient::poll() {
    std::vector<TransportCompletion> ended;
    while (!unsent_.empty()) {
        TransportCompletion failed;
        failed.id = unsent_.front();
        // transportOk keeps its default of false, so parseScoreAnswer() turns this into errorcode
        // 1 with this text.
        failed.outcome.transportError = "the score service is not configured";
        ended.push_back(std::move(failed));
        unsent_.pop_front();
    }
    if (transport_) {
        for (auto& completion : transport_->poll()) ended.push_back(std::move(completion));
    }
    for (auto& completion : ended) {
        auto it = callbacks_.find(completion.id);
        if (it == callbacks_.end()) continue;
        // Taken out before the callback runs, since the callback may call request() and change
        // callbacks_. The loop walks the local list ended, which new calls do not touch.
        Pending pending = std::move(it->second);
        callbacks_.erase(it);
        ScoreAnswer answer = parseScoreAnswer(completion.outcome);
        log("score call " + std::to_string(completion.id) + ": " + pending.action + " -> " +
            (answer.success ? "success" : "failure") + ", error code " +
            std::to_string(answer.errorcode) +
            (answer.message.empty() ? std::string() : " (" + answer.message + ")"));
        if (pending.done) pending.done(answer);
    }
}

}  // namespace tablaro
