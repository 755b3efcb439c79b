/*
 * Checks the tokenizer by calling ReadInput directly and reading its public fields, and checks the
 * parser through the support helpers Eval and ExpectExpressions. Each case there gives a text, the
 * value after recovery and the messages joined with " | ". Message positions and the message limit
 * are checked through TextToValue with a caller's TParserMessages list. Further tests cover the
 * process-wide tree slot, the nesting limit, long flat texts that must not recurse deeply, and
 * FloatToGeneralText.
 */
#include "eval/uDParser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EvalTestSupport.h"

namespace {

using testsupport::Eval;
using testsupport::ExpectExpressions;
using testsupport::kInf;
using testsupport::NearlyEqual;

// One ReadInput result. Value stays 0 for non-number tokens, so expectations may leave it out.
struct Token {
  TInputType Type;
  std::string Text;
  long double Value = 0;
};

// Collects every token up to and including itEndOfInput, so the result always ends with that token
// and is never empty.
std::vector<Token> Tokens(const std::string& text, char decimal = '.', char thousand = ',') {
  TDParser parser(text);
  parser.DecimalSeparator = decimal;
  parser.ThousandSeparator = thousand;
  std::vector<Token> tokens;
  // A do-while, so even an empty text records its single itEndOfInput.
  do {
    parser.ReadInput();
    tokens.push_back({parser.InputType, parser.InputText, parser.NumberValue});
  } while (parser.InputType != itEndOfInput);
  return tokens;
}

void ExpectTokens(const std::string& text, const std::vector<Token>& expected) {
  SCOPED_TRACE(text);
  std::vector<Token> actual = Tokens(text);
  ASSERT_EQ(actual.size(), expected.size() + 1);  // and the final itEndOfInput
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].Type, expected[i].Type) << "token " << i;
    EXPECT_EQ(actual[i].Text, expected[i].Text) << "token " << i;
    // Values are compared with NearlyEqual because decimal fractions such as 1.23 are not exact in
    // long double.
    EXPECT_TRUE(NearlyEqual(actual[i].Value, expected[i].Value)) << "token " << i;
  }
}

TEST(TokenizerTest, EmptyAndBlankTexts) {
  ExpectTokens("", {});
  // Blanks alone still yield one itNone token with empty text before the end token.
  ExpectTokens(" \t ", {{itNone, ""}});
}

TEST(TokenizerTest, NumberForms) {
  struct Case {
    const char* Text;
    long double Value;
  };
  // Each text must become exactly one number token. "1,5" gives 15 because the comma is the
  // thousands separator. "1:30" gives 1*60+30 = 90, and "1:30:15" gives 1*3600+30*60+15 = 5415.
  // "#12" gives 1*2+2 = 4, so the digit 2 is not rejected in base 2. "$1E" gives 1*16+14 = 30
  // because E is a hex digit there. "5E" ignores a bare E, and "50%" divides by 100.
  const Case cases[] = {
      {"1,000", 1000}, {"1,5", 15},      {"1.2.3", 1.23L}, {"50%", 0.5L},   {"1:30", 90},
      {"1:30:15", 5415}, {"#101", 5},    {"$FF", 255},     {"0xff", 255},   {"0XFF", 255},
      {"0o17", 15},    {"#12", 4},       {"1e3", 1000},    {"1E3", 1000},   {"2E-2", 0.02L},
      {"5E", 5},       {"$1E", 30},      {"#", 0},         {"$", 0},        {"007", 7},
      {"1.5", 1.5L},   {"12.5%", 0.125L}, {"#1E3", 1000},  {"0x1F", 31},    {"#-101", -5},
  };
  for (const Case& c : cases) {
    ExpectTokens(c.Text, {{itNumber, c.Text, c.Value}});
  }
}

TEST(TokenizerTest, NumbersEndAtTheRightCharacter) {
  // A comma followed by a blank is not a thousands separator, so it ends the number and becomes
  // its own token.
  ExpectTokens("1, 5", {{itNumber, "1", 1}, {itComma, ","}, {itNumber, "5", 5}});
  // A leading period does not start a number.
  ExpectTokens(".5", {{itPeriod, "."}, {itNumber, "5", 5}});
  ExpectTokens("1a", {{itNumber, "1", 1}, {itIdentifier, "a"}});
  // A lone leading zero takes no sign: "0-5" is zero minus five.
  ExpectTokens("0-5", {{itNumber, "0", 0}, {itMinus, "-"}, {itNumber, "5", 5}});
}

