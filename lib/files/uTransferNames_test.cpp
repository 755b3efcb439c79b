// The names uploads write for a while: what is ours, and what only looks like it.
#include "files/uTransferNames.h"

#include <gtest/gtest.h>

namespace {

TEST(TransferNames, OwnTransferNames) {
  struct Case {
    const char* name;
    bool own;
  };
  const Case cases[] = {
      {"quorvel-time-probe.tmp", true},
      {"weekly.7z.quorvel-0123abcd.tmp", true},
      {"weekly.7z.quorvel-0123abcd.old", true},  // an old copy moved aside
      {"quorvel-time-probe.quorvel-0123abcd.tmp", true},
      {"weekly.7z.quorvel-0123abcd.bak", false},
      {"weekly.7z", false},
      {".quorvel-0123abcd.tmp", false},           // no name before the mark
      {"weekly.7z.quorvel-0123ABCD.tmp", false},  // our tokens are lower case
      {"weekly.7z.quorvel-0123abc.tmp", false},
      {"weekly.7z.quorvel-0123abcd.tmp.7z", false},
      {"quorvel-time-probe.tmp.7z", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOwnTransferName(c.name), c.own) << c.name;
}

// The names made for a real name and a token read back as that name, token and kind.
TEST(TransferNames, MadeNamesReadBack) {
  for (const bool aside : {false, true}) {
    const std::string name = aside ? AsideTransferName("a b.7z", "0123abcd")
                                   : TemporaryTransferName("a b.7z", "0123abcd");
    TTransferName parsed;
    ASSERT_TRUE(ParseTransferName(name, parsed)) << name;
    EXPECT_EQ(parsed.Real, "a b.7z");
    EXPECT_EQ(parsed.Token, "0123abcd");
    EXPECT_EQ(parsed.Kind, aside ? TTransferKind::Aside : TTransferKind::Temporary);
  }
}

}  // namespace
