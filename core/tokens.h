// Token codes and token sets. The codes are part of the design (they are
// stored in keyword records and compared everywhere), so this one table fixes
// them; names and sets derive from it. Codes 1, 7 and 10..12 are unused.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace orlamek {

// clang-format off
#define ORLAMEK_TOKENS(X) \
  X(tkEnd, 0) \
  X(tkError, 2) \
  X(tkIF, 3) \
  X(tkAssign, 4) \
  X(tkWRITE, 5) \
  X(tkEqual, 6) \
  X(tkELSE, 8) \
  X(tkBEGIN, 9) \
  X(tkStringLit, 13) \
  X(tkRealLit, 14) \
  X(tkIntegerLit, 15) \
  X(tkGreater, 16) \
  X(tkLess, 17) \
  X(tkNotEqual, 18) \
  X(tkGreaterEqual, 19) \
  X(tkLessEqual, 20) \
  X(tkComma, 21) \
  X(tkLParen, 22) \
  X(tkRParen, 23) \
  X(tkSemicolon, 24) \
  X(tkFOR, 25) \
  X(tkWHILE, 26) \
  X(tkENDIF, 27) \
  X(tkWEND, 28) \
  X(tkPROCEDURE, 29) \
  X(tkLocalVar, 30) \
  X(tkGlobalVar, 31) \
  X(tkPlus, 32) \
  X(tkMinus, 33) \
  X(tkSlash, 34) \
  X(tkStar, 35) \
  X(tkPercent, 36) \
  X(tkPOWER, 37) \
  X(tkRoutineName, 38) \
  X(tkGLOBAL, 39) \
  X(tkIdent, 40) \
  X(tkColon, 41) \
  X(tkLONGINT, 42) \
  X(tkINTEGER, 43) \
  X(tkBYTE, 44) \
  X(tkREAL, 45) \
  X(tkWORD, 46) \
  X(tkARRAY, 47) \
  X(tkLBracket, 48) \
  X(tkRBracket, 49) \
  X(tkLOCAL, 50) \
  X(tkFUNCTION, 51) \
  X(tkSTRING, 52) \
  X(tkPCHAR, 53) \
  X(tkRETURN, 54) \
  X(tkWRITELN, 55) \
  X(tkENDPROC, 56) \
  X(tkBOOLEAN, 57) \
  X(tkAND, 58) \
  X(tkNOT, 59) \
  X(tkOR, 60) \
  X(tkXOR, 61) \
  X(tkTRUE, 62) \
  X(tkFALSE, 63) \
  X(tkTO, 64) \
  X(tkSTEP, 65) \
  X(tkENDFOR, 66) \
  X(tkDOWNTO, 67) \
  X(tkREPEAT, 68) \
  X(tkUNTIL, 69) \
  X(tkENDVAR, 70) \
  X(tkTEXT, 71) \
  X(tkREAD, 72) \
  X(tkREADLN, 73) \
  X(tkCONTINUE, 74) \
  /* the operator pairs without a meaning: == =< => >> >< << :< :> */ \
  X(tkOperatorPair, 75)
// clang-format on

enum TokenCode : std::uint16_t {
#define ORLAMEK_TOKEN_ENUM(name, code) name = code,
  ORLAMEK_TOKENS(ORLAMEK_TOKEN_ENUM)
#undef ORLAMEK_TOKEN_ENUM
};

// The code's name as the table spells it ("tkWHILE"); "?" for a code
// outside the table.
constexpr const char* TokenName(int code) {
  switch (code) {
#define ORLAMEK_TOKEN_NAME(name, value) \
  case value: return #name;
    ORLAMEK_TOKENS(ORLAMEK_TOKEN_NAME)
#undef ORLAMEK_TOKEN_NAME
    default: return "?";
  }
}

// A word the scanner found in VAR: a local of the current depth or a global.
constexpr bool IsVariableToken(int token) { return token == tkLocalVar || token == tkGlobalVar; }

// A token that begins a numeric expression whatever the tables hold.
constexpr bool IsNumericOpening(int token) {
  return token == tkIntegerLit || token == tkRealLit || token == tkLParen || token == tkPlus ||
         token == tkMinus;
}

// A token that may begin an item of WRITE's list.
constexpr bool IsWriteItemToken(int token) {
  return IsNumericOpening(token) || token == tkStringLit || IsVariableToken(token) || token == tkRoutineName;
}

// A set of token codes 0..255, the argument of the statement loops.
class TokenSet {
 public:
  TokenSet() = default;
  TokenSet(std::initializer_list<TokenCode> codes) {
    for (TokenCode code : codes) bits_.set(code);
  }
  bool Contains(int code) const {
    return code >= 0 && code < 256 && bits_.test(static_cast<std::size_t>(code));
  }
  friend bool operator==(const TokenSet& a, const TokenSet& b) { return a.bits_ == b.bits_; }

 private:
  std::bitset<256> bits_;
};

}  // namespace orlamek
