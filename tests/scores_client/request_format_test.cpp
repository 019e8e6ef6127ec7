// The wire format of the score requests, checked against bytes computed by an
// independent implementation (Python's json, base64 and hashlib).
#include <gtest/gtest.h>

#include "platform/scores/score_codec.h"

namespace tablaro {
namespace {

// Feeds fixed parameters and keys to buildScoreRequest and compares each stage of the result: the
// JSON text, its Base64 form, the hash, the address and the form body. Other tests take single
// steps alone, such as scoreRequestUrl, md5Hex, base64Decode and formDecode. The hash covers the
// exact bytes of the JSON text, so key order and number or string kinds matter as much as the
// values.
constexpr const char* PUBLIC_KEY = "0123456789abcdef0123456789abcdef";
constexpr const char* PRIVATE_KEY = "fedcba9876543210fedcba9876543210";

OrderedJson saveParams() {
    // The caller's own "action" and "publickey" must be replaced, not kept.
    OrderedJson params = OrderedJson::object();
    params["action"] = "list";
    // The two escaped bytes are one UTF-8 letter, which must go out unescaped. The run of "~" and
    // "?" puts "+" and "/" into the Base64 text, the characters that need care in a form.
    params["playername"] = "Zo\xc3\xab ~~~???";
    params["publickey"] = "ffffffffffffffffffffffffffffffff";
    params["playerid"] = "1017";
    // Points stay a JSON number while playerid is a string; a change of kind would alter the hash.
    params["points"] = 2150;
    params["table"] = "highscores";
    params["source"] = "tablaro";
    params["fields"] = {{"coins", "10000"}, {"avatar", "3"}, {"levels", "4"}};
    // section is replaced too. The three reserved keys lose their places among the caller's and
    // come last, in the order publickey, section, action.
    params["section"] = "other";
    return params;
}

TEST(ScoreRequestFormat, a_save_has_exactly_the_expected_json_base64_and_hash) {
    ScoreRequest r = buildScoreRequest("http://127.0.0.1:8280", PUBLIC_KEY, PRIVATE_KEY,
                                       "leaderboards", "save", saveParams());
    EXPECT_EQ(r.jsonText,
              "{\"playername\":\"Zo\xc3\xab ~~~???\",\"playerid\":\"1017\",\"points\":2150,"
              "\"table\":\"highscores\",\"source\":\"tablaro\",\"fields\":{\"coins\":\"10000\","
              "\"avatar\":\"3\",\"levels\":\"4\"},\"publickey\":\"0123456789abcdef0123456789abcdef\","
              "\"section\":\"leaderboards\",\"action\":\"save\"}");
    EXPECT_EQ(r.data,
              "eyJwbGF5ZXJuYW1lIjoiWm/DqyB+fn4/Pz8iLCJwbGF5ZXJpZCI6IjEwMTciLCJwb2ludHMiOjIxNTAsInRh"
              "YmxlIjoiaGlnaHNjb3JlcyIsInNvdXJjZSI6InRhYmxhcm8iLCJmaWVsZHMiOnsiY29pbnMiOiIxMDAwMCIs"
              "ImF2YXRhciI6IjMiLCJsZXZlbHMiOiI0In0sInB1YmxpY2tleSI6IjAxMjM0NTY3ODlhYmNkZWYwMTIzNDU2"
              "Nzg5YWJjZGVmIiwic2VjdGlvbiI6ImxlYWRlcmJvYXJkcyIsImFjdGlvbiI6InNhdmUifQ==");
    // MD5 in lowercase hex of the JSON text with the private key appended, not of the Base64 text.
    EXPECT_EQ(r.hash, "99d69e2a6a7930cd90e34293e500c165");
    EXPECT_EQ(r.url, "http://127.0.0.1:8280/v1?publickey=0123456789abcdef0123456789abcdef");
    // "+", "/" and "=" of the Base64 text are escaped, so none turns into a space.
    EXPECT_EQ(r.formBody,
              "data=eyJwbGF5ZXJuYW1lIjoiWm%2FDqyB%2Bfn4%2FPz8iLCJwbGF5ZXJpZCI6IjEwMTciLCJwb2ludHMi"
              "OjIxNTAsInRhYmxlIjoiaGlnaHNjb3JlcyIsInNvdXJjZSI6InRhYmxhcm8iLCJmaWVsZHMiOnsiY29pbnMi"
              "OiIxMDAwMCIsImF2YXRhciI6IjMiLCJsZXZlbHMiOiI0In0sInB1YmxpY2tleSI6IjAxMjM0NTY3ODlhYmNk"
              "ZWYwMTIzNDU2Nzg5YWJjZGVmIiwic2VjdGlvbiI6ImxlYWRlcmJvYXJkcyIsImFjdGlvbiI6InNhdmUifQ%3D%3D"
              "&hash=99d69e2a6a7930cd90e34293e500c165");
    // The private key may leave the client only as part of the hashed input.
    EXPECT_EQ(r.formBody.find(PRIVATE_KEY), std::string::npos);
}

TEST(ScoreRequestFormat, the_hashed_text_is_the_encoded_text) {
    ScoreRequest r = buildScoreRequest("http://x", PUBLIC_KEY, PRIVATE_KEY, "leaderboards", "list",
                                       OrderedJson{{"table", "highscores"}, {"page", 1}});
    // Repeats the check a receiver can make: decode data, append the private key, hash and
    // compare. It fails if the JSON is written out a second time in another form for either step.
    auto decoded = base64Decode(r.data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, r.jsonText);
    EXPECT_EQ(md5Hex(*decoded + PRIVATE_KEY), r.hash);
}

TEST(ScoreRequestFormat, the_address_gets_one_slash) {
    EXPECT_EQ(scoreRequestUrl("http://h:1", "k"), "http://h:1/v1?publickey=k");
    // A slash already at the end of the base address is not doubled, and a path such as /api is
    // kept in front of /v1.
    EXPECT_EQ(scoreRequestUrl("http://h:1/", "k"), "http://h:1/v1?publickey=k");
    EXPECT_EQ(scoreRequestUrl("https://h/api/", "k"), "https://h/api/v1?publickey=k");
}

TEST(ScoreRequestFormat, params_that_are_not_an_object_count_as_empty) {
    // The array [1,2] is dropped whole, so only the three reserved keys remain.
    ScoreRequest r = buildScoreRequest("http://x", "pk", "sk", "leaderboards", "list", OrderedJson::array({1, 2}));
    EXPECT_EQ(r.jsonText, R"({"publickey":"pk","section":"leaderboards","action":"list"})");
}

TEST(ScoreRequestFormat, md5_matches_known_digests) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

// bytes is compared only for valid rows; the others leave it empty.
struct Base64Case {
    const char* text;
    bool valid;
    const char* bytes;
};

TEST(ScoreRequestFormat, base64_decoding_is_strict) {
    // The refused rows cover missing or surplus padding, whitespace, the URL-safe characters, "="
    // before the end and leftover bits that are not zero. "Zg==" passes because "g" is 32, binary
    // 100000, whose last four bits are 0; "Zm==" fails because "m" is 38, binary 100110.
    const Base64Case cases[] = {
        {"", true, ""},          {"Zg==", true, "f"},     {"Zm8=", true, "fo"},
        {"Zm9v", true, "foo"},   {"Zm9vYg==", true, "foob"},
        {"Zg", false, ""},       {"Zg=", false, ""},      {"Z===", false, ""},
        {"Zm9v\n", false, ""},   {"Zm 9", false, ""},     {"Zm-_", false, ""},
        {"=Zm9", false, ""},     {"Zg==Zg==", false, ""}, {"Z=g=", false, ""},
        {"Zm==", false, ""},     {"Zm9=", false, ""},
    };
    for (const auto& c : cases) {
        auto decoded = base64Decode(c.text);
        EXPECT_EQ(decoded.has_value(), c.valid) << "input \"" << c.text << "\"";
        if (decoded && c.valid) { EXPECT_EQ(*decoded, c.bytes) << "input \"" << c.text << "\""; }
    }
    std::string all;
    // Every byte value must survive, the zero byte included. 256 bytes are 85 groups of three and
    // one more, so the padded end is covered too.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(ScoreRequestFormat, form_components_decode_plus_and_escapes) {
    // "+" is a space and "%2B" a real plus; hex digits count in either case.
    EXPECT_EQ(formDecode("a+b%2Bc%2fd"), "a b+c/d");
    EXPECT_EQ(formDecode("%3D%3d"), "==");
    // A cut-off or non-hex escape gives no value at all instead of passing through as text.
    EXPECT_FALSE(formDecode("%"));
    EXPECT_FALSE(formDecode("%4"));
    EXPECT_FALSE(formDecode("%zz"));
    // The sample holds "%" itself, which must be escaped for the round trip to work.
    EXPECT_EQ(formDecode(percentEncode("+/= &%\xc3\xab")), "+/= &%\xc3\xab");
}

}  // namespace
}  // namespace tablaro
