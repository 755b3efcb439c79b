#include "net/uFTP.h"

#include <gtest/gtest.h>

#include "DateTimeSupport.h"

namespace {

using testsupport::DateTimeOf;

TEST(FTP, ServerTimeToUTCTakesCentralEuropeanTime) {
  struct Case {
    platform::TDateTime server;
    platform::TDateTime utc;
  };
  const Case cases[] = {
      {DateTimeOf(2024, 7, 1, 12), DateTimeOf(2024, 7, 1, 10)},
      {DateTimeOf(2024, 12, 1, 12), DateTimeOf(2024, 12, 1, 11)},
      {DateTimeOf(2024, 3, 20, 12), DateTimeOf(2024, 3, 20, 11)},
      {DateTimeOf(2024, 3, 21, 12), DateTimeOf(2024, 3, 21, 10)},
      {DateTimeOf(2023, 10, 31, 23, 59), DateTimeOf(2023, 10, 31, 21, 59)},
      {DateTimeOf(2023, 11, 1, 0, 30), DateTimeOf(2023, 10, 31, 23, 30)},
      {DateTimeOf(2025, 1, 1, 0, 30), DateTimeOf(2024, 12, 31, 23, 30)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ServerTimeToUTC(c.server), c.utc, 1e-8);
  }
}

TEST(FTP, ListingLookUps) {
  TFTPListing listing(4);
  listing[0] = {"Weekly.7z", DateTimeOf(2024, 7, 1, 12), false, 100, ikFile};
  listing[1] = {"weekly.7z", DateTimeOf(2024, 7, 1, 12), true, 200, ikFile};
  listing[2] = {"PHOTO.JPG", DateTimeOf(2024, 12, 1, 12), false, 300, ikFile};
  listing[3] = {"old", 0, false, 5, ikFile};

  // An exact match wins over an earlier one that differs in case only.
  ASSERT_NE(FindListItem(listing, "weekly.7z"), nullptr);
  EXPECT_EQ(FindListItem(listing, "weekly.7z")->Size, 200);
  EXPECT_EQ(FindListItem(listing, "WEEKLY.7Z")->Size, 100);
  EXPECT_EQ(FindListItem(listing, "photo.jpg")->Size, 300);
  EXPECT_EQ(FindListItem(listing, "missing"), nullptr);
  EXPECT_EQ(FindListItem(TFTPListing(), "x"), nullptr);

  // LIST times are server-local (Central European); MLSD times are UTC already.
  EXPECT_NEAR(ListItemDate(listing, "Weekly.7z"), DateTimeOf(2024, 7, 1, 10), 1e-8);
  EXPECT_NEAR(ListItemDate(listing, "weekly.7z"), DateTimeOf(2024, 7, 1, 12), 1e-8);
  EXPECT_NEAR(ListItemDate(listing, "PHOTO.JPG"), DateTimeOf(2024, 12, 1, 11), 1e-8);
  EXPECT_EQ(ListItemDate(listing, "old"), 0);
  EXPECT_EQ(ListItemDate(listing, "missing"), 0);
  EXPECT_EQ(ListItemSize(listing, "PHOTO.JPG"), 300);
  EXPECT_EQ(ListItemSize(listing, "missing"), 0);
}

}  // namespace
