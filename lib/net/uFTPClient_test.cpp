#include "net/uFTPClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FtpTestFixture.h"
#include "TestSupport.h"
#include "files/uTransferNames.h"
#include "net/uURL.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FtpTestServer;
using testsupport::ReadBytes;
using testsupport::SetModified;
using testsupport::WriteBytes;

// Every byte value, line ends included: binary transfers must not touch any of them.
std::string BinaryBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
  return bytes;
}

// Now, whole minutes, an hour back: recent enough for "ls -l" to show the time of day.
int64_t RecentMinute() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return (seconds - 3600) / 60 * 60;
}

const TFTPListItem* Find(const TFTPListing& listing, const std::string& name) {
  for (const TFTPListItem& item : listing) {
    if (item.FileName == name) return &item;
  }
  return nullptr;
}

using FTPClientTest = testsupport::FtpFixture;

TEST_F(FTPClientTest, FoldersListingsAndBinaryTransfers) {
  if (testsupport::OnWindows()) {
    GTEST_SKIP() << "names the served file in UTF-8, while the tests' code page under Wine is "
                    "windows-1252 and the served folder is read through it";
  }
  WriteBytes(Served("served.bin"), BinaryBytes(70000));
  fs::create_directory(Served("sub"));
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  client.Connect();
  ASSERT_TRUE(client.Connected());
  EXPECT_TRUE(client.UsesMLSD());
  EXPECT_EQ(client.CurrentDir(), "/");

  client.List();
  ASSERT_EQ(client.DirectoryListing().size(), 2u) << server.Log();
  const TFTPListItem* file = Find(client.DirectoryListing(), "served.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->ItemType, ikFile);
  EXPECT_EQ(file->Size, 70000);
  const TFTPListItem* folder = Find(client.DirectoryListing(), "sub");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->ItemType, ikFolder);

  // Put and Get, in the root and in a subfolder, with names that need encoding.
  const std::string upload = local_.Path("upload.bin");
  WriteBytes(upload, BinaryBytes(300001));
  client.Store(upload, "up load%20#.bin");
  EXPECT_EQ(ReadBytes(Served("up load%20#.bin")), BinaryBytes(300001));
  client.Get("served.bin", local_.Path("down.bin"));
  EXPECT_EQ(ReadBytes(local_.Path("down.bin")), BinaryBytes(70000));

  client.ChangeDir("/sub");
  EXPECT_EQ(client.CurrentDir(), "/sub");
  client.Store(upload, "caf\xc3\xa9.7z");
  EXPECT_EQ(ReadBytes(Served("sub/caf\xc3\xa9.7z")), BinaryBytes(300001));
  client.List();
  ASSERT_EQ(client.DirectoryListing().size(), 1u);
  EXPECT_EQ(client.DirectoryListing()[0].FileName, "caf\xc3\xa9.7z");
  EXPECT_EQ(client.DirectoryListing()[0].Size, 300001);

  client.MakeDir("/sub/new");
  EXPECT_TRUE(fs::is_directory(Served("sub/new")));
  client.ChangeDir("new/");
  EXPECT_EQ(client.CurrentDir(), "/sub/new");
  client.List();
  EXPECT_TRUE(client.DirectoryListing().empty());

  // An empty file arrives as an empty file.
  WriteBytes(local_.Path("empty"), "");
  client.Store(local_.Path("empty"), "empty");
  client.Get("empty", local_.Path("empty-back"));
  EXPECT_TRUE(fs::exists(local_.Path("empty-back")));
  EXPECT_EQ(fs::file_size(local_.Path("empty-back")), 0u);

  client.Rename("empty", "/renamed");
  EXPECT_TRUE(fs::exists(Served("renamed")));
  EXPECT_FALSE(fs::exists(Served("sub/new/empty")));
  client.Delete("/renamed");
  EXPECT_FALSE(fs::exists(Served("renamed")));

  client.Disconnect();
  EXPECT_FALSE(client.Connected());
  client.Disconnect();  // twice is harmless
}

