// The methods the server answers. Every answer is read from the checker's
// report of the document's current text: the findings become diagnostics,
// the symbols the outline, and the occurrences of names lead from a word to
// its declarations, its other uses and its description. Positions cross
// between the report's 1-based byte columns and the protocol's 0-based
// UTF-16 characters here and nowhere else.
#include "lsp/server.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace orlamek::lsp {
namespace {

using json = nlohmann::json;

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// Protocol enumerations.
constexpr int kSyncFull = 1;
constexpr int kSymbolFunction = 12;
constexpr int kSymbolVariable = 13;
// Completion items have a numbering of their own, apart from the outline's: a function is 12 there
// and 3 here.
constexpr int kCompletionFunction = 3;
constexpr int kCompletionVariable = 6;
constexpr int kCompletionKeyword = 14;
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;

// Standard output carries the framed messages, so a log line written there would break the
// client's reading of the stream.
void Log(std::string_view text) { std::cerr << "orlamek-lsp: " << text << '\n'; }

// Folds ASCII letters only; other bytes stay as they are, so the length never changes.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool IsRoutine(const check::Symbol& symbol) {
  return symbol.Kind == check::SymbolKind::Procedure || symbol.Kind == check::SymbolKind::Function;
}

// A member found along a path of object keys, or nullptr.
const json* Member(const json& value, std::initializer_list<const char*> path) {
  // Each step is tested before it is taken, so an optional part that the client left out gives
  // nullptr where at() would throw. The pointer leads into the caller's value and lives no longer
  // than it.
  const json* at = &value;
  for (const char* key : path) {
    if (!at->is_object()) return nullptr;
    const auto found = at->find(key);
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at;
}

using Document = Server::Document;

// A report position (line from 1, byte column from 1) as the protocol's.
json Position(const Document& document, int line, int column) {
  // In a line "aé b", column 5 is the b: 4 bytes come before it, and they make 3 UTF-16 units, so
  // the character is 3. A line below 1 becomes the first row.
  const int row = std::max(line - 1, 0);
  const std::string_view text = document.Lines.Line(static_cast<std::size_t>(row));
  const std::size_t bytes = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
  return {{"line", row}, {"character", Utf16Units(text, bytes)}};
}

// The end column is exclusive. An end before the start is raised to the start, which gives an
// empty range.
json Range(const Document& document, int line, int start, int end) {
  return {{"start", Position(document, line, start)},
          {"end", Position(document, line, std::max(start, end))}};
}

json NameRange(const Document& document, const check::Symbol& symbol) {
  return Range(document, symbol.Line, symbol.StartColumn, symbol.EndColumn);
}

json Location(const std::string& uri, const json& range) { return {{"uri", uri}, {"range", range}}; }

// A routine's lines, from its header to its end word.
json RoutineRange(const Document& document, const check::Symbol& routine) {
  // A FirstLine of 0 or less falls back to the line of the name. Taking the smaller of the two,
  // and the larger for the last line, keeps the name's line inside the range, as the protocol
  // requires of a selectionRange.
  const int first =
      std::max(1, routine.FirstLine > 0 ? std::min(routine.FirstLine, routine.Line) : routine.Line);
  const int last = std::max(routine.LastLine, routine.Line);
  const std::string_view end = document.Lines.Line(static_cast<std::size_t>(std::max(last - 1, 0)));
  return {{"start", {{"line", first - 1}, {"character", 0}}},
          {"end", {{"line", std::max(last - 1, 0)}, {"character", Utf16Units(end, end.size())}}}};
}

// A symbol's name as the script writes it where it is declared.
std::string Written(const Document& document, const check::Symbol& symbol) {
  const std::string_view line = document.Lines.Line(static_cast<std::size_t>(std::max(symbol.Line - 1, 0)));
  // Columns count from 1 and the end is exclusive: columns 3 to 6 are the 3 bytes from offset 2,
  // and need a line of at least 5 bytes. Without these tests substr could throw or take the wrong
  // length.
  if (symbol.StartColumn >= 1 && symbol.EndColumn > symbol.StartColumn &&
      static_cast<std::size_t>(symbol.EndColumn - 1) <= line.size()) {
    const std::string_view word =
        line.substr(static_cast<std::size_t>(symbol.StartColumn - 1),
                    static_cast<std::size_t>(symbol.EndColumn - symbol.StartColumn));
    // The text cut out is used only if it folds to the symbol's name, which counts on names being
    // kept in upper case. Columns that point at anything else give the stored name.
    if (Upper(word) == symbol.Name) return std::string(word);
  }
  return symbol.Name;
}

// Whether a routine's lines hold a line.
bool Holds(const check::Symbol& routine, int line) {
  return routine.FirstLine <= line && line <= routine.LastLine;
}

// The routine each local and parameter belongs to (an index into the
// symbols), -1 for the rest: the routine of its name whose lines hold it,
// since a routine defined twice has two bodies.
std::vector<int> Owners(const std::vector<check::Symbol>& symbols) {
  // The keys are views of the names inside `symbols`, which must therefore stay unchanged while
  // the map is in use.
  std::map<std::string_view, std::vector<int>> routines;
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (IsRoutine(symbols[i])) routines[symbols[i].Name].push_back(static_cast<int>(i));
  std::vector<int> owners(symbols.size(), -1);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const check::Symbol& symbol = symbols[i];
    if (symbol.Kind != check::SymbolKind::Local && symbol.Kind != check::SymbolKind::Parameter) continue;
    const auto named = routines.find(symbol.Routine);
    if (named == routines.end()) continue;
    for (const int routine : named->second)
      if (Holds(symbols[static_cast<std::size_t>(routine)], symbol.Line)) owners[i] = routine;
  }
  return owners;
}

