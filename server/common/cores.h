#pragma once
// How many cores a server may run on: its CPU affinity (so `taskset` sets it),
// else the machine's count.
namespace tablaro::servers {

unsigned coresToRun();

}  // namespace tablaro::servers
