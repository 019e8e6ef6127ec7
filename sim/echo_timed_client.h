#pragma once
// A room client that passes everything through to another one and measures,
// on the wall clock, how long each event the local player raises takes to come
// back to it from the service (the room's one order includes the sender). The
// service delivers a connection's own events in the order it raised them, so
// the n-th echo belongs to the n-th raise.
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rooms/room_client.h"

namespace tablaro {

// Echo times in seconds, shared by the clients of a run (any thread).
class EchoTimes {
public:
    void add(double seconds);
    std::vector<double> samples() const;

private:
    mutable std::mutex mutex_;
    std::vector<double> samples_;
};

class EchoTimedClient : public rooms::RoomClient, private rooms::RoomListener {
public:
    EchoTimedClient(std::shared_ptr<rooms::RoomClient> inner, std::shared_ptr<EchoTimes> times);

    void setListener(rooms::RoomListener* listener) override { outer_ = listener; }
    bool connect(const std::string& v) override { return inner_->connect(v); }
    void disconnect() override { inner_->disconnect(); }
    bool isConnected() const override { return inner_->isConnected(); }
    void setKeepAliveTimeout(double s) override { inner_->setKeepAliveTimeout(s); }
    void setBackgroundTimeout(double s) override { inner_->setBackgroundTimeout(s); }
    void setBackgroundKeepAlive(bool on) override { inner_->setBackgroundKeepAlive(on); }
    void setNickName(const std::string& n) override { inner_->setNickName(n); }
    void setCustomProperty(const std::string& k, const std::string& v) override { inner_->setCustomProperty(k, v); }
    const std::string& nickName() const override { return inner_->nickName(); }
    void createRoom(const std::optional<std::string>& n, const rooms::RoomOptions& o) override { inner_->createRoom(n, o); }
    void joinRoom(const std::string& n) override { inner_->joinRoom(n); }
    void joinOrCreateRoom(const std::string& n, const rooms::RoomOptions& o) override { inner_->joinOrCreateRoom(n, o); }
    void joinRandomRoom(int maxPlayers) override { inner_->joinRandomRoom(maxPlayers); }
    bool leaveRoom() override;
    bool inRoom() const override { return inner_->inRoom(); }
    const std::string& roomName() const override { return inner_->roomName(); }
    const rooms::RoomOptions& roomOptions() const override { return inner_->roomOptions(); }
    void setRoomOpen(bool open) override { inner_->setRoomOpen(open); }
    void setRoomVisible(bool visible) override { inner_->setRoomVisible(visible); }
    const std::vector<rooms::Member>& members() const override { return inner_->members(); }
    const rooms::Member* findMember(int id) const override { return inner_->findMember(id); }
    int playerCount() const override { return inner_->playerCount(); }
    int localPlayerId() const override { return inner_->localPlayerId(); }
    int masterClientId() const override { return inner_->masterClientId(); }
    bool isMasterClient() const override { return inner_->isMasterClient(); }
    bool setMasterClient(int id) override { return inner_->setMasterClient(id); }
    bool raiseEvent(uint8_t code, const rooms::EventContent& content) override;
    void service() override { inner_->service(); }

private:
    using Clock = std::chrono::steady_clock;
    // --- RoomListener: forwards to the game's listener, timing the echoes.
    void onConnectedToMaster() override;
    void onDisconnected(const std::string& why) override;
    void onCreatedRoom() override;
    void onJoinedRoom() override;
    void onLeftRoom() override;
    void onJoinRandomFailed(rooms::FailureReason r, const std::string& m) override;
    void onJoinRoomFailed(rooms::FailureReason r, const std::string& m) override;
    void onCreateRoomFailed(rooms::FailureReason r, const std::string& m) override;
    void onPlayerEnteredRoom(const rooms::Member& m) override;
    void onPlayerLeftRoom(const rooms::Member& m) override;
    void onMasterClientSwitched(const rooms::Member& m) override;
    void onPlayerPropertiesChanged(const rooms::Member& m) override;
    void onRoomOptionsChanged(const rooms::RoomOptions& o) override;
    void onEvent(uint8_t code, const rooms::EventContent& content, int senderId) override;
    void onServiceError(rooms::ErrorCode code, const std::string& m) override;

    std::shared_ptr<rooms::RoomClient> inner_;
    std::shared_ptr<EchoTimes> times_;
    rooms::RoomListener* outer_ = nullptr;
    std::deque<Clock::time_point> raised_;  // raises not yet echoed, oldest first
};

}  // namespace tablaro
