// Tokens: the file's lines and refusals, finding a token by its hash,
// scopes, the token command's edits, and the file's mode on disk.
#include "wold/core/tokens.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "wold/core/token_store.h"

namespace qitong::wold {
namespace {

// Hashes of two fixed tokens, in the hex form that a token file keeps after each name.
const std::string kHashA = HashHex(HashToken("token-a"));
const std::string kHashB = HashHex(HashToken("token-b"));

TEST(TokenFileTest, ReadsScopesAndFindsATokenByItsHash) {
  const cli::Result<TokenFile> file = ReadTokenFile(
      "# tokens\n"
      "phone " +
          kHashA +
          " group=lab host=nas  # mine\n"
          "\n"
          "dashboard " +
          kHashB + " read-only\n",
      "tokens");
  ASSERT_TRUE(file) << file.error();
  ASSERT_EQ(file->entries().size(), 2u);
  const TokenEntry& phone = file->entries()[0];
  EXPECT_EQ(phone.name, "phone");
  EXPECT_EQ(phone.line, 2u);
  EXPECT_EQ(phone.scope.groups, std::vector<std::string>{"lab"});
  EXPECT_EQ(phone.scope.hosts, std::vector<std::string>{"nas"});
  EXPECT_FALSE(phone.scope.read_only);
  EXPECT_TRUE(file->entries()[1].scope.read_only);

  // Find hashes the token it is given and returns a pointer into entries(), so equal addresses
  // prove it found that very entry; an unknown or empty token gives nullptr.
  EXPECT_EQ(file->Find("token-a"), &file->entries()[0]);
  EXPECT_EQ(file->Find("token-b"), &file->entries()[1]);
  EXPECT_EQ(file->Find("token-c"), nullptr);
  EXPECT_EQ(file->Find(""), nullptr);
  EXPECT_EQ(file->Find(kHashA), nullptr);  // the hash is not the token
}

TEST(TokenFileTest, RefusesBadLinesWithTheirNumbers) {
  const struct {
    std::string contents;
    std::string error;
  } cases[] = {
      {"phone\n",
       "tokens:1: token 'phone' has no SHA-256 (64 hex digits) after its "
       "name"},
      {"phone " + kHashA.substr(1) + "\n",
       "tokens:1: token 'phone' has no SHA-256 (64 hex digits) after its "
       "name"},
      {"\n-phone " + kHashA + "\n",
       "tokens:2: '-phone' is not a token name (1 to 64 letters, digits, "
       "'.', '_' or '-', starting with a letter or digit)"},
      {"phone " + kHashA + " admin\n",
       "tokens:1: unexpected 'admin' (a line is NAME SHA256 [group=GROUP]... "
       "[host=HOST]... [read-only])"},
      {"phone " + kHashA + " group=\n",
       "tokens:1: unexpected 'group=' (a line is NAME SHA256 "
       "[group=GROUP]... [host=HOST]... [read-only])"},
      {"phone " + kHashA + "\nphone " + kHashB + "\n",
       "tokens:2: token 'phone' is named already, on line 1"},
  };
  for (const auto& c : cases) {
    const cli::Result<TokenFile> file = ReadTokenFile(c.contents, "tokens");
    ASSERT_FALSE(file) << c.contents;
    EXPECT_EQ(file.error(), c.error);
  }
}

TEST(ScopeTest, GroupsAndHostsWidenReadOnlyNeverWakes) {
  Host pc1;
  pc1.name = "pc1";
  pc1.group = "lab";
  Host nas;
  nas.name = "nas";
  nas.group = "home";
  // Empty group and host lists mean every host, and groups and hosts add to each other. read_only
  // keeps seeing but forbids waking. Names must match exactly, so 'lab.txt' and 'NAS' reach
  // neither host.
  const struct {
    Scope scope;
    bool see_pc1, wake_pc1, see_nas, wake_nas;
  } cases[] = {
      {Scope::Everything(), true, true, true, true},
      {{{"lab"}, {}, false}, true, true, false, false},
      {{{}, {"nas"}, false}, false, false, true, true},
      {{{"lab"}, {"nas"}, false}, true, true, true, true},
      {{{}, {}, true}, true, false, true, false},
      {{{"home"}, {}, true}, false, false, true, false},
      {{{"lab.txt"}, {"NAS"}, false}, false, false, false, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(c.scope.MaySee(pc1), c.see_pc1) << i;
    EXPECT_EQ(c.scope.MayWake(pc1), c.wake_pc1) << i;
    EXPECT_EQ(c.scope.MaySee(nas), c.see_nas) << i;
    EXPECT_EQ(c.scope.MayWake(nas), c.wake_nas) << i;
  }
}

TEST(TokenCommandTest, AddPrintsANewTokenAndKeepsOnlyItsHash) {
  const std::string before = "# mine\nphone " + kHashA + "\n";
  // The scope fields are name, groups, hosts and read_only; the line written lists groups, then
  // hosts, then read-only.
  const cli::Result<TokenAdded> added =
      AddToken(before, "tokens", {"ha", {"lab", "home"}, {"nas"}, true});
  ASSERT_TRUE(added) << added.error();
  ASSERT_EQ(added->token.size(), 64u);
  EXPECT_EQ(added->token.find_first_not_of("0123456789abcdef"),
            std::string::npos);
  // The plain token is handed back only; the contents keep its hash, appended after the untouched
  // earlier lines.
  EXPECT_EQ(added->contents.find(added->token), std::string::npos);
  EXPECT_EQ(added->contents, before + "ha " + HashHex(HashToken(added->token)) +
                                 " group=lab group=home host=nas read-only\n");
  // Read back, the new token is found as the second entry, after phone.
  const cli::Result<TokenFile> file = ReadTokenFile(added->contents, "tokens");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->Find(added->token), &file->entries()[1]);

  // A second token under a taken name is refused, whatever its scope.
  const cli::Result<TokenAdded> again =
      AddToken(added->contents, "tokens", {"ha", {}, {}, false});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "'ha' has a token already; remove it first");
  // Every fault is reported at once, one per line, in the order name, groups, hosts.
  const cli::Result<TokenAdded> bad =
      AddToken("", "tokens", {"a b", {"x=y"}, {"h#"}, false});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "'a b' is not a token name (1 to 64 letters, digits, '.', '_' or "
            "'-', starting with a letter or digit)\n"
            "'x=y' cannot be a group's name in the token file\n"
            "'h#' cannot be a host's name in the token file");

