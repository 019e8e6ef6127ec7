// The frame codec: every message survives a round trip, and every damaged frame is
// refused with a reason.
#include <gtest/gtest.h>

#include "platform/rooms/wire.h"

namespace tablaro::rooms::wire {
namespace {

// Checks the codec by bytes: samples of client and service messages are encoded, decoded and
// encoded again, then cut short or extended to see them refused. Hand-written frames cover damage
// the encoder would not produce, and oversized values must make encode throw. The two sample lists
// feed both the round trips and the truncations, so a message added there is covered by both.
Member member(int id) { return {id, "Nick " + std::to_string(id), {{"pic", "Empty:" + std::to_string(id)}}}; }

std::vector<ClientMessage> clientSamples() {
    // Zero in the third field is a sample of its own, beside the 4 used in the other room options.
    RoomOptions o{false, true, 0, 120000};
    // The second property has an empty value, which must come back as present and empty.
    Profile p{"Ana", {{"pic", "1234"}, {"x", ""}}};
    return {Hello{1, "dev", 10000},
            Ping{},
            CreateRoom{"", {true, true, 4, 0}, p},
            JoinRoom{"1234", p},
            JoinOrCreateRoom{"4321", o, {}},
            JoinRandomRoom{4, p},
            LeaveRoom{},
            SetProfile{p},
            SetRoomFlags{false, std::nullopt},
            SetRoomFlags{std::nullopt, true},
            SetMaster{7},
            RaiseEvent{34, std::monostate{}},
            RaiseEvent{30, int32_t{-1111}},
            RaiseEvent{21, std::vector<int32_t>{1, 0, 107, -999}},
            RaiseEvent{111, std::string("h\xC3\xA9llo <b>")},
            ClaimSeat{"6f1c0a9e", p}};
}

std::vector<ServerMessage> serverSamples() {
    return {Welcome{1},
            Pong{},
            Error{ErrorCode::Flood, "far over"},
            OperationFailed{Operation::JoinRandom, FailureReason::NoSuchRoom, "none"},
            JoinedRoom{true, "room-1", {true, true, 4, 0}, 2, 1, {member(1), member(2)}},
            PlayerEntered{member(3)},
            PlayerLeft{3},
            MasterChanged{2},
            MemberUpdated{member(2)},
            RoomUpdated{{false, false, 4, 0}},
            Event{33, 2, std::vector<int32_t>{2, 55}},
            LeftRoom{},
            Redirect{Operation::JoinRandom, "ws://10.0.0.2:7350", "6f1c0a9e", 5000}};
}

TEST(RoomWire, everyClientMessageSurvivesARoundTrip) {
    for (const auto& m : clientSamples()) {
        std::string bytes = encode(m);
        auto d = decodeClient(bytes);
        ASSERT_TRUE(d.message) << "kind " << int(kindOf(m)) << ": " << d.error;
        // Equal bytes stand in for comparing the messages field by field.
        EXPECT_EQ(encode(*d.message), bytes);
        // The index tells which alternative the variant holds, so a message decoded as another
        // type is caught as well.
        EXPECT_EQ(d.message->index(), m.index());
    }
}

TEST(RoomWire, everyServiceMessageSurvivesARoundTrip) {
    for (const auto& m : serverSamples()) {
        std::string bytes = encode(m);
        auto d = decodeServer(bytes);
        ASSERT_TRUE(d.message) << "kind " << int(kindOf(m)) << ": " << d.error;
        EXPECT_EQ(encode(*d.message), bytes);
    }
    // A round trip alone would not notice a field that both encode and decode leave out, so one
    // event has its values checked directly.
    auto d = decodeServer(encode(ServerMessage{Event{49, 3, std::string("VORN:3")}}));
    ASSERT_TRUE(d.message);
    auto& e = std::get<Event>(*d.message);
    EXPECT_EQ(e.senderId, 3);
    EXPECT_EQ(std::get<std::string>(e.content), "VORN:3");
}

TEST(RoomWire, everyTruncationAndEveryExtraByteIsRefused) {
    for (const auto& m : clientSamples()) {
        std::string bytes = encode(m);
        // Starts at 0, so the empty frame is refused too, and stops one byte short of the whole.
        for (size_t n = 0; n < bytes.size(); ++n) {
            auto d = decodeClient(std::string_view(bytes).substr(0, n));
            EXPECT_FALSE(d.message) << "kind " << int(kindOf(m)) << " cut to " << n;
            EXPECT_FALSE(d.error.empty());
        }
        // The decoder must use up the whole frame: one zero byte after a complete message is
        // enough to refuse it.
        EXPECT_FALSE(decodeClient(bytes + '\0').message) << "kind " << int(kindOf(m));
    }
    for (const auto& m : serverSamples()) {
        std::string bytes = encode(m);
        for (size_t n = 0; n < bytes.size(); ++n) {
            EXPECT_FALSE(decodeServer(std::string_view(bytes).substr(0, n)).message);
        }
    }
}

TEST(RoomWire, wrongKindsAndValuesAreRefusedWithAReason) {
    struct Case {
        const char* what;
        std::string bytes;
        // Tells a first byte the decoder does not know from a known kind whose body is damaged.
        bool unknownKind;
        const char* reason;  // part of the error text
    };
    // The lengths are given because the bytes contain zeros, at which a plain literal would end; a
    // changed literal needs its count changed too. Numbers are big-endian. The overlong case
    // reads: 0B kind, 6F event code 111, 03 text, 00 02 length, then C0 80, a two-byte form of
    // U+0000. The duplicate case reads: 08 kind, an empty nick (00 00), 02 properties, then twice
    // the key "k" (00 01 6B) with an empty value (00 00), 14 bytes in all.
    const Case cases[] = {
        {"unknown client kind", std::string("\x7F", 1), true, "unknown message kind"},
        {"service kind sent by a client", encode(ServerMessage{Pong{}}), true, "unknown message kind"},
        {"unknown content tag", std::string("\x0B\x21\x04", 3), false, "unknown content kind"},
        {"array count past the frame", std::string("\x0B\x21\x02\xFF\xFF", 5), false, "array too long"},
        {"overlong UTF-8", std::string("\x0B\x6F\x03\x00\x02\xC0\x80", 7), false, "UTF-8"},
        {"surrogate in UTF-8", std::string("\x0B\x6F\x03\x00\x03\xED\xA0\x80", 8), false, "UTF-8"},
        {"unknown room flag bits", std::string("\x03\x00\x00\x04\x00\x04\x00\x00\x00\x00\x00\x00\x00", 13), false, "room flags"},
        {"time-to-live past 2^31", std::string("\x03\x00\x00\x03\x00\x04\xFF\xFF\xFF\xFF\x00\x00\x00", 13), false, "time-to-live"},
        {"duplicate property", std::string("\x08\x00\x00\x02\x00\x01k\x00\x00\x00\x01k\x00\x00", 14), false, "duplicate property"},
    };
    for (const auto& c : cases) {
        auto d = decodeClient(c.bytes);
        EXPECT_FALSE(d.message) << c.what;
        EXPECT_FALSE(d.error.empty()) << c.what;
        EXPECT_EQ(d.unknownKind, c.unknownKind) << c.what;
        // Only part of the text is compared, so the rest of the wording may change without
        // breaking the test.
        EXPECT_NE(d.error.find(c.reason), std::string::npos) << c.what << ": " << d.error;
    }
}

TEST(RoomWire, valuesPastTheCodecsBoundsCannotBeEncoded) {
    // A text's length travels in two bytes, so 65535 is the most it can state and 70000 does not
    // fit.
    EXPECT_THROW(encode(ClientMessage{RaiseEvent{111, std::string(70000, 'x')}}), std::length_error);
    EXPECT_THROW(encode(ClientMessage{RaiseEvent{21, std::vector<int32_t>(MAX_ARRAY_ITEMS + 1)}}),
                 std::length_error);
    // The -1 goes into a two-byte field, where it would arrive as 65535 if it were simply cut
    // down.
    EXPECT_THROW(encode(ClientMessage{CreateRoom{"", {true, true, -1, 0}, {}}}), std::length_error);
}

TEST(RoomWire, encodedSizeMatchesTheBytesOnTheWire) {
    const EventContent contents[] = {std::monostate{}, int32_t{5}, std::vector<int32_t>{1, 2, 3},
                                     std::string("chat")};
    // For "chat" encodedSize must give 7: one tag byte, two length bytes and four characters. The
    // whole frame is then 9 bytes.
    for (const auto& c : contents) {
        // A RaiseEvent frame is its kind byte, the code byte and the content.
        EXPECT_EQ(encode(ClientMessage{RaiseEvent{1, c}}).size(), 2 + encodedSize(c));
    }
}

}  // namespace
}  // namespace tablaro::rooms::wire
