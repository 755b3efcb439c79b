/*
 * Checks the path helpers against cases written as POSIX paths. Native turns each case into the
 * local form, so the same tables run on Windows with drive C: and backslashes.
 */
#include "files/uPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TestSupport.h"

namespace {

// A POSIX path as this system writes it: on Windows on drive C:, with "\" between folders.
std::string Native(std::string path) {
  if (!testsupport::OnWindows()) return path;
  // "/w" becomes "C:\w", a complete path on Windows.
  if (path.starts_with("/")) path = "C:" + path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST(PathTexts, NormalPathResolvesDotsAsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"/w/data", "/w/data"},       {"/w/data/", "/w/data"},   {"/w//data/./x", "/w/data/x"},
      {"/w/a/../data", "/w/data"},  {"/..", "/"},              {"/", "/"},
      {"data/../x", "x"},           {"./data", "data"},        {"", ""},
  };
  // "/.." resolves to the root because there is no part for ".." to drop; "" stays "".
  for (const auto& [path, normal] : cases) {
    EXPECT_EQ(NormalPath(Native(path)), Native(normal)) << path;
  }
}

TEST(PathTexts, RootsParentsAndDotParts) {
  struct Case {
    std::string path;
    size_t root;
    std::string parent;
    bool dots;
  } cases[] = {
      {"/w/data", 1, "/w", false}, {"/w", 1, "/", false},      {"/", 1, "/", false},
      {"data/x", 0, "data", false}, {"data", 0, "", false},     {"./data", 0, ".", true},
      {"/w/../x", 1, "/w/..", true}, {"/w/..x", 1, "/w", false},
  };
  // The case "/w/../x" with parent "/w/.." shows that ParentOf cuts text and does not resolve
  // dots.
  for (const Case& c : cases) {
    const std::string path = Native(c.path);
    // A leading "/" becomes "C:\" on Windows, a root of length 3 rather than 1.
    EXPECT_EQ(RootLength(path), testsupport::OnWindows() && c.root == 1 ? 3u : c.root) << c.path;
    EXPECT_EQ(ParentOf(path), Native(c.parent)) << c.path;
    EXPECT_EQ(HasDotPart(path), c.dots) << c.path;
  }
}

TEST(PathTexts, WithinComparesWholeFolderNames) {
  struct Case {
    std::string path, folder;
    bool within;
  } cases[] = {
      {"/w/data", "/w/data", true},    {"/w/data/x", "/w/data", true},
      {"/w/data2", "/w/data", false},  {"/w", "/w/data", false},
      {"/w/data", "/", true},          {"/w/DATA/x", "/w/data", testsupport::OnWindows()},
  };
  // A folder differing only in case is within only where the system ignores case in file names.
  for (const Case& c : cases) {
    EXPECT_EQ(IsWithin(Native(c.path), Native(c.folder)), c.within) << c.path << " in " << c.folder;
  }
}

}  // namespace
