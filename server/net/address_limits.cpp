/*
 * Tracks connections and request tokens per source address in one table behind one mutex. admit()
 * counts a connection and hands its count to a Slot, which gives it back through release() when
 * destroyed; allowRequest() spends tokens from the same entry. Slots point back to this object, so
 * it must outlive them. Idle entries are removed by a sweep that runs inside these calls, not on a
 * timer.
 */
#include "server/net/address_limits.h"

#include <algorithm>
#include <cstring>

namespace tablaro::net {

namespace {
// Entries of addresses with no connection and a full bucket are dropped after
// this many requests or admissions, so the table holds only active addresses.
constexpr size_t SWEEP_EVERY = 4096;
}  // namespace

AddressLimits::Slot& AddressLimits::Slot::operator=(Slot&& other) noexcept {
    // Without this check, assigning a slot to itself would give up its count.
    if (this != &other) {
        release();
        owner_ = other.owner_;
        key_ = other.key_;
        other.owner_ = nullptr;
    }
    return *this;
}

void AddressLimits::Slot::release() {
    if (owner_) owner_->release(key_);
    // Clearing the owner makes a second release harmless. The key stays readable through key().
    owner_ = nullptr;
}

AddressLimits::AddressLimits(AddressLimitsConfig config) : config_(config) {
    // With a burst below 1 the bucket could never hold a whole token, and each request would be
    // refused.
    config_.requestBurst = std::max(1.0, config_.requestBurst);
}

AddressLimits::Key AddressLimits::keyOf(const boost::asio::ip::address& address) {
    Key key{};
    if (address.is_v6() && !address.to_v6().is_v4_mapped()) {
        auto bytes = address.to_v6().to_bytes();
        std::memcpy(key.data(), bytes.data(), 8);  // the /64 prefix
        // The last byte marks the family. Without it, an IPv4 address of bytes 32, 1, 13, 184
        // would share a key with the IPv6 prefix made of those bytes and four zeros.
        key[15] = 6;
    } else {
        auto v4 = address.is_v4() ? address.to_v4()
                                  : boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
        auto bytes = v4.to_bytes();
        std::memcpy(key.data(), bytes.data(), 4);
        key[15] = 4;
    }
    return key;
}

std::string AddressLimits::describe(const Key& key) {
    if (key[15] == 4) {
        boost::asio::ip::address_v4::bytes_type bytes;
        std::memcpy(bytes.data(), key.data(), 4);
        return boost::asio::ip::address_v4(bytes).to_string();
    }
    boost::asio::ip::address_v6::bytes_type bytes{};
    std::memcpy(bytes.data(), key.data(), 8);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

size_t AddressLimits::KeyHash::operator()(const Key& key) const {
    // Copied out with memcpy because a byte array needn't be aligned for 64-bit reads.
    uint64_t a, b;
    std::memcpy(&a, key.data(), 8);
    std::memcpy(&b, key.data() + 8, 8);
    return std::hash<uint64_t>()(a * 0x9e3779b97f4a7c15ULL ^ b);
}

// The slot passed in must not already hold a connection of this object: assigning to it would
// release the old one, which locks mutex_ again.
Admission AddressLimits::admit(const boost::asio::ip::address& address, Slot& slot) {
    Key key = keyOf(address);
    std::lock_guard lock(mutex_);
    // Sweeping first: it may drop entries, and the one found below is kept by reference.
    if (++sinceSweep_ >= SWEEP_EVERY) sweep(Clock::now());
    // Checked before the entry is made, so a connection refused here adds nothing to the table.
    if (config_.maxConnections && total_ >= config_.maxConnections) return Admission::ServerFull;
    auto [it, fresh] = entries_.try_emplace(key);
    Entry& entry = it->second;
    if (fresh) {
        // A new entry starts with a full bucket; the default of 0 tokens would refuse its first
        // request.
        entry.tokens = config_.requestBurst;
        entry.refilled = Clock::now();
    }
    if (config_.maxConnectionsPerAddress && entry.connections >= config_.maxConnectionsPerAddress) {
        return Admission::AddressFull;
    }
    ++entry.connections;
    ++total_;
    slot = Slot(this, key);
    return Admission::Admitted;
}

// Adds tokens for the time passed, up to the burst: at 5 a second, 3 tokens become 5 after 0.4 s.
// Callers may read the clock before they get the lock, so an earlier time can arrive late; it
// changes nothing.
void AddressLimits::refill(Entry& entry, Clock::time_point now) const {
    double elapsed = std::chrono::duration<double>(now - entry.refilled).count();
    if (elapsed > 0) {
        entry.tokens = std::min(config_.requestBurst, entry.tokens + elapsed * config_.requestsPerSecond);
        entry.refilled = now;
    }
}

bool AddressLimits::allowRequest(const Key& key, Clock::time_point now) {
    // Without a rate no entry is made and no lock is taken.
    if (config_.requestsPerSecond <= 0) return true;
    std::lock_guard lock(mutex_);
    if (++sinceSweep_ >= SWEEP_EVERY) sweep(now);
    auto [it, fresh] = entries_.try_emplace(key);
    Entry& entry = it->second;
    if (fresh) {
        entry.tokens = config_.requestBurst;
        entry.refilled = now;
    }
    refill(entry, now);
    // A fraction isn't enough, but it is kept and goes on growing.
    if (entry.tokens < 1) return false;
    entry.tokens -= 1;
    return true;
}

void AddressLimits::release(const Key& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.connections == 0) return;
    --it->second.connections;
    --total_;
    // With a rate set the entry stays, so that reconnecting doesn't refill the bucket; the sweep
    // removes it later.
    if (it->second.connections == 0 && config_.requestsPerSecond <= 0) entries_.erase(it);
}

// The caller holds mutex_. Dropping an idle entry with a full bucket loses nothing, since a new
// one starts out the same.
void AddressLimits::sweep(Clock::time_point now) {
    sinceSweep_ = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = it->second;
        if (entry.connections == 0) {
            // Tokens are otherwise updated only on a request, so without this refill an address
            // that went quiet would never look full.
            if (config_.requestsPerSecond > 0) refill(entry, now);
            if (config_.requestsPerSecond <= 0 || entry.tokens >= config_.requestBurst) {
                it = entries_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

size_t AddressLimits::connections() const {
    std::lock_guard lock(mutex_);
    return total_;
}

size_t AddressLimits::trackedAddresses() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace tablaro::net