TEST(TokenizerTest, IdentifiersAndOperators) {
  ExpectTokens("a_1b", {{itIdentifier, "a_1b"}});
  ExpectTokens("_x", {{itIdentifier, "_x"}});
  ExpectTokens("**", {{itDoubleStar, "**"}});
  ExpectTokens("* *", {{itStar, "*"}, {itStar, "*"}});
  // The tokenizer never merges "<=". The parser still evaluates "1<=1" to 1.
  ExpectTokens("<=", {{itLess, "<"}, {itEqual, "="}});
  // ":=" is taken as one token before a lone ":".
  ExpectTokens(":=:", {{itAssign, ":="}, {itColon, ":"}});
  ExpectTokens("\xAC", {{itNot, "\xAC"}});
  ExpectTokens("\xC2\xAC", {{itNot, "\xC2\xAC"}});
  // Characters and kinds must stay aligned index by index, 19 of each.
  const std::string singles = "!\"%()+-./;<=>[]^{},";
  const TInputType kinds[] = {itExclamation, itQuote,     itPercent,    itLeftParen,
                              itRightParen,  itPlus,      itMinus,      itPeriod,
                              itSlash,       itSemicolon, itLess,       itEqual,
                              itGreater,     itLeftBracket, itRightBracket, itCaret,
                              itLeftBrace,   itRightBrace, itComma};
  for (size_t i = 0; i < singles.size(); ++i) {
    ExpectTokens(singles.substr(i, 1), {{kinds[i], singles.substr(i, 1)}});
  }
}

TEST(TokenizerTest, CharactersThatStartNoToken) {
  // A character that starts no token becomes itNone with that character as text. This includes a
  // lone "\xC2" without its second byte.
  for (const char* text : {"&", "'", "?", "\\", "|", "~", "\x01", "\x80", "\xFF", "\xC2"}) {
    ExpectTokens(text, {{itNone, text}});
  }
}

TEST(TokenizerTest, LineCounting) {
  struct Case {
    const char* Text;
    int32_t Lines;
  };
  // "\r\n" counts as one line break, while "\n\r" counts as two. A lone "\r" or a lone "\n" counts
  // as one.
  for (const Case& c : {Case{"1\r\n2", 1}, Case{"1\n\r2", 2}, Case{"1\r2", 1}, Case{"1\n2", 1},
                        Case{"1\n\n\n2", 3}}) {
    SCOPED_TRACE(c.Text);
    TDParser parser(c.Text);
    parser.ReadInput();
    parser.ReadInput();
    EXPECT_EQ(parser.InputText, "2");
    EXPECT_EQ(parser.LineIndex, c.Lines);
    // "2" is one character long, so Position, which is past the token, is one more than LineStart.
    EXPECT_EQ(parser.LineStart, parser.Position - 1);
  }
}

TEST(TokenizerTest, RegionalSeparators) {
  // Decimal comma and no-break space (which also accepts a plain space) for thousands.
  for (const auto& [text, value] : {std::pair{"1 234,5", 1234.5L}, std::pair{"1.5", 1.5L},
                                    std::pair{"1\xA0" "234", 1234.0L}}) {
    SCOPED_TRACE(text);
    const std::vector<Token> tokens = Tokens(text, ',', '\xA0');
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_TRUE(NearlyEqual(tokens[0].Value, value));
  }
  // A separator followed by a space ends the number.
  EXPECT_EQ(Tokens("1  2", ',', '\xA0').size(), 3u);
}

