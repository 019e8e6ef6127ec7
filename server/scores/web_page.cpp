/*
 * Answers requests for the embedded web page. webPageReply lets isWebPagePath decide whether the
 * address is known, looks the file up in the embedded table, and fills in either the file with its
 * headers or a plain-text error.
 */
#include "server/scores/web_page.h"

#include <string>

namespace tablaro {

namespace {

const EmbeddedWebFile* findFile(std::string_view path) {
    // Dropping the first character relies on isWebPagePath having passed the path, so it begins
    // with a slash.
    std::string_view name = path == "/" ? std::string_view("index.html") : path.substr(1);
    for (size_t i = 0; i < EMBEDDED_WEB_FILE_COUNT; ++i) {
        if (name == EMBEDDED_WEB_FILES[i].name) return &EMBEDDED_WEB_FILES[i];
    }
    return nullptr;
}

const char* contentTypeOf(std::string_view name) {
    auto ends = [&](std::string_view suffix) {
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace

// A fixed list: a new page file needs its address here and, for its type, an ending known to
// contentTypeOf.
bool isWebPagePath(std::string_view path) {
    return path == "/" || path == "/index.html" || path == "/app.js" || path == "/style.css";
}

HttpReply webPageReply(std::string_view method, std::string_view path) {
    HttpReply reply;
    reply.action = "page";
    const EmbeddedWebFile* file = isWebPagePath(path) ? findFile(path) : nullptr;
    if (!file) {
        reply.status = 404;
        reply.contentType = "text/plain; charset=utf-8";
        reply.body = "not found\n";
        return reply;
    }
    // Tested after the address, so an unknown path gives 404 whatever the method.
    if (method != "GET") {
        reply.status = 405;
        reply.contentType = "text/plain; charset=utf-8";
        reply.body = "use GET\n";
        reply.headers.emplace_back("Allow", "GET");
        return reply;
    }
    reply.contentType = contentTypeOf(file->name);
    reply.body = std::string(file->bytes);
    reply.headers.emplace_back("Content-Security-Policy", WEB_PAGE_POLICY);
    reply.headers.emplace_back("Referrer-Policy", "no-referrer");
    reply.headers.emplace_back("X-Frame-Options", "DENY");
    reply.headers.emplace_back("Cache-Control", "no-cache");
    return reply;
}

}  // namespace tablaro
