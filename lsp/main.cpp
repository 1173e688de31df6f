// orlamek-lsp: the language server for ORLAMEK scripts, speaking the
// protocol over standard input and output. Nothing but protocol messages
// goes to standard output; what goes wrong is logged to standard error.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "lsp/framing.h"
#include "lsp/server.h"
#include "orlamek/orlamek.h"

namespace {

constexpr const char* kUsage =
    "usage: orlamek-lsp [--stdio]\n"
    "\n"
    "The language server for ORLAMEK scripts: an editor starts it and speaks\n"
    "the Language Server Protocol with it over standard input and output.\n"
    "It reports each open script's errors and warnings as the checker finds\n"
    "them, and answers outline, go-to-definition, hover, completion and\n"
    "find-references requests.\n"
    "\n"
    "  --stdio      talk over standard input and output (the only way; the default)\n"
    "  --help       show this and exit\n"
    "  --version    show the version and exit\n";

// The options editors pass on their own, accepted and ignored.
bool IgnoredOption(std::string_view option) {
  return option == "--stdio" || option.rfind("--clientProcessId=", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (option == "--version") {
      std::cout << "orlamek-lsp " << orlamek::Version() << '\n';
      return 0;
    }
    if (!IgnoredOption(option)) {
      std::cerr << "orlamek-lsp: unknown option '" << option << "' (try --help)\n";
      return 2;
    }
  }
  // A client that goes away ends the output; the next write then fails
  // instead of killing the server.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);

  bool outputFailed = false;
  orlamek::lsp::Server server([&](const nlohmann::json& message) {
    if (outputFailed) return;
    std::cout << orlamek::lsp::Framed(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::cout.flush();
    outputFailed = !std::cout;
  });
  orlamek::lsp::FrameReader reader(std::cin);
  while (!server.Exited() && !outputFailed) {
    const orlamek::lsp::Frame frame = reader.Next();
    if (frame.What == orlamek::lsp::Frame::Kind::End) {
      if (!frame.Problem.empty()) std::cerr << "orlamek-lsp: " << frame.Problem << '\n';
      break;
    }
    if (frame.What == orlamek::lsp::Frame::Kind::Error)
      server.RejectFrame(frame.Problem);
    else
      server.ReceiveBody(frame.Body);
  }
  if (outputFailed) std::cerr << "orlamek-lsp: the output is closed\n";
  // The input ending without an exit notification ends the server as an
  // exit would: 0 after a shutdown request, 1 without.
  return server.ExitCode();
}