TEST(TokenizerTest, ExponentLimits) {
  struct Case {
    const char* Text;
    long double Value;
    const char* Message;
  };
  // An exponent beyond the long double range is clamped and reported. In "9E4932" the exponent
  // itself is accepted, but scaling overflows, so only the mantissa 9 remains along with a value
  // message.
  for (const Case& c : {Case{"1E5000", 1E4932L, "Exponent out of range."},
                        Case{"9E4932", 9, "Value out of range."},
                        Case{"1E-5000", 1E-4932L, "Exponent out of range."},
                        Case{"1E4932", 1E4932L, ""}}) {
    SCOPED_TRACE(c.Text);
    const testsupport::EvalResult r = Eval(c.Text);
    EXPECT_TRUE(NearlyEqual(r.Value, c.Value));
    EXPECT_EQ(r.Messages, c.Message);
  }
}

TEST(ParserTest, KeywordsAndEmptyTexts) {
  struct Case {
    const char* Text;
    long double Value;
    const char* Messages;
  };
  // Bounds are 1, 5 and 9. Empty or blank text gives the default 5. MIN and MAX match in any case,
  // but only as the whole expression: anything after them is unused. After "0+", "Min" is the
  // namespace function instead.
  for (const Case& c : {Case{"", 5, ""}, Case{"   ", 5, ""}, Case{" \r\n ", 5, ""},
                        Case{"min", 1, ""}, Case{"MIN", 1, ""}, Case{"Min", 1, ""},
                        Case{"max", 9, ""}, Case{"max+1", 9, "Line too long, unused chars"},
                        Case{"Min(3; 1; 2)", 1, "Line too long, unused chars"},
                        Case{"0+Min(3; 4; 2)", 2, ""}}) {
    SCOPED_TRACE(c.Text);
    const testsupport::EvalResult r = Eval(c.Text, 1, 5, 9);
    EXPECT_TRUE(NearlyEqual(r.Value, c.Value));
    EXPECT_EQ(r.Messages, c.Messages);
  }
}

TEST(ParserTest, PrecedenceAndAssociativity) {
  // Comparisons share the additive level and chain left to right, so "1<2+3" is (1<2)+3 = 4 and
  // "1+2<4" is 1. "^" does not chain. Unary minus binds looser than "^". "!" applies once.
  // Brackets need not match in kind. Blanks and ";" separate arguments, and an empty argument is
  // skipped.
  ExpectExpressions({
      {"-3", -3},
      {"+3", 3},
      {"-2^2", -4},
      {"0-2^2", -4},
      {"1+2*3", 7},
      {"2^3*2", 16},
      {"2**3", 8},
      {"2^3^2", 8, "Line too long, unused chars"},
      {"8/2/2", 2},
      {"1-2-3", -4},
      {"1<2", 1},
      {"2<1", 0},
      {"1<=1", 1},
      {"2>=3", 0},
      {"3>2", 1},
      {"3=3", 1},
      {"1+2<4", 1},
      {"1<2+3", 4},
      {"7 mod 3", 1},
      {"2 max 5 max 3", 5},
      {"6 and 3", 2},
      {"(1+2]", 3},
      {"{1+2)", 3},
      {"[2]*[3]", 6},
      {"3!", 6},
      {"3!!", 6, "Line too long, unused chars"},
      {"\xAC" "0", -1},
      {"\xC2\xAC" "0", -1},
      {"0+max(1 2 3)", 3},
      {"0+max(1;;2)", 2},
      // The comma is the thousands separator when no blank follows it.
      {"0+max(1,,2)", 12},
      {"0+max(1, 2)", 2},
      {"0+max[1;2}", 2},
      {"5 6", 5, "Line too long, unused chars"},
      {"1\n+\n2", 3},
  });
}

TEST(ParserTest, RecoveryAndMessages) {
  // Each problem is reported once and parsing goes on, so the value is whatever the recovered tree
  // evaluates to. An undeclared identifier counts as 0.
  ExpectExpressions({
      {"2*-3", -3, "Expression expected but '-' found"},
      {"sqrt 4", 0, "Illegal number of parameters (0) | Line too long, unused chars"},
      {"sqrt(4; 9)", 0, "Illegal number of parameters (2)"},
      {"foo+1", 1, "Undeclared identifier 'foo'"},
      {"(1+2", 3, "')' expected but '' found"},
      {"()", 0, "Expression expected but '' found"},
      {"0+max(1, 2", 2, "'')', ',' or expression' expected but '' found"},
      {"0+max(1, *, 2)", 2, "Expression expected but '*' found"},
      {"0+max(1 & 2)", 2, ""},
      {"7 mod -3", kInf, "Expression expected but '-' found"},
      {"&", 0, "Line too long, unused chars"},
      {")", 0, "Line too long, unused chars"},
  });
}

