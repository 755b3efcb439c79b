/*
 * Registers chess rating functions in the "Chess" group of the namespace. EloDifference maps a
 * score between 0 and 1 to a rating difference by reading the table in hundredths, with the sign
 * flipped below one half. ProbableResult inverts it by searching all 101 scores. Elo, ArcElo and
 * EloChange use the first number of each argument and write their result only when the arguments
 * allow one, so otherwise the result is left untouched.
 */
#include "eval/uEloFunctions.h"

#include <cmath>
#include <span>
#include <string>

#include "eval/uNamespace.h"
#include "text/uMath.h"

namespace {

using TArgs = std::span<const TVector>;

// kDifference[k] belongs to the score 1 - k/100 (and, negated, to k/100).
constexpr int32_t kDifference[51] = {
    765, 677, 589, 538, 501, 470, 444, 422, 401, 383, 368, 351, 336, 322, 309, 296, 284,
    273, 262, 251, 240, 230, 220, 211, 202, 193, 184, 175, 166, 158, 149, 141, 133, 125,
    117, 110, 102, 95,  87,  80,  72,  65,  57,  50,  43,  36,  29,  21,  14,  7,   0};

// Opponents rated more than this below the player count as this far below when rating changes.
constexpr long double kRatingFloorGap = 300;

// Clamps the index to 0..50, so any rounded percentage reads inside the table.
int32_t TableAt(int32_t k) { return kDifference[k < 0 ? 0 : k > 50 ? 50 : k]; }

long double FirstOf(const TVector& v) { return VectorToNum(v); }

// With no arguments nothing is written. With one, it is a score. With more, the last is a score
// and the others are ratings. For example, (1500; 1700; s) gives (1500 + 1700 + EloDifference(s))
// / 2, which is 1600 plus half the difference.
void Elo(TArgs args, TVector& result) {
  const size_t n = args.size();
  if (n == 0) return;
  if (n == 1) {
    result = NumToVector(EloDifference(FirstOf(args[0])));
    return;
  }
  long double sum = EloDifference(FirstOf(args[n - 1]));
  for (size_t i = 0; i + 1 < n; ++i) sum += FirstOf(args[i]);
  result = NumToVector(sum / static_cast<long double>(n - 1));
}

void ArcElo(TArgs args, TVector& result) {
  long double score = 0;
  // All arguments are summed into one difference before the search.
  for (const TVector& arg : args) score += FirstOf(arg);
  result = NumToVector(ProbableResult(score));
}

// Even argument count: coefficient, own rating, then (opponent, result) pairs: rating change.
// Odd count: own rating (unused), then the pairs: performance.
void EloChange(TArgs args, TVector& result) {
  const size_t n = args.size();
  // Fewer than three arguments cannot hold a pair, so the result is left untouched.
  if (n < 3) return;
  const bool withCoefficient = n % 2 == 0;
  const long double own = withCoefficient ? FirstOf(args[1]) : 0;
  long double ratingSum = 0;
  long double scoreSum = 0;
  int32_t games = 0;
  for (size_t i = withCoefficient ? 2 : 1; i + 1 < n; i += 2) {
    long double opponent = FirstOf(args[i]);
    // A pair with an opponent rating of 0 or below is skipped and not counted as a game.
    if (opponent <= 0) continue;
    // Only in rating-change mode. For example, own rating 2000 and opponent 1500 counts as 1700.
    if (withCoefficient && opponent < own - kRatingFloorGap) opponent = own - kRatingFloorGap;
    ratingSum += opponent;
    scoreSum += FirstOf(args[i + 1]);
    ++games;
  }
  if (games == 0) return;
  // The average opponent rating is rounded to an integer before either mode uses it.
  const long double average = RoundToInt(ratingSum / games);
  if (!withCoefficient) {
    result = NumToVector(average + EloDifference(scoreSum / games));
    return;
  }
  const long double probable = ProbableResult(own - average);
  // The expected total is rounded to hundredths. For example, probable 0.64 over 3 games gives
  // 1.92.
  const long double expected = RoundToInt(probable * games * 100) / 100.0L;
  // For example, a score of 2 against 1.92 expected, with coefficient 20, gives (2 - 1.92) * 20 =
  // 1.6. The coefficient is rounded first.
  result = NumToVector((scoreSum - expected) * RoundToInt(FirstOf(args[0])));
}

std::string Article() { return "https://en.wikipedia.org/wiki/Elo_rating_system"; }

}  // namespace

// For example, p = 0.3 gives percent 30 and returns -TableAt(30), while p = 0.7 gives TableAt(100
// - 70), the same size but positive. Scores at or beyond 0 and 1 take the end of the table.
int32_t EloDifference(long double p) {
  if (p <= 0) return -kDifference[0];
  if (p >= 1) return kDifference[0];
  const int32_t percent = RoundToInt(100 * p);
  if (p < 0.5L) return -TableAt(percent);
  return TableAt(100 - percent);
}

// Starts with a huge distance so the first score always wins. The strict comparison keeps the
// lowest score on ties, and the result is always a multiple of 0.01 in 0..1.
long double ProbableResult(long double d) {
  long double best = 0;
  long double distance = 2147483647;
  for (int i = 0; i <= 100; ++i) {
    const long double score = i / 100.0L;
    const long double gap = std::fabs(EloDifference(score) - d);
    if (gap < distance) {
      distance = gap;
      best = score;
    }
  }
  return best;
}

// EloC, EloDif and EloPerfo all call EloChange, so the argument count decides the mode, not the
// name used.
void InitEloFunctions() {
  const char* group = "Chess";
  AddFunctionN(group, "Elo", Elo, "Probably Elo difference for result <0..1>. " + Article());
  AddFunctionN(group, "ArcElo", ArcElo, "Probably result <0..1> for Elo difference. " + Article());
  AddFunctionN(group, "EloC", EloChange,
               "([Coef.]; Your elo; 1st opponent elo; 1st opponent result; 2nd opponent elo; "
               "2nd opponent result...)");
  AddFunctionN(group, "EloDif", EloChange,
               "Return elo difference (Coef.; Your elo; 1st opponent elo; 1st opponent result; "
               "2nd opponent elo; 2nd opponent result...) " + Article());
  AddFunctionN(group, "EloPerfo", EloChange,
               "Return Elo performance (Your elo; 1st opponent elo; 1st opponent result; 2nd "
               "opponent elo; 2nd opponent result...) " + Article());
}
