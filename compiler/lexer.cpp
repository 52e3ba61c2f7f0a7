#include "compiler/lexer.h"

#include <array>
#include <cstring>

#include "config/settings.h"
#include "runtime/fpu.h"
#include "runtime/status.h"

namespace qurve {

const uint8_t kTokenFlags[kTokenKindCount] = {
    0,                             // 0
    kFlagCanWrite | kFlagCanRead,  // 1 variable
    0,                             // 2
    kFlagOperator,                 // 3 operator
    kFlagOpens,                    // 4 (
    kFlagCloses,                   // 5 )
    kFlagOpens,                    // 6 {
    kFlagCloses,                   // 7 }
    kFlagCloses,                   // 8 ;
    kFlagCloses,                   // 9 ,
    kFlagCloses,                   // 10 end of text
    0,                             // 11 keyword
    kFlagOpens,                    // 12 function
    kFlagCanWrite,                 // 13 setting
    kFlagCanRead,                  // 14 read-only variable
    0,
    0,
    kFlagCanRead,  // 17 number
};

namespace {

// Character classes. Bytes 0x00..0x20 and 0x80..0xFF are blanks; among the
// rest the class says what a token beginning with the byte is.
enum CharClass : uint8_t {
  kClassUnknown = 0,   // error 0 ('#' is seen before classification)
  kClassLetter = 1,    // identifier
  kClassOperator = 3,  // operator run
  kClassNumber = 17,   // digits and '.'
  kClassBlank = 0xFF,
};
// Classes 4..9 are the one-character tokens, whose kind equals their class.

constexpr std::array<uint8_t, 256> MakeClassTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c <= 0x20 || c >= 0x80) ? kClassBlank : kClassUnknown;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kClassLetter;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kClassLetter;
  t['_'] = kClassLetter;
  for (char c : {'!', '%', '&', '*', '+', '-', '/', '<', '=', '>', '^', '|'})
    t[static_cast<uint8_t>(c)] = kClassOperator;
  t['('] = kTokenOpenParen;
  t[')'] = kTokenCloseParen;
  t['{'] = kTokenOpenBrace;
  t['}'] = kTokenCloseBrace;
  t[';'] = kTokenSemicolon;
  t[','] = kTokenComma;
  for (int c = '0'; c <= '9'; ++c) t[c] = kClassNumber;
  t['.'] = kClassNumber;
  return t;
}
constexpr std::array<uint8_t, 256> kCharClass = MakeClassTable();

// Whether a byte of class next may continue a run begun by class first:
// identifiers go on through digits and '.', the other runs keep their class.
bool ContinuesRun(uint8_t first, uint8_t next) {
  if (first == kClassLetter) return next == kClassLetter || next == kClassNumber;
  return next == first;
}

struct InitialSymbol {
  const char* name;  // "" for an operator code without an entry
  uint8_t kind;
  uint32_t value;  // operator code, keyword number, or the SlotRef of the slot the name designates
};

// The language's whole vocabulary, in table order: the operators and
// functions in code order, the keywords, then the names of slots.
const InitialSymbol kInitialSymbols[] = {
#define QURVE_OPERATOR_SYMBOL(name, symbol, kind, ...) {symbol, kind, kCode##name},
    QURVE_OPERATORS(QURVE_OPERATOR_SYMBOL)
#undef QURVE_OPERATOR_SYMBOL
#define QURVE_KEYWORD_SYMBOL(name, symbol, ...) {symbol, kTokenKeyword, k##name},
        QURVE_KEYWORDS(QURVE_KEYWORD_SYMBOL)
#undef QURVE_KEYWORD_SYMBOL
#define QURVE_SLOT_SYMBOL(symbol, kind, slot, ...) {symbol, kind, static_cast<uint32_t>(slot)},
            QURVE_NAMED_SLOTS(QURVE_SLOT_SYMBOL)
#undef QURVE_SLOT_SYMBOL
};

// Appends one entry at pos and returns the position after it.
uint32_t PutEntry(uint8_t* table, uint32_t pos, const uint8_t* name, uint8_t length, uint8_t kind,
                  uint32_t value) {
  table[pos] = length;
  std::memcpy(table + pos + 1, name, length);
  table[pos + 1 + length] = kind;
  std::memcpy(table + pos + 2 + length, &value, 4);
  return pos + length + kSymbolEntryExtra;
}

// The first entry with this name, by length and then byte for byte; false
// when there is none.
bool LookUp(const CompilerState* s, const uint8_t* name, uint32_t length, Token* token) {
  const uint8_t* table = s->operators;
  for (uint32_t pos = 0; table[pos] != 0; pos += table[pos] + kSymbolEntryExtra) {
    if (table[pos] != length || std::memcmp(table + pos + 1, name, length) != 0) continue;
    token->kind = table[pos + 1 + length];
    std::memcpy(&token->value, table + pos + 2 + length, 4);
    return true;
  }
  return false;
}

// Appends a user variable with a fresh slot, or fails with 4 leaving the
// table as it was.
int AddUserVariable(CompilerState* s, const uint8_t* name, uint32_t length, Token* token) {
  if (s->tableEnd + length + kSymbolEntryExtra >= s->operatorLimit) return kDataOverflow;
  SlotRef slot;
  if (int e = NewSlot(s, &slot); e != kOk) return e;
  uint32_t value = static_cast<uint32_t>(slot);
  s->tableEnd = PutEntry(s->operators, s->tableEnd, name, static_cast<uint8_t>(length),
                         kTokenVariable, value);
  s->operators[s->tableEnd] = 0;
  token->kind = kTokenVariable;
  token->value = value;
  return kOk;
}