// Bounds are 0, 3 and 9. An out-of-range value is clamped to the nearer bound. The message shows
// it in FloatToGeneralText form, so 1/0 appears as INF.
TEST(ParserTest, BoundsClampAndReport) {
  struct Case {
    const char* Text;
    long double Value;
    const char* Message;
  };
  for (const Case& c : {Case{"12", 9, "Value 12 out of range 0..9"},
                        Case{"-1", 0, "Value -1 out of range 0..9"},
                        Case{"9.6", 9, "Value 9.6 out of range 0..9"},
                        Case{"1/0", 9, "Value INF out of range 0..9"},
                        Case{"9", 9, ""}, Case{"0", 0, ""}}) {
    SCOPED_TRACE(c.Text);
    const testsupport::EvalResult r = Eval(c.Text, 0, 3, 9);
    EXPECT_TRUE(NearlyEqual(r.Value, c.Value));
    EXPECT_EQ(r.Messages, c.Message);
  }
}

// Positions are written as (line, first..last column), 1-based. A message about the whole value,
// or about a missing token, points just past the end of the text.
TEST(ParserTest, MessageLinesAndColumns) {
  struct Case {
    const char* Text;
    const char* List;
  };
  for (const Case& c : {
           Case{"foo", "[Error] (1, 1..4): Undeclared identifier 'foo'"},
           Case{"12", "[Error] (1, 3..3): Value 12 out of range 0..9"},
           Case{"1+\r\n  bar", "[Error] (2, 3..6): Undeclared identifier 'bar'"},
           Case{"(1", "[Error] (1, 3..3): ')' expected but '' found"},
           Case{"2*-3", "[Error] (1, 3..4): Expression expected but '-' found\r\n"
                        "[Error] (1, 5..5): Value -3 out of range 0..9"},
           Case{"1 2", "[Error] (1, 3..4): Line too long, unused chars"},
           Case{"9E9999", "[Error] (1, 7..7): Exponent out of range.\r\n"
                          "[Error] (1, 7..7): Value out of range."},
       }) {
    SCOPED_TRACE(c.Text);
    TParserMessages messages;
    (void)TextToValue(c.Text, false, &messages, 0, 3, 9);
    EXPECT_EQ(messages.ToText(), c.List);
  }
}

TEST(ParserTest, MessageLimitAddsOneFatalMessage) {
  std::string text;
  // 150 undeclared identifiers, 4 characters each, give 150 errors.
  for (int i = 0; i < 150; ++i) text += "foo ";
  TParserMessages messages;
  (void)TextToValue(text, false, &messages, 0, 0, 0);
  // 150 errors plus one fatal message. The fatal message sits at index 100, right after the
  // hundredth error, and the remaining errors still follow it.
  ASSERT_EQ(messages.MessageCount(), 151);
  for (int32_t i = 0; i < messages.MessageCount(); ++i) {
    const TParserMessage m = messages.GetMessage(i);
    EXPECT_EQ(m.Level, i == 100 ? mlFatalError : mlError) << i;
  }
  EXPECT_EQ(messages.GetMessage(100).Text, "Compilation terminated; too many errors");
  // The hundredth "foo " occupies columns 397..400, so the fatal message takes that token's
  // position.
  EXPECT_EQ(TParserMessages::MessageToText(messages.GetMessage(100)),
            "[Fatal Error] (1, 397..400): Compilation terminated; too many errors");
}

// Messages stays null, so every error is dropped and the default 4 comes back.
TEST(ParserTest, WithoutListNothingIsReported) {
  TDParser parser("foo + (");
  EXPECT_TRUE(NearlyEqual(parser.Compute(0, 4, 9), 4));
}

