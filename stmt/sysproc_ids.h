// The numbers of the system procedures in PRC.
#pragma once

#include <cstdint>

namespace orlamek {

enum SysProcId : std::uint16_t {
  kAssign = 1,
  kReset = 2,
  kRewrite = 3,
  kAppend = 4,
  kEof = 5,
  kClose = 6,
  kInc = 7,
  kDec = 8,
};

}  // namespace orlamek