// Callers skip the nullptr given for an index outside the list. The pointer leads into the
// document's report and is good only until the next CheckText replaces it.
const check::Symbol* SymbolAt(const Document& document, int index) {
  const auto& symbols = document.Report.Symbols;
  if (index < 0 || static_cast<std::size_t>(index) >= symbols.size()) return nullptr;
  return &symbols[static_cast<std::size_t>(index)];
}

// The occurrence a request's position is on: the word holding it, else the
// word ending just before it.
const check::Occurrence* OccurrenceAt(const Document& document, const json& position) {
  // A missing or mistyped member throws here, and Request turns that into an invalid-parameters
  // answer.
  const int line = position.at("line").get<int>();
  const int character = position.at("character").get<int>();
  if (line < 0 || character < 0) return nullptr;
  const std::size_t byte = ByteOffset(document.Lines.Line(static_cast<std::size_t>(line)), character);
  const int column = static_cast<int>(byte) + 1;
  const check::Occurrence* before = nullptr;
  for (const check::Occurrence& occurrence : document.Report.Occurrences) {
    if (occurrence.Line != line + 1) continue;
    // A word on columns 3 to 6 holds 3, 4 and 5. With the cursor at 6 it is only remembered,
    // because another word may begin right there and takes precedence.
    if (occurrence.StartColumn <= column && column < occurrence.EndColumn) return &occurrence;
    if (occurrence.EndColumn == column) before = &occurrence;
  }
  return before;
}

json OccurrenceRange(const Document& document, const check::Occurrence& occurrence) {
  return Range(document, occurrence.Line, occurrence.StartColumn, occurrence.EndColumn);
}

// One occurrence can lead to several symbols; a single routine among them is enough.
bool RefersToRoutine(const Document& document, const check::Occurrence& occurrence) {
  return std::any_of(occurrence.Symbols.begin(), occurrence.Symbols.end(), [&](int index) {
    const check::Symbol* symbol = SymbolAt(document, index);
    return symbol != nullptr && IsRoutine(*symbol);
  });
}

std::string Describe(const check::Symbol& symbol) {
  switch (symbol.Kind) {
    case check::SymbolKind::Procedure: return "procedure of this script, line " + std::to_string(symbol.Line);
    case check::SymbolKind::Function: return "function of this script, line " + std::to_string(symbol.Line);
    case check::SymbolKind::Global: return "global, line " + std::to_string(symbol.Line);
    case check::SymbolKind::Local:
      return "local of " + symbol.Routine + ", line " + std::to_string(symbol.Line);
    case check::SymbolKind::Parameter:
      return "parameter of " + symbol.Routine + ", line " + std::to_string(symbol.Line);
  }
  return {};
}