// The tree outlives its parser and is replaced only when the next parser is constructed, which
// empties the slot.
TEST(ParserTest, TreeSlotHoldsTheLatestTree) {
  {
    TDParser parser("1+2");
    EXPECT_TRUE(NearlyEqual(parser.Compute(0, 0, 9), 3));
  }
  ASSERT_NE(CurrentParseTree(), nullptr);
  EXPECT_EQ(CurrentParseTree()->Operation, "Plus");
  ASSERT_EQ(CurrentParseTree()->Args.size(), 2u);
  EXPECT_EQ(CurrentParseTree()->Args[0]->Operation, "Number");
  TDParser next("2");
  EXPECT_EQ(CurrentParseTree(), nullptr);
}

TEST(ParserTest, LongOperationNamesAreCut) {
  TDParser parser("VarianceCoef(1;2)+1");
  (void)parser.Compute(-kInf, 0, kInf);
  ASSERT_NE(CurrentParseTree(), nullptr);
  // "VarianceCoef" has 12 characters, within kMaxOperationLength, so it is kept whole.
  EXPECT_EQ(CurrentParseTree()->Args[0]->Operation, "VarianceCoef");
}

TEST(ParserTest, NestingDepthIsBounded) {
  const int deepest = kMaxNestingDepth - 1;  // the number inside is one more level
  // 255 bracket levels plus the number inside make exactly 256 levels.
  const std::string ok = std::string(deepest, '(') + "7" + std::string(deepest, ')');
  EXPECT_EQ(Eval(ok).Messages, "");
  EXPECT_TRUE(NearlyEqual(Eval(ok).Value, 7));
  const std::string message = "Expression nested too deeply (more than 256 levels)";
  const std::string tooDeep = "(" + ok + ")";
  // One more level reports the depth message and returns the default 4. The bounds are infinite so
  // that no range message is added.
  EXPECT_EQ(Eval(tooDeep, -kInf, 4, kInf).Messages, message);
  EXPECT_TRUE(NearlyEqual(Eval(tooDeep, -kInf, 4, kInf).Value, 4));
  // Far beyond the limit, in every recursive form: one message, no stack exhaustion.
  for (const std::string& text : {std::string(200000, '('), std::string(200000, '\xAC'),
                                  [] {
                                    std::string s;
                                    for (int i = 0; i < 50000; ++i) s += "sqrt(";
                                    return s;
                                  }()}) {
    EXPECT_EQ(Eval(text).Messages, message);
  }
}

// Sums and products of 200000 operators build left-leaning trees, which Evaluate must handle
// without deep recursion.
TEST(ParserTest, LongFlatTextsEvaluateWithoutDeepRecursion) {
  std::string sum = "1";
  for (int i = 0; i < 200000; ++i) sum += "+1";
  EXPECT_TRUE(NearlyEqual(Eval(sum).Value, 200001));
  std::string product = "1";
  for (int i = 0; i < 200000; ++i) product += "*1";
  EXPECT_TRUE(NearlyEqual(Eval(product).Value, 1));
  // 1 << 20 = 1048576 characters, with no limit by default. The message quotes the name whole.
  const std::string identifier(1 << 20, 'a');
  EXPECT_EQ(Eval(identifier).Messages, "Undeclared identifier '" + identifier + "'");
}

TEST(FloatToGeneralTextTest, GeneralForm) {
  struct Case {
    long double Value;
    const char* Text;
  };
  // Exponent form starts at 1E15 and below 1E-4. 999999999999999 and 0.0001 stay plain. 1/3 shows
  // 15 significant digits.
  for (const Case& c : {Case{12, "12"}, Case{9.6L, "9.6"}, Case{0, "0"}, Case{-1, "-1"},
                        Case{kInf, "INF"}, Case{-kInf, "-INF"}, Case{1E15L, "1E15"},
                        Case{999999999999999.0L, "999999999999999"}, Case{0.0001L, "0.0001"},
                        Case{0.00001L, "1E-5"}, Case{1.5E20L, "1.5E20"},
                        Case{1.0L / 3, "0.333333333333333"}, Case{-2.5E-300L, "-2.5E-300"},
                        Case{123.456L, "123.456"}, Case{1E4932L, "1E4932"}}) {
    EXPECT_EQ(FloatToGeneralText(c.Value, "."), c.Text);
  }
  // The separator string replaces the period in the output.
  EXPECT_EQ(FloatToGeneralText(2.5L, ","), "2,5");
}

}  // namespace
