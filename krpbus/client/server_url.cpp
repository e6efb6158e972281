#include "krpbus/client/server_url.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace krpbus {

namespace {

constexpr std::uint16_t kNatsPort = 4222;

bool isUrl(const std::string& text) {
    return text.find("://") != std::string::npos;
}

/// "host:port", "[address]:port"; an IPv6 address without brackets has no port.
bool hasPort(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    return text[colon == 0 ? 0 : colon - 1] == ']' ||
           std::count(text.begin(), text.end(), ':') == 1;
}

std::string withPort(const std::string& host, unsigned short port) {
    const bool bareIpv6 = host.find(':') != std::string::npos && host.front() != '[';
    return "nats://" + (bareIpv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

std::string serverUrl(const std::string& host, unsigned short port) {
    if (!host.empty()) {
        return isUrl(host) ? host : withPort(host, port);
    }
    const char* const configured = std::getenv("KRPBUS_SERVER");
    if (configured == nullptr || *configured == '\0') {
        return withPort("127.0.0.1", port);
    }
    std::string server = configured;
    if (isUrl(server)) {
        return server;
    }
    return hasPort(server) ? "nats://" + server : withPort(server, port);
}

std::string withoutCredentials(const std::string& server) {
    const std::size_t scheme = server.find("://");
    const std::size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
    // A password may hold an at-sign; an address does not.
    const std::size_t at = server.rfind('@');
    return at == std::string::npos || at < begin ? server
                                                 : server.substr(0, begin) + server.substr(at + 1);
}

std::uint16_t serverPort(const std::string& url) {
    // "scheme://user:password@host:port/", the host perhaps "[address]".
    const std::size_t scheme = url.find("://");
    std::size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t at = url.rfind('@');
    if (at != std::string::npos && at >= host) {
        host = at + 1;
    }
    const std::string server = url.substr(host, url.find('/', host) - host);
    std::uint16_t port = 0;
    if (hasPort(server)) {
        const char* const digits = server.data() + server.rfind(':') + 1;
        std::from_chars(digits, server.data() + server.size(), port);
    }
    return port == 0 ? kNatsPort : port;
}

}  // namespace krpbus