// The newline after the closing fence lets a caller append the description directly and have it
// read as ordinary text.
std::string CodeBlock(std::string_view code) { return "```orlamek\n" + std::string(code) + "\n```\n"; }

// Falls back from the detail to "NAME: TYPE", and to the bare name when the type is empty too.
std::string Declared(const check::Symbol& symbol) {
  if (!symbol.Detail.empty()) return symbol.Detail;
  return symbol.Type.empty() ? symbol.Name : symbol.Name + ": " + symbol.Type;
}

// Builds a notification: it has no id, so the client sends no answer to it.
json Message(std::string method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}};
}

}  // namespace

Server::Server(Sink send) : Send(std::move(send)), Catalog(check::Builtins()), Words(check::Keywords()) {}

void Server::ReceiveBody(std::string_view body) {
  json message;
  try {
    // Only the parsing is guarded here. Without a parsed message there is no id to quote, so the
    // error goes out with a null one, as JSON-RPC prescribes.
    message = json::parse(body);
  } catch (const json::parse_error& error) {
    Log(std::string("a body that is not JSON: ") + error.what());
    SendError(nullptr, kParseError, "the message is not JSON");
    return;
  }
  Receive(message);
}

void Server::RejectFrame(std::string_view problem) {
  Log(std::string("an unreadable frame: ") + std::string(problem));
  SendError(nullptr, kParseError, "an unreadable message header: " + std::string(problem));
}

// Sorts a message by its members: with an id and a method it is a request and gets an answer, with
// a method alone it is a notification. An array is refused, so batches are not taken.
void Server::Receive(const json& message) {
  if (!message.is_object()) {
    SendError(nullptr, kInvalidRequest, "a message must be a JSON object");
    return;
  }
  const auto id = message.find("id");
  // An id that is present but null counts as an id, and is refused below with the other wrong
  // types instead of passing for a notification.
  const bool hasId = id != message.end();
  const auto method = message.find("method");
  if (method == message.end()) {
    // A response to a request of the server's: it sends none, so there is
    // nothing to match it with.
    if (hasId && (message.contains("result") || message.contains("error"))) return;
    // The id is quoted back only if it is of a type a request may have; otherwise the answer
    // carries null.
    SendError(hasId && (id->is_number_integer() || id->is_string()) ? *id : json(nullptr), kInvalidRequest,
              "a message without a method");
    return;
  }
  if (hasId && !id->is_number_integer() && !id->is_string()) {
    SendError(nullptr, kInvalidRequest, "a request's id must be an integer or a string");
    return;
  }
  if (!method->is_string()) {
    SendError(hasId ? *id : json(nullptr), kInvalidRequest, "the method must be a string");
    return;
  }
  const auto params = message.find("params");
  // Missing parameters become an empty object. That suits shutdown, which ignores them, while a
  // handler that needs a member throws on it and the client is told the parameters are invalid.
  const json& arguments = params != message.end() ? *params : json::object();
  if (hasId)
    Request(*id, method->get<std::string>(), arguments);
  else
    Notification(method->get<std::string>(), arguments);
}

void Server::Request(const json& id, const std::string& method, const json& params) {
  using Handler = json (Server::*)(const json&);
  // Each handler takes the parameters and returns the result, leaving the sending to Request. A
  // method added here also has to be announced in the capabilities that Initialize returns, or
  // clients will not call it.
  static const std::map<std::string, Handler, std::less<>> kHandlers = {
      {"initialize", &Server::Initialize},
      {"shutdown", &Server::Shutdown},
      {"textDocument/documentSymbol", &Server::DocumentSymbols},
      {"textDocument/definition", &Server::Definition},
      {"textDocument/hover", &Server::Hover},
      {"textDocument/completion", &Server::Completion},
      {"textDocument/references", &Server::References},
  };
  // The lifecycle is tested before the method is looked up, so an unknown method sent too early is
  // answered with "not initialized", not "no such method". Initialized stays set after shutdown,
  // so a late initialize is refused by this first test.
  if (method == "initialize" && Initialized)
    return SendError(id, kInvalidRequest, "initialize was already received");
  if (method != "initialize" && !Initialized)
    return SendError(id, kServerNotInitialized, "the server is not initialized");
  if (ShutdownReceived) return SendError(id, kInvalidRequest, "the server is shut down");
  const auto handler = kHandlers.find(method);
  if (handler == kHandlers.end()) return SendError(id, kMethodNotFound, "no such method: " + method);
  try {
    // The handler has finished before SendResult starts, so one that throws has sent no result and
    // the client gets just the error.
    SendResult(id, (this->*handler->second)(params));
  } catch (const json::exception& error) {
    // The JSON library's exceptions derive from std::exception, so this clause must come first;
    // the other way round, bad parameters would be reported as an internal error.
    Log(method + ": " + error.what());
    SendError(id, kInvalidParams, "invalid parameters for " + method);
  } catch (const std::exception& error) {
    Log(method + ": " + error.what());
    SendError(id, kInternalError, "the server failed on " + method);
  }
}

