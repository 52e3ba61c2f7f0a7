// The warnings the tokens alone show.
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "compiler/diagnostics.h"
#include "compiler/known_names.h"
#include "compiler/lexer.h"
#include "compiler/program_facts.h"

namespace qurve {

namespace {

using Tokens = std::vector<SourceToken>;

constexpr uint8_t kOperatorPriority[kOperatorCodeCount] = {
#define QURVE_CHECK_PRIORITY(name, symbol, kind, priority, ...) priority,
    QURVE_OPERATORS(QURVE_CHECK_PRIORITY)
#undef QURVE_CHECK_PRIORITY
};
// + and - and everything that binds more loosely.
constexpr uint8_t kSumPriority = kOperatorPriority[kCodeAdd];

std::string_view TextOf(std::string_view text, const SourceToken& t) {
  return text.substr(t.offset, t.length);
}

uint32_t EndOf(const SourceToken& t) { return t.offset + t.length; }

bool Adjacent(const SourceToken& a, const SourceToken& b) { return EndOf(a) == b.offset; }

// A name the program made: a variable that is no known name.
bool IsNewVariable(std::string_view text, const SourceToken& t) {
  return t.kind == kTokenVariable && KnownNameKind(TextOf(text, t)) == kTokenNone;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The text from a up to the end of b, blanks and line ends as one space,
// shortened when long.
std::string Snippet(std::string_view text, const SourceToken& a, const SourceToken& b) {
  std::string out;
  for (char c : text.substr(a.offset, EndOf(b) - a.offset)) {
    const bool blank = static_cast<unsigned char>(c) <= ' ';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  constexpr size_t kLongest = 40;
  if (out.size() > kLongest) out = out.substr(0, kLongest - 3) + "...";
  return out;
}

// ---- Exponent notation ---------------------------------------------------

// mantissa x 10^exponent as the language writes a number (at most ten
// digits before and after the point), or "" when it has no such form.
std::string PlainDecimal(std::string_view mantissa, int exponent) {
  std::string digits;
  int point = static_cast<int>(mantissa.size());
  for (size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.')
      point = static_cast<int>(i);
    else
      digits += mantissa[i];
  }
  const int size = static_cast<int>(digits.size()), at = point + exponent;
  if (at < -10 || at > 20) return {};
  std::string whole = at <= 0 ? "0" : digits.substr(0, std::min(at, size));
  if (at > size) whole.append(at - size, '0');
  std::string fraction = at < 0      ? std::string(-at, '0') + digits
                         : at < size ? digits.substr(at)
                                     : "";
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (whole.size() > 10 || fraction.size() > 10) return {};
  return fraction.empty() ? whole : whole + "." + fraction;
}

std::string DecimalFor(std::string_view mantissa, int exponent) {
  std::string plain = PlainDecimal(mantissa, exponent);
  if (!plain.empty()) return plain;
  const std::string power = " 10 ^ " + std::to_string(exponent < 0 ? -exponent : exponent) + ")";
  return "(" + std::string(mantissa) + (exponent < 0 ? " /" : " *") + power;
}

// The exponent that follows the number at i ("e3", or "e" "-" "3"), and
// the index of its last token; false when none does.
bool ReadExponent(std::string_view text, const Tokens& tokens, size_t i, int* exponent,
                  size_t* last) {
  if (i + 1 >= tokens.size() || !Adjacent(tokens[i], tokens[i + 1])) return false;
  const std::string_view e = TextOf(text, tokens[i + 1]);
  if (e.empty() || (e[0] != 'e' && e[0] != 'E')) return false;
  std::string_view digits = e.substr(1);
  int sign = 1;
  *last = i + 1;
  if (digits.empty()) {
    if (i + 3 >= tokens.size() || !Adjacent(tokens[i + 1], tokens[i + 2]) ||
        !Adjacent(tokens[i + 2], tokens[i + 3]))
      return false;
    const std::string_view op = TextOf(text, tokens[i + 2]);
    if (op != "-" && op != "+") return false;
    sign = op == "-" ? -1 : 1;
    digits = TextOf(text, tokens[i + 3]);
    *last = i + 3;
  }
  if (!AllDigits(digits) || digits.size() > 4) return false;
  *exponent = sign * std::stoi(std::string(digits));
  return true;
}

// Returns the offsets of the tokens that make the exponents.
std::set<uint32_t> CheckExponents(std::string_view text, const Tokens& tokens,
                                  std::vector<Diagnostic>* out) {
  std::set<uint32_t> parts;
  for (size_t i = 0; i < tokens.size(); ++i) {
    int exponent;
    size_t last;
    if (tokens[i].kind != kTokenNumber || !ReadExponent(text, tokens, i, &exponent, &last))
      continue;
    const uint32_t length = EndOf(tokens[last]) - tokens[i].offset;
    const std::string written(text.substr(tokens[i].offset, length));
    out->push_back(Warning(DiagnosticKind::kExponentNotation, tokens[i].offset, length,
                           "The language has no exponent notation: write " +
                               DecimalFor(TextOf(text, tokens[i]), exponent) + " for " + written));
    for (size_t k = i + 1; k <= last; ++k) parts.insert(tokens[k].offset);
    i = last;
  }
  return parts;
}

// ---- Letter case ---------------------------------------------------------

// "the function sqrt", "the keyword if", ...
std::string KnownNameText(const KnownName& known) {
  std::string_view what = "the variable";
  if (known.kind == kTokenFunction) what = "the function";
  if (known.kind == kTokenKeyword) what = "the keyword";
  if (known.kind == kTokenSetting) what = "the setting";
  if (known.kind == kTokenReadOnly) what = known.name.size() == 1 ? "the input" : "the constant";
  return std::string(what) + " " + std::string(known.name);
}

const KnownName* KnownNameInOtherCase(const std::string& lower) {
  for (const KnownName& known : KnownNames())
    if (known.kind != kTokenOperator && Lower(known.name) == lower) return &known;
  return nullptr;
}

// The first place of every new variable whose name differs from a known
// name, or from an earlier new variable, only in letter case; the "E" of
// an exponent (exponentParts) has its own warning. Returns the names it
// warned about.
std::set<std::string> CheckLetterCase(std::string_view text, const Tokens& tokens,
                                      const std::set<uint32_t>& exponentParts,
                                      std::vector<Diagnostic>* out) {
  std::map<std::string, const SourceToken*> firstByLower;
  std::set<std::string> seen, warned;
  for (const SourceToken& t : tokens) {
    if (!IsNewVariable(text, t) || exponentParts.count(t.offset)) continue;
    const std::string name(TextOf(text, t));
    if (!seen.insert(name).second) continue;
    const std::string lower = Lower(name);
    std::string other;
    if (const KnownName* known = KnownNameInOtherCase(lower)) {
      other = KnownNameText(*known);
    } else if (auto [it, fresh] = firstByLower.emplace(lower, &t); !fresh) {
      other = "'" + std::string(TextOf(text, *it->second)) + "' of line " +
              std::to_string(PlaceOf(text, it->second->offset).line);
    } else {
      continue;
    }
    warned.insert(name);
    out->push_back(Warning(
        DiagnosticKind::kLetterCase, t.offset, t.length,
        "'" + name + "' is a new variable, not " + other + ": letter case matters in names"));
  }
  return warned;
}

// ---- Unknown functions -----------------------------------------------------

std::string FunctionList() {
  std::vector<std::string_view> names;
  for (const KnownName& known : KnownNames())
    if (known.kind == kTokenFunction) names.push_back(known.name);
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// What to write instead of a function other languages have.
struct FunctionHint {
  std::string_view name;
  std::string_view hint;
};
constexpr FunctionHint kFunctionHints[] = {
    {"pow", "for a power write a ^ b"},         {"sqr", "for a square write a ^ 2"},
    {"tan", "tan(a) is sin(a) / cos(a)"},       {"log10", "lg is the logarithm to base 10"},
    {"log2", "log is the logarithm to base 2"}, {"floor", "floor(a) is a - frac(a)"},
};

void CheckUnknownFunctions(std::string_view text, const Tokens& tokens,
                           const std::set<std::string>& caseWarned, std::vector<Diagnostic>* out) {
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    const SourceToken& t = tokens[i];
    if (!IsNewVariable(text, t) || tokens[i + 1].kind != kTokenOpenParen) continue;
    const std::string name(TextOf(text, t));
    if (caseWarned.count(name)) continue;
    std::string message = "'" + name + "' is not a function: the functions are " + FunctionList();
    for (const FunctionHint& h : kFunctionHints)
      if (h.name == Lower(name)) message += "; " + std::string(h.hint);
    out->push_back(Warning(DiagnosticKind::kUnknownFunction, t.offset, t.length, message));
  }
}

// ---- A leading minus over a sum -------------------------------------------

// Tokens after which an operator is binary.
bool EndsOperand(const SourceToken& t) {
  return t.kind == kTokenVariable || t.kind == kTokenSetting || t.kind == kTokenReadOnly ||
         t.kind == kTokenNumber || t.kind == kTokenCloseParen;
}

bool IsMinus(const SourceToken& t) { return t.kind == kTokenOperator && t.value == kCodeSubtract; }

bool IsUnaryMinus(const Tokens& tokens, size_t i) {
  return IsMinus(tokens[i]) && (i == 0 || !EndsOperand(tokens[i - 1]));
}

// What the minus at i negates: up to the end of its bracket or expression.
// *sum: the first operator of + or - priority or looser at its own level
// (tokens.size() when none); false when an assignment comes first.
bool MinusReach(const Tokens& tokens, size_t i, size_t* last, size_t* sum) {
  *sum = tokens.size();
  int depth = 0;
  size_t j = i + 1;
  for (; j < tokens.size(); ++j) {
    const SourceToken& t = tokens[j];
    if (t.kind == kTokenOpenParen) ++depth;
    if (t.kind == kTokenCloseParen && depth-- == 0) break;
    if (t.kind == kTokenNone || t.kind == kTokenKeyword || t.kind == kTokenOpenBrace ||
        t.kind == kTokenCloseBrace || t.kind == kTokenSemicolon || t.kind == kTokenComma)
      break;
    if (t.kind != kTokenOperator || depth != 0 || !EndsOperand(tokens[j - 1])) continue;
    if (t.value >= kCodeAssign) return false;
    if (kOperatorPriority[t.value] <= kSumPriority && *sum == tokens.size()) *sum = j;
  }
  *last = j - 1;
  return true;
}

void CheckLeadingMinus(std::string_view text, const Tokens& tokens, std::vector<Diagnostic>* out) {
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    // A minus before a bracket negates the bracket alone; of two minuses in
    // a row the first one speaks for both.
    if (!IsUnaryMinus(tokens, i) || tokens[i + 1].kind == kTokenOpenParen) continue;
    if (i > 0 && IsUnaryMinus(tokens, i - 1)) continue;
    size_t last, sum;
    if (!MinusReach(tokens, i, &last, &sum) || sum >= tokens.size() || sum == i + 1) continue;
    const std::string all = Snippet(text, tokens[i + 1], tokens[last]);
    const std::string first = Snippet(text, tokens[i + 1], tokens[sum - 1]);
    const std::string rest = Snippet(text, tokens[sum], tokens[last]);
    out->push_back(Warning(DiagnosticKind::kMinusOverSum, tokens[i].offset,
                           EndOf(tokens[last]) - tokens[i].offset,
                           "This minus negates all of '" + all + "', not only '" + first +
                               "': write (-" + first + ") " + rest + " if that is meant"));
  }
}

}  // namespace

bool HasLetterCaseTwin(std::string_view name, const std::vector<SlotName>& programNames) {
  const std::string lower = Lower(name);
  if (KnownNameInOtherCase(lower)) return true;
  for (const SlotName& other : programNames)
    if (other.name != name && Lower(other.name) == lower) return true;
  return false;
}

void CheckTokens(std::string_view text, const std::vector<SourceToken>& tokens,
                 std::vector<Diagnostic>* out) {
  const std::set<uint32_t> exponentParts = CheckExponents(text, tokens, out);
  const std::set<std::string> caseWarned = CheckLetterCase(text, tokens, exponentParts, out);
  CheckUnknownFunctions(text, tokens, caseWarned, out);
  CheckLeadingMinus(text, tokens, out);
}

}  // namespace qurve