TEST_F(FTPClientTest, RefusalsAreReplyErrorsAndKeepTheConnection) {
  WriteBytes(Served("a.txt"), "a");
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  client.Connect();

  try {
    client.ChangeDir("/missing");
    FAIL() << "ChangeDir to a missing folder succeeded";
  } catch (const EFTPReplyError& e) {
    EXPECT_EQ(e.ReplyCode(), 550);
    EXPECT_NE(std::string(e.what()).find("/missing"), std::string::npos) << e.what();
  }
  EXPECT_EQ(client.CurrentDir(), "/");
  EXPECT_THROW(client.MakeDir("/a.txt/x"), EFTPReplyError);
  EXPECT_THROW(client.Delete("missing.txt"), EFTPReplyError);
  EXPECT_THROW(client.Rename("missing.txt", "b.txt"), EFTPReplyError);

  // A refused download leaves the local file as it was and no partial file beside it.
  const std::string target = local_.Path("keep.txt");
  WriteBytes(target, "old");
  EXPECT_THROW(client.Get("missing.txt", target), EFTPReplyError);
  EXPECT_EQ(ReadBytes(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(local_.Folder()), fs::directory_iterator()), 1);

  // A local file that cannot be read is the caller's problem, not the server's.
  EXPECT_THROW(client.Store(local_.Path("absent"), "x"), EFTPLocalError);
  EXPECT_THROW(client.Get("a.txt", local_.Path("no/such/folder/a.txt")), EFTPLocalError);

  // Names that would end the command line are refused before anything is sent.
  EXPECT_THROW(client.ChangeDir("/x\r\nDELE a.txt"), EFTPLocalError);
  EXPECT_THROW(client.Store(target, "x\nDELE a.txt"), EFTPLocalError);

  // After all of that the first connection still works: a refusal does not cost a new log-in.
  client.List();
  EXPECT_NE(Find(client.DirectoryListing(), "a.txt"), nullptr);
  EXPECT_TRUE(fs::exists(Served("a.txt")));
  const std::string log = server.Log();
  size_t logins = 0;
  for (size_t at = log.find("<- USER "); at != std::string::npos;
       at = log.find("<- USER ", at + 1)) {
    ++logins;
  }
  EXPECT_EQ(logins, 1u) << log;
}

// One entry brought up to date: by MLST where the server lists with MLSD, else by a listing.
TEST_F(FTPClientTest, ListFileUpdatesOneEntry) {
  WriteBytes(Served("kept.7z"), "kept");
  const std::string local = local_.Path("up.7z");
  for (const bool noMLSD : {false, true}) {
    SCOPED_TRACE(noMLSD ? "LIST" : "MLSD");
    WriteBytes(Served("up.7z"), "old");
    FtpTestServer::Options options = ServerOptions();
    options.NoMLSD = noMLSD;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    TFTPClient client;
    Configure(client, server);
    client.Connect();
    client.List();
    WriteBytes(local, "twelve bytes");
    client.Store(local, "up.7z");
    client.Store(local, "new file.7z");
    client.ListFile("up.7z");
    client.ListFile("new file.7z");
    const TFTPListing& listing = client.DirectoryListing();
    ASSERT_EQ(listing.size(), 3u) << server.Log();
    ASSERT_NE(Find(listing, "kept.7z"), nullptr);
    for (const char* name : {"up.7z", "new file.7z"}) {
      const TFTPListItem* item = Find(listing, name);
      ASSERT_NE(item, nullptr) << name;
      EXPECT_EQ(item->Size, 12);
      EXPECT_EQ(item->ItemType, ikFile);
      EXPECT_NE(item->ModifiedDate, 0);
    }
    // A name the server no longer has leaves the listing.
    fs::remove(Served("up.7z"));
    client.ListFile("up.7z");
    EXPECT_EQ(Find(client.DirectoryListing(), "up.7z"), nullptr);
    EXPECT_EQ(testsupport::CountOf(server.Log(), "<- MLST "), noMLSD ? 0 : 3) << server.Log();
    // On LIST servers the entry comes over the control connection; "new file.7z" could be split
    // at its blank, and the name that is gone has no entry: both are found in full listings.
    EXPECT_EQ(testsupport::CountOf(server.Log(), "<- STAT "), noMLSD ? 2 : 0) << server.Log();
    EXPECT_EQ(testsupport::CountOf(server.Log(), "<- LIST"), noMLSD ? 3 : 0) << server.Log();
  }
}

// Plain FTP connects data actively by default (the server connects back), passively on request.
TEST_F(FTPClientTest, DataConnectionModes) {
  WriteBytes(Served("a.txt"), "a");
  for (const bool passive : {false, true}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    FtpTestServer server(ServerOptions());
    ASSERT_TRUE(server.Running());
    TFTPClient client;
    Configure(client, server);
    client.SetPassive(passive);
    client.Connect();
    client.List();
    EXPECT_EQ(client.DirectoryListing().size(), 1u);
    const std::string log = server.Log();
    EXPECT_EQ(log.find("<- EPSV") != std::string::npos, passive) << log;
    EXPECT_EQ(log.find("<- EPRT") != std::string::npos, !passive) << log;
  }
}