void Server::Notification(const std::string& method, const json& params) {
  // Tested ahead of the lifecycle, so exit is honoured in every state, including before initialize
  // and after shutdown.
  if (method == "exit") {
    ExitReceived = true;
    return;
  }
  // Before initialize and after shutdown notifications are dropped.
  if (!Initialized || ShutdownReceived) return;
  // A notification may not be answered, so a failure is logged and nothing is sent.
  try {
    if (method == "textDocument/didOpen")
      DidOpen(params);
    else if (method == "textDocument/didChange")
      DidChange(params);
    else if (method == "textDocument/didClose")
      DidClose(params);
    // initialized, $/cancelRequest (every answer is sent before the next
    // message is read) and any other notification need nothing.
  } catch (const std::exception& error) {
    Log(method + ": " + error.what());
  }
}

// A null result is still sent as a member: a JSON-RPC response needs either a result or an error.
void Server::SendResult(const json& id, json result) {
  // The JSON library makes an object of a braced list whose elements are all pairs starting with a
  // string, and an array of other lists. The replies in this code are built on that rule.
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::SendError(const json& id, int code, std::string_view message) {
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// --- the lifecycle ---

json Server::Initialize(const json& params) {
  // From here on a second initialize is refused. What follows reads optional members through
  // Member and tests their types, so a client that sends none of them still gets an answer.
  Initialized = true;
  const json* hierarchical =
      Member(params, {"capabilities", "textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"});
  // Anything but a true boolean selects the flat outline in DocumentSymbols.
  HierarchicalSymbols = hierarchical != nullptr && hierarchical->is_boolean() && hierarchical->get<bool>();
  // initializationOptions.disabledWarnings: the names of warnings not to give.
  if (const json* disabled = Member(params, {"initializationOptions", "disabledWarnings"});
      disabled != nullptr && disabled->is_array())
    for (const json& name : *disabled)
      if (name.is_string()) CheckOptions.Disabled.insert(name.get<std::string>());
  // Clients go by this list: it asks for whole-text changes and names the requests in the table of
  // Request. The empty object for completion switches it on without naming trigger characters.
  return {{"capabilities",
           {{"textDocumentSync", {{"openClose", true}, {"change", kSyncFull}}},
            {"documentSymbolProvider", true},
            {"definitionProvider", true},
            {"hoverProvider", true},
            {"completionProvider", json::object()},
            {"referencesProvider", true}}},
          {"serverInfo", {{"name", "orlamek-lsp"}, {"version", Version()}}}};
}

json Server::Shutdown(const json&) {
  // After this Request refuses whatever comes, and Notification drops all but exit.
  ShutdownReceived = true;
  return nullptr;
}

// --- the documents ---

void Server::CheckText(Document& document, std::string text) {
  // The text is stored first and the checker reads the stored copy, so the report's lines and
  // columns always refer to the text in Lines. Replacing one without the other would misplace
  // every range.
  document.Lines = LineIndex(std::move(text));
  try {
    document.Report = check::Check(document.Lines.Text(), CheckOptions);
  } catch (const std::exception& error) {
    Log(std::string("the checker failed: ") + error.what());
    // An empty report is kept instead of the previous one, whose positions belong to the old text.
    // The Publish that follows then clears the old diagnostics in the editor.
    document.Report = {};
  }
}

void Server::DidOpen(const json& params) {
  const json& item = params.at("textDocument");
  const std::string uri = item.at("uri").get<std::string>();
  // Opening a uri that is already open reuses its entry and replaces the text, version and report.
  Document& document = Documents[uri];
  // The version is kept as the client sent it and handed back by Publish; null marks that there
  // was none.
  document.Version = item.contains("version") ? item.at("version") : json(nullptr);
  CheckText(document, item.at("text").get<std::string>());
  Publish(uri, &document);
}

// Every change is the whole text, as the server asks; a change with a range
// (from a client that sends them anyway) is applied to the text before it.
void Server::DidChange(const json& params) {
  const json& item = params.at("textDocument");
  const std::string uri = item.at("uri").get<std::string>();
  const auto found = Documents.find(uri);
  if (found == Documents.end()) {
    Log("a change of a document that is not open: " + uri);
    return;
  }
  Document& document = found->second;
  // The changes are applied to a copy. If one of them is malformed and throws, the document keeps
  // its former text, version and report.
  std::string text = document.Lines.Text();
  for (const json& change : params.at("contentChanges")) {
    if (const json* range = Member(change, {"range"})) {
      // The index is built anew for each change, because a range counts lines in the text left by
      // the change before it; an inserted line moves all the lines below.
      const LineIndex lines(text);
      const json& start = range->at("start");
      const json& end = range->at("end");
      const std::size_t from = lines.Offset(start.at("line").get<int>(), start.at("character").get<int>());
      // A range whose end comes before its start becomes an insertion at the start: from 8 to 5
      // replaces 0 bytes at 8. Without the max the unsigned difference would wrap round.
      const std::size_t to =
          std::max(from, lines.Offset(end.at("line").get<int>(), end.at("character").get<int>()));
      text.replace(from, to - from, change.at("text").get<std::string>());
    } else {
      text = change.at("text").get<std::string>();
    }
  }
  document.Version = item.contains("version") ? item.at("version") : json(nullptr);
  CheckText(document, std::move(text));
  Publish(uri, &document);
}

void Server::DidClose(const json& params) {
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  // Only a document that was open is reported, with no diagnostics, so that the editor drops those
  // it still shows.
  if (Documents.erase(uri) > 0) Publish(uri, nullptr);
}

void Server::Publish(const std::string& uri, const Document* document) {
  // The array is sent even when empty, since each publication replaces the client's earlier list
  // for that uri.
  json diagnostics = json::array();
  if (document != nullptr)
    for (const check::Finding& finding : document->Report.Findings) {
      json diagnostic = {
          {"range", Range(*document, finding.Line, finding.StartColumn, finding.EndColumn)},
          {"severity", finding.Level == check::Severity::Error ? kSeverityError : kSeverityWarning},
          {"source", "orlamek"},
          {"message", finding.Message}};
      // The code is left out where the finding names no check.
      if (!finding.Check.empty()) diagnostic["code"] = finding.Check;
      diagnostics.push_back(std::move(diagnostic));
    }
  json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  if (document != nullptr && !document->Version.is_null()) params["version"] = document->Version;
  Send(Message("textDocument/publishDiagnostics", std::move(params)));
}

const Document* Server::Find(const json& params) const {
  // Throws if the parameters hold no uri, and returns nullptr for a document that is not open.
  // Those are different answers to the client: an error for the first, a result for the second.
  const auto found = Documents.find(params.at("textDocument").at("uri").get<std::string>());
  return found == Documents.end() ? nullptr : &found->second;
}

// --- the requests on a document ---

// Routines with their parameters and locals inside, globals beside them; a
// client without nested symbols gets the same as a flat list.
json Server::DocumentSymbols(const json& params) {
  const Document* document = Find(params);
  if (document == nullptr) return nullptr;
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const std::vector<check::Symbol>& symbols = document->Report.Symbols;
  const std::vector<int> owners = Owners(symbols);
  json list = json::array();
  std::vector<std::size_t> routines(symbols.size());  // a routine's place in the list
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const check::Symbol& symbol = symbols[i];
    const bool routine = IsRoutine(symbol);
    // A routine is shown with its whole body as range, a variable with just its name.
    const json range = routine ? RoutineRange(*document, symbol) : NameRange(*document, symbol);
    // The flat form keeps the symbols' order and tells nesting only by containerName.
    if (!HierarchicalSymbols) {
      json item = {{"name", Written(*document, symbol)},
                   {"kind", routine ? kSymbolFunction : kSymbolVariable},
                   {"location", Location(uri, range)}};
      if (owners[i] >= 0)
        item["containerName"] = Written(*document, symbols[static_cast<std::size_t>(owners[i])]);
      list.push_back(std::move(item));
      continue;
    }
    // Left for the second loop, because the routine's own item may not be in the list yet.
    if (owners[i] >= 0) continue;  // inside its routine
    json item = {{"name", Written(*document, symbol)},
                 {"detail", routine ? symbol.Detail : symbol.Type},
                 {"kind", routine ? kSymbolFunction : kSymbolVariable},
                 {"range", range},
                 {"selectionRange", NameRange(*document, symbol)}};
    if (routine) {
      item["children"] = json::array();
      // Taken before the push, this is the index the item is about to get. An index stays right
      // while the list grows, where a pointer to the item could dangle.
      routines[i] = list.size();
    }
    list.push_back(std::move(item));
  }
  if (!HierarchicalSymbols) return list;
  // Each local and parameter into its routine, in the order of the symbols.
  for (std::size_t j = 0; j < symbols.size(); ++j)
    if (owners[j] >= 0) {
      const json name = NameRange(*document, symbols[j]);
      // An owner is always a routine, so the first loop has set its place and its children. For a
      // routine A, its local X and a global G, the list is A, G; routines[0] is 0, and X goes into
      // the children of list[0].
      list[routines[static_cast<std::size_t>(owners[j])]]["children"].push_back(
          {{"name", Written(*document, symbols[j])},
           {"detail", symbols[j].Type},
           {"kind", kSymbolVariable},
           {"range", name},
           {"selectionRange", name}});
    }
  return list;
}

json Server::Definition(const json& params) {
  const Document* document = Find(params);
  if (document == nullptr) return nullptr;
  const check::Occurrence* occurrence = OccurrenceAt(*document, params.at("position"));
  if (occurrence == nullptr) return nullptr;
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  json locations = json::array();
  // A name declared in several places gives a location for each. A built-in has no symbols, so its
  // list stays empty and the answer is null.
  for (const int index : occurrence->Symbols)
    if (const check::Symbol* symbol = SymbolAt(*document, index))
      locations.push_back(Location(uri, NameRange(*document, *symbol)));
  if (locations.empty()) return nullptr;
  // The protocol allows a single location or an array of them.
  if (locations.size() == 1) return locations[0];
  return locations;
}

// A built-in's signature and what it does; a script routine's header; a
// variable's declaration and whose it is. A word the script declares in
// several places shows each.
json Server::Hover(const json& params) {
  const Document* document = Find(params);
  if (document == nullptr) return nullptr;
  const check::Occurrence* occurrence = OccurrenceAt(*document, params.at("position"));
  if (occurrence == nullptr) return nullptr;
  std::string text;
  // The catalog is searched only for a word with no symbols, so a script routine named like a
  // built-in shows its own header.
  if (occurrence->Symbols.empty()) {
    const std::string name = Upper(occurrence->Name);
    for (const check::BuiltinInfo& info : Catalog)
      if (Upper(info.Name) == name) {
        text = CodeBlock(info.Signature) + info.Summary;
        break;
      }
  }
  for (const int index : occurrence->Symbols)
    if (const check::Symbol* symbol = SymbolAt(*document, index)) {
      // The rule goes between entries only, not before the first.
      if (!text.empty()) text += "\n\n---\n\n";
      text += CodeBlock(Declared(*symbol)) + Describe(*symbol);
    }
  if (text.empty()) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", text}}},
          {"range", OccurrenceRange(*document, *occurrence)}};
}

