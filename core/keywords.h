// The reserved words and the token code each stands for: the one list the
// keyword table is filled from, and that anything else naming the words
// (benchmarks, editor files) reads. Several words may share a code.
#pragma once

#include <array>

#include "core/tokens.h"

namespace orlamek {

struct KeywordEntry {
  const char* Word;
  TokenCode Code;
};

// The reserved words, in the order they are registered.
inline constexpr std::array<KeywordEntry, 47> kReservedWords{{
    {"IF", tkIF},
    {"ELSE", tkELSE},
    {"WRITE", tkWRITE},
    {"WRITELN", tkWRITELN},
    {"BEGIN", tkBEGIN},
    {"FOR", tkFOR},
    {"WHILE", tkWHILE},
    {"ENDIF", tkENDIF},
    {"ENDPROC", tkENDPROC},
    {"ENDFUNC", tkENDPROC},
    {"ENDROUTINE", tkENDPROC},
    {"WEND", tkWEND},
    {"ENDWHILE", tkWEND},
    {"POWER", tkPOWER},
    {"PROCEDURE", tkPROCEDURE},
    {"FUNCTION", tkFUNCTION},
    {"ROUTINE", tkPROCEDURE},
    {"LONGINT", tkLONGINT},
    {"INTEGER", tkINTEGER},
    {"BYTE", tkBYTE},
    {"REAL", tkREAL},
    {"WORD", tkWORD},
    {"ARRAY", tkARRAY},
    {"GLOBAL", tkGLOBAL},
    {"LOCAL", tkLOCAL},
    {"VAR", tkLOCAL},
    {"ENDVAR", tkENDVAR},
    {"STRING", tkSTRING},
    {"PCHAR", tkPCHAR},
    {"RETURN", tkRETURN},
    {"BOOLEAN", tkBOOLEAN},
    {"AND", tkAND},
    {"NOT", tkNOT},
    {"OR", tkOR},
    {"XOR", tkXOR},
    {"TRUE", tkTRUE},
    {"FALSE", tkFALSE},
    {"TO", tkTO},
    {"DOWNTO", tkDOWNTO},
    {"STEP", tkSTEP},
    {"ENDFOR", tkENDFOR},
    {"REPEAT", tkREPEAT},
    {"UNTIL", tkUNTIL},
    {"READ", tkREAD},
    {"READLN", tkREADLN},
    {"TEXT", tkTEXT},
    {"CONTINUE", tkCONTINUE},
}};

}  // namespace orlamek
