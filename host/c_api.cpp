// The C interface over the Engine: callbacks become stream buffers, a C
// routine becomes a HostRoutine, and no exception leaves a function here
// (each answers NULL or -1 where the C++ one would throw).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <istream>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "orlamek/orlamek.h"
#include "orlamek/orlamek_c.h"

namespace {

// Output through a write callback, in pieces of up to kBytes; a callback
// that refuses its piece fails the stream, as a failed write would.
class CallbackOutput final : public std::streambuf {
 public:
  CallbackOutput(orlamek_write_fn write, void* user) : Write(write), User(user) {
    // The whole buffer is the put area, so characters collect without a callback until 4096 are
    // held; the next one arrives through overflow.
    setp(Buffer, Buffer + sizeof Buffer);
  }

 protected:
  // Flushing first leaves the put area empty, so the sputc that follows has room and cannot come
  // back here. An eof argument only flushes, and not_eof turns it into a value that does not read
  // as failure.
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  // The size is taken before setp moves the write position back to the start. The area is emptied
  // before the callback answers, so a refused piece is dropped and never offered again. With
  // nothing held, the callback is not called.
  int sync() override {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    setp(Buffer, Buffer + sizeof Buffer);
    return size == 0 || Write(User, Buffer, size) == 0 ? 0 : -1;
  }

 private:
  orlamek_write_fn Write;
  void* User;
  char Buffer[4096];
};

// Input through a read callback, asked for more only when everything it gave before has been
// consumed.
class CallbackInput final : public std::streambuf {
 public:
  CallbackInput(orlamek_read_fn read, void* user) : Read(read), User(user) {}

 protected:
  int_type underflow() override {
    const std::size_t got = Read(User, Buffer, sizeof Buffer);
    // A count of 0 means the end of the input. It is not remembered here, so a later read on a
    // cleared stream asks the callback again.
    if (got == 0) return traits_type::eof();
    // A count larger than the buffer is cut to its size: an answer of 5000 yields 4096 characters,
    // and the get area never reaches past the array.
    setg(Buffer, Buffer, Buffer + (got < sizeof Buffer ? got : sizeof Buffer));
    // to_int_type keeps a byte of 255 distinct from eof; a plain char could turn it into -1 and
    // end the input early.
    return traits_type::to_int_type(Buffer[0]);
  }

 private:
  orlamek_read_fn Read;
  void* User;
  char Buffer[4096];
};

// The range check comes before the cast, which relies on the C constants and the enumerators
// having the same numbers. A code outside the range becomes None, so callers that need a real type
// test for None.
orlamek::Type TypeOf(int type) {
  return type >= ORLAMEK_NONE && type <= ORLAMEK_BOOLEAN ? static_cast<orlamek::Type>(type)
                                                         : orlamek::Type::None;
}

void Fill(orlamek_result* into, int ending, int exitCode, std::uint32_t line, std::uint32_t offset,
          std::string_view message) {
  // A caller may pass no result and rely on the returned exit code alone.
  if (into == nullptr) return;
  into->ending = ending;
  into->exit_code = exitCode;
  into->line = line;
  into->offset = offset;
  // One byte is held back for the closing zero; a longer message is cut to fit, so the field is
  // terminated at any length.
  const std::size_t length = std::min(message.size(), sizeof into->message - 1);
  std::memcpy(into->message, message.data(), length);
  into->message[length] = '\0';
}

void Fill(orlamek_result* into, const orlamek::Result& result) {
  // The ending is passed on as its number, so the order of the Ending enumerators is part of the C
  // interface.
  Fill(into, static_cast<int>(result.How), result.ExitCode, result.Line, result.Offset, result.Message);
}

// What a run answers where it could not be made: its arguments are not
// usable, or there was no memory even to hold the script.
int NotRun(orlamek_result* into) {
  Fill(into, -1, -1, 0, 0, "invalid argument");
  return -1;
}
int NoMemory(orlamek_result* into) {
  Fill(into, ORLAMEK_RUNTIME_STOP, 203, 0, 0, "out of memory");
  return 203;
}

}  // namespace

// One engine and the streams over its callbacks.
struct orlamek_engine {
  explicit orlamek_engine(const orlamek_options& options)
      : Out(options.output, options.output_user),
        Err(options.errors, options.errors_user),
        In(options.input, options.input_user),
        OutStream(&Out),
        ErrStream(&Err),
        InStream(&In),
        Engine(SettingsOf(options)) {}

