#pragma once
// Connection and request limits by source address, shared by the servers: how
// many connections are open in total and from each address, and a token bucket
// of requests per address. Safe to use from several threads at once.
//
// An IPv6 client is counted by its /64 prefix (one subscriber's network), an
// IPv4 client by its whole address; an IPv4-mapped IPv6 address counts as IPv4.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace tablaro::net {

struct AddressLimitsConfig {
    size_t maxConnections = 0;            // open connections in total; 0: no limit
    size_t maxConnectionsPerAddress = 0;  // open connections from one address; 0: no limit
    double requestsPerSecond = 0;         // sustained requests of one address; 0: no limit
    double requestBurst = 1;              // requests one address may make at once (at least 1)
};

enum class Admission { Admitted, ServerFull, AddressFull };

class AddressLimits {
public:
    using Clock = std::chrono::steady_clock;
    using Key = std::array<uint8_t, 16>;

    // A counted connection; releases its count when destroyed. Movable.
    class Slot {
    public:
        Slot() = default;
        Slot(Slot&& other) noexcept : owner_(other.owner_), key_(other.key_) { other.owner_ = nullptr; }
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { release(); }
        bool held() const { return owner_ != nullptr; }
        const Key& key() const { return key_; }
        void release();

    private:
        friend class AddressLimits;
        Slot(AddressLimits* owner, const Key& key) : owner_(owner), key_(key) {}
        AddressLimits* owner_ = nullptr;
        Key key_{};
    };

    explicit AddressLimits(AddressLimitsConfig config);
    AddressLimits(const AddressLimits&) = delete;
    AddressLimits& operator=(const AddressLimits&) = delete;

    static Key keyOf(const boost::asio::ip::address& address);
    static std::string describe(const Key& key);

    // Counts a new connection from address; the slot is held only when admitted.
    Admission admit(const boost::asio::ip::address& address, Slot& slot);
    // One request of the address: true when it is within its rate (and uses a token).
    bool allowRequest(const Key& key, Clock::time_point now = Clock::now());

    size_t connections() const;
    size_t trackedAddresses() const;  // entries kept in memory
    const AddressLimitsConfig& config() const { return config_; }

private:
    struct Entry {
        size_t connections = 0;
        double tokens = 0;
        Clock::time_point refilled{};
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    void release(const Key& key);
    void refill(Entry& entry, Clock::time_point now) const;
    void sweep(Clock::time_point now);

    AddressLimitsConfig config_;
    mutable std::mutex mutex_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    size_t total_ = 0;
    size_t sinceSweep_ = 0;
};

}  // namespace tablaro::net
