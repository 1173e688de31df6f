// The statement kinds: one row each, named by the token that begins the
// statement. The text's dispatch, the compiler's and the runner's of compiled
// forms all expand this list, so a kind is added in one place.
//
//   TEXT(token, handler)              runs from its text only
//   BOTH(token, handler, form, plain) runs from its text, or from a compiled
//                                     form read and run by the compiled
//                                     code's `form` operations
//
// `handler` is the Interpreter's operation that runs the statement from its
// text, the token already read. `plain`: a statement of this kind changes no
// table and leaves no statement block, unless it calls a script routine, so
// a loop whose body holds only such statements may run inside the compiled
// code. A statement that begins with a routine name is a call, inc or dec,
// all plain, or a function's result (F := value), which the compiled code
// checks against the running routine first and so keeps out of such loops.
#pragma once

// clang-format off
#define ORLAMEK_STATEMENTS(TEXT, BOTH) \
  TEXT(tkGLOBAL, GlobalBlock) \
  TEXT(tkLOCAL, LocalBlock) \
  TEXT(tkCONTINUE, ContinueStatement) \
  BOTH(tkSemicolon, PassOver, Empty, true) \
  BOTH(tkELSE, PassOver, Empty, false) \
  BOTH(tkENDIF, PassOver, Empty, false) \
  BOTH(tkLocalVar, Assignment, Assignment, true) \
  BOTH(tkGlobalVar, Assignment, Assignment, true) \
  BOTH(tkWRITE, WriteStatement, Write, true) \
  BOTH(tkWRITELN, WritelnStatement, Writeln, true) \
  BOTH(tkREAD, ReadStatement, Read, true) \
  BOTH(tkREADLN, ReadlnStatement, Readln, true) \
  BOTH(tkRoutineName, RoutineStatement, RoutineStatement, true) \
  BOTH(tkIF, IfStatement, If, false) \
  BOTH(tkWHILE, WhileStatement, While, false) \
  BOTH(tkWEND, WendStatement, Wend, false) \
  BOTH(tkFOR, ForStatement, For, false) \
  BOTH(tkENDFOR, EndforStatement, Endfor, false) \
  BOTH(tkREPEAT, RepeatStatement, Repeat, false) \
  BOTH(tkUNTIL, UntilStatement, Until, false) \
  BOTH(tkRETURN, ReturnStatement, Return, false) \
  BOTH(tkENDPROC, EndRoutine, EndRoutine, false)
// clang-format on