  orlamek::Options SettingsOf(const orlamek_options& options) {
    orlamek::Options settings;
    // An absent callback leaves its stream out of the settings, and the engine then discards the
    // output or reads an empty input rather than calling through a null pointer.
    if (options.output != nullptr) settings.Output = &OutStream;
    if (options.errors != nullptr) settings.Errors = &ErrStream;
    if (options.input != nullptr) settings.Input = &InStream;
    settings.UnixReports = options.unix_reports != 0;
    settings.StatementBudget = options.statement_budget;
    settings.MemoryBound = static_cast<std::size_t>(options.memory_bound);
    // Zero or a negative number of milliseconds means no deadline.
    settings.Deadline = std::chrono::milliseconds(options.deadline_ms);
    settings.Compiled = options.text_only == 0;
    return settings;
  }

  // Every run starts with the streams good again: a write the callback
  // refused fails that run's output, not the next run's.
  orlamek::Result Run(const orlamek::Script& script, const char* routine) {
    OutStream.clear();
    ErrStream.clear();
    InStream.clear();
    return Engine.Run(script, routine != nullptr ? routine : "MAIN");
  }

  // Declaration order matters: buffers first, then the streams over them, then the engine, whose
  // settings hold the streams' addresses. Destruction runs the other way, so the engine goes while
  // its streams still exist. Those addresses also mean the object must stay where it was made.
  CallbackOutput Out, Err;
  CallbackInput In;
  std::ostream OutStream, ErrStream;
  std::istream InStream;
  orlamek::Engine Engine;
};

// A host routine's call as a C routine sees it.
struct orlamek_call {
  orlamek::HostCall& Call;
  // Zero-terminated copies of the texts handed out, each kept until the
  // routine returns (a deque's elements stay where they are as it grows):
  // a STRING's characters fill its storage to the end, and a variable's
  // string may be replaced while the routine runs.
  std::deque<std::string> Texts;

  const char* Keep(std::string_view text) { return Texts.emplace_back(text).c_str(); }
};

