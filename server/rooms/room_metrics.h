#pragma once
// The room server's metrics: counters kept as frames come and go, and gauges
// (connections, sessions, rooms, members) read from the server's state when
// the metrics are written. Counters are atomic, so any thread may read them.
#include <string>
#include <string_view>

#include "server/common/metrics.h"

namespace tablaro::rooms {

class RoomMetrics {
  public:
    RoomMetrics();

    metrics::Registry& registry() { return registry_; }

    // A frame from a client of `bytes` bytes, handled in `seconds`; raiseEvent
    // when it was an event for the room.
    void received(size_t bytes, bool raiseEvent, double seconds);
    // A frame queued for a client (its first byte is the message kind).
    void queued(std::string_view frame);
    // Bytes a client's socket took.
    void written(size_t bytes) { bytesOut_.inc(bytes); }
    void accepted() { accepted_.inc(); }
    // A request or connection refused, by reason ("too_many_connections", ...).
    void refused(std::string_view reason);

    // Sets the gauges, then writes every metric in the text form.
    std::string text(size_t connections, size_t sessions, size_t rooms, size_t members);

  private:
    metrics::Registry registry_;
    metrics::Counter& accepted_;
    metrics::Counter& framesIn_;
    metrics::Counter& framesOut_;
    metrics::Counter& bytesIn_;
    metrics::Counter& bytesOut_;
    metrics::Counter& eventsIn_;
    metrics::Counter& eventsOut_;
    metrics::Histogram& frameSeconds_;
    metrics::Gauge& connections_;
    metrics::Gauge& sessions_;
    metrics::Gauge& rooms_;
    metrics::Gauge& members_;
};

}  // namespace tablaro::rooms
