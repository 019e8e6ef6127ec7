#pragma once
// The transport-independent half of a room client: the local copy of the room, the
// queue of notifications that service() delivers, and the rules of which request
// may be sent when. A transport supplies how requests travel and when the
// connection opens and closes.
#include <deque>
#include <optional>
#include <string>
#include <variant>

#include "platform/rooms/room_client.h"
#include "platform/rooms/wire.h"

namespace tablaro::rooms {

class ClientBase : public RoomClient {
public:
    void setListener(RoomListener* listener) override { listener_ = listener; }
    bool connect(const std::string& gameVersion) override;
    void disconnect() override;
    bool isConnected() const override { return conn_ == Conn::Connected; }
    void setKeepAliveTimeout(double seconds) override;
    void setBackgroundTimeout(double seconds) override;
    void setBackgroundKeepAlive(bool enabled) override { backgroundKeepAlive_ = enabled; }

    void setNickName(const std::string& nickName) override;
    void setCustomProperty(const std::string& key, const std::string& value) override;
    const std::string& nickName() const override { return profile_.nickName; }

    void createRoom(const std::optional<std::string>& name, const RoomOptions& options) override;
    void joinRoom(const std::string& name) override;
    void joinOrCreateRoom(const std::string& name, const RoomOptions& options) override;
    void joinRandomRoom(int maxPlayers) override;
    bool leaveRoom() override;

    bool inRoom() const override { return room_ == RoomState::InRoom; }
    const std::string& roomName() const override { return roomName_; }
    const RoomOptions& roomOptions() const override { return options_; }
    void setRoomOpen(bool isOpen) override;
    void setRoomVisible(bool isVisible) override;
    const std::vector<Member>& members() const override { return members_; }
    const Member* findMember(int playerId) const override;
    int playerCount() const override { return static_cast<int>(members_.size()); }
    int localPlayerId() const override { return localId_; }
    int masterClientId() const override { return masterId_; }
    bool isMasterClient() const override { return inRoom() && masterId_ == localId_; }
    bool setMasterClient(int playerId) override;
    bool raiseEvent(uint8_t code, const EventContent& content) override;

    void service() override;
    double quietUntil() const override;

protected:
    struct Closed {
        std::string why;
    };
    // Transport hooks. openTransport starts a connection whose first request is
    // hello; a failure is reported through postClosed.
    virtual void openTransport(const wire::Hello& hello) = 0;
    // Opens a connection to another node of the service (a Redirect); a transport
    // that cannot reports the connection closed.
    virtual void openTransportAt(const std::string& url, const wire::Hello& hello);
    virtual void closeTransport() = 0;
    // Sends one request; false when it cannot be sent (too large to encode, gone).
    virtual bool transmit(const wire::ClientMessage& message) = 0;
    // Runs at the start of every service() call, before the queue is delivered.
    virtual void onService() {}
    // quietUntil() of the transport, asked when nothing is queued.
    virtual double transportQuietUntil() const { return -std::numeric_limits<double>::infinity(); }

    // Queue a notification for the connection of the given generation; items of an
    // older connection are dropped unseen.
    void post(uint64_t generation, wire::ServerMessage message);
    void postClosed(uint64_t generation, std::string why);
    uint64_t generation() const { return generation_; }
    double keepAliveSeconds() const { return keepAlive_; }
    double backgroundSeconds() const { return background_; }
    bool backgroundKeepAlive() const { return backgroundKeepAlive_; }

private:
    enum class Conn { Disconnected, Connecting, Connected };
    enum class RoomState { None, Entering, InRoom, Leaving };
    struct Incoming {
        uint64_t generation;
        std::variant<wire::ServerMessage, Closed> item;
    };
    // Starts a room operation if the connection and room state allow it.
    bool beginOperation(wire::Operation op);
    void apply(const wire::ServerMessage& message);
    void onClosed(const std::string& why);
    void clearRoom();

    RoomListener* listener_ = nullptr;
    std::deque<Incoming> pending_;
    uint64_t generation_ = 0;
    Conn conn_ = Conn::Disconnected;
    RoomState room_ = RoomState::None;
    double keepAlive_ = 10;
    double background_ = 60;
    bool backgroundKeepAlive_ = true;
    wire::Profile profile_;
    wire::Hello hello_;
    // The operation whose seat is being claimed on another node after a Redirect.
    std::optional<wire::Operation> claiming_;
    std::string roomName_;
    RoomOptions options_;
    std::vector<Member> members_;
    int localId_ = -1;
    int masterId_ = -1;
};

}  // namespace tablaro::rooms
