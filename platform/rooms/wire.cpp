/*
 * Turns room messages into binary frames and back. The two encode functions write a kind byte and
 * then the fields through a Writer, which throws std::length_error when a value does not fit the
 * format. The two decode functions switch on that kind byte and pull the fields through a Reader,
 * which throws nothing of its own but remembers its first failure. finish then hands out either
 * the complete message or that error. Field order is not stored in the frame, so each encode
 * lambda and its decode case must list the same fields in the same order.
 */
#include "platform/rooms/wire.h"

#include "platform/rooms/overload.h"

#include <limits>
#include <stdexcept>

namespace tablaro::rooms::wire {
namespace {

// These values travel in the frame as the first byte of an event content, so changing a number
// breaks peers that still use the old one.
enum ContentTag : uint8_t { TAG_NONE = 0, TAG_INT = 1, TAG_INT_ARRAY = 2, TAG_TEXT = 3 };
constexpr uint8_t FLAG_VISIBLE = 1, FLAG_OPEN = 2;
// SetRoomFlags needs two bits per flag: a SET bit says the flag is present at all, the VALUE bit
// gives its new state. That keeps "leave unchanged" apart from "set to false".
constexpr uint8_t SET_OPEN = 1, SET_VISIBLE = 2, VALUE_OPEN = 4, VALUE_VISIBLE = 8;

// --- writing. Values past the codec's bounds cannot be written at all.
class Writer {
public:
    void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // High byte first: 0x1234 goes out as 12 34. u32 builds on this, so it is big-endian as well,
    // and Reader::u16 relies on the same order.
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    // The cast keeps the bit pattern, so -1 is written as FF FF FF FF and Reader::i32 turns it
    // back into -1.
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // The length prefix counts bytes, not characters, and 65535 is the largest value its two bytes
    // can hold. The text is not checked here, but Reader::str refuses anything that is not UTF-8,
    // so callers must pass valid UTF-8 for the frame to decode.
    void str(const std::string& s) {
        if (s.size() > MAX_STRING_BYTES) throw std::length_error("text longer than 65535 bytes");
        u16(static_cast<uint16_t>(s.size()));
        out_ += s;
    }
    void options(const RoomOptions& o) {
        // Checked before the narrowing casts below, which would otherwise wrap silently: a
        // maxPlayers of -1 would go out as 65535.
        if (o.maxPlayers < 0 || o.maxPlayers > 0xFFFF || o.emptyRoomTtlMs < 0)
            throw std::length_error("room options out of range");
        u8((o.isVisible ? FLAG_VISIBLE : 0) | (o.isOpen ? FLAG_OPEN : 0));
        u16(static_cast<uint16_t>(o.maxPlayers));
        u32(static_cast<uint32_t>(o.emptyRoomTtlMs));
    }
    void profile(const std::string& nick, const std::map<std::string, std::string>& props) {
        // The count is a single byte, so 255 entries is the most it can express; 256 would be
        // written as 0.
        if (props.size() > MAX_PROPERTIES) throw std::length_error("too many properties");
        str(nick);
        u8(static_cast<uint8_t>(props.size()));
        // A std::map yields unique keys in sorted order, so equal maps give equal bytes and the
        // duplicate check in Reader::profile is satisfied.
        for (const auto& [k, v] : props) {
            str(k);
            str(v);
        }
    }
    void profile(const Profile& p) { profile(p.nickName, p.properties); }
    void member(const Member& m) {
        i32(m.playerId);
        profile(m.nickName, m.customProperties);
    }
    void content(const EventContent& c) {
        if (std::holds_alternative<std::monostate>(c)) {
            u8(TAG_NONE);
        } else if (auto* i = std::get_if<int32_t>(&c)) {
            u8(TAG_INT);
            i32(*i);
        } else if (auto* a = std::get_if<std::vector<int32_t>>(&c)) {
            // Tested before the tag is written. The limit of 16384 also keeps the count well
            // within its two bytes.
            if (a->size() > MAX_ARRAY_ITEMS) throw std::length_error("array too long");
            u8(TAG_INT_ARRAY);
            u16(static_cast<uint16_t>(a->size()));
            for (int32_t v : *a) i32(v);
        } else {
            u8(TAG_TEXT);
            str(std::get<std::string>(c));
        }
    }
    // Moves the buffer out, so this is the last call on a Writer.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// --- reading. The first failure sticks; every later read returns a default.
class Reader {
public:
    // Keeps a view, not a copy: the frame's bytes must stay alive while the Reader is in use.
    // Strings it returns are copies and may outlive the frame.
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Keeps the first reason only, since later failures are usually a consequence of it. The
    // reason must not be empty, because ok() takes an empty error_ to mean success.
    void fail(const std::string& why) {
        if (error_.empty()) error_ = why;
    }
    // Gate for the reads that advance pos_. After a failure it refuses even n = 0, which is what
    // makes an error stick.
    bool need(size_t n) {
        if (!ok()) return false;
        // Cannot wrap below zero, since pos_ moves forward only after this check has passed for
        // that many bytes.
        if (in_.size() - pos_ < n) {
            fail("frame truncated");
            return false;
        }
        return true;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return static_cast<uint8_t>(in_[pos_++]);
    }
    uint16_t u16() {
        // The high byte is read in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated. u32 does the same. If the frame ends in between, the
        // result is a partial value, such as 0x1200 after a lone 12, and counts for nothing
        // because ok() is now false.
        uint16_t hi = u8();
        return static_cast<uint16_t>((hi << 8) | u8());
    }
    uint32_t u32() {
        uint32_t hi = u16();
        return (hi << 16) | u16();
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    std::string str() {
        size_t n = u16();
        // The claimed length is compared with what is left before anything is copied. After an
        // earlier failure n is 0, and need still returns false, so the result is an empty string.
        if (!need(n)) return {};
        std::string s(in_.substr(pos_, n));
        pos_ += n;
        if (!isValidUtf8(s)) fail("text is not valid UTF-8");
        return s;
    }
    // Accepts exactly 0 and 1, so each boolean has a single encoding.
    bool flag() {
        uint8_t v = u8();
        if (v > 1) fail("boolean out of range");
        return v == 1;
    }
    RoomOptions options() {
        RoomOptions o;
        uint8_t flags = u8();
        // Bits outside the two known ones fail the frame instead of being dropped: 0x03 passes,
        // 0x04 does not.
        if (flags & ~(FLAG_VISIBLE | FLAG_OPEN)) fail("unknown room flags");
        o.isVisible = flags & FLAG_VISIBLE;
        o.isOpen = flags & FLAG_OPEN;
        o.maxPlayers = u16();
        uint32_t ttl = u32();
        // The wire field is unsigned, but a value above 2147483647 would turn negative in the cast
        // to int below.
        if (ttl > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            fail("time-to-live out of range");
        o.emptyRoomTtlMs = static_cast<int>(ttl);
        return o;
    }
    void profile(std::string& nick, std::map<std::string, std::string>& props) {
        nick = str();
        size_t n = u8();
        // Stops at the first failure, so a large count in a short frame does not keep the loop
        // running.
        for (size_t i = 0; i < n && ok(); ++i) {
            std::string k = str();
            std::string v = str();
            // emplace leaves an existing key untouched and returns false in second, so a repeated
            // key fails the frame rather than one value winning quietly.
            if (!props.emplace(std::move(k), std::move(v)).second) fail("duplicate property");
        }
    }
    Profile profile() {
        Profile p;
        profile(p.nickName, p.properties);
        return p;
    }
    Member member() {
        Member m;
        m.playerId = i32();
        profile(m.nickName, m.customProperties);
        return m;
    }
    EventContent content() {
        switch (u8()) {
            case TAG_NONE:
                return std::monostate{};
            case TAG_INT:
                return i32();
            case TAG_INT_ARRAY: {
                size_t n = u16();
                if (n > MAX_ARRAY_ITEMS) fail("array too long");
                // Covers two cases at once: an array refused just above, because need returns
                // false after any failure, and a count larger than the rest of the frame. It comes
                // before the vector is allocated, so a few bytes cannot claim a big array. A count
                // of 3 needs 12 bytes left.
                if (!need(n * 4)) return std::monostate{};
                std::vector<int32_t> a(n);
                for (auto& v : a) v = i32();
                return a;
            }
            case TAG_TEXT:
                return str();
            default:
                fail("unknown content kind");
                return std::monostate{};
        }
    }
    // Bytes left over after the last field are an error too, so a frame must match its message
    // exactly.
    void end() {
        if (ok() && pos_ != in_.size()) fail("trailing bytes after message");
    }

private:
    std::string_view in_;
    // Offset of the next unread byte, never beyond in_.size().
    size_t pos_ = 0;
    std::string error_;
};

// Last step for a known kind. Callers pass m by value with its reads already done, so end() sees
// the final position even when the read stands in the argument list, as in SetMaster{r.i32()}. A
// message filled in after a failure is dropped here, which lets the decode cases read on without
// testing ok() after each field.
template <class Message>
Decoded<Message> finish(Reader& r, Message m) {
    r.end();
    Decoded<Message> d;
    if (r.ok()) {
        d.message = std::move(m);
    } else {
        d.error = r.error();
    }
    return d;
}

// Does not call end(): the length of an unknown message cannot be judged, so its remaining bytes
// are ignored and only unknownKind is reported.
template <class Message>
Decoded<Message> unknown(uint8_t kind) {
    Decoded<Message> d;
    d.error = "unknown message kind " + std::to_string(kind);
    d.unknownKind = true;
    return d;
}


}  // namespace

// The kind byte is the position in the variant: Hello at index 0 gives 0x01, ClaimSeat at 11 gives
// 0x0C. Reordering or inserting alternatives renumbers the protocol and breaks the case labels in
// decodeClient; new messages belong at the end.
uint8_t kindOf(const ClientMessage& m) { return static_cast<uint8_t>(m.index() + 0x01); }
// Same scheme from 0x81, so Redirect at index 12 gives 0x8D, matching decodeServer.
uint8_t kindOf(const ServerMessage& m) { return static_cast<uint8_t>(m.index() + 0x81); }

std::string encode(const ClientMessage& message) {
    Writer w;
    w.u8(kindOf(message));
    // std::visit needs a lambda for every alternative, so a new message type does not compile
    // until it is handled here. The switch in decodeClient has no such check and would report the
    // new kind as unknown.
    std::visit(Overload{
                   [&](const Hello& m) {
                       w.u16(m.protocolVersion);
                       w.str(m.gameVersion);
                       w.u32(m.keepAliveMs);
                   },
                   [&](const Ping&) {},
                   [&](const CreateRoom& m) {
                       w.str(m.name);
                       w.options(m.options);
                       w.profile(m.profile);
                   },
                   [&](const JoinRoom& m) {
                       w.str(m.name);
                       w.profile(m.profile);
                   },
                   [&](const JoinOrCreateRoom& m) {
                       w.str(m.name);
                       w.options(m.options);
                       w.profile(m.profile);
                   },
                   [&](const JoinRandomRoom& m) {
                       w.i32(m.maxPlayers);
                       w.profile(m.profile);
                   },
                   [&](const LeaveRoom&) {},
                   [&](const SetProfile& m) { w.profile(m.profile); },
                   [&](const SetRoomFlags& m) {
                       uint8_t bits = 0;
                       // Opening a room without touching visibility gives 1 + 4 = 5; closing it
                       // gives 1. An absent optional leaves both of its bits at 0.
                       if (m.isOpen) bits |= SET_OPEN | (*m.isOpen ? VALUE_OPEN : 0);
                       if (m.isVisible) bits |= SET_VISIBLE | (*m.isVisible ? VALUE_VISIBLE : 0);
                       w.u8(bits);
                   },
                   [&](const SetMaster& m) { w.i32(m.playerId); },
                   [&](const RaiseEvent& m) {
                       w.u8(m.code);
                       w.content(m.content);
                   },
                   [&](const ClaimSeat& m) {
                       w.str(m.token);
                       w.profile(m.profile);
                   },
               },
               message);
    return w.take();
}

std::string encode(const ServerMessage& message) {
    Writer w;
    w.u8(kindOf(message));
    std::visit(Overload{
                   [&](const Welcome& m) { w.u16(m.protocolVersion); },
                   [&](const Pong&) {},
                   [&](const Error& m) {
                       w.u8(static_cast<uint8_t>(m.code));
                       w.str(m.message);
                   },
                   [&](const OperationFailed& m) {
                       w.u8(static_cast<uint8_t>(m.operation));
                       w.u8(static_cast<uint8_t>(m.reason));
                       w.str(m.message);
                   },
                   [&](const JoinedRoom& m) {
                       // The same limit is applied in decodeServer, so a longer list fails here at
                       // the sender rather than at the receiver.
                       if (m.members.size() > MAX_MEMBERS) throw std::length_error("too many members");
                       w.u8(m.created ? 1 : 0);
                       w.str(m.roomName);
                       w.options(m.options);
                       w.i32(m.localId);
                       w.i32(m.masterId);
                       w.u16(static_cast<uint16_t>(m.members.size()));
                       for (const auto& member : m.members) w.member(member);
                   },
                   [&](const PlayerEntered& m) { w.member(m.member); },
                   [&](const PlayerLeft& m) { w.i32(m.playerId); },
                   [&](const MasterChanged& m) { w.i32(m.playerId); },
                   [&](const MemberUpdated& m) { w.member(m.member); },
                   [&](const RoomUpdated& m) { w.options(m.options); },
                   [&](const Event& m) {
                       w.u8(m.code);
                       w.i32(m.senderId);
                       w.content(m.content);
                   },
                   [&](const LeftRoom&) {},
                   [&](const Redirect& m) {
                       w.u8(static_cast<uint8_t>(m.operation));
                       w.str(m.address);
                       w.str(m.token);
                       w.u32(m.validMs);
                   },
               },
               message);
    return w.take();
}

Decoded<ClientMessage> decodeClient(std::string_view frame) {
    Reader r(frame);
    uint8_t kind = r.u8();
    // An empty frame reads as kind 0 with the error set. Returning here reports it as truncated
    // instead of as unknown kind 0. The Ping only fills the parameter; finish does not return it.
    if (!r.ok()) return finish<ClientMessage>(r, Ping{});
    switch (kind) {
        case 0x01: {
            Hello m;
            m.protocolVersion = r.u16();
            m.gameVersion = r.str();
            m.keepAliveMs = r.u32();
            return finish<ClientMessage>(r, m);
        }
        case 0x02:
            return finish<ClientMessage>(r, Ping{});
        case 0x03: {
            CreateRoom m;
            m.name = r.str();
            m.options = r.options();
            m.profile = r.profile();
            return finish<ClientMessage>(r, m);
        }
        case 0x04: {
            JoinRoom m;
            m.name = r.str();
            m.profile = r.profile();
            return finish<ClientMessage>(r, m);
        }
        case 0x05: {
            JoinOrCreateRoom m;
            m.name = r.str();
            m.options = r.options();
            m.profile = r.profile();
            return finish<ClientMessage>(r, m);
        }
        case 0x06: {
            JoinRandomRoom m;
            m.maxPlayers = r.i32();
            m.profile = r.profile();
            return finish<ClientMessage>(r, m);
        }
        case 0x07:
            return finish<ClientMessage>(r, LeaveRoom{});
        case 0x08:
            return finish<ClientMessage>(r, SetProfile{r.profile()});
        case 0x09: {
            uint8_t bits = r.u8();
            if (bits & ~(SET_OPEN | SET_VISIBLE | VALUE_OPEN | VALUE_VISIBLE)) r.fail("unknown room flags");
            SetRoomFlags m;
            // A flag whose SET bit is missing stays an empty optional, whatever its VALUE bit
            // says.
            if (bits & SET_OPEN) m.isOpen = (bits & VALUE_OPEN) != 0;
            if (bits & SET_VISIBLE) m.isVisible = (bits & VALUE_VISIBLE) != 0;
            return finish<ClientMessage>(r, m);
        }
        case 0x0A:
            return finish<ClientMessage>(r, SetMaster{r.i32()});
        case 0x0B: {
            RaiseEvent m;
            m.code = r.u8();
            m.content = r.content();
            return finish<ClientMessage>(r, m);
        }
        case 0x0C: {
            ClaimSeat m;
            m.token = r.str();
            m.profile = r.profile();
            return finish<ClientMessage>(r, m);
        }
        default:
            return unknown<ClientMessage>(kind);
    }
}

Decoded<ServerMessage> decodeServer(std::string_view frame) {
    Reader r(frame);
    uint8_t kind = r.u8();
    if (!r.ok()) return finish<ServerMessage>(r, Pong{});
    switch (kind) {
        case 0x81:
            return finish<ServerMessage>(r, Welcome{r.u16()});
        case 0x82:
            return finish<ServerMessage>(r, Pong{});
        case 0x83: {
            Error m;
            m.code = static_cast<ErrorCode>(r.u8());
            m.message = r.str();
            return finish<ServerMessage>(r, m);
        }
        case 0x84: {
            OperationFailed m;
            uint8_t op = r.u8();
            // A cast to an enum class checks nothing, so the range is tested by hand. Adding an
            // Operation means widening this test and the one in the Redirect case.
            if (op < 1 || op > 3) r.fail("unknown operation");
            m.operation = static_cast<Operation>(op);
            uint8_t reason = r.u8();
            // Reasons outside 1 to 8 fail the whole frame, so a new one with a higher number needs
            // this bound raised on the receiving side first.
            if (reason < 1 || reason > 8) r.fail("unknown failure reason");
            m.reason = static_cast<FailureReason>(reason);
            m.message = r.str();
            return finish<ServerMessage>(r, m);
        }
        case 0x85: {
            JoinedRoom m;
            m.created = r.flag();
            m.roomName = r.str();
            m.options = r.options();
            m.localId = r.i32();
            m.masterId = r.i32();
            size_t n = r.u16();
            if (n > MAX_MEMBERS) r.fail("too many members");
            // The list grows as members are actually read and stops at the first failure, so the
            // claimed count alone reserves no memory. A member takes at least 7 bytes: 4 for the
            // id, 2 for the name length, 1 for the property count.
            for (size_t i = 0; i < n && r.ok(); ++i) m.members.push_back(r.member());
            return finish<ServerMessage>(r, m);
        }
        case 0x86:
            return finish<ServerMessage>(r, PlayerEntered{r.member()});
        case 0x87:
            return finish<ServerMessage>(r, PlayerLeft{r.i32()});
        case 0x88:
            return finish<ServerMessage>(r, MasterChanged{r.i32()});
        case 0x89:
            return finish<ServerMessage>(r, MemberUpdated{r.member()});
        case 0x8A:
            return finish<ServerMessage>(r, RoomUpdated{r.options()});
        case 0x8B: {
            Event m;
            m.code = r.u8();
            m.senderId = r.i32();
            m.content = r.content();
            return finish<ServerMessage>(r, m);
        }
        case 0x8C:
            return finish<ServerMessage>(r, LeftRoom{});
        case 0x8D: {
            Redirect m;
            uint8_t op = r.u8();
            if (op < 1 || op > 3) r.fail("unknown operation");
            m.operation = static_cast<Operation>(op);
            m.address = r.str();
            m.token = r.str();
            m.validMs = r.u32();
            return finish<ServerMessage>(r, m);
        }
        default:
            return unknown<ServerMessage>(kind);
    }
}

// Must follow Writer::content: one tag byte, then two bytes of count or length for arrays and
// text. Three integers take 3 + 12 = 15 bytes, the text "abc" takes 6. The codec's limits are not
// applied, so a size comes back even for content that encode would refuse.
size_t encodedSize(const EventContent& content) {
    if (auto* a = std::get_if<std::vector<int32_t>>(&content)) return 3 + 4 * a->size();
    if (auto* s = std::get_if<std::string>(&content)) return 3 + s->size();
    if (std::holds_alternative<int32_t>(content)) return 5;
    return 1;
}

// Walks the text one code point at a time; n is the number of continuation bytes the lead byte
// announces and cp collects the payload bits. For C3 A9, n is 1 and cp starts at 3, then becomes
// (3 << 6) | 0x29 = 0xE9. Empty text is valid.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            // Reached by a continuation byte with no lead byte before it (80 to BF) and by F8 to
            // FF, which start no sequence.
            return false;
        }
        // The sequence needs n + 1 bytes counting the lead byte, so having only n left means it is
        // cut off. This also keeps s[i + k] below within bounds.
        if (s.size() - i <= n) return false;
        for (size_t k = 1; k <= n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t MIN_BY_LENGTH[] = {0, 0x80, 0x800, 0x10000};
        // The table is indexed by n and holds the smallest code point that needs that length. C0
        // 80 decodes to 0, which is below 0x80, and is refused as overlong.
        if (cp < MIN_BY_LENGTH[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace tablaro::rooms::wire
