#pragma once
// Connects a client context to the score service: a polled request client on
// libcurl, installed as the context's ScoreClient and polled once per frame.
// Without usable settings nothing is installed and the profile stays local.
#include <string>

#include "platform/scores/score_settings.h"

namespace tablaro {

class Context;

// Answers whether a client was installed; logs why not otherwise (never the private key).
bool installScoreService(Context& context, const ScoreSettings& settings);

}  // namespace tablaro
