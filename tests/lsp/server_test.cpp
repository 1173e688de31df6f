// The server driven without pipes, for what the recorded exchanges do not
// show: changes given as ranges (which the server does not ask for, but
// some clients send) and ids that are strings.
#include "lsp/server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace orlamek::lsp {
namespace {

using nlohmann::json;

class LspServerTest : public ::testing::Test {
 protected:
  LspServerTest() : server([this](const json& message) { sent.push_back(message); }) {
    server.Receive(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}});
    sent.clear();
  }

  void Notify(const char* method, json params) {
    server.Receive(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  // The diagnostics of the last publication.
  json Diagnostics() const {
    for (auto message = sent.rbegin(); message != sent.rend(); ++message)
      if (message->value("method", "") == "textDocument/publishDiagnostics")
        return (*message)["params"]["diagnostics"];
    return nullptr;
  }

  std::vector<json> sent;
  Server server;
};

json Position(int line, int character) { return {{"line", line}, {"character", character}}; }

TEST_F(LspServerTest, AppliesChangesGivenAsRanges) {
  Notify("textDocument/didOpen", {{"textDocument",
                                   {{"uri", "file:///s.olk"},
                                    {"version", 1},
                                    {"text", "PROCEDURE MAIN\n  WRITELN('\xC3\xA9', 1)\nENDPROC\n"}}}});
  EXPECT_EQ(Diagnostics(), json::array());
  // The UTF-16 range of "1)" after the two-byte letter, then an insertion
  // on the next line.
  Notify("textDocument/didChange",
         {{"textDocument", {{"uri", "file:///s.olk"}, {"version", 2}}},
          {"contentChanges",
           json::array(
               {{{"range", {{"start", Position(1, 15)}, {"end", Position(1, 17)}}}, {"text", "2)"}},
                {{"range", {{"start", Position(1, 17)}, {"end", Position(1, 17)}}}, {"text", " FOO"}}})}});
  const json diagnostics = Diagnostics();
  ASSERT_EQ(diagnostics.size(), 1u) << sent.back().dump();
  EXPECT_EQ(diagnostics[0]["message"], "Illegal Statement at line 2, offset 23");
  EXPECT_EQ(diagnostics[0]["range"], json({{"start", Position(1, 18)}, {"end", Position(1, 21)}}));
}

TEST_F(LspServerTest, AnswersAStringIdWithIt) {
  server.Receive(json{{"jsonrpc", "2.0"}, {"id", "s-1"}, {"method", "shutdown"}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["id"], "s-1");
  EXPECT_TRUE(sent[0]["result"].is_null());
  server.Receive(json{{"jsonrpc", "2.0"}, {"method", "exit"}});
  EXPECT_TRUE(server.Exited());
  EXPECT_EQ(server.ExitCode(), 0);
}

}  // namespace
}  // namespace orlamek::lsp