// I + F / 10^n, with 10^n formed as 2^(n log2 10) the way the runtime forms
// powers. Kept out of line so that no operation moves across the switches of
// the rounding mode around it.
[[gnu::noinline]] long double LiteralValue(uint64_t integer, uint64_t fraction, int digits) {
  long double value = static_cast<long double>(integer);
  if (digits == 0) return value;
  long double divisor = fpu::Pow2(digits * ToLongDouble(constantTable[kL2t]));
  return value + static_cast<long double>(fraction) / divisor;
}

// A number literal: one to ten digits, optionally a '.' and one to ten more.
int ReadNumber(CompilerState* s, const uint8_t* run, uint32_t length, Token* token) {
  uint64_t part[2] = {0, 0};
  int digits[2] = {0, 0};
  int dots = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (run[i] == '.') {
      if (++dots > 1) return kInvalidNumber;
      continue;
    }
    if (++digits[dots] > 10) return kInvalidNumber;
    part[dots] = part[dots] * 10 + (run[i] - '0');
  }
  if (digits[0] == 0 || (dots == 1 && digits[1] == 0)) return kInvalidNumber;

  // The value does not depend on the mode earlier work left: round to
  // nearest at 64-bit precision.
  long double value;
  {
    fpu::ModeScope nearest(fpu::kControlNearest);
    value = LiteralValue(part[0], part[1], digits[1]);
  }

  SlotRef slot;
  if (int e = NewSlot(s, &slot); e != kOk) return e;
  *SlotAt(s->arena, slot) = FromLongDouble(value);
  token->kind = kTokenNumber;
  token->value = static_cast<uint32_t>(slot);
  return kOk;
}

// Skips blanks and comments; false when the end of the text is reached.
bool SkipBlanks(CompilerState* s) {
  for (;;) {
    while (s->textPos < s->textEnd && kCharClass[s->text[s->textPos]] == kClassBlank) ++s->textPos;
    if (s->textPos >= s->textEnd) return false;
    if (s->text[s->textPos] != '#') return true;
    // A comment runs to just after the next carriage return; a line feed
    // alone does not end it.
    const void* cr = std::memchr(s->text + s->textPos, '\r', s->textEnd - s->textPos);
    if (cr == nullptr) {
      s->textPos = s->textEnd;
      return false;
    }
    s->textPos = static_cast<uint32_t>(static_cast<const uint8_t*>(cr) - s->text) + 1;
  }
}

// A name or operator run. Names are limited to 255 bytes by the one-byte
// nameLength; a longer run is no name the table can hold and is refused as
// unknown (code 1), so that two long names never share an entry.
int ReadWord(CompilerState* s, const uint8_t* run, uint32_t length, uint8_t cls, Token* token) {
  if (length <= 255 && LookUp(s, run, length, token)) return kOk;
  if (cls != kClassLetter || length > 255) return kUnknownOperator;
  return AddUserVariable(s, run, length, token);
}

int ReadToken(CompilerState* s, Token* token) {
  const bool more = SkipBlanks(s);
  s->tokenStart = s->textPos;
  if (!more) {
    token->kind = kTokenEnd;
    token->value = 0;
    return kOk;
  }
  uint8_t cls = kCharClass[s->text[s->textPos]];
  if (cls == kClassUnknown) {
    ++s->textPos;
    return kUnknownSign;
  }
  if (cls >= kTokenOpenParen && cls <= kTokenComma) {
    ++s->textPos;
    token->kind = cls;
    token->value = 0;
    return kOk;
  }
  const uint8_t* run = s->text + s->textPos;
  uint32_t start = s->textPos;
  do {
    ++s->textPos;
  } while (s->textPos < s->textEnd && ContinuesRun(cls, kCharClass[s->text[s->textPos]]));
  uint32_t length = s->textPos - start;
  if (cls == kClassNumber) return ReadNumber(s, run, length, token);
  return ReadWord(s, run, length, cls, token);
}

}  // namespace

uint32_t WriteInitialSymbolTable(uint8_t* out) {
  uint32_t pos = 0;
  for (const InitialSymbol& sym : kInitialSymbols) {
    if (sym.name[0] == 0) continue;
    uint8_t length = static_cast<uint8_t>(std::strlen(sym.name));
    pos =
        PutEntry(out, pos, reinterpret_cast<const uint8_t*>(sym.name), length, sym.kind, sym.value);
  }
  out[pos] = 0;
  return pos;
}

int NewSlot(CompilerState* s, SlotRef* slot) {
  if (s->dataPos >= s->dataLimit) return kDataOverflow;
  std::memset(s->data + s->dataPos, 0xFF, kValueBytes);
  *slot = RefOfSlot(s->arena, s->data + s->dataPos);
  s->dataPos += kValueBytes;
  return kOk;
}

int NextToken(CompilerState* s, Token* token) {
  if (int e = ReadToken(s, token); e != kOk) return e;
  token->flags = kTokenFlags[token->kind];
  s->previousToken = s->currentToken;
  s->currentToken = {token->kind, token->flags};
  return kOk;
}

void CollectSlotNames(const CompilerState* s, std::vector<SlotName>* names) {
  const uint8_t* table = s->operators;
  for (uint32_t pos = 0; table[pos] != 0; pos += table[pos] + kSymbolEntryExtra) {
    uint8_t length = table[pos];
    uint8_t kind = table[pos + 1 + length];
    if (kind != kTokenVariable && kind != kTokenSetting && kind != kTokenReadOnly) continue;
    uint32_t value;
    std::memcpy(&value, table + pos + 2 + length, 4);
    names->push_back({static_cast<SlotRef>(value),
                      std::string(reinterpret_cast<const char*>(table + pos + 1), length)});
  }
}

}  // namespace qurve
