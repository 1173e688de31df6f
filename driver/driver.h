// The program's start-up: configuration file, command line (with response
// files), default extension, banner and the run of the script's MAIN. The
// driver only decides what to run; the interpreter library runs it and hands
// back the exit code, which main alone turns into the end of the process.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

namespace orlamek {

// Runs the program for the given arguments (argv[1..]) and returns the exit
// code. `err` is standard error, where failures the script never saw and
// the reports of the Unix form go (none: no such failures are looked for);
// `stopSignal` is the flag of the process's stop signals.
int DriverMain(const std::vector<std::string>& args, std::ostream& out, std::istream& in,
               std::ostream* err = nullptr, const std::atomic<int>* stopSignal = nullptr);

}  // namespace orlamek