// Every word that may stand at the position: the reserved words, the
// built-ins (but one a script routine replaces), the script's routines and
// the variables in scope there: the globals, and the locals and parameters
// of the routine whose lines hold it.
json Server::Completion(const json& params) {
  // If the document is not open, the reserved words and built-ins are still offered.
  const Document* document = Find(params);
  json items = json::array();
  for (const std::string& word : Words) items.push_back({{"label", word}, {"kind", kCompletionKeyword}});
  std::set<std::string> routines;
  std::vector<const check::Symbol*> variables;
  if (document != nullptr) {
    const int line = params.at("position").at("line").get<int>() + 1;
    const std::vector<check::Symbol>& symbols = document->Report.Symbols;
    const std::vector<int> owners = Owners(symbols);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      const check::Symbol& symbol = symbols[i];
      if (IsRoutine(symbol))
        routines.insert(symbol.Name);
      else if (symbol.Kind == check::SymbolKind::Global ||
               (owners[i] >= 0 && Holds(symbols[static_cast<std::size_t>(owners[i])], line)))
        variables.push_back(&symbol);
    }
  }
  // The built-in's name is folded before the lookup because the set holds symbol names as the
  // report gives them, in upper case.
  for (const check::BuiltinInfo& info : Catalog)
    if (routines.count(Upper(info.Name)) == 0)
      items.push_back({{"label", info.Name},
                       {"kind", kCompletionFunction},
                       {"detail", info.Signature},
                       {"documentation", info.Summary}});
  if (document != nullptr) {
    // Shared by both loops below: a routine defined twice is offered once, and a variable with the
    // name of a routine is not offered beside it.
    std::set<std::string> listed;
    for (const check::Symbol& symbol : document->Report.Symbols)
      if (IsRoutine(symbol) && listed.insert(symbol.Name).second)
        items.push_back({{"label", Written(*document, symbol)},
                         {"kind", kCompletionFunction},
                         {"detail", symbol.Detail}});
    // A local or parameter hides a global of its name.
    std::stable_partition(variables.begin(), variables.end(), [](const check::Symbol* symbol) {
      return symbol->Kind != check::SymbolKind::Global;
    });
    // Locals and parameters now come first, so with a local X and a global X the insert succeeds
    // for the local and fails for the global. The stable partition keeps the symbols' order within
    // each group.
    for (const check::Symbol* symbol : variables)
      if (listed.insert(symbol->Name).second)
        items.push_back({{"label", Written(*document, *symbol)},
                         {"kind", kCompletionVariable},
                         {"detail", Declared(*symbol)}});
  }
  // Marked complete, so a client may narrow the list itself as the user types.
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

