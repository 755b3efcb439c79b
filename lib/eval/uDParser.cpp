/*
 * Turns a numeric expression text into a tree of TNode records and evaluates it to one long double
 * held within given bounds. Compute drives it: ReadInput cuts the next token, a descent from
 * ParseExpression through ParseTerm, ParsePower and ParseFactor builds the tree in the global
 * gParseTree, and Evaluate walks that tree without recursion, handing each node's operation and
 * argument values to CallFunction. Problems reach the Messages list through AddMessage as
 * ParserMessageTexts entries with %1 and %2 filled. FloatToGeneralText writes a number as text
 * with a chosen decimal separator.
 */
#include "eval/uDParser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "eval/uNamespace.h"
#include "text/uMath.h"
#include "text/uOutputFormat.h"

// Indexed by message code, which the evaluator's enum below names by position, so entries keep
// their order; %1 and %2 are filled by FillPlaceholders.
const char* const ParserMessageTexts[kParserMessageCodes] = {
    "%1",
    "Unit '%1' successfully compiled",
    "Program '%1' successfully compiled",
    "%1",
    "Insert 'Space' before '%1'",
    "Insert 'Space' after '%1'",
    "'Space' to 'Tab' in start of line",
    "'Tab' to 'Space' in middle of line",
    "Remove 'blanks' after %1",
    "Identifier '%1' case mishmash '%2'",
    "Empty command",
    "%1",
    "Variable '%1' is declared but never used in '%2'",
    "Text after final 'END.' - ignored by compiler",
    "Illegal number of parameters (%1)",
    "%1",
    "Unterminated string",
    "Illegal character in input file: '%1'",
    "Identifier expected but '%1' found",
    "Expression expected but '%1' found",
    "string constant expected but identifier '%1' found",
    "',' or ';' expected but identifier '%1' found",
    "',' or ':' expected but identifier '%1' found",
    "'%1' expected but '%2' found",
    "Internal error: %1",
    "Ordinal variable expected but '%1' found",
    "Undeclared identifier '%1'",
    "Missing operator or semicolon",
    "';' expected but '%1' found",
    "Identifier redeclared: '%1",
    "Program or unit '%1' recursively uses itself",
    "':' expected but '%1' found",
    "Statements not allowed in interface part",
    "'begin' expected but '%1' found",
    "Declaration expected but '%1' found",
    "Program identifier '%1' does not match file name",
    "'program' expected but identifier '%1' found",
    "Unit identifier '%1' does not match file name",
    "'unit' expected but identifier '%1' found",
    "'interface' expected but identifier '%1' found",
    "'.' expected but '%1'",
    "Unexpected end of file in comment started on line %1",
    "Statement expected but end of file found",
    "Line too long, unused chars",
    "Previous declaration of '%1' was not marked width then 'overload' directive'",
    "%1",
    "Could not compile used unit '%1'",
    "Could not compile program '%1'",
    "File not found: '%1'",
    "Compilation terminated; too many errors",
    "Compile terminated by user",
};

