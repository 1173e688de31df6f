// orlamek-check: finds the errors of scripts without running them, and the
// checker's warnings. One line per finding, "FILE:LINE:COL: error: MESSAGE"
// or "FILE:LINE:COL: warning: MESSAGE [check]", or the findings as JSON or
// SARIF 2.1.0. Exit code 0 without an error, 1 with one, 2 on misuse.
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "orlamek/check.h"

namespace {

using orlamek::check::Finding;
using orlamek::check::Severity;

// Printed on stdout for --help and on stderr by Misuse. The exit codes it promises are the values
// main and Misuse return, so the two change together.
constexpr const char* kUsage =
    "Usage: orlamek-check [--format=text|json|sarif] [--disable=CHECK[,CHECK...]] FILE...\n"
    "Finds the errors the interpreter would report in each script, in every routine and branch, without\n"
    "running it, and the checker's warnings.\n"
    "  --format=FORMAT   text (the default: FILE:LINE:COL: error: MESSAGE), json or sarif (SARIF 2.1.0)\n"
    "  --disable=CHECKS  give no warnings of these checks (see --list-checks)\n"
    "  --list-checks     list the warnings' checks and exit\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n"
    "Exit code: 0 without an error, 1 with at least one error, 2 on misuse.\n";

enum class Format { Text, Json, Sarif };

// One script's result. main adds one for each file argument in command-line order, with an empty
// Findings when there is nothing to report.
struct Checked {
  std::string File;
  std::vector<Finding> Findings;
};

// Makes a JSON string literal, its quotes included. Only the quote, the backslash and control
// characters are escaped. Bytes from 0x80 up pass through as they are, so text that comes from a
// script or a file name goes through Utf8 first.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Compared as unsigned: where char is signed, a byte such as 0xC3 would be negative and be
        // taken for a control character.
        if (byte < 0x20) {
          static const char* const kHex = "0123456789abcdef";
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Bytes that are not UTF-8 (scripts are bytes) become U+FFFD, so that the
// JSON is valid whatever the script holds.
std::string Utf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The top bits of the first byte tell the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
    // 14, three; 0xF0 >> 3 is 30, four. A continuation byte such as 0x80 fits none of these and
    // gives 0.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is refused here, before the loop below could read
    // past it.
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Only one byte is replaced and passed over, so the bytes after it are tried afresh: 0xC3
      // followed by "A" becomes U+FFFD and then "A".
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

const char* LevelName(const Finding& f) { return f.Level == Severity::Error ? "error" : "warning"; }

// Messages and file names go out byte for byte here, without the Utf8 step of the JSON and SARIF
// writers. A file without findings prints nothing.
void WriteText(const std::vector<Checked>& all) {
  for (const Checked& checked : all)
    for (const Finding& f : checked.Findings) {
      std::cout << checked.File << ':' << f.Line << ':' << f.Column << ": " << LevelName(f) << ": "
                << f.Message;
      if (!f.Check.empty()) std::cout << " [" << f.Check << ']';
      std::cout << '\n';
    }
}

void WriteJson(const std::vector<Checked>& all) {
  std::cout << "{\"version\": " << Quoted(orlamek::Version()) << ", \"findings\": [";
  // Starts as a line break and becomes a comma with a line break after the first finding. Its
  // first character thus also tells the end of this function whether anything was written.
  const char* separator = "\n  ";
  for (const Checked& checked : all)
    for (const Finding& f : checked.Findings) {
      std::cout << separator << "{\"file\": " << Quoted(Utf8(checked.File)) << ", \"line\": " << f.Line
                << ", \"column\": " << f.Column << ", \"startColumn\": " << f.StartColumn
                << ", \"endColumn\": " << f.EndColumn << ", \"severity\": \"" << LevelName(f)
                << "\", \"message\": " << Quoted(Utf8(f.Message));
      // A finding without a check gets a bare null, not the string "null".
      std::cout << ", \"check\": " << (f.Check.empty() ? std::string("null") : Quoted(f.Check)) << '}';
      separator = ",\n  ";
    }
  // With no findings the array closes on the same line as "[]"; otherwise the bracket goes on a
  // line of its own.
  std::cout << (all.empty() || separator[0] == '\n' ? "" : "\n") << "]}\n";
}

// Errors are the rule "script-error"; each warning's check is a rule of its own.
void WriteSarif(const std::vector<Checked>& all) {
  // The script-error rule is written first and without condition, so each warning's rule can begin
  // with a comma. All the rules are listed, also those that are disabled or have no finding.
  std::cout
      << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
      << "  \"runs\": [{\n    \"tool\": {\"driver\": {\"name\": \"orlamek-check\", \"version\": "
      << Quoted(orlamek::Version()) << ", \"rules\": [\n"
      << "      {\"id\": \"script-error\", \"shortDescription\": {\"text\": "
      << Quoted("an error the interpreter reports when the statement runs") << "}, "
      << "\"defaultConfiguration\": {\"level\": \"error\"}}";
  for (const orlamek::check::WarningInfo& warning : orlamek::check::Warnings())
    std::cout << ",\n      {\"id\": " << Quoted(warning.Name)
              << ", \"shortDescription\": {\"text\": " << Quoted(warning.Summary)
              << "}, \"defaultConfiguration\": {\"level\": \"warning\"}}";
  std::cout << "\n    ]}},\n    \"results\": [";
  const char* separator = "\n      ";
  for (const Checked& checked : all)
    for (const Finding& f : checked.Findings) {
      // This must be an id from the rules list above: the check's name, or script-error where
      // there is none.
      std::cout << separator << "{\"ruleId\": " << Quoted(f.Check.empty() ? "script-error" : f.Check)
                << ", \"level\": \"" << LevelName(f)
                << "\", \"message\": {\"text\": " << Quoted(Utf8(f.Message))
                << "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
                << Quoted(Utf8(checked.File)) << '}';
      if (f.Line > 0)
        std::cout << ", \"region\": {\"startLine\": " << f.Line << ", \"startColumn\": " << f.StartColumn
                  << ", \"endColumn\": " << f.EndColumn << '}';
      std::cout << "}}]}";
      separator = ",\n      ";
    }
  std::cout << "\n    ]\n  }]\n}\n";
}

// Returns the exit code so that main can leave with "return Misuse(...)".
int Misuse(const std::string& message) {
  std::cerr << "orlamek-check: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

// Reads all the arguments, then checks every file, and only then writes. JSON and SARIF are one
// document over all the files, so the findings are gathered first, and misuse is reported before
// any script is read.
int main(int argc, char** argv) {
  Format format = Format::Text;
  orlamek::check::Options options;
  std::set<std::string> known;
  // The names --disable accepts come from the same list that --list-checks prints, so a misspelt
  // check is an error and isn't silently ignored.
  for (const orlamek::check::WarningInfo& warning : orlamek::check::Warnings()) known.insert(warning.Name);
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An empty argument and a lone "-" count as file names. After "--" everything does, so a
    // script whose name begins with a dash can be given.
    if (optionsEnd || argument.empty() || argument[0] != '-' || argument == "-") {
      files.push_back(argument);
    } else if (argument == "--") {
      optionsEnd = true;
    } else if (argument == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (argument == "--version") {
      std::cout << "orlamek-check " << orlamek::Version() << '\n';
      return 0;
    } else if (argument == "--list-checks") {
      for (const orlamek::check::WarningInfo& warning : orlamek::check::Warnings())
        std::cout << warning.Name << ": " << warning.Summary << '\n';
      return 0;
    } else if (argument.rfind("--format=", 0) == 0) {
      // 9 is the length of "--format=". When the option is repeated, the last one holds, whereas
      // repeated --disable options add up.
      const std::string name = argument.substr(9);
      if (name == "text")
        format = Format::Text;
      else if (name == "json")
        format = Format::Json;
      else if (name == "sarif")
        format = Format::Sarif;
      else
        return Misuse("unknown format: " + name);
    } else if (argument.rfind("--disable=", 0) == 0) {
      std::stringstream names(argument.substr(10));
      std::string name;
      // An empty list disables nothing, since getline fails at once. "a,,b" yields an empty name
      // in the middle, which is refused as unknown, while a trailing comma yields no further name.
      while (std::getline(names, name, ',')) {
        if (known.count(name) == 0) return Misuse("unknown check: " + name);
        options.Disabled.insert(name);
      }
    } else {
      return Misuse("unknown option: " + argument);
    }
  }
  if (files.empty()) return Misuse("no script given");

  std::vector<Checked> all;
  bool error = false;
  for (const std::string& file : files) {
    Checked checked{file, orlamek::check::CheckFile(file, options).Findings};
    // Only errors change the exit code; a run with nothing but warnings returns 0. The findings
    // are read here before the move below empties them.
    for (const Finding& f : checked.Findings)
      if (f.Level == Severity::Error) error = true;
    all.push_back(std::move(checked));
  }
  switch (format) {
    case Format::Text: WriteText(all); break;
    case Format::Json: WriteJson(all); break;
    case Format::Sarif: WriteSarif(all); break;
  }
  std::cout.flush();
  return error ? 1 : 0;
}
