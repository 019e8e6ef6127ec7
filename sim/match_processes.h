#pragma once
// Network matches whose clients live in separate processes: the parent
// (runMatchesInProcesses) starts `processes` copies of tablaro-sim in worker
// mode and hands each client of a match to one of them, client i of match k
// to worker (i + k) mod N. The workers share nothing but the room server;
// the parent only orders the joins (a client starts once the one before it
// is in the room, as people joining one after the other would) and compares
// what the workers report at the end.
//
// Parent and worker speak in lines of JSON over the worker's standard input
// and output:
//   to a worker:   {"op":"add","match":K,"seed":S,"client":I,"mode":"quick"|"create"|"join",
//                   "room":CODE,"local":N}   (N: clients of match K this worker will hold)
//                  {"op":"stay","match":K}   (its clients of match K depart no more)
//   from a worker: {"ev":"in","match":K,"client":I,"player":ID,"room":NAME}
//                  {"ev":"gone","match":K,"client":I,"how":"leave"|"drop"}
//                  {"ev":"done","match":K,"outcomes":[...],"echoes":[seconds...]}
// The end of a worker's input ends it once its matches are over.
//
// A drop kills the worker holding the client (SIGKILL from the parent), so
// every client it holds of any match loses its connection at once; the parent
// counts each of them as dropped, tells the other workers to keep their
// clients of those matches seated, and starts a fresh worker for the matches
// still to come. It kills only while every match the worker holds clients of
// is dealt to all and keeps someone present elsewhere; otherwise the drop is
// the closing of that client's socket alone. A worker that ends by itself
// fails its matches.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/match_sim.h"

namespace tablaro {

namespace rooms {
class RoomClient;
}
class EchoTimes;

MatchSimReport runMatchesInProcesses(const MatchSimOptions& options);
// The worker mode of tablaro-sim: answers the process exit code.
int runMatchWorker(const MatchSimOptions& options);

// --- pieces shared with the in-process network run (sim/match_sim.cpp)
// Waits before each frame until the wall clock reaches virtual time / scale.
std::function<void(double)> wallClockPacer(double timeScale);
// The room server client `client` of the match of `seed` enters through: one of
// the comma-separated addresses of `urls`, drawn from the seed and the client's
// number, so the parent and every worker agree.
std::string entryNode(const std::string& urls, uint64_t seed, int client);
// Each client a WebSocket connection of its own to its entry node, its echoes timed.
std::function<std::shared_ptr<rooms::RoomClient>(int)> networkRoomClients(const std::string& urls, uint64_t seed,
                                                                           std::shared_ptr<EchoTimes> echoes);
// The game version of one match: matches (and runs) on one server never meet.
std::string networkGameVersion(const MatchSimOptions& options, uint64_t seed);

// The worker's report of one client, and its reading (false on a malformed one).
nlohmann::json outcomeToJson(const ClientOutcome& outcome);
bool outcomeFromJson(const nlohmann::json& json, ClientOutcome& outcome);

}  // namespace tablaro
