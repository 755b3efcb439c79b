/*
 * Checks that the level names, their log letters and console captions line up with the
 * enumeration, and that levels order by severity within one byte.
 */
#include "diag/uTypes.h"

#include <gtest/gtest.h>

TEST(MessageLevelsTest, NamesLettersAndCaptions) {
  ASSERT_EQ(MessageLevelNames.size(), 7u);
  // These names are filled only once InitMessageLevelNames has run; before that each entry is an
  // empty text.
  const TArrayOfString names(MessageLevelNames.begin(), MessageLevelNames.end());
  EXPECT_EQ(names, (TArrayOfString{"Confirmation", "Debug", "Information", "Warning", "Error",
                                   "Fatal Error", "None"}));
  std::string letters;
  for (int i = 0; i < kMessageLevelCount; ++i) {
    letters += MessageLevelLetter(static_cast<TMessageLevel>(i));
  }
  EXPECT_EQ(letters, "CDIWEFN");
  EXPECT_STREQ(MessageLevelCaptions[mlConfirmation], "Confirm");
  EXPECT_STREQ(MessageLevelCaptions[mlNone], "");
}

TEST(MessageLevelsTest, OrderIsSeverity) {
  EXPECT_GE(mlWarning, mlInformation);
  EXPECT_LT(mlDebug, mlInformation);
  EXPECT_EQ(sizeof(TMessageLevel), 1u);
}
