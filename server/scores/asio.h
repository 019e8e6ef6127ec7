#pragma once
// The one header of the score server that pulls in Boost.Asio and Beast: the
// platform's, which also lets clang's standard coroutines serve Asio's co_await.
#include "platform/rooms/asio.h"
