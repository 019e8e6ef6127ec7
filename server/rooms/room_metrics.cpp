/*
 * Counts the room server's traffic and refusals and turns the totals into text. Handled client
 * messages go to received(); protocol frames entering a connection's queue go to queued(), which
 * tells events and errors apart by their first byte. Refusals share one counter family, split by
 * reason, whether the server names the reason or queued() reads it from an error frame. Gauges are
 * set from text()'s arguments just before the registry is written.
 */
#include "server/rooms/room_metrics.h"

#include "platform/rooms/wire.h"

namespace tablaro::rooms {

namespace {

// Kinds come from default-built messages, so the comparisons in queued() follow the wire format if
// its numbering changes.
const uint8_t EVENT_KIND = wire::kindOf(wire::ServerMessage{wire::Event{}});
const uint8_t ERROR_KIND = wire::kindOf(wire::ServerMessage{wire::Error{}});
const uint8_t FAILED_KIND = wire::kindOf(wire::ServerMessage{wire::OperationFailed{}});

// "room full" -> "room_full".
std::string label(const char* text) {
    std::string out(text);
    for (char& c : out) {
        if (c == ' ' || c == '-') c = '_';
    }
    return out;
}

constexpr const char* REFUSED = "tablaro_rooms_refused_total";
constexpr const char* REFUSED_HELP = "Requests and connections refused, by reason";

}  // namespace

RoomMetrics::RoomMetrics()
    : accepted_(
          registry_.counter("tablaro_rooms_connections_accepted_total", "Connections accepted")),
      framesIn_(registry_.counter("tablaro_rooms_frames_in_total", "Frames received from clients")),
      framesOut_(registry_.counter("tablaro_rooms_frames_out_total", "Frames queued for clients")),
      bytesIn_(registry_.counter("tablaro_rooms_bytes_in_total",
                                 "Bytes of frames received from clients")),
      bytesOut_(
          registry_.counter("tablaro_rooms_bytes_out_total", "Bytes of frames written to clients")),
      eventsIn_(
          registry_.counter("tablaro_rooms_events_in_total", "Room events raised by clients")),
      eventsOut_(
          registry_.counter("tablaro_rooms_events_out_total", "Room events delivered to members")),
      frameSeconds_(registry_.histogram("tablaro_rooms_frame_duration_seconds",
                                        "Time to decode and handle one frame from a client")),
      connections_(registry_.gauge("tablaro_rooms_connections", "Open client connections")),
      sessions_(
          registry_.gauge("tablaro_rooms_sessions", "Connections past the WebSocket handshake")),
      rooms_(registry_.gauge("tablaro_rooms_rooms", "Rooms open")),
      members_(registry_.gauge("tablaro_rooms_members", "Members of all rooms")) {
    // Looked up without inc(), so these two reasons have a counter before the first refusal;
    // others get theirs in refused().
    for (const char* reason : {"too_many_connections", "bad_frame"}) {
        registry_.counter(REFUSED, REFUSED_HELP, {{"reason", reason}});
    }
}

// Runs from FrameTimer's destructor, so rejected messages count too, and a fragmented message
// counts once, when whole.
void RoomMetrics::received(size_t bytes, bool raiseEvent, double seconds) {
    framesIn_.inc();
    bytesIn_.inc(bytes);
    if (raiseEvent) eventsIn_.inc();
    frameSeconds_.observe(seconds);
}

// Called once per receiving connection: an event queued for five members adds 5 to both framesOut_
// and eventsOut_.
void RoomMetrics::queued(std::string_view frame) {
    framesOut_.inc();
    if (frame.empty()) return;
    // Plain char may be signed: byte 0x80 could read as -128 and never equal a uint8_t kind of 128
    // without the cast.
    const uint8_t kind = static_cast<uint8_t>(frame[0]);
    if (kind == EVENT_KIND) {
        eventsOut_.inc();
    } else if (kind == ERROR_KIND || kind == FAILED_KIND) {
        // Rare frames: decoding them to learn the reason costs nothing that matters.
        auto decoded = wire::decodeServer(frame);
        if (!decoded.message) return;
        if (const auto* failed = std::get_if<wire::OperationFailed>(&*decoded.message)) {
            refused(label(toString(failed->reason)));
        } else if (const auto* error = std::get_if<wire::Error>(&*decoded.message)) {
            // The end of the service or of an idle connection refuses nothing.
            if (error->code != ErrorCode::ShuttingDown && error->code != ErrorCode::Timeout) {
                refused(label(toString(error->code)));
            }
        }
    }
}

void RoomMetrics::refused(std::string_view reason) {
    // Each distinct reason becomes its own label value, so pass a fixed set of words, not text
    // that varies by client.
    registry_.counter(REFUSED, REFUSED_HELP, {{"reason", std::string(reason)}}).inc();
}

std::string RoomMetrics::text(size_t connections, size_t sessions, size_t rooms, size_t members) {
    connections_.set(static_cast<int64_t>(connections));
    sessions_.set(static_cast<int64_t>(sessions));
    rooms_.set(static_cast<int64_t>(rooms));
    members_.set(static_cast<int64_t>(members));
    return registry_.text();
}

}  // namespace tablaro::rooms
