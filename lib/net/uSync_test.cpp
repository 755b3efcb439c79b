// Uploads against misbehaving servers: the real name always holds a complete copy, old or new,
// and nothing that the transfer journal does not prove ours is touched.
#include "net/uSync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "FtpTestFixture.h"
#include "TestSupport.h"
#include "net/uFTP.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::FtpTestServer;
using testsupport::LineLogger;
using testsupport::Pattern;
using testsupport::ReadBytes;
using testsupport::SetModified;
using testsupport::UnixNow;
using testsupport::WriteBytes;

class UploadSafetyTest : public testsupport::FtpFixture {
 protected:
  // The good copy on the server (a week old) and a newer local archive of another size.
  void GoodCopyAndNewArchive(const std::string& name, size_t size) {
    WriteBytes(Served(name), "last week's archive");
    SetModified(Served(name), UnixNow() - 7 * 86400);
    WriteBytes(local_.Path(name), Pattern(size, 3));
    SetModified(local_.Path(name), UnixNow() - 120);
  }

  bool Upload(const FtpTestServer& server, LineLogger& log, int32_t retries = 0) const {
    TFTPClient client;
    Configure(client, server);
    return SyncFTP(local_.Folder(), "", client, retries, 0, &log, tgUpload, false);
  }

  // A line of the transfer journal, written as an earlier run writes it.
  void Journal(const std::string& token, const FtpTestServer& server,
               const std::string& name) const {
    const std::string file = JournalFolder() + "Transfers.journal";
    WriteBytes(file, ReadBytes(file) + token + "\tftp://tester@" + server.Host() + "\t\t" + name +
                         "\n");
  }

  // Names in the served root that carry a transfer token.
  int TransferNames() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(root_.Folder())) {
      n += entry.path().filename().string().find(".quorvel-") != std::string::npos ? 1 : 0;
    }
    return n;
  }
};

// A server that will not rename over a file: the old copy steps aside and goes only once the
// new copy holds the real name; it is never deleted under its real name.
TEST_F(UploadSafetyTest, ARefusedRenameOverTheOldCopyNeverDeletesItFirst) {
  GoodCopyAndNewArchive("a.7z", 3000);
  FtpTestServer::Options options = ServerOptions();
  options.NoRenameOver = true;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  ASSERT_TRUE(Upload(server, log)) << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(3000, 3));
  EXPECT_EQ(CountOf(server.Log(), "<- DELE /a.7z\n"), 0) << server.Log();
  EXPECT_EQ(TransferNames(), 0);
}

// Servers that refuse a step of the replace, or report what they hold wrongly: the real name
// keeps the old copy or takes the complete new one, never a part. A refusal with no way round
// ends the Copy at once (one upload); a wrong size or checksum is tried again.
TEST_F(UploadSafetyTest, MisbehavingServersNeverCostTheOldCopy) {
  struct Case {
    const char* what;
    std::string refuseRnto;
    std::vector<std::string> refuse;
    int64_t sizeOffset;
    std::string checksums;
    bool wrongChecksum;
    bool done;        // the Copy succeeds
    int stores;       // uploads of a.7z in all (retries: 1)
    int asideLeft;    // aside copies left (journalled)
  };
  const Case cases[] = {
      {"RNTO always 550", "always", {}, 0, "", false, false, 1, 0},
      {"RNFR refused", "", {"RNFR"}, 0, "", false, false, 1, 0},
      {"RNTO refused", "", {"RNTO"}, 0, "", false, false, 1, 0},
      {"no rename over, no DELE", "existing", {"DELE"}, 0, "", false, true, 1, 1},
      {"wrong size", "", {}, 1, "", false, false, 2, 0},
      {"wrong SHA-256", "", {}, 0, "XSHA256", true, false, 2, 0},
      {"wrong checksum by HASH", "", {}, 0, "HASH", true, false, 2, 0},
      {"right SHA-256 by HASH", "", {}, 0, "HASH,XSHA256", false, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_.Folder());
    fs::create_directories(root_.Folder());
    GoodCopyAndNewArchive("a.7z", 3000);
    FtpTestServer::Options options = ServerOptions();
    options.RefuseRnto = c.refuseRnto;
    options.Refuse = c.refuse;
    options.SizeOffset = c.sizeOffset;
    options.Checksums = c.checksums;
    options.WrongChecksum = c.wrongChecksum;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    LineLogger log;
    EXPECT_EQ(Upload(server, log, 1), c.done) << log.Text();
    const std::string now = ReadBytes(Served("a.7z"));
    EXPECT_EQ(now, c.done ? Pattern(3000, 3) : "last week's archive");
    EXPECT_EQ(CountOf(server.Log(), "<- STOR /a.7z.quorvel-"), c.stores) << server.Log();
    EXPECT_EQ(TransferNames(), c.asideLeft) << server.Log();
    // Each stored copy is checked under its temporary name.
    if (!c.checksums.empty()) {
      const std::string command = c.checksums.starts_with("HASH") ? "<- HASH " : "<- XSHA256 ";
      EXPECT_EQ(CountOf(server.Log(), command + "/a.7z.quorvel-"), c.stores) << server.Log();
    }
  }
}

