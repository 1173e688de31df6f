// A C++ host of the ORLAMEK library: it gives scripts a price list (a host
// function) and order numbers (a host procedure that sets its argument),
// runs a script held in a string, and prints what the script wrote and how
// each run ended. Build it with this folder's CMakeLists.txt.
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "orlamek/orlamek.h"

namespace {

// The script calls the host's routines as it calls built-ins. Its second
// routine asks for an item the host does not sell, to show a failed run.
constexpr const char* kScript = R"({ shop.olk - a bill priced by the host }
PROCEDURE Main
  GLOBAL Order : LONGINT; Total : REAL ENDVAR
  NextOrder(Order)
  WRITELN('order', Order)
  Total := Price('apple', 3) + Price('pear', 2.5)
  WRITELN('3 apples and 2.5 pears:', Total)
  NextOrder(Order)
  WRITELN('next order', Order)
ENDPROC

PROCEDURE Plums
  WRITELN('plums:')
  WRITELN(Price('plum', 1))
ENDPROC
)";

const char* NameOf(orlamek::Ending how) {
  switch (how) {
    case orlamek::Ending::Normal: return "normal end";
    case orlamek::Ending::ScriptError: return "script error";
    case orlamek::Ending::RuntimeStop: return "run-time stop";
    case orlamek::Ending::HostEnded: return "ended by the host";
    default: return "bound or stop";
  }
}

// Prints what a run wrote, then its Result, and empties the output for the
// next run.
void Report(std::ostringstream& out, const orlamek::Result& result) {
  std::cout << out.str() << "-- " << NameOf(result.How) << ", exit code " << result.ExitCode;
  if (!result.Message.empty()) {
    std::cout << " (line " << result.Line << " offset " << result.Offset << ": " << result.Message << ")";
  }
  std::cout << "\n";
  out.str("");
}

}  // namespace

int main() {
  // Unix reports: LF line ends and "name:line:col: error:" reports, which
  // go to Output too since Errors is not set.
  std::ostringstream out;
  orlamek::Options options;
  options.Output = &out;
  options.UnixReports = true;
  orlamek::Engine engine(options);

  // Price(item : STRING, quantity : REAL) : REAL. An item the host does not
  // know fails the call, as a built-in's domain error does.
  const std::map<std::string, double, std::less<>> prices{{"apple", 0.40}, {"pear", 0.65}};
  engine.DefineFunction("Price", {{orlamek::Type::String}, {orlamek::Type::Real}}, orlamek::Type::Real,
                        [&prices](orlamek::HostCall& call) {
                          const auto price = prices.find(call.Text(0));
                          if (price == prices.end()) {
                            call.Fail();
                          } else {
                            call.ReturnNumber(price->second * call.Number(1));
                          }
                        });

  // NextOrder(VAR number : LONGINT): the host keeps the count between calls
  // and stores each number into the script's variable.
  long next_order = 1001;
  engine.DefineProcedure(
      "NextOrder", {{orlamek::Type::LongInt, true}},
      [&next_order](orlamek::HostCall& call) { call.SetNumber(0, static_cast<double>(next_order++)); });

  // Each run starts afresh from the text; the host routines stay.
  const orlamek::Script script = orlamek::Script::Text("shop.olk", kScript);
  const orlamek::Result bill = engine.Run(script);
  Report(out, bill);
  Report(out, engine.Run(script, "Plums"));
  return bill.ExitCode;
}
