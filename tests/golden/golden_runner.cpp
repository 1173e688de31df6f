// Runs one golden case: a script with its exact expected output and exit code
// beside it. The case is copied into a fresh temporary directory and the
// interpreter is run there, so cases never see each other's files; every
// comparison is byte for byte. The directory is removed when the case passes.
//
//   <case>.olk        the script (copied into the work directory)
//   <case>.gen        instead of a .olk, for scripts too large to keep: a Python 3
//                     program whose standard output, run in the work directory,
//                     becomes <case>.olk there (the runner's third argument names
//                     the Python interpreter)
//   <case>.out        exact expected standard output (absent: empty)
//   <case>.code       expected exit code (absent: 0)
//   <case>.args       command-line arguments, one per line (absent: the script's file name);
//                     "$WORK" here and in <case>.out stands for the work directory
//   <case>.in         standard input (absent: empty)
//   <case>.stdin      instead of a .in: what standard input is, "closed" or a path such as "/"
//   <case>.stdout     what standard output is, "closed" or a path such as "/dev/full"; the
//                     output is then not compared
//   <case>.err        exact expected standard error (absent: not compared)
//   <case>.files/     files placed in the work directory before the run
//   <case>.expect/    files whose exact bytes must exist in the work directory after it
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool ReadFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return true;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Shows where two byte strings first differ, with the bytes escaped.
std::string Escape(const std::string& text) {
  std::string out;
  for (char raw : text) {
    const auto c = static_cast<unsigned char>(raw);
    if (c == '\n')
      out += "\\n\n";
    else if (c == '\r')
      out += "\\r";
    else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

// "$WORK" in arguments and expected output stands for the work directory.
std::string WithWork(std::string text, const fs::path& work) {
  const std::string marker = "$WORK";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
    text.replace(at, marker.size(), work.string());
  return text;
}

bool CompareBytes(const std::string& what, const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  std::cerr << what << " differs at byte " << at << "\n--- expected ---\n"
            << Escape(expected) << "\n--- actual ---\n"
            << Escape(actual) << "\n";
  return false;
}

// A redirection of `direction` ("<" or ">") to what a .stdin or .stdout
// file names: "closed", or a path.
std::string Redirection(const std::string& direction, std::string named) {
  while (!named.empty() && (named.back() == '\n' || named.back() == '\r')) named.pop_back();
  if (named == "closed") return direction + "&-";
  return direction + " " + ShellQuote(named);
}

// Writes the output of the case's generator into the work directory as its script.
bool Generate(const std::string& python, const fs::path& generator, const fs::path& work,
              const fs::path& script) {
  const std::string command = "cd " + ShellQuote(work.string()) + " && " + ShellQuote(python) + " " +
                              ShellQuote(fs::absolute(generator).string()) + " > " +
                              ShellQuote(script.string());
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "the generator " << generator << " failed (status " << status << ")\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: golden_runner <interpreter> <case path without .olk> [python3]\n";
    return 2;
  }
  const fs::path interpreter = fs::absolute(argv[1]);
  const fs::path base = argv[2];
  const fs::path script = base.string() + ".olk";
  // A fresh directory of its own, with a short absolute name, so that cases
  // never see each other's files and a case can name its script by path.
  std::string pattern = (fs::temp_directory_path() / "orlamek-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "cannot create a work directory\n";
    return 2;
  }
  const fs::path work = pattern;
  if (fs::exists(script)) {
    fs::copy_file(script, work / script.filename());
  } else if (!Generate(argc == 4 ? argv[3] : "python3", base.string() + ".gen", work, script.filename())) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 1;
  }
  const fs::path files = base.string() + ".files";
  if (fs::is_directory(files)) fs::copy(files, work, fs::copy_options::recursive);

  std::string text;
  std::vector<std::string> words = {"cd", ShellQuote(work.string()), "&&", ShellQuote(interpreter.string())};
  if (ReadFile(base.string() + ".args", text)) {
    for (const std::string& arg : SplitLines(text)) words.push_back(ShellQuote(WithWork(arg, work)));
  } else {
    words.push_back(ShellQuote(script.filename().string()));
  }
  const fs::path input = base.string() + ".in";
  std::string bound;
  if (ReadFile(base.string() + ".stdin", bound))
    words.push_back(Redirection("<", bound));
  else
    words.push_back("< " + (fs::exists(input) ? ShellQuote(fs::absolute(input).string()) : "/dev/null"));
  const bool outputBound = ReadFile(base.string() + ".stdout", bound);
  words.push_back(outputBound ? Redirection(">", bound) : "> " + ShellQuote((work / ".stdout").string()));
  words.push_back("2> " + ShellQuote((work / ".stderr").string()));
  std::string command;
  for (const std::string& word : words) command.append(word).append(" ");

  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) {
    std::cerr << "the interpreter did not exit normally (status " << status << ")\n";
    return 1;
  }
  const int exitCode = WEXITSTATUS(status);

  bool ok = true;
  std::string expectedOut, actualOut;
  ReadFile(base.string() + ".out", expectedOut);
  expectedOut = WithWork(expectedOut, work);
  ReadFile(work / ".stdout", actualOut);
  if (!outputBound) ok &= CompareBytes("standard output", expectedOut, actualOut);
  std::string expectedErr, actualErr;
  ReadFile(work / ".stderr", actualErr);
  if (ReadFile(base.string() + ".err", expectedErr))
    ok &= CompareBytes("standard error", WithWork(expectedErr, work), actualErr);
  else
    std::cerr << actualErr;

  int expectedCode = 0;
  if (ReadFile(base.string() + ".code", text)) expectedCode = std::atoi(text.c_str());
  if (exitCode != expectedCode) {
    std::cerr << "exit code " << exitCode << ", expected " << expectedCode << "\n";
    ok = false;
  }

  const fs::path expect = base.string() + ".expect";
  if (fs::is_directory(expect)) {
    for (const auto& entry : fs::recursive_directory_iterator(expect)) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), expect);
      std::string wanted, got;
      ReadFile(entry.path(), wanted);
      if (!ReadFile(work / relative, got)) {
        std::cerr << "file " << relative << " was not written\n";
        ok = false;
      } else {
        ok &= CompareBytes("file " + relative.string(), wanted, got);
      }
    }
  }
  if (ok) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  } else {
    std::cerr << "the case ran in " << work << "\n";
  }
  return ok ? 0 : 1;
}