TEST_F(FTPClientTest, WrongPasswordIsARefusalThatNamesNoPassword) {
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  client.SetPassword("wrong-Pa55");
  try {
    client.Connect();
    FAIL() << "log-in with a wrong password succeeded";
  } catch (const EFTPReplyError& e) {
    EXPECT_EQ(e.ReplyCode(), 530);
    EXPECT_EQ(std::string(e.what()).find("wrong-Pa55"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(server.Host()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_THROW(client.List(), EFTPConnectionError);
}

TEST_F(FTPClientTest, UnreachableServerIsAConnectionError) {
  std::string host;
  {
    FtpTestServer server(ServerOptions());
    ASSERT_TRUE(server.Running());
    host = server.Host();
  }  // the port is closed now
  TFTPClient client;
  client.SetHost(host);
  client.SetUsername("tester");
  client.SetPassword("secret");
  const auto start = std::chrono::steady_clock::now();
  try {
    client.Connect();
    ADD_FAILURE() << "connected to a closed port";
  } catch (const EFTPConnectionError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot connect to " + host), std::string::npos)
        << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(client.Connected());
}

TEST_F(FTPClientTest, SilentServerTimesOut) {
  FtpTestServer::Options options = ServerOptions();
  options.Silent = true;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.Connect(1000), EFTPConnectionError);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// Limits of a second or two, so that the misbehaving servers below are given up quickly; the
// reply time-out stays above the totals, so that those end the endless replies.
platform::FtpLimits ShortLimits() {
  platform::FtpLimits limits;
  limits.TimeoutMs = 5000;
  limits.FloorBytesPerSecond = 100;
  limits.FloorSeconds = 1;
  limits.CommandLimitMs = 2000;
  limits.ListingLimitMs = 2000;
  return limits;
}

// A server that keeps a request going without end cannot hold the client beyond its limits:
// below the floor speed, above it but forever, with endless preliminary replies, or with a
// reply trickled a byte at a time.
TEST_F(FTPClientTest, LimitsBoundEveryRequest) {
  struct Case {
    const char* misbehave;
    double rate;
    bool list;    // else ChangeDir
    int limitMs;  // the limit that ends it
  };
  const Case cases[] = {
      {"slow-listing", 5, true, 1000},    // the floor speed
      {"slow-listing", 400, true, 2000},  // the listing's total
      {"flood", 0, true, 2000},           // endless preliminary replies: the listing's total
      {"trickle-reply", 0, false, 2000},  // the command's total
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.misbehave) + " " + std::to_string(c.rate));
    FtpTestServer::Options options = ServerOptions();
    options.Misbehave = c.misbehave;
    options.Rate = c.rate;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    TFTPClient client;
    Configure(client, server);
    client.SetPassive(true);
    client.SetLimits(ShortLimits());
    client.Connect(ShortLimits().TimeoutMs);
    const auto start = std::chrono::steady_clock::now();
    try {
      c.list ? client.List() : client.ChangeDir("/backup");
      ADD_FAILURE() << "the request ended";
    } catch (const EFTPConnectionError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(c.limitMs - 100)) << server.Log();
    EXPECT_LT(elapsed, std::chrono::seconds(15));
  }
}

// A cancel from another thread stops a request that would otherwise run until its limit.
TEST_F(FTPClientTest, CancelStopsARequestAtOnce) {
  FtpTestServer::Options options = ServerOptions();
  options.Misbehave = "slow-listing";
  options.Rate = 1000;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  client.SetPassive(true);
  client.Connect();
  std::thread canceller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::CancelFtpTransfers();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.List(), EFTPCancelled);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_THROW(client.ChangeDir("/"), EFTPCancelled);
  platform::ClearFtpCancel();
}

// Where the server refuses active data connections, the client goes over to passive ones for
// good and says so once.
TEST_F(FTPClientTest, RefusedPortFallsBackToPassive) {
  WriteBytes(Served("a.txt"), "a");
  FtpTestServer::Options options = ServerOptions();
  options.RefusePort = true;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  std::vector<std::string> notices;
  client.SetNoticeHandler([&](const std::string& text) { notices.push_back(text); });
  client.Connect();
  client.List();
  EXPECT_EQ(client.DirectoryListing().size(), 1u);
  EXPECT_TRUE(client.Passive());
  WriteBytes(local_.Path("b.txt"), "bb");
  client.Store(local_.Path("b.txt"), "b.txt");
  client.Connect();
  client.Get("a.txt", local_.Path("a.txt"));
  EXPECT_EQ(ReadBytes(Served("b.txt")), "bb");
  EXPECT_EQ(ReadBytes(local_.Path("a.txt")), "a");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("passive"), std::string::npos) << notices[0];
}

// MLSD times are UTC whatever the server's zone; LIST shows the server's local time.
TEST_F(FTPClientTest, ListingTimesByListingKind) {
  const int64_t modified = RecentMinute();
  WriteBytes(Served("f.7z"), "data");
  SetModified(Served("f.7z"), modified);
  const double utc = platform::UnixToDateTime(static_cast<double>(modified));
  struct Case {
    bool noMLSD;
    bool utcTimes;
    double expected;
  };
  const Case cases[] = {{false, true, utc}, {true, false, utc + 3.0 / 24.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noMLSD ? "LIST" : "MLSD");
    FtpTestServer::Options options = ServerOptions();
    options.NoMLSD = c.noMLSD;
    options.LocalTimes = true;
    options.TimeZone = "XXX-3";  // three hours east of UTC, no summer time
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    TFTPClient client;
    Configure(client, server);
    client.Connect();
    EXPECT_EQ(client.UsesMLSD(), !c.noMLSD);
    client.List();
    ASSERT_EQ(client.DirectoryListing().size(), 1u) << server.Log();
    const TFTPListItem& item = client.DirectoryListing()[0];
    EXPECT_EQ(item.FileName, "f.7z");
    EXPECT_EQ(item.Size, 4);
    EXPECT_EQ(item.ModifiedIsUTC, c.utcTimes);
    EXPECT_NEAR(item.ModifiedDate, c.expected, 0.5 / 86400.0);
  }
}

TEST_F(FTPClientTest, ExplicitTLSChecksTheCertificate) {
  const std::string cert = local_.Path("server.pem");
  ASSERT_TRUE(FtpTestServer::MakeCertificate(cert));
  WriteBytes(Served("secret.bin"), BinaryBytes(50000));
  FtpTestServer::Options options = ServerOptions();
  options.TlsCert = cert;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  // The certificate names localhost and 127.0.0.1; Schannel matches names only.
  const std::string address = "tester:secret@localhost:" + std::to_string(server.Port()) + "/";

  // Without trust in the certificate there is no connection: trusting another certificate, or
  // (where the system's own store decides) none at all. Schannel under Wine does not check a
  // certificate against the store, while Windows does; the CA file check runs there too.
  const std::string other = local_.Path("other.pem");
  ASSERT_TRUE(FtpTestServer::MakeCertificate(other));
  TFTPClient wrongTrust;
  wrongTrust.Configure(TURL("ftps://" + address));
  wrongTrust.SetCAFile(other);
  EXPECT_THROW(wrongTrust.Connect(), EFTPConnectionError);
  if (!testsupport::OnWindows()) {
    TFTPClient untrusting;
    untrusting.Configure(TURL("ftps://" + address));
    EXPECT_THROW(untrusting.Connect(), EFTPConnectionError);
  }

  // Plain FTP to a server that requires TLS is refused at log-in.
  TFTPClient plain;
  plain.Configure(TURL("ftp://" + address));
  EXPECT_FALSE(plain.UseTLS());
  EXPECT_THROW(plain.Connect(), EFTPReplyError);

  TFTPClient client;
  client.Configure(TURL("ftps://" + address));
  EXPECT_TRUE(client.UseTLS());
  client.SetCAFile(cert);
  client.Connect();
  if (testsupport::OnWindows()) {
    GTEST_SKIP() << "Schannel under Wine 8 logs in over TLS with the certificate checked, but "
                    "fails every TLS data connection (\"Failure when receiving data from the "
                    "peer\"); time-boxed, see the closing note";
  }
  client.List();
  EXPECT_NE(Find(client.DirectoryListing(), "secret.bin"), nullptr) << server.Log();
  client.Get("secret.bin", local_.Path("secret.bin"));
  EXPECT_EQ(ReadBytes(local_.Path("secret.bin")), BinaryBytes(50000));
  client.Store(local_.Path("secret.bin"), "back.bin");
  EXPECT_EQ(ReadBytes(Served("back.bin")), BinaryBytes(50000));
  client.Disconnect();
}

// The test server can cut the first large upload; the client reports it, the server's copy
// stays as it was, and the next upload goes through.
TEST_F(FTPClientTest, UploadCutByTheServerFails) {
  FtpTestServer::Options options = ServerOptions();
  options.DropUploadAfter = 1 << 20;
  WriteBytes(Served("big.7z"), "the last good copy");
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  const std::string big = local_.Path("big.7z");
  WriteBytes(big, BinaryBytes(8u << 20));
  TFTPClient client;
  Configure(client, server);
  client.Connect();
  // Uploads go up under a temporary name; a cut one is a lost connection, to be tried again.
  const std::string temporary = TemporaryTransferName("big.7z", "0123abcd");
  EXPECT_THROW(client.Store(big, temporary), EFTPConnectionError);
  EXPECT_EQ(ReadBytes(Served("big.7z")), "the last good copy");
  ASSERT_TRUE(fs::exists(Served(temporary)));
  EXPECT_LT(fs::file_size(Served(temporary)), 8u << 20);
  client.Connect();
  client.Store(big, temporary);
  EXPECT_EQ(fs::file_size(Served(temporary)), 8u << 20);
  client.Rename(temporary, "big.7z");
  EXPECT_EQ(ReadBytes(Served("big.7z")), BinaryBytes(8u << 20));
  EXPECT_FALSE(fs::exists(Served(temporary)));
}

TEST(FTPClient, OwnTransferNames) {
  struct Case {
    const char* name;
    bool own;
  };
  const Case cases[] = {
      {"quorvel-time-probe.tmp", true},
      {"weekly.7z.quorvel-0123abcd.tmp", true},
      {"weekly.7z.quorvel-0123abcd.old", true},  // an old copy moved aside
      {"quorvel-time-probe.quorvel-0123abcd.tmp", true},
      {"weekly.7z.quorvel-0123abcd-89abcdef.tmp", true},  // an upload's own name
      {"weekly.7z.quorvel-0123abcd-89abcdef.old", false},
      {"weekly.7z.quorvel-0123abcd-89abcde.tmp", false},
      {".quorvel-0123abcd-89abcdef.tmp", false},
      {"weekly.7z.quorvel-0123abcd-89abcdef.tmp.7z", false},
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

// Each upload's name has a part of its own: one upload's name foretells no other's.
TEST(FTPClient, UploadNamesAreEachTheirOwn) {
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const std::string name = UploadTransferName("weekly.7z", "0123abcd");
    TTransferName parsed;
    ASSERT_TRUE(ParseTransferName(name, parsed)) << name;
    EXPECT_EQ(parsed.Real, "weekly.7z");
    EXPECT_EQ(parsed.Token, "0123abcd");
    EXPECT_EQ(parsed.Kind, TTransferKind::Temporary);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 50u);
}

TEST(FTPClient, HostTexts) {
  struct Case {
    const char* host;
    bool valid;
    const char* name;
    uint16_t port;
  };
  const Case cases[] = {
      {"ftp.example.org", true, "ftp.example.org", 21},
      {"127.0.0.1:2121", true, "127.0.0.1", 2121},
      {"[::1]", true, "::1", 21},
      {"[::1]:990", true, "::1", 990},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:", false, "", 0},
      {"host:21x", false, "", 0},
      {":21", false, "", 0},
      {"", false, "", 0},
      {"ss@host", false, "", 0},
      {"host/path", false, "", 0},
      {"host name", false, "", 0},
      {"[::1", false, "", 0},
      {"[]:21", false, "", 0},
      {"[::1]x", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::string name;
    uint16_t port = 0;
    ASSERT_EQ(SplitFTPHost(c.host, name, port), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(port, c.port);
  }
}

TEST(FTPClient, ConfigureFromAddresses) {
  TFTPClient client;
  client.Configure(TURL("FTPS://anna:pw@host:990/backup"));
  EXPECT_EQ(client.Host(), "host:990");
  EXPECT_EQ(client.Username(), "anna");
  EXPECT_TRUE(client.UseTLS());
  client.Configure(TURL("ftp://host/backup"));
  EXPECT_FALSE(client.UseTLS());
  EXPECT_EQ(client.Username(), "");

  // A password that spills into the host gives an unusable host, found before connecting.
  client.Configure(TURL("ftp://anna:p@ss@host/"));
  EXPECT_THROW(client.Connect(), EFTPConnectionError);
  EXPECT_THROW(client.ChangeDir("/x"), EFTPConnectionError);
}

}  // namespace
