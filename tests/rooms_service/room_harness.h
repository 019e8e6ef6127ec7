#pragma once
// Test harness shared by the room tests: a recording listener per client and a
// transport (embedded or WebSocket) that makes clients, pumps them until a
// condition holds and lets service time pass.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rooms/room_client.h"

namespace tablaro::rooms::testing {

std::string describe(const EventContent& content);

// A client with a listener that writes every notification as one line.
struct Probe : RoomListener {
    std::unique_ptr<RoomClient> client;
    std::vector<std::string> log;
    std::vector<std::string> roomLog;  // joins, leaves, master switches and events only

    RoomClient* operator->() { return client.get(); }
    bool saw(const std::string& line) const;
    int count(const std::string& prefix) const;
    std::vector<std::string> eventsOnly() const;

    void onConnectedToMaster() override { log.push_back("connected"); }
    void onDisconnected(const std::string& why) override { log.push_back("disconnected:" + why); }
    void onCreatedRoom() override { log.push_back("created"); }
    void onJoinedRoom() override { log.push_back("joined"); }
    void onLeftRoom() override { log.push_back("left"); }
    void onJoinRandomFailed(FailureReason r, const std::string&) override;
    void onJoinRoomFailed(FailureReason r, const std::string&) override;
    void onCreateRoomFailed(FailureReason r, const std::string&) override;
    void onPlayerEnteredRoom(const Member& m) override;
    void onPlayerLeftRoom(const Member& m) override;
    void onMasterClientSwitched(const Member& m) override;
    void onPlayerPropertiesChanged(const Member& m) override;
    void onRoomOptionsChanged(const RoomOptions&) override { log.push_back("options"); }
    void onEvent(uint8_t code, const EventContent& content, int sender) override;
    void onServiceError(ErrorCode code, const std::string&) override;
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual std::string name() const = 0;
    virtual std::unique_ptr<RoomClient> makeClient() = 0;
    // Services every client made by this harness until done() holds; false when it
    // does not within a generous bound.
    virtual bool pumpUntil(const std::function<bool()>& done) = 0;
    // Lets service time pass while every client keeps running.
    virtual void advance(double seconds) = 0;

    // Conveniences built on the above.
    Probe& add(const std::string& gameVersion = "v1");  // connected, not in a room
    void track(Probe& p) { probes_.push_back(&p); }
    // p raises a marker event and waits until every member of p's room has it: by
    // then everything p sent before, and everything the room ordered before it, has
    // reached them all.
    bool settle(Probe& p);
    void serviceAll();

protected:
    std::vector<std::unique_ptr<Probe>> owned_;
    std::vector<Probe*> probes_;
    int markers_ = 0;
};

// "embedded" or "websocket"; nullptr for any other name.
std::unique_ptr<Transport> makeTransport(const std::string& name);

constexpr uint8_t MARKER_CODE = 250;

}  // namespace tablaro::rooms::testing