  // Each add makes a fresh token, so two adds give different ones.
  const cli::Result<TokenAdded> other =
      AddToken("", "tokens", {"b", {}, {}, false});
  ASSERT_TRUE(other);
  EXPECT_NE(other->token, added->token);
}

TEST(TokenCommandTest, RemoveTakesOutItsLineOnlyAndListShowsNoHash) {
  const std::string contents = "# mine\nphone " + kHashA +
                               " group=lab\n# between\ntv " + kHashB +
                               " read-only\n";
  // Only the named entry's line goes; the comment just above the next entry stays.
  const cli::Result<std::string> kept =
      RemoveToken(contents, "tokens", "phone");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, "# mine\n# between\ntv " + kHashB + " read-only\n");
  const cli::Result<std::string> none = RemoveToken(contents, "tokens", "pc");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "there is no token named 'pc' in tokens");

  const cli::Result<TokenFile> file = ReadTokenFile(contents, "tokens");
  ASSERT_TRUE(file);
  // Each listed line is the name, a tab and the scope in words; no hash appears.
  const std::vector<std::string> lines = ListTokens(*file);
  EXPECT_EQ(lines, (std::vector<std::string>{"phone\tgroup lab",
                                             "tv\tevery host, read-only"}));
}

// A folder of its own under the test's temporary directory.
class TokenStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs base's writable buffer, and it
    // gives each test a fresh folder.
    std::string base = ::testing::TempDir() + "wold-tokens-XXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    folder_ = base;
    path_ = folder_ + "/tokens";
  }
  // Runs after each test, failed assertions included; an unchecked rmdir simply fails if anything
  // else is left.
  void TearDown() override {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static unsigned Mode(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    return status.st_mode & 07777;
  }

  std::string folder_;
  std::string path_;
};

