/*
 * Checks the settings, then builds the client, registers it as a service and has the frame loop
 * poll it; a refusal returns before anything is installed.
 */
#include "game/score_service_setup.h"

#include <limits>
#include <memory>

#include "platform/engine/context.h"
#include "platform/scores/curl_score_transport.h"
#include "platform/scores/score_client.h"

namespace tablaro {

bool installScoreService(Context& context, const ScoreSettings& settings) {
    if (!settings.configured()) {
        context.log().info("score service not configured: the profile stays on this device");
        return false;
    }
    if (auto problem = settings.problem()) {
        context.log().error("score service settings unusable (" + *problem + "); " +
                            settings.describe());
        return false;
    }
    Log* log = &context.log();
    auto client = std::make_shared<ScoreClient>(settings, std::make_unique<CurlScoreTransport>(),
                                                [log](const std::string& line) { log->info(line); });
    context.setService<ScoreClient>(client);
    // Both lambdas share ownership of the client. The second tells how long the loop may stay
    // quiet: without end while the client is idle, not at all while a request is under way, so
    // that every frame polls it.
    context.addFramePoller([client] { client->poll(); }, [client] {
        return client->idle() ? std::numeric_limits<double>::infinity()
                              : -std::numeric_limits<double>::infinity();
    });
    context.log().info("score service: " + settings.describe());
    return true;
}

}  // namespace tablaro