namespace {

// Message codes the evaluator adds.
enum : int {
  kFreeText = 0,
  kBoundsMessage = 11,
  kIllegalParameterCount = 14,
  kNumberMessage = 15,
  kExpressionExpected = 19,
  kTokenExpected = 23,
  kUndeclaredIdentifier = 26,
  kUnusedChars = 43,
  kTooManyErrors = 49,
};

// ScaledByExponent clamps exponents to plus or minus kMaxExponent and refuses scaled values that
// would reach kLargestScaled.
constexpr long double kMaxExponent = 4932;
constexpr long double kLargestScaled = 1.1E4932L;
constexpr char kNotSign = '\xAC';
// When this is the thousand separator, ReadDigits also skips a plain space as one, so "1 000"
// reads as 1000.
constexpr char kNoBreakSpace = '\xA0';
// The UTF-8 form of the NOT SIGN starts with this byte.
constexpr char kUtf8NotSignLead = '\xC2';

// The tree of the last Compute, shared by all parsers: every constructor and every Compute frees
// it, so a tree lasts only until the next one starts.
TNode* gParseTree = nullptr;

TNode* NewNode(std::string_view operation) {
  auto* node = new TNode;
  node->Operation = std::string(operation.substr(0, kMaxOperationLength));
  return node;
}

TNode* NewNode(std::string_view operation, TNode* a) {
  TNode* node = NewNode(operation);
  node->Args = {a};
  return node;
}

TNode* NewNode(std::string_view operation, TNode* a, TNode* b) {
  TNode* node = NewNode(operation);
  node->Args = {a, b};
  return node;
}

bool IsNumberNode(const TNode* node) {
  return node->Operation == "Number" && node->Args.empty();
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares a three-character text with an upper-case keyword, ASCII case ignored: "min", "Min" and
// "MIN" match "MIN", "mins" does not.
bool IsKeyword(const std::string& text, const char* keyword) {
  if (text.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (UpperAscii(text[i]) != keyword[i]) return false;
  }
  return true;
}

bool IsOpening(TInputType type) {
  return type == itLeftParen || type == itLeftBracket || type == itLeftBrace;
}

bool IsClosing(TInputType type) {
  return type == itRightParen || type == itRightBracket || type == itRightBrace;
}

TInputType SingleCharKind(char c) {
  switch (c) {
    case '!': return itExclamation;
    case '"': return itQuote;
    case '%': return itPercent;
    case '(': return itLeftParen;
    case ')': return itRightParen;
    case '*': return itStar;
    case '+': return itPlus;
    case ',': return itComma;
    case '-': return itMinus;
    case '.': return itPeriod;
    case '/': return itSlash;
    case ':': return itColon;
    case ';': return itSemicolon;
    case '<': return itLess;
    case '=': return itEqual;
    case '>': return itGreater;
    case '[': return itLeftBracket;
    case ']': return itRightBracket;
    case '^': return itCaret;
    case '{': return itLeftBrace;
    case '}': return itRightBrace;
    case kNotSign: return itNot;
    default: return itNone;
  }
}

// Fills "%1" and "%2" in one pass; inserted values are not searched again.
std::string FillPlaceholders(const char* pattern, int valueCount, std::string_view value1,
                             std::string_view value2) {
  std::string text;
  for (const char* p = pattern; *p != '\0'; ++p) {
    // valueCount is the index of the last value given, not a count: -1 leaves both placeholders, 0
    // fills only %1, 1 fills both, as AddMessage(kTokenExpected, 1, ")", InputText) does.
    if (p[0] == '%' && p[1] == '1' && valueCount >= 0) {
      text += value1;
      ++p;
    } else if (p[0] == '%' && p[1] == '2' && valueCount >= 1) {
      text += value2;
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

}  // namespace

// ---- Construction and messages ----

TDParser::TDParser(std::string_view text)
    : SourceText(text.data()),
      SourceLength(static_cast<int32_t>(std::min<size_t>(text.size(), 2147483647))),
      CharTable(CharClassTable) {
  // The parser keeps only a pointer into text, its length cut to the int32 range, so the text must
  // outlive the parser. Freeing here drops the tree an earlier parser left in gParseTree.
  ReleaseParseTree();
}

TDParser::~TDParser() {
  // Text still unread after the expression is reported once, when the parser is destroyed; without
  // a Messages list nothing is reported.
  if (Messages == nullptr || AtEndOfText()) return;
  try {
    AddMessage(kUnusedChars);
  } catch (...) {  // a destructor must not throw; the message is lost
  }
}

// Only blanks and line ends after the expression do not count as left-over text.
bool TDParser::AtEndOfText() const {
  // Trailing blanks make ReadInput stop with itNone and empty text rather than itEndOfInput, so
  // both count as the end: in "1 " the token after 1 is that empty itNone.
  if (Position < SourceLength) return false;
  return InputType == itEndOfInput || (InputType == itNone && InputText.empty());
}

void TDParser::AddMessage(int code, int valueCount, std::string_view value1,
                          std::string_view value2) {
  if (Messages == nullptr || Abandoned || code < 0 || code >= kParserMessageCodes) return;
  const std::string text = FillPlaceholders(ParserMessageTexts[code], valueCount, value1, value2);
  // The current token's columns on its line: it ends at Position and starts its length earlier, a
  // negative start being clamped to 0.
  const int32_t end = Position - LineStart;
  const int32_t start = end - static_cast<int32_t>(InputText.size());
  Messages->Add(LineIndex, std::max(0, start), std::max(0, end), text, mlError);
  if (!TooManyReported && Messages->MessageCount() >= kMessageLimit) {
    TooManyReported = true;
    Messages->Add(LineIndex, start, end, ParserMessageTexts[kTooManyErrors], mlFatalError);
  }
}

// ---- Tokenizer ----

char TDParser::CharAtOffset(int32_t offset) const {
  // Widened to 64 bits so Position plus the offset cannot overflow int32; anything past the end
  // reads as '\0'.
  const int64_t at = int64_t{Position} + offset;
  return at < SourceLength ? SourceText[at] : '\0';
}

void TDParser::ReadInput() {
  InputText.clear();
  NumberValue = 0;
  InputType = itNone;
  InputKey = 0;
  if (Position >= SourceLength) {
    InputType = itEndOfInput;
    return;
  }
  while (Position < SourceLength) {
    const char c = SourceText[Position];
    switch (CharClassOf(c, CharTable)) {
      case ccBlank:
        ++Position;
        break;
      // A break advances LineIndex and moves LineStart past it; AddMessage turns these into the
      // message's line and columns.
      case ccLineBreak:
        ++LineIndex;
        if (c == '\r' && CharAtOffset(1) == '\n') ++Position;  // CR LF is one break
        ++Position;
        LineStart = Position;
        break;
      case ccDigit:
      case ccNumberPrefix: {
        const int32_t start = Position;
        InputType = itNumber;
        ReadNumber();
        InputText.assign(SourceText + start, static_cast<size_t>(Position - start));
        return;
      }
      case ccLetter:
        ReadIdentifier();
        return;
      default:
        ReadOperator();
        return;
    }
  }
}

void TDParser::ReadIdentifier() {
  const int32_t start = Position;
  while (Position < SourceLength && Position - start < MaxIdentLength) {
    const uint8_t cls = CharClassOf(SourceText[Position], CharTable);
    if (cls != ccLetter && cls != ccDigit) break;
    ++Position;
  }
  InputType = itIdentifier;
  InputText.assign(SourceText + start, static_cast<size_t>(Position - start));
  InputKey = FunctionKey(InputText);
}

void TDParser::ReadOperator() {
  const char c = SourceText[Position];
  const char next = CharAtOffset(1);
  int32_t length = 1;
  if (c == '*' && next == '*') {
    InputType = itDoubleStar;
    length = 2;
  } else if (c == ':' && next == '=') {
    InputType = itAssign;
    length = 2;
  } else if (c == kUtf8NotSignLead && next == kNotSign) {
    InputType = itNot;  // "¬" as UTF-8 texts write it
    length = 2;
  } else {
    InputType = SingleCharKind(c);
  }
  InputText.assign(SourceText + Position, static_cast<size_t>(length));
  Position += length;
}

void TDParser::ReadNumber() {
  int32_t base = 10;
  bool signAllowed = true;
  const char c = SourceText[Position];
  if (c == '#' || c == '$') {
    base = c == '#' ? 2 : 16;
    ++Position;
  } else if (c == '0') {
    ++Position;
    const char letter = UpperAscii(CharAtOffset(0));
    if (letter == 'O' || letter == 'X') {
      base = letter == 'O' ? 8 : 16;
      ++Position;
    } else {
      // "0-5" is zero minus five, not one number -5.
      signAllowed = false;
    }
  }
  // In base 16 'E' is a digit that ReadDigits consumes, so "$1E" is 30 and never has an exponent.
  long double mantissa = ReadDigits(base, signAllowed);
  if (UpperAscii(CharAtOffset(0)) == 'E') {
    ++Position;
    mantissa = ScaledByExponent(mantissa);
  }
  NumberValue = mantissa;
}

long double TDParser::ScaledByExponent(long double mantissa) {
  long double exponent = ReadDigits(10);
  if (std::fabs(exponent) > kMaxExponent) {
    AddMessage(kNumberMessage, 0, "Exponent out of range.");
    exponent = SignOf(exponent) * kMaxExponent;
  }
  const long double power = std::pow(10.0L, exponent);
  if (mantissa == 0) return mantissa;
  const long double magnitude = std::fabs(mantissa);
  // A power up to 1 only scales down and always passes. For a mantissa above 1 the test divides,
  // so a product that might overflow is never formed: "5E3" passes as 1000 < 1.1E4932 / 5 and
  // gives 5000, while "2E4932" fails, is reported and stays 2, unscaled.
  const bool allowed = power <= 1 || (mantissa > 1 ? power < kLargestScaled / magnitude
                                                   : magnitude * power < kLargestScaled);
  if (!allowed) {
    AddMessage(kNumberMessage, 0, "Value out of range.");
    return mantissa;
  }
  return mantissa * power;
}

long double TDParser::ReadDigits(int32_t base, bool acceptSign) {
  bool fraction = false;
  bool negative = false;
  long double divisor = 1;
  long double total = 0;
  long double group = 0;
  const char sign = CharAtOffset(0);
  if (acceptSign && (sign == '+' || sign == '-')) {
    negative = sign == '-';
    ++Position;
  }
  while (Position < SourceLength) {
    const char ch = SourceText[Position];
    int value = 0;
    // The first decimal separator starts the fraction; a '.' does too when AcceptPoint is set and
    // '.' is not the thousand separator.
    if ((!fraction && ch == DecimalSeparator) ||
        (ThousandSeparator != '.' && ch == '.' && AcceptPoint)) {
      fraction = true;  // further points after the first are consumed and ignored
      ++Position;
      continue;
    }
    if (ch == ThousandSeparator || (ThousandSeparator == kNoBreakSpace && ch == ' ')) {
      if (CharAtOffset(1) == ' ') break;  // "1, 5" is two numbers
      ++Position;
      continue;
    }
    // A colon closes a group of sixty, so times read as numbers: "1:30" is 1*60+30 = 90, and
    // "1:30:15" is (60+30)*60+15 = 5415.
    if (ch == ':') {
      total = (total + group) * 60;
      group = 0;
      ++Position;
      continue;
    }
    const char upper = UpperAscii(ch);
    if (upper >= '0' && upper <= '9') {
      value = upper - '0';  // compared with no base: "#12" is 4
    } else if (base == 16 && upper >= 'A' && upper <= 'F') {
      value = upper - 'A' + 10;
    } else {
      break;
    }
    // Whole digits build group by base; fraction digits add value/divisor with divisor growing by
    // base, so with '.' as separator "1.25" goes 1, then 1 + 2/10, then 1.2 + 5/100.
    if (!fraction) {
      group = group * base + value;
    } else {
      divisor *= base;
      group += value / divisor;
    }
    ++Position;
  }
  total += group;
  // A '%' right after the digits is consumed and divides by 100: "50%" is 0.5.
  if (CharAtOffset(0) == '%') {
    ++Position;
    total /= 100;
  }
  return negative ? -total : total;
}

// ---- Parser ----

long double TDParser::Compute(long double minValue, long double defaultValue,
                              long double maxValue) {
  ReadInput();
  ReleaseParseTree();
  // MIN and MAX, in any case, return the bounds as given, with no tree, evaluation or bounds
  // check; the next token is read so the destructor can tell whether text follows, as in "min 5",
  // which is reported as unused chars.
  if (IsKeyword(InputText, "MIN")) {
    ReadInput();
    return minValue;
  }
  if (IsKeyword(InputText, "MAX")) {
    ReadInput();
    return maxValue;
  }
  gParseTree = ParseExpression(nullptr);
  // Empty or blank text gives no tree and no message, so the result is defaultValue; an empty
  // evaluation result also leaves the default.
  long double value = defaultValue;
  // A text abandoned for its nesting is not evaluated: its tree is only a fragment.
  if (gParseTree != nullptr && !Abandoned) {
    const TVector result = Evaluate(gParseTree);
    if (!result.empty()) value = result[0];
  }
  CheckBounds(value, minValue, maxValue);
  return value;
}

void TDParser::CheckBounds(long double& value, long double minValue, long double maxValue) {
  long double bound = value;
  if (value < minValue) {
    bound = minValue;
  } else if (value > maxValue) {
    bound = maxValue;
  } else {
    return;
  }
  // The numbers in the message use the regional decimal separator: value 12 with bounds 0 and 10
  // gives "Value 12 out of range 0..10", and value becomes 10.
  const std::string& separator = RegionalSnapshot().DecimalSeparator;
  AddMessage(kBoundsMessage, 0,
             "Value " + FloatToGeneralText(value, separator) + " out of range " +
                 FloatToGeneralText(minValue, separator) + ".." +
                 FloatToGeneralText(maxValue, separator));
  value = bound;
}

// Iterative over the operators of one level, so that a long flat text cannot deepen the stack.
TNode* TDParser::ParseExpression(TNode* left) {
  // +, - and the comparisons share one level and bind left to right: "1+2<4" is Less(Plus(1,2),4)
  // and "1<2+3" is Plus(Less(1,2),3). A leading sign finds left null and makes a node whose first
  // argument is null.
  for (;;) {
    switch (InputType) {
      case itIdentifier:
      case itNumber:
      case itLeftParen:
      case itLeftBracket:
      case itLeftBrace:
      case itNot:
        if (left != nullptr) return left;  // two operands in a row end the expression
        left = ParseTerm();
        break;
      case itPlus:
      case itMinus:
      case itLess:
      case itGreater:
      case itEqual: {
        const TInputType kind = InputType;
        ReadInput();
        const char* operation = kind == itPlus ? "Plus" : kind == itMinus ? "Minus" : "Equal";
        if (kind == itLess || kind == itGreater) {
          // "<=" and ">=" are read as two tokens here, so "< =" with a blank between also becomes
          // LessOrEqual.
          const bool orEqual = InputType == itEqual;
          if (orEqual) ReadInput();
          if (kind == itLess) operation = orEqual ? "LessOrEqual" : "Less";
          if (kind == itGreater) operation = orEqual ? "GreaterOrEqual" : "Greater";
        }
        TNode* right = ParseTerm();
        left = NewNode(operation, left, right);
        break;
      }
      default:
        return left;
    }
  }
}

bool TDParser::IsInfixFunction() const {
  return InputType == itIdentifier && FindFunctionByKey(InputKey, 2) != nullptr;
}

TNode* TDParser::ParseTerm() {
  TNode* left = ParsePower();
  for (;;) {
    // *, / and infix names share one level, left to right: "8/2*2" is Mul(Div(8,2),2); an infix
    // node takes its name from the text as written.
    std::string operation;
    if (InputType == itStar) {
      operation = "Mul";
    } else if (InputType == itSlash) {
      operation = "Div";
    } else if (IsInfixFunction()) {
      operation = InputText;  // «7 mod 3»
    } else {
      return left;
    }
    ReadInput();
    TNode* right = ParsePower();
    left = NewNode(operation, left, right);
  }
}

TNode* TDParser::ParsePower() {
  TNode* left = ParseFactor();
  // At most one power operator is taken, its right side a single factor, and it binds tighter than
  // * and / since ParseTerm calls down to here.
  if (InputType != itCaret && InputType != itDoubleStar) return left;
  ReadInput();
  TNode* right = ParseFactor();
  return NewNode("Power", left, right);
}

// Every recursion of the descent passes here, so the depth is counted here.
TNode* TDParser::ParseFactor() {
  // Past kMaxNestingDepth the rest of the text is skipped and null returned instead of descending
  // further.
  if (Depth >= kMaxNestingDepth) {
    SkipNestedTooDeep();
    return nullptr;
  }
  // Depth drops again once the nested part returns, so it counts factors open at once: "((1))"
  // reaches 3, while "(1)+(2)" never passes 2.
  ++Depth;
  TNode* node = ParseNestedFactor();
  --Depth;
  if (InputType == itExclamation) {
    ReadInput();
    node = NewNode("fact", node);
  }
  return node;
}

void TDParser::SkipNestedTooDeep() {
  AddMessage(kFreeText, 0,
             "Expression nested too deeply (more than " +
                 IntToText(kMaxNestingDepth, 0, osSystem) + " levels)");
  // Abandoned is set only after the message is added, since AddMessage drops everything once it is
  // set; reading to the end leaves the destructor no unused text to report.
  Abandoned = true;
  while (InputType != itEndOfInput) ReadInput();
}

TNode* TDParser::ParseNestedFactor() {
  switch (InputType) {
    case itIdentifier: {
      // A name known with any argument count is a call; an unknown name is reported, skipped and
      // stands as null.
      if (FindFunctionByKey(InputKey, kAnyArgCount) != nullptr) return ParseCall(InputText);
      AddMessage(kUndeclaredIdentifier, 0, InputText);
      ReadInput();
      return nullptr;
    }
    case itNumber: {
      TNode* node = NewNode("Number");
      node->Value = NumberValue;
      ReadInput();
      return node;
    }
    case itLeftParen:
    case itLeftBracket:
    case itLeftBrace:
      return ParseBracketed();
    case itNot: {
      ReadInput();
      TNode* operand = ParseFactor();
      return NewNode("not", operand);
    }
    default:
      AddMessage(kExpressionExpected, 0, InputText);
      return nullptr;
  }
}

TNode* TDParser::ParseBracketed() {
  ReadInput();
  TNode* node = ParseExpression(nullptr);
  if (node == nullptr) AddMessage(kExpressionExpected, 0, "");
  // Any closing bracket closes any opening one.
  if (IsClosing(InputType)) {
    ReadInput();
  } else {
    // "(1 2" gives "')' expected but '2' found" and leaves the 2 unread.
    AddMessage(kTokenExpected, 1, ")", InputText);
  }
  return node;
}

TNode* TDParser::ParseCall(const std::string& name) {
  TNode* call = NewNode(name);
  const uint32_t key = InputKey;
  ReadInput();
  // Arguments are read only when an opening bracket follows, so a bare name is a call with no
  // arguments.
  if (IsOpening(InputType)) {
    ReadInput();
    ParseArguments(call);
  }
  const auto count = static_cast<int32_t>(call->Args.size());
  // The count is checked against the function table by key; a wrong count is reported, but the
  // call node is still returned.
  if (FindFunctionByKey(key, count) == nullptr) {
    AddMessage(kIllegalParameterCount, 0, IntToText(count, 0, osSystem));
  }
  return call;
}

void TDParser::ParseArguments(TNode* call) {
  for (;;) {
    switch (InputType) {
      // itNone is either blank trailing text or an unknown character; reading on reaches the next
      // token or itEndOfInput.
      case itNone:
        ReadInput();
        break;
      case itEndOfInput:
        AddMessage(kTokenExpected, 1, "')', ',' or expression", InputText);
        return;
      case itRightParen:
      case itRightBracket:
      case itRightBrace:
        ReadInput();
        return;
      case itComma:
      case itSemicolon:  // separators are optional: «max(1 2 3)»
        ReadInput();
        break;
      default: {
        TNode* argument = ParseExpression(nullptr);
        // A token no expression can start, such as '*', is reported and skipped; without the skip
        // the loop would meet it again forever. The null argument is still counted, so "f(*)" has
        // one argument.
        if (argument == nullptr) {
          AddMessage(kExpressionExpected, 0, InputText);
          ReadInput();
        }
        call->Args.push_back(argument);
      }
    }
  }
}

// ---- Evaluation ----

// Post-order with explicit stacks: a left-deep tree of a long flat text is as deep as the text
// is long.
TVector TDParser::Evaluate(const TNode* node) {
  struct TFrame {
    const TNode* Node;
    size_t NextArg;
    size_t FirstValue;
  };
  // frames holds nodes whose arguments are still being visited; values holds finished results,
  // each frame's arguments lying from its FirstValue to the end. For Plus(1, Mul(2,3)) values
  // grows to [1,2,3], Mul's frame began at 1 so it gets {2,3} and its result replaces them, and
  // Plus then gets its two values.
  std::vector<TFrame> frames;
  std::vector<TVector> values;
  auto visit = [&](const TNode* n) {
    if (n == nullptr) {
      values.emplace_back();
    } else if (IsNumberNode(n)) {
      values.push_back(NumToVector(n->Value));
    } else {
      frames.push_back({n, 0, values.size()});
    }
  };
  visit(node);
  while (!frames.empty()) {
    TFrame& frame = frames.back();
    if (frame.NextArg < frame.Node->Args.size()) {
      const TNode* arg = frame.Node->Args[frame.NextArg++];
      visit(arg);  // may grow frames: frame is not used after this
      continue;
    }
    const size_t first = frame.FirstValue;
    TVector result;
    // The span points into values, so values is cut back only after CallFunction has returned.
    CallFunction(frame.Node->Operation,
                 std::span<const TVector>(values.data() + first, values.size() - first), result);
    values.resize(first);
    values.push_back(std::move(result));
    frames.pop_back();
  }
  return values.empty() ? TVector{} : std::move(values.back());
}

void TDParser::FreeTree(TNode* node) {
  // Children are queued before their node is deleted and null entries are skipped, so a null or
  // partly built tree frees without recursion.
  std::vector<TNode*> pending{node};
  while (!pending.empty()) {
    TNode* n = pending.back();
    pending.pop_back();
    if (n == nullptr) continue;
    pending.insert(pending.end(), n->Args.begin(), n->Args.end());
    delete n;
  }
}

const TNode* CurrentParseTree() { return gParseTree; }

void ReleaseParseTree() {
  TDParser::FreeTree(gParseTree);
  gParseTree = nullptr;
}

// ---- Number text ----

std::string FloatToGeneralText(long double value, const std::string& decimalSeparator) {
  // NaN and infinities get fixed texts; both zeros compare equal to 0 and give "0", so "-0" never
  // appears.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  char buffer[64];
  // The %.14Le form is one digit, a point, 14 digits, 'e' and a signed exponent, so the digits sit
  // at offsets 0 and 2 to 15 and the exponent starts at 17; rounding to 15 significant digits
  // happens here.
  std::snprintf(buffer, sizeof buffer, "%.14Le", value);  // 15 significant digits
  const bool negative = buffer[0] == '-';
  const char* mantissa = buffer + (negative ? 1 : 0);
  std::string digits(1, mantissa[0]);
  digits.append(mantissa + 2, 14);
  const int exponent = std::atoi(mantissa + 17);  // after "d.dddddddddddddde"
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int integerDigits = exponent + 1;
  std::string text;
  // More than 15 whole digits, or a value below 0.0001, is written in exponent form: 1E20 gives
  // "1E20" and 0.00001 gives "1E-5", while 0.0001 gives "0.0001".
  if (integerDigits > 15 || integerDigits < -3) {
    text = digits.substr(0, 1);
    if (digits.size() > 1) text += decimalSeparator + digits.substr(1);
    text += "E" + std::to_string(exponent);
  } else if (integerDigits <= 0) {
    text = "0" + decimalSeparator + std::string(static_cast<size_t>(-integerDigits), '0') + digits;
  } else if (static_cast<size_t>(integerDigits) >= digits.size()) {
    text = digits + std::string(static_cast<size_t>(integerDigits) - digits.size(), '0');
  } else {
    const auto split = static_cast<size_t>(integerDigits);
    text = digits.substr(0, split) + decimalSeparator + digits.substr(split);
  }
  return negative ? "-" + text : text;
}