// A server that acknowledges a cut upload: the short copy never takes the real name, whether
// its size or its checksum finds it out; the failure names the bytes the server holds.
TEST_F(UploadSafetyTest, AShortUploadNeverTakesTheRealName) {
  for (const char* checksums : {"", "HASH"}) {
    SCOPED_TRACE(checksums);
    fs::remove_all(root_.Folder());
    fs::create_directories(root_.Folder());
    GoodCopyAndNewArchive("a.7z", 5000);
    FtpTestServer::Options options = ServerOptions();
    options.ShortStore = 1000;
    options.Checksums = checksums;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    LineLogger log;
    EXPECT_FALSE(Upload(server, log)) << log.Text();
    EXPECT_EQ(ReadBytes(Served("a.7z")), "last week's archive");
    EXPECT_NE(log.Text().find("the server holds 1000 of its 5000 bytes."), std::string::npos)
        << log.Text();
    EXPECT_EQ(TransferNames(), 0);
  }
}

// Cleanup: a journalled leftover of a run a minute earlier goes; a user's file that only looks
// like one stays, however old, with one warning.
TEST_F(UploadSafetyTest, CleanupRemovesOnlyJournalledLeftovers) {
  GoodCopyAndNewArchive("a.7z", 3000);
  FtpTestServer::Options options = ServerOptions();
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  WriteBytes(Served("a.7z.quorvel-89abcdef.tmp"), "broken off a minute ago");
  SetModified(Served("a.7z.quorvel-89abcdef.tmp"), UnixNow() - 60);
  Journal("89abcdef", server, "a.7z");
  for (const char* name : {"a.7z.quorvel-0123abcd.tmp", "notes.quorvel-fedcba98.tmp"}) {
    WriteBytes(Served(name), "the user's own");
    SetModified(Served(name), UnixNow() - 86400);
  }
  LineLogger log;
  ASSERT_TRUE(Upload(server, log)) << log.Text();
  EXPECT_FALSE(fs::exists(Served("a.7z.quorvel-89abcdef.tmp")));
  EXPECT_EQ(ReadBytes(Served("a.7z.quorvel-0123abcd.tmp")), "the user's own");
  EXPECT_EQ(ReadBytes(Served("notes.quorvel-fedcba98.tmp")), "the user's own");
  EXPECT_EQ(CountOf(log.Text(), "is not in its journal: it is left alone."), 1) << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(3000, 3));
  EXPECT_EQ(CountOf(ReadBytes(JournalFolder() + "Transfers.journal"), "89abcdef"), 0);
}

// Cleanup is bounded per Copy: of 150 journalled leftovers 100 go, the rest waits, with a
// warning, and the upload goes on.
TEST_F(UploadSafetyTest, CleanupIsBounded) {
  GoodCopyAndNewArchive("a.7z", 3000);
  FtpTestServer::Options options = ServerOptions();
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  Journal("89abcdef", server, "a.7z");
  for (int i = 0; i < 150; ++i) {
    char token[9];
    std::snprintf(token, sizeof token, "%08x", 0x10000000 + i);
    const std::string name = std::string("a.7z.quorvel-") + token + ".tmp";
    WriteBytes(Served(name), "left");
    Journal(token, server, "a.7z");
  }
  LineLogger log;
  ASSERT_TRUE(Upload(server, log)) << log.Text();
  EXPECT_EQ(TransferNames(), 50);
  EXPECT_EQ(CountOf(log.Text(), "Cleanup of earlier uploads stopped after 100 names"), 1)
      << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(3000, 3));
}

