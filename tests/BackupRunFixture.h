// A fixture for tests of whole backup runs: a run folder with sample data, scripts and the
// program's private folders; the built program run in it; the real 7z to read the archives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FtpTestServer.h"
#include "TestSupport.h"

namespace testsupport {

namespace fs = std::filesystem;

// A run folder with sample data, scripts and the program's private folders.
class BackupRunTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Folder();
    fs::create_directories(root_ + "data/docs");
    fs::create_directories(root_ + "data/cache");
    WriteBytes(root_ + "data/docs/a.txt", "alpha\n");
    WriteBytes(root_ + "data/docs/b.doc", "bravo\n");
    WriteBytes(root_ + "data/docs/draft.tmp", "tmp\n");
    WriteBytes(root_ + "data/cache/c.bin", "cache\n");
    WriteBytes(root_ + "data/top.txt", "top\n");
  }

  std::string Root() const { return root_; }
  std::string Out() const { return root_ + "out" + Sep(); }
  std::string UserData() const {
    return root_ + "config" + Sep() + "Quorvel" + Sep() + ProgramName() + Sep();
  }
  std::string LogText() const {
    return testsupport::LogText(UserData() + "Log" + Sep() + ProgramName() + ".log");
  }

  void Script(const std::string& name, const std::string& text) { WriteBytes(root_ + name, text); }

  // Runs quorvel with the given arguments; Debug logging unless told otherwise.
  std::string Run(const std::string& args, const std::string& input = "") {
    return testsupport::RunProgram(root_, "-Log=Debug " + args, input);
  }
  std::string RunScript(const std::string& script) {
    return Run("-Output=" + Out() + " -Input=" + root_ + script);
  }

  // Runs a copy of the program in Bin() (made on first use), so that its folder, the first work
  // folder, is the test's own: relative names and a run without an output folder stay in the
  // test's folder. Exactly these arguments; the exit code goes to code.
  std::string RunInBin(const std::string& args, int& code) {
    if (!fs::exists(Bin() + ProgramFile())) CopyProgramInto(Bin(), true);
    return testsupport::RunProgram(root_, args, "", "", Bin() + ProgramFile(), &code);
  }
  std::string Bin() const { return root_ + "bin" + Sep(); }

  // The backup folders of the run, sorted.
  std::vector<std::string> BackupFolders() const {
    std::vector<std::string> folders;
    if (!fs::exists(Out())) return folders;
    for (const auto& e : fs::directory_iterator(Out())) folders.push_back(e.path().string() + Sep());
    std::sort(folders.begin(), folders.end());
    return folders;
  }
  std::string Archive(const std::string& name) const {
    const auto folders = BackupFolders();
    return folders.empty() ? "" : folders.back() + name;
  }
  // The dated backup folder of the last run, as its log names it: a run that wrote nothing
  // removed it at its end.
  std::string LoggedBackupFolder() const {
    const std::string log = LogText();
    const std::string mark = "\tI\tBackupDir: ";
    const size_t at = log.rfind(mark);
    if (at == std::string::npos) return "";
    const size_t begin = at + mark.size();
    return log.substr(begin, log.find_first_of("\r\n", begin) - begin);
  }

  // The names 7z lists in an archive (a password in double quotes when it holds blanks), with
  // "/" between folders, in UTF-8 (the Windows 7-Zip writes into a pipe in the OEM code page
  // unless told otherwise).
  std::set<std::string> Listing(const std::string& archive, const std::string& password = "") {
    std::string output;
    SevenZip(std::string("l -ba -slt ") + (OnWindows() ? "-sccUTF-8 " : "") +
                 (password.empty() ? "-p-" : "-p" + password) + " \"" + archive + "\"",
             output);
    std::set<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      std::replace(line.begin(), line.end(), '\\', '/');
      if (line.rfind("Path = ", 0) == 0) names.insert(line.substr(7));
    }
    return names;
  }

  // Runs the tests' 7-Zip with args; its exit code.
  int SevenZip(const std::string& args, std::string& output) const {
    return RunCommand(root_, "\"" + testsupport::SevenZip() + "\" " + args, "", output);
  }
  int SevenZip(const std::string& args) const {
    std::string output;
    return SevenZip(args, output);
  }

  static int Shell(const std::string& command) { return std::system(command.c_str()); }

  // A pyftpdlib server on 127.0.0.1 (user "tester", password "secret") serving Served(),
  // started on first use.
  FtpTestServer& FtpServer() {
    if (server_ == nullptr) {
      FtpTestServer::Options options;
      options.Root = served_.Folder();
      server_ = std::make_unique<FtpTestServer>(options);
    }
    return *server_;
  }
  std::string Served() const { return served_.Folder(); }

 private:
  ScopedTempDir dir_;
  ScopedTempDir served_;
  std::unique_ptr<FtpTestServer> server_;
  std::string root_;
};


}  // namespace testsupport
