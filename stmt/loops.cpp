// Loop records and the WHILE and REPEAT loops. A loop has no statement loop
// of its own: its head stores a LOOP record with the position just after the
// head, the body runs in the block that ran the head, and the end statement
// jumps back there. The first time a WHILE or FOR end runs, the position just
// after it is recorded, so the loop is later left by a jump; a loop left
// before that is left by passing over its body. A routine sees only the
// loops it started itself (those above its frame's LoopBase).
#include "core/interpreter.h"
#include "core/messages.h"

namespace orlamek {

namespace {

const TokenSet kWhileOpen{tkWHILE};
const TokenSet kWend{tkWEND};

}  // namespace

bool Interpreter::FindActiveLoop() {
  return LoopLevel > Frame->LoopBase && Loops.FindLoop(static_cast<std::int16_t>(LoopLevel));
}

// The head has been read: the loop gets the next number and resumes each
// pass here. FOR fills in its own fields before its record is stored.
void Interpreter::EnterLoop(TokenCode kind) {
  LoopRec& loop = *Loops.Rec;
  loop = LoopRec{};
  loop.LoopId = static_cast<std::int16_t>(LoopLevel);
  loop.Kind = static_cast<std::int16_t>(kind);
  loop.LineNo = static_cast<std::uint16_t>(LineNo);
  loop.Column = Column;
  loop.BlockLevel = BlockLevel;
}

void Interpreter::OpenLoop(TokenCode kind) {
  NumberLoop();
  EnterLoop(kind);
  Loops.Store();
}

void Interpreter::LeaveLoop() {
  Loops.DeleteLoop(static_cast<std::int16_t>(LoopLevel));
  --LoopLevel;
}

// The first run of an end statement records where the loop is left.
void Interpreter::RecordLoopExit() {
  if (Loops.Rec->ExitLine != 0) return;
  Loops.Rec->ExitLine = static_cast<std::uint16_t>(LineNo);
  Loops.Rec->ExitColumn = Column;
  Loops.Store();
}

// Leaves the innermost loop, from its exit position once known, else by
// passing over its body up to the end word that closes it.
void Interpreter::ExitLoop(TokenCode open, TokenCode end, const char* missingEnd) {
  if (Loops.FindLoop(static_cast<std::int16_t>(LoopLevel)) && Loops.Rec->ExitLine != 0) {
    JumpTo(Loops.Rec->ExitLine, Loops.Rec->ExitColumn);
  } else {
    SkipBlock(TokenSet{end}, TokenSet{open}, TokenSet{end});
    if (Token != end) ReportError(missingEnd);
  }
  LeaveLoop();
}

// while -> WHILE condition body ( WEND | ENDWHILE )
void Interpreter::WhileStatement() {
  OpenLoop(tkWHILE);
  WhileTest();
}

// The record is fetched only after the condition: a function called in it
// runs loops of its own.
void Interpreter::WhileTest() { WhileOutcome(EvalCondition()); }

void Interpreter::WhileOutcome(bool holds) {
  if (holds) return;
  ExitLoop(tkWHILE, tkWEND, msg::kEndWhileExpected);
}

void Interpreter::WendStatement() {
  if (!FindActiveLoop() || Loops.Rec->Kind != tkWHILE) ReportError(msg::kLastWasNotWhile);
  RecordLoopExit();
  JumpTo(Loops.Rec->LineNo, Loops.Rec->Column);
  WhileTest();
}

// repeat -> REPEAT body UNTIL condition
void Interpreter::RepeatStatement() { OpenLoop(tkREPEAT); }

void Interpreter::UntilStatement() {
  if (!FindActiveLoop() || Loops.Rec->Kind != tkREPEAT) ReportError(msg::kLastWasNotRepeat);
  UntilOutcome(EvalCondition());
}

void Interpreter::UntilOutcome(bool holds) {
  if (holds) {
    LeaveLoop();
    return;
  }
  Loops.FindLoop(static_cast<std::int16_t>(LoopLevel));
  JumpTo(Loops.Rec->LineNo, Loops.Rec->Column);
}

}  // namespace orlamek