// Cleanup is bounded in time per Copy too, and the bound counts the time cleanup takes, not the
// time the Copy has run: a server that answers slowly, 40 journalled leftovers in a subfolder
// that comes after an upload in the root. Cleanup there removes some of them, stops at the
// bound with one warning, and both files still go up.
TEST_F(UploadSafetyTest, CleanupStopsAtItsTimeBound) {
  GoodCopyAndNewArchive("a.7z", 3000);
  fs::create_directories(local_.Path("sub"));
  fs::create_directories(Served("sub"));
  WriteBytes(local_.Path("sub/b.7z"), Pattern(2000, 5));
  FtpTestServer::Options options = ServerOptions();
  options.ReplyDelay = 0.05;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  const int leftovers = 40;
  const std::string journal = JournalFolder() + "Transfers.journal";
  for (int i = 0; i < leftovers; ++i) {
    char token[9];
    std::snprintf(token, sizeof token, "%08x", 0x20000000 + i);
    WriteBytes(Served(std::string("sub/b.7z.quorvel-") + token + ".tmp"), "left");
    WriteBytes(journal, ReadBytes(journal) + token + "\tftp://tester@" + server.Host() +
                            "\tsub/\tb.7z\n");
  }
  TSyncPolicy policy;
  policy.Retries = 0;
  policy.CleanupMaxMs = 300;
  TFTPClient client;
  Configure(client, server);
  LineLogger log;
  ASSERT_TRUE(SyncFTP(local_.Folder(), "", client, policy, &log, tgUpload, true)) << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(3000, 3));
  EXPECT_EQ(ReadBytes(Served("sub/b.7z")), Pattern(2000, 5));
  // What stays is still journalled, for the next Copy.
  const std::string journalled = ReadBytes(journal);
  int left = 0;
  for (const auto& entry : fs::directory_iterator(Served("sub"))) {
    const std::string name = entry.path().filename().string();
    if (name.find(".quorvel-") == std::string::npos) continue;
    ++left;
    EXPECT_EQ(CountOf(journalled, name.substr(std::string("b.7z.quorvel-").size(), 8) + "\t"), 1)
        << name;
  }
  EXPECT_LT(left, leftovers) << "cleanup had no time at all\n" << log.Text();
  EXPECT_GT(left, 0) << "the time bound did not stop cleanup";
  EXPECT_EQ(CountOf(log.Text(), "Cleanup of earlier uploads stopped after "), 1) << log.Text();
}

// The time probe of a LIST server never writes over a file of its name, the user's or ours.
TEST_F(UploadSafetyTest, TheProbeNeverOverwritesAFile) {
  GoodCopyAndNewArchive("a.7z", 3000);
  WriteBytes(Served("quorvel-time-probe.tmp"), "the user's own");
  FtpTestServer::Options options = ServerOptions();
  options.NoMLSD = true;
  options.LocalTimes = true;
  options.TimeZone = "JST-9";
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  ASSERT_TRUE(Upload(server, log)) << log.Text();
  EXPECT_EQ(ReadBytes(Served("quorvel-time-probe.tmp")), "the user's own");
  EXPECT_EQ(CountOf(server.Log(), "<- STOR /quorvel-time-probe.tmp\n"), 0) << server.Log();
  EXPECT_EQ(CountOf(log.Text(), "Server times are UTC+9:00."), 1) << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(3000, 3));
}