extern "C" {

const char* orlamek_version(void) { return orlamek::Version(); }

void orlamek_options_init(orlamek_options* options) {
  if (options != nullptr) *options = orlamek_options{};
}

orlamek_engine* orlamek_engine_new(const orlamek_options* options) {
  orlamek_options defaults{};
  try {
    // The callbacks and user pointers are copied, so the options struct may go after this call,
    // but what the user pointers refer to must last as long as the engine.
    return new orlamek_engine(options != nullptr ? *options : defaults);
  } catch (...) {
    return nullptr;
  }
}

void orlamek_engine_free(orlamek_engine* engine) { delete engine; }

int orlamek_define(orlamek_engine* engine, const char* name, const int* types, const int* by_ref,
                   size_t count, int result, orlamek_routine_fn routine, void* user) {
  if (engine == nullptr || name == nullptr || routine == nullptr || (count != 0 && types == nullptr))
    return -1;
  try {
    std::vector<orlamek::Parameter> parameters;
    // TypeOf turns an unknown code into None, which would define a procedure, so only an explicit
    // ORLAMEK_NONE is accepted as no result.
    if (result != ORLAMEK_NONE && TypeOf(result) == orlamek::Type::None) return -1;
    for (std::size_t i = 0; i < count; ++i) {
      if (TypeOf(types[i]) == orlamek::Type::None) return -1;
      // Without a by_ref array every parameter is passed by value.
      parameters.push_back({TypeOf(types[i]), by_ref != nullptr && by_ref[i] != 0});
    }
    // A bad or reserved name, too many parameters, or a definition made during a run throws here
    // and is answered with -1. Names are compared in upper case, and defining one again replaces
    // the earlier routine.
    engine->Engine.DefineFunction(name, std::move(parameters), TypeOf(result),
                                  [routine, user](orlamek::HostCall& call) {
                                    // The call object lives on this lambda's stack, so the pointer
                                    // and every text obtained through it are good only until the
                                    // routine returns.
                                    orlamek_call c{call, {}};
                                    routine(&c, user);
                                  });
    return 0;
  } catch (...) {
    return -1;
  }
}

int orlamek_run_file(orlamek_engine* engine, const char* path, const char* routine, orlamek_result* result) {
  if (engine == nullptr || path == nullptr) return NotRun(result);
  try {
    const orlamek::Result ran = engine->Run(orlamek::Script::File(path), routine);
    Fill(result, ran);
    return ran.ExitCode;
  } catch (const std::bad_alloc&) {  // the script's name
    return NoMemory(result);
  }
}

int orlamek_run_text(orlamek_engine* engine, const char* name, const char* text, size_t length,
                     const char* routine, orlamek_result* result) {
  // A null text is accepted only with length 0, as an empty script.
  if (engine == nullptr || name == nullptr || (text == nullptr && length != 0)) return NotRun(result);
  try {
    const orlamek::Result ran = engine->Run(orlamek::Script::Text(name, std::string(text, length)), routine);
    Fill(result, ran);
    return ran.ExitCode;
  } catch (const std::bad_alloc&) {  // the copy of the text
    return NoMemory(result);
  }
}

void orlamek_cancel(orlamek_engine* engine) {
  // The request is an atomic flag cleared when a run ends, not when one starts, so a cancel made
  // between runs still applies to the next one.
  if (engine != nullptr) engine->Engine.Cancel();
}

size_t orlamek_arg_count(const orlamek_call* call) { return call->Call.Count(); }

int orlamek_arg_type(const orlamek_call* call, size_t index) {
  return static_cast<int>(call->Call.TypeOf(index));
}

double orlamek_arg_number(const orlamek_call* call, size_t index) { return call->Call.Number(index); }

const char* orlamek_arg_text(orlamek_call* call, size_t index, size_t* length) {
  const std::string_view text = call->Call.Text(index);
  if (length != nullptr) *length = text.size();
  // An empty text needs no copy, since the literal outlives the call.
  if (text.empty()) return "";
  try {
    return call->Keep(text);
  } catch (const std::bad_alloc&) {
    // The length is set back to 0 so that it agrees with the empty string returned when the copy
    // could not be made.
    if (length != nullptr) *length = 0;
    return "";
  }
}

int orlamek_arg_truth(const orlamek_call* call, size_t index) { return call->Call.Truth(index) ? 1 : 0; }

int orlamek_set_number(orlamek_call* call, size_t index, double value) {
  return call->Call.SetNumber(index, value) ? 0 : -1;
}

int orlamek_set_text(orlamek_call* call, size_t index, const char* text, size_t length) {
  if (text == nullptr && length != 0) return -1;
  return call->Call.SetText(index, std::string_view(text != nullptr ? text : "", length)) ? 0 : -1;
}

int orlamek_set_truth(orlamek_call* call, size_t index, int truth) {
  return call->Call.SetTruth(index, truth != 0) ? 0 : -1;
}

void orlamek_return_number(orlamek_call* call, double value) { call->Call.ReturnNumber(value); }

void orlamek_return_text(orlamek_call* call, const char* text, size_t length) {
  // A null text with a length is ignored, leaving the result as it was.
  if (text == nullptr && length != 0) return;
  call->Call.ReturnText(std::string_view(text != nullptr ? text : "", length));
}

void orlamek_return_truth(orlamek_call* call, int truth) { call->Call.ReturnTruth(truth != 0); }

void orlamek_fail(orlamek_call* call) { call->Call.Fail(); }

void orlamek_end_run(orlamek_call* call, const char* message) {
  call->Call.EndRun(message != nullptr ? message : "");
}

int orlamek_get_global(orlamek_call* call, const char* name, orlamek_value* value) {
  if (name == nullptr || value == nullptr) return -1;
  try {
    const std::optional<orlamek::Value> global = call->Call.Global(name);
    // An unknown global leaves the caller's value untouched. On success its text points to a copy
    // kept for the rest of the routine, so later changes to the variable do not reach it.
    if (!global) return -1;
    *value = orlamek_value{static_cast<int>(global->Kind), global->Number, call->Keep(global->Text),
                           global->Text.size(), global->Truth ? 1 : 0};
    return 0;
  } catch (...) {
    return -1;
  }
}

int orlamek_set_global(orlamek_call* call, const char* name, const orlamek_value* value) {
  if (name == nullptr || value == nullptr) return -1;
  try {
    orlamek::Value global;
    global.Kind = TypeOf(value->type);
    global.Number = value->number;
    // A null text leaves the string empty and its length unread, so a number or truth value can be
    // set without filling in either.
    if (value->text != nullptr) global.Text.assign(value->text, value->length);
    global.Truth = value->truth != 0;
    return call->Call.SetGlobal(name, global) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