// The words that name what the word at the position names: a variable's
// declarations shared, a routine's or built-in's name.
json Server::References(const json& params) {
  const Document* document = Find(params);
  if (document == nullptr) return nullptr;
  const check::Occurrence* at = OccurrenceAt(*document, params.at("position"));
  // No word at the position is an empty list, while a document that is not open is answered with
  // null.
  if (at == nullptr) return json::array();
  const json* include = Member(params, {"context", "includeDeclaration"});
  // Declarations are left out unless the client asks for them with a true boolean.
  const bool declarations = include != nullptr && include->is_boolean() && include->get<bool>();
  // Routines and built-ins are matched by name, variables by shared symbol. By name, every
  // definition of a routine defined twice is found with all its calls.
  const bool routine = RefersToRoutine(*document, *at);
  const bool builtin = at->Symbols.empty();
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  json locations = json::array();
  for (const check::Occurrence& occurrence : document->Report.Occurrences) {
    if (occurrence.Declaration && !declarations) continue;
    bool same = false;
    if (routine || builtin)
      same = occurrence.Name == at->Name &&
             (builtin ? occurrence.Symbols.empty() : RefersToRoutine(*document, occurrence));
    else
      same = std::any_of(occurrence.Symbols.begin(), occurrence.Symbols.end(), [&](int index) {
        // With symbol 3 at the position, an occurrence with symbols 3 and 7 matches and one with
        // only 5 does not. Locals of the same name in different routines are separate symbols, so
        // they are kept apart.
        return std::find(at->Symbols.begin(), at->Symbols.end(), index) != at->Symbols.end();
      });
    if (same) locations.push_back(Location(uri, OccurrenceRange(*document, occurrence)));
  }
  return locations;
}

}  // namespace orlamek::lsp
