#pragma once
// The one header of the room service that pulls in Boost.Asio and Beast (client
// transport and tablaro-roomd alike). <utility> must come first: Boost 1.74's
// awaitable.hpp uses std::exchange.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
