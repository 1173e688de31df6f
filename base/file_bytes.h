// Whole-file reading for the program's own inputs (configuration, response
// and script files). A file that cannot be opened and one that opens but
// cannot be read to its end (a directory, an I/O error midway) fail alike.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orlamek {

bool ReadFileBytes(const std::string& name, std::string& bytes);

// The first `limit` bytes of a regular file; false for anything else (a
// FIFO, a device, a directory), which is not even opened for reading.
bool ReadRegularFileStart(const std::string& name, std::size_t limit, std::string& bytes);

// The rest of a stream; false when it could not be read to its end.
bool ReadStreamBytes(std::istream& in, std::string& bytes);

// The lines of a text: a line ends at LF, a CR right before the LF is dropped,
// and a final line end does not begin another line.
std::vector<std::string> SplitLines(const std::string& bytes);

}  // namespace orlamek
