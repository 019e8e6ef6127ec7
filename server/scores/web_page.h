#pragma once
// The leaderboard web page's files (HTML, style sheet, script), embedded in
// the binary at build time from server/scores/web, and the headers they are
// served with: a Content-Security-Policy that allows scripts, styles and
// requests from this origin only and no inline script, and nosniff.
#include <cstddef>
#include <string_view>

#include "server/scores/score_service.h"

namespace tablaro {

struct EmbeddedWebFile {
    const char* name;  // file name, e.g. "app.js"
    std::string_view bytes;
};
extern const EmbeddedWebFile EMBEDDED_WEB_FILES[];
extern const size_t EMBEDDED_WEB_FILE_COUNT;

// The policy of the page. Pictures may also come from http(s) addresses,
// because a record may name its player's picture; nothing else may.
inline constexpr const char* WEB_PAGE_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' https: http:; "
    "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
// The policy of every other answer (JSON, metrics): nothing at all.
inline constexpr const char* WEB_DATA_POLICY = "default-src 'none'; frame-ancestors 'none'";

// True for the page's addresses: "/", "/index.html", "/app.js", "/style.css".
bool isWebPagePath(std::string_view path);
// The file for a page address, with its content type and headers; a 405 for
// a method other than GET or HEAD.
HttpReply webPageReply(std::string_view method, std::string_view path);

}  // namespace tablaro
