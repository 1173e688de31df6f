// The language server's state and its answers: the documents the editor has
// open, each checked again on every change, and the requests answered from
// the checker's report of the open text. The server reads and writes no
// stream: it is handed one incoming message at a time and hands each
// outgoing message to a sink, so tests drive it without pipes.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/positions.h"
#include "orlamek/check.h"

namespace orlamek::lsp {

class Server {
 public:
  using Sink = std::function<void(const nlohmann::json&)>;

  explicit Server(Sink send);

  // A message's body as framed; invalid JSON is answered with a parse error.
  void ReceiveBody(std::string_view body);
  void Receive(const nlohmann::json& message);
  // A frame that could not be read, answered with a parse error.
  void RejectFrame(std::string_view problem);

  // Whether the exit notification has come, and the code to end with: 0
  // after a shutdown request, 1 without.
  bool Exited() const { return ExitReceived; }
  int ExitCode() const { return ShutdownReceived ? 0 : 1; }

  // One open document and the checker's report of its text.
  struct Document {
    LineIndex Lines;
    nlohmann::json Version;
    check::Report Report;
  };

 private:
  using json = nlohmann::json;

  void Request(const json& id, const std::string& method, const json& params);
  void Notification(const std::string& method, const json& params);
  void SendResult(const json& id, json result);
  void SendError(const json& id, int code, std::string_view message);

  json Initialize(const json& params);
  json Shutdown(const json& params);
  json DocumentSymbols(const json& params);
  json Definition(const json& params);
  json Hover(const json& params);
  json Completion(const json& params);
  json References(const json& params);

  void DidOpen(const json& params);
  void DidChange(const json& params);
  void DidClose(const json& params);
  void Publish(const std::string& uri, const Document* document);
  void CheckText(Document& document, std::string text);

  // The open document a request names, or nullptr.
  const Document* Find(const json& params) const;

  Sink Send;
  const std::vector<check::BuiltinInfo> Catalog;
  const std::vector<std::string> Words;
  std::map<std::string, Document> Documents;
  check::Options CheckOptions;
  bool Initialized = false;
  bool ShutdownReceived = false;
  bool ExitReceived = false;
  bool HierarchicalSymbols = false;
};

}  // namespace orlamek::lsp
