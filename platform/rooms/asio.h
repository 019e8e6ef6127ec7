#pragma once
// The one header of the room service that pulls in Boost.Asio and Beast (client
// transport, tablaro-roomd and the servers' metrics listener alike). <utility>
// must come first: Boost 1.74's awaitable.hpp uses std::exchange.
#include <utility>

// Boost 1.74 looks for co_await on clang only through the old coroutines TS
// (__cpp_coroutines and <experimental/coroutine>), which clang 14 with
// libstdc++ no longer offers in C++20; the standard coroutines it does offer
// are the ones Asio uses with gcc, so say so.
#if defined(__clang__) && !defined(BOOST_ASIO_HAS_CO_AWAIT) && defined(__cpp_impl_coroutine) && \
    __cpp_impl_coroutine >= 201902 && __has_include(<coroutine>)
#define BOOST_ASIO_HAS_CO_AWAIT 1
#define BOOST_ASIO_HAS_STD_COROUTINE 1
#endif

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