// A run killed while it listed a folder had journalled only its time probe there: the next Copy
// removes the probe it left, but a name with that run's token that the run never journalled (the
// user's, however it came by the token) stays, with one warning.
TEST_F(UploadSafetyTest, AKilledRunsProbeGoesAndItsUnjournalledLookAlikeStays) {
  GoodCopyAndNewArchive("a.7z", 3000);
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  WriteBytes(Served("quorvel-time-probe.quorvel-89abcdef.tmp"), "Quorvel time probe\n");
  WriteBytes(Served("a.7z.quorvel-89abcdef.tmp"), "the user's own");
  Journal("89abcdef", server, "quorvel-time-probe");
  LineLogger log;
  ASSERT_TRUE(Upload(server, log)) << log.Text();
  EXPECT_FALSE(fs::exists(Served("quorvel-time-probe.quorvel-89abcdef.tmp"))) << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z.quorvel-89abcdef.tmp")), "the user's own");
  EXPECT_EQ(CountOf(log.Text(), "is not in its journal: it is left alone."), 1) << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(3000, 3));
}

// Two runs at once: the temporary copy of a run that still lives stays, however old it looks;
// once that run has ended, the next Copy removes it.
TEST_F(UploadSafetyTest, ARunningRunsTemporaryCopyStays) {
  GoodCopyAndNewArchive("a.7z", 3000);
  FtpTestServer::Options options = ServerOptions();
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  const std::string temporary = Served("a.7z.quorvel-89abcdef.tmp");
  WriteBytes(temporary, "another run's upload");
  SetModified(temporary, UnixNow() - 3600);
  Journal("89abcdef", server, "a.7z");
  {
    const testsupport::HeldRunLock running(JournalFolder(), "89abcdef");
    ASSERT_TRUE(running.Held());
    LineLogger log;
    ASSERT_TRUE(Upload(server, log)) << log.Text();
    EXPECT_EQ(ReadBytes(temporary), "another run's upload");
    EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(3000, 3));
  }
  LineLogger next;
  ASSERT_TRUE(Upload(server, next)) << next.Text();
  EXPECT_FALSE(fs::exists(temporary));
}

// A server announces a checksum and then refuses to compute it (or to choose its algorithm),
// while it keeps a part of the upload and reports the size that was sent: with the checksum
// kept back nothing proves the copy, so the Copy ends with the old copy in place.
TEST_F(UploadSafetyTest, AnOfferedChecksumThatIsRefusedIsNoProof) {
  struct Case {
    const char* what;
    std::vector<std::string> refuse;
    int refuseCode;
  };
  const Case cases[] = {
      {"HASH refused 550", {"HASH"}, 550},
      {"HASH refused 502", {"HASH"}, 502},
      {"OPTS HASH refused", {"OPTS"}, 501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_.Folder());
    fs::create_directories(root_.Folder());
    GoodCopyAndNewArchive("a.7z", 30000);
    FtpTestServer::Options options = ServerOptions();
    options.Checksums = "HASH";
    options.Refuse = c.refuse;
    options.RefuseCode = c.refuseCode;
    options.ShortStore = 1000;          // keeps 1000 bytes of the upload, answers 226
    options.SizeOffset = 30000 - 1000;  // and reports the size that was sent
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    LineLogger log;
    EXPECT_FALSE(Upload(server, log, 5)) << log.Text();
    EXPECT_EQ(ReadBytes(Served("a.7z")), "last week's archive") << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "computes none for the new copy"), 1) << log.Text();
    EXPECT_EQ(CountOf(server.Log(), "<- STOR "), 1) << "no attempt can do better";
  }
}

// An empty file needs no checksum: its size proves it, and servers compute none of nothing
// (mod_digest's XSHA256 and XMD5 refuse it). It replaces the old copy whatever checksums the
// server offers.
TEST_F(UploadSafetyTest, AnEmptyFileIsProvenByItsSize) {
  for (const char* checksums : {"HASH", "XSHA256,XMD5"}) {
    SCOPED_TRACE(checksums);
    fs::remove_all(root_.Folder());
    fs::create_directories(root_.Folder());
    GoodCopyAndNewArchive("a.7z", 0);
    FtpTestServer::Options options = ServerOptions();
    options.Checksums = checksums;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    LineLogger log;
    EXPECT_TRUE(Upload(server, log)) << log.Text();
    EXPECT_TRUE(fs::exists(Served("a.7z")));
    EXPECT_EQ(ReadBytes(Served("a.7z")), "") << log.Text();
    EXPECT_EQ(TransferNames(), 0);
  }
}