TEST_F(TokenStoreTest, AddListRemoveThroughAFileOfMode0600) {
  // RunTokenAdd creates the missing file with mode 0600 and returns the plain token, which the
  // file must not hold.
  const cli::Result<std::string> token =
      RunTokenAdd(path_, {"phone", {"lab"}, {}, false});
  ASSERT_TRUE(token) << token.error();
  EXPECT_EQ(Mode(path_), 0600u);
  EXPECT_EQ(Contents(path_).find(*token), std::string::npos);
  ASSERT_TRUE(RunTokenAdd(path_, {"tv", {}, {}, true}));
  const cli::Result<std::vector<std::string>> listed = RunTokenList(path_);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, (std::vector<std::string>{"phone\tgroup lab",
                                               "tv\tevery host, read-only"}));
  const cli::Result<TokenFile> file = LoadTokenFile(path_);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->Find(*token), &file->entries()[0]);

  // The rewrite on removal keeps the mode at 0600.
  ASSERT_TRUE(RunTokenRemove(path_, "phone"));
  EXPECT_EQ(Mode(path_), 0600u);
  const cli::Result<TokenFile> after = LoadTokenFile(path_);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Find(*token), nullptr);
  ASSERT_EQ(after->entries().size(), 1u);
  // Nothing left behind beside it.
  EXPECT_EQ(::rmdir(folder_.c_str()), -1);
  ::unlink(path_.c_str());
  // With the tokens file unlinked, the folder must be empty, so neither add nor remove left
  // another file beside it.
  EXPECT_EQ(::rmdir(folder_.c_str()), 0);
  // Made again so that TearDown has a folder to remove.
  EXPECT_EQ(::mkdir(folder_.c_str(), 0700), 0);
}

// Root adding a token to the service user's file leaves it that user's,
// else the service could no longer read it.
TEST_F(TokenStoreTest, AddAndRemoveKeepTheFilesOwner) {
  // Only root may chown a file to another user, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  ASSERT_TRUE(RunTokenAdd(path_, {"phone", {}, {}, false}));
  constexpr uid_t kOwner = 65534;
  constexpr gid_t kGroup = 65534;
  ASSERT_EQ(::chown(path_.c_str(), kOwner, kGroup), 0);
  // Both an add and a remove rewrite the file after the chown, and each must keep its owner, group
  // and 0600 mode.
  ASSERT_TRUE(RunTokenAdd(path_, {"tv", {}, {}, true}));
  ASSERT_TRUE(RunTokenRemove(path_, "phone"));
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kOwner);
  EXPECT_EQ(status.st_gid, kGroup);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(TokenStoreTest, RefusesAFileOthersMayReadOrWriteAndOneNotThere) {
  ASSERT_TRUE(RunTokenAdd(path_, {"phone", {}, {}, false}));
  // Only modes without group or other bits load: 0600 and 0400 pass, and any read or write bit for
  // group or others is refused with an error suggesting chmod 600.
  const struct {
    unsigned mode;
    bool refused;
  } cases[] = {{0600, false}, {0400, false}, {0640, true},
               {0604, true},  {0620, true},  {0602, true}};
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(path_.c_str(), c.mode), 0);
    const cli::Result<TokenFile> file = LoadTokenFile(path_);
    // std::oct prints a failing mode in octal, as chmod takes it.
    EXPECT_EQ(!file, c.refused) << std::oct << c.mode;
    if (c.refused) {
      EXPECT_NE(file.error().find("chmod 600"), std::string::npos)
          << file.error();
      EXPECT_FALSE(RunTokenList(path_)) << std::oct << c.mode;
    }
  }
  ::unlink(path_.c_str());
  // A missing file is an error by default; Missing::kEmpty turns it into a file with no entries.
  EXPECT_FALSE(LoadTokenFile(path_));
  const cli::Result<TokenFile> empty = LoadTokenFile(path_, Missing::kEmpty);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries().empty());
  // Removing from a missing file fails.
  EXPECT_FALSE(RunTokenRemove(path_, "phone"));
}

}  // namespace
}  // namespace qitong::wold
