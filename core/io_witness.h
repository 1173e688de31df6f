// IoWitness: what a run knows about its I/O failures beyond the pending
// code itself, so that a failure the script never looked at can be named at
// the end: the subject of the pending code (a file's name or the console)
// and the first code a file operation handed to a call whose result the
// script dropped.
#pragma once

#include <string>

namespace orlamek {

struct IoWitness {
  struct Failure {
    int Code = 0;
    std::string Subject;
  };
  std::string PendingSubject;  // of the pending code, or of the code last handed to the script
  Failure Dropped;             // Code 0 while none was dropped
};

inline constexpr const char* kConsoleInputSubject = "standard input";
inline constexpr const char* kConsoleOutputSubject = "standard output";

}  // namespace orlamek
