// The expression parser: a tokenizer over a byte text, a recursive-descent parser that builds an
// expression tree (every operator is a function of the namespace), and the evaluation of that
// tree to a number within the caller's bounds. Parsing never stops at an error: each problem
// becomes a message and the tree gets an empty operand where something was missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "eval/uParserMsg.h"
#include "eval/uVector.h"
#include "text/uCharTable.h"

enum TInputType : uint8_t {
  itNone,
  itEndOfInput,
  itPercent,
  itIdentifier,
  itNumber,
  itPlus,
  itMinus,
  itStar,
  itSlash,
  itCaret,
  itDoubleStar,
  itLeftParen,
  itRightParen,
  itLeftBracket,
  itRightBracket,
  itLeftBrace,
  itRightBrace,
  itLess,
  itGreater,
  itEqual,
  itComma,
  itSemicolon,
  itPeriod,
  itColon,
  itExclamation,
  itQuote,
  itNot,
  itAssign,
};

// One node of the expression tree: a "Number" with its value, or a function call whose
// operands it owns. An operand may be empty (a missing operand).
struct TNode {
  std::string Operation;  // at most kMaxOperationLength characters
  long double Value = 0;
  std::vector<TNode*> Args;
};

inline constexpr size_t kMaxOperationLength = 15;
// Deeper nesting of brackets, calls and "¬" is reported and the rest of the text skipped, so
// that no text can exhaust the stack.
inline constexpr int32_t kMaxNestingDepth = 256;
// A list gets one fatal message when it reaches this many messages.
inline constexpr int32_t kMessageLimit = 100;
inline constexpr int kParserMessageCodes = 51;
extern const char* const ParserMessageTexts[kParserMessageCodes];

class TDParser {
 public:
  // The text is not copied: it must outlive the parser.
  explicit TDParser(std::string_view text);
  ~TDParser();
  TDParser(const TDParser&) = delete;
  TDParser& operator=(const TDParser&) = delete;

  // Reads, parses, evaluates and bounds one expression. The keywords MIN and MAX give the
  // bounds themselves. Floating-point faults of the functions leave as EMathError.
  long double Compute(long double minValue, long double defaultValue, long double maxValue);

  // Reads the next token into InputType, InputText and NumberValue.
  void ReadInput();
  // Fills in message code with up to two values (valueCount -1: none, 0: "%1", 1: "%1" and
  // "%2") and adds it at the current token.
  void AddMessage(int code, int valueCount = -1, std::string_view value1 = {},
                  std::string_view value2 = {});

  static TVector Evaluate(const TNode* node);
  static void FreeTree(TNode* node);

  // Scanning state.
  const char* SourceText;
  int32_t SourceLength;
  int32_t Position = 0;
  int32_t LineIndex = 0;
  int32_t LineStart = 0;
  TInputType InputType = itNone;
  std::string InputText;
  long double NumberValue = 0;
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  bool AcceptPoint = true;
  int32_t MaxIdentLength = 2147483647;
  TCharClassTable CharTable;

  TParserMessages* Messages = nullptr;  // borrowed; none drops messages
  bool TooManyReported = false;

 private:
  void ReadNumber();
  long double ReadDigits(int32_t base, bool acceptSign = true);
  long double ScaledByExponent(long double mantissa);
  void ReadIdentifier();
  void ReadOperator();
  char CharAtOffset(int32_t offset) const;

  TNode* ParseExpression(TNode* left);
  TNode* ParseTerm();
  TNode* ParsePower();
  TNode* ParseFactor();
  TNode* ParseNestedFactor();
  TNode* ParseBracketed();
  TNode* ParseCall(const std::string& name);
  void ParseArguments(TNode* call);
  void SkipNestedTooDeep();
  bool IsInfixFunction() const;
  bool AtEndOfText() const;
  void CheckBounds(long double& value, long double minValue, long double maxValue);

  uint32_t InputKey = 0;  // namespace key of the current identifier
  int32_t Depth = 0;
  bool Abandoned = false;  // nesting too deep: the rest is skipped without messages
};

// The tree of the latest Compute, held process-wide until the next parser or shut-down.
const TNode* CurrentParseTree();
void ReleaseParseTree();

// A number in the general floating-point form: up to 15 significant digits, the given decimal
// separator, exponent form outside 1E-4..1E15, "INF" and "-INF" for the infinities.
std::string FloatToGeneralText(long double value, const std::string& decimalSeparator);
