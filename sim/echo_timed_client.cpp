/*
 * Times a client's own events from the raise to their return. The wrapper sits between the room
 * client and the game's listener: raiseEvent queues a time stamp for each sent event, and onEvent
 * takes the oldest one off when an event of the local player arrives. The queue is emptied on
 * leaving, on a disconnect and on a service error, and the remaining callbacks are passed straight
 * on.
 */
#include "sim/echo_timed_client.h"

namespace tablaro {

void EchoTimes::add(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.push_back(seconds);
}

// Returns a copy, so the caller can read it while other threads add.
std::vector<double> EchoTimes::samples() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
}

EchoTimedClient::EchoTimedClient(std::shared_ptr<rooms::RoomClient> inner, std::shared_ptr<EchoTimes> times)
    : inner_(std::move(inner)), times_(std::move(times)) {
    inner_->setListener(this);
}

bool EchoTimedClient::leaveRoom() {
    // Echoes still open are given up; with an empty queue onEvent measures nothing.
    raised_.clear();
    return inner_->leaveRoom();
}

bool EchoTimedClient::raiseEvent(uint8_t code, const rooms::EventContent& content) {
    const bool sent = inner_->raiseEvent(code, content);
    // A raise that was not sent has no echo and would shift all later pairs.
    if (sent) raised_.push_back(Clock::now());
    return sent;
}

void EchoTimedClient::onEvent(uint8_t code, const rooms::EventContent& content, int senderId) {
    // With raises at 1.0 s and 1.2 s, an echo at 1.5 s records 0.5 s and leaves 1.2 at the front.
    // The time is taken before the game's listener runs, so its work does not count.
    if (senderId == inner_->localPlayerId() && !raised_.empty()) {
        if (times_) times_->add(std::chrono::duration<double>(Clock::now() - raised_.front()).count());
        raised_.pop_front();
    }
    if (outer_) outer_->onEvent(code, content, senderId);
}

void EchoTimedClient::onServiceError(rooms::ErrorCode code, const std::string& m) {
    // A refused raise never comes back: the pairing of later echoes is unknown.
    raised_.clear();
    if (outer_) outer_->onServiceError(code, m);
}

void EchoTimedClient::onDisconnected(const std::string& why) {
    raised_.clear();
    if (outer_) outer_->onDisconnected(why);
}

void EchoTimedClient::onConnectedToMaster() { if (outer_) outer_->onConnectedToMaster(); }
void EchoTimedClient::onCreatedRoom() { if (outer_) outer_->onCreatedRoom(); }
void EchoTimedClient::onJoinedRoom() { if (outer_) outer_->onJoinedRoom(); }
void EchoTimedClient::onLeftRoom() { if (outer_) outer_->onLeftRoom(); }
void EchoTimedClient::onJoinRandomFailed(rooms::FailureReason r, const std::string& m) {
    if (outer_) outer_->onJoinRandomFailed(r, m);
}
void EchoTimedClient::onJoinRoomFailed(rooms::FailureReason r, const std::string& m) {
    if (outer_) outer_->onJoinRoomFailed(r, m);
}
void EchoTimedClient::onCreateRoomFailed(rooms::FailureReason r, const std::string& m) {
    if (outer_) outer_->onCreateRoomFailed(r, m);
}
void EchoTimedClient::onPlayerEnteredRoom(const rooms::Member& m) { if (outer_) outer_->onPlayerEnteredRoom(m); }
void EchoTimedClient::onPlayerLeftRoom(const rooms::Member& m) { if (outer_) outer_->onPlayerLeftRoom(m); }
void EchoTimedClient::onMasterClientSwitched(const rooms::Member& m) { if (outer_) outer_->onMasterClientSwitched(m); }
void EchoTimedClient::onPlayerPropertiesChanged(const rooms::Member& m) {
    if (outer_) outer_->onPlayerPropertiesChanged(m);
}
void EchoTimedClient::onRoomOptionsChanged(const rooms::RoomOptions& o) { if (outer_) outer_->onRoomOptionsChanged(o); }

}  // namespace tablaro