// A run ended between the two renames on a server that will not rename over a file: the last
// good copy stands under its aside name. The next Copy renames it back even when it uploads
// other names (the script was renamed, or its Pack failed).
TEST_F(UploadSafetyTest, AnAsideCopyWhoseRealNameIsGoneGoesBack) {
  GoodCopyAndNewArchive("a.7z", 3000);
  FtpTestServer::Options options = ServerOptions();
  options.NoRenameOver = true;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  WriteBytes(Served("gone.7z.quorvel-89abcdef.old"), "the last good copy");
  Journal("89abcdef", server, "gone.7z");
  LineLogger log;
  ASSERT_TRUE(Upload(server, log)) << log.Text();
  EXPECT_EQ(ReadBytes(Served("gone.7z")), "the last good copy") << log.Text();
  EXPECT_FALSE(fs::exists(Served("gone.7z.quorvel-89abcdef.old")));
  EXPECT_EQ(CountOf(log.Text(), "is not in its journal"), 0) << log.Text();
}

}  // namespace

namespace {

// A Pack in progress writes "<archive>.quorvel-<token>.tmp", and the archiver its own ".tmp"
// beside it; an archive whose Pack failed is named to be left out. None of them may reach the
// server, where the next run would take a partial archive for a backup.
TEST_F(UploadSafetyTest, PartArchivesAndSkippedFilesStayLocal) {
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  const char* const partNames[] = {"a.7z.quorvel-0123abcd.tmp", "a.7z.quorvel-0123abcd.tmp.tmp",
                                   "a.7z.quorvel-0123abcd.tmp.tmp1", "b.7z.quorvel-89abcdef.old"};
  for (const char* name : partNames) WriteBytes(local_.Path(name), "part");
  WriteBytes(local_.Path("a.7z"), "whole");
  WriteBytes(local_.Path("failed.7z"), "lacks a source");
  // Names that only hold the mark without a token, or the mark and a token followed by more
  // than the archiver adds, are a user's own.
  const char* const userNames[] = {"notes.quorvel-plan.txt", "x.quorvel-0123abcd.tmp.7z",
                                   "y.quorvel-89abcdef.old.7z", "z.7z.quorvel-0123abcd.tmp.tmp1a"};
  for (const char* name : userNames) WriteBytes(local_.Path(name), name);
  TFTPClient client;
  Configure(client, server);
  TSyncPolicy policy;
  policy.Retries = 0;
  policy.JournalFolder = JournalFolder();
  policy.SkippedFiles = {local_.Path("failed.7z")};
  LineLogger log;
  ASSERT_TRUE(SyncFTP(local_.Folder(), "", client, policy, &log, tgUpload, false)) << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), "whole");
  for (const char* name : userNames) EXPECT_EQ(ReadBytes(Served(name)), name);
  EXPECT_FALSE(fs::exists(Served("failed.7z")));
  EXPECT_EQ(TransferNames(), 4) << log.Text();  // the user's files
}

}  // namespace

namespace {

// A server that dates its files years ahead (a broken clock, or hostile) must not make the local
// archive look newer than its later changes, nor hide a change of the same size; years past 2043
// and past 2107 are where the two-second packing of times turns negative or ends.
TEST_F(UploadSafetyTest, ServerTimesInTheFutureNeverHideAChangedArchive) {
  for (const int years : {5, 30, 90}) {
    SCOPED_TRACE(years);
    FtpTestServer::Options options = ServerOptions();
    options.FutureYears = years;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    WriteBytes(local_.Path("a.7z"), Pattern(2000, years));
    SetModified(local_.Path("a.7z"), UnixNow() - 120);
    LineLogger first;
    ASSERT_TRUE(Upload(server, first)) << first.Text();
    EXPECT_LE(testsupport::Modified(local_.Path("a.7z")), UnixNow());
    // The next Pack rewrites the archive: the same size, other bytes.
    WriteBytes(local_.Path("a.7z"), Pattern(2000, years + 1));
    SetModified(local_.Path("a.7z"), UnixNow() - 60);
    LineLogger second;
    ASSERT_TRUE(Upload(server, second)) << second.Text();
    EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(2000, years + 1)) << second.Text();
  }
}

}  // namespace
