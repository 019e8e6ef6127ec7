/*
 * Runs score requests over libcurl and hands back their results as completions. post() gives each
 * request an easy handle and attaches it to one multi handle; poll() advances that handle, turns
 * ended transfers into completions and frees them. calls_ ties each easy handle to the state its
 * transfer writes into, so the two must live equally long. Requests that cannot start wait in
 * failedAtStart_ for the next poll().
 */
#include "platform/scores/curl_score_transport.h"

#include <curl/curl.h>

#include <mutex>

namespace tablaro {

// State of one transfer. curl holds raw pointers to this object and to errorBuffer, so its address
// must not change while the transfer is attached.
struct CurlScoreCall {
    ScoreCallId id = 0;
    std::string body;
    bool tooLong = false;
    size_t limit = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

// curl calls this for each chunk of an answer. With a limit of 1000 and 900 bytes held, 100 more
// still fit, while 101 set tooLong and are refused whole.
size_t appendAnswer(char* data, size_t size, size_t count, void* user) {
    auto* call = static_cast<CurlScoreCall*>(user);
    size_t bytes = size * count;
    if (call->body.size() + bytes > call->limit) {
        call->tooLong = true;
        return 0;  // makes curl end the call with a write error
    }
    call->body.append(data, bytes);
    return bytes;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlScoreTransport::CurlScoreTransport(CurlScoreTransportOptions options) : options_(options) {
    initCurlOnce();
    multi_ = curl_multi_init();
}

// Each easy handle leaves the multi handle before its cleanup, and the multi handle goes last. The
// call objects are members' contents, freed after this body, so they outlast the handles.
CurlScoreTransport::~CurlScoreTransport() {
    for (auto& [handle, call] : calls_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(handle));
        curl_easy_cleanup(static_cast<CURL*>(handle));
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlScoreTransport::post(ScoreCallId id, const std::string& url, const std::string& formBody) {
    auto fail = [&](const std::string& why) {
        TransportCompletion done;
        done.id = id;
        done.outcome.transportOk = false;
        done.outcome.transportError = why;
        failedAtStart_.push_back(std::move(done));
    };
    CURL* easy = curl_easy_init();
    if (!easy || !multi_) {
        if (easy) curl_easy_cleanup(easy);
        fail("cannot create an HTTP request");
        return;
    }
    auto call = std::make_unique<CurlScoreCall>();
    call->id = id;
    call->limit = options_.maxAnswerBytes;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once; formBody
    // need not outlive post().
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(formBody.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, formBody.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options_.totalTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendAnswer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, call.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, call->errorBuffer);
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        fail("cannot start an HTTP request");
        return;
    }
    // Moving the unique_ptr leaves the object in place, so the pointers given to curl above stay
    // valid.
    calls_.emplace(easy, std::move(call));
}

std::vector<TransportCompletion> CurlScoreTransport::poll() {
    std::vector<TransportCompletion> done = std::move(failedAtStart_);
    failedAtStart_.clear();
    // Without a multi handle post() adds nothing to calls_, so this return also keeps a null
    // handle from reaching curl.
    if (calls_.empty()) return done;
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        auto it = calls_.find(easy);
        if (it == calls_.end()) continue;
        CurlScoreCall& call = *it->second;
        TransportCompletion completion;
        completion.id = call.id;
        // Copied here because msg stops being valid once the easy handle is removed below.
        CURLcode result = msg->data.result;
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            completion.outcome.transportOk = true;
            completion.outcome.httpStatus = status;
            completion.outcome.body = std::move(call.body);
        } else {
            completion.outcome.transportOk = false;
            completion.outcome.transportError =
                call.tooLong ? std::string("answer longer than the limit")
                             : (call.errorBuffer[0] ? std::string(call.errorBuffer)
                                                    : std::string(curl_easy_strerror(result)));
        }
        done.push_back(std::move(completion));
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        calls_.erase(it);
    }
    return done;
}

}  // namespace tablaro
