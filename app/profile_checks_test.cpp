// `quorvel profile add` and `remove` through the real program, with what a careless or
// hostile command line gives them: a password in the account's address, a Maildir
// that is the root or someone's home, an address that is none, a profile whose host
// still runs. Also the modes the settings files are written with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/profile_host.h"
#include "platform/lock_file.h"
#include "testing/child_process.h"
#include "testing/file_bytes.h"
#include "testing/temporary_home.h"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::ProgramRun;
using quorvel::testing::RunProgram;
using quorvel::testing::Slurp;
using quorvel::testing::Spit;
using quorvel::testing::TemporaryHome;
using ::testing::HasSubstr;
using ::testing::Not;

class ProfileChecksTest : public ::testing::Test {
 protected:
  ProgramRun Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv = {QUORVEL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, home_.Environment(), input);
  }
  std::string Folder(const std::string& name) {
    const std::string path = home_.root() + "/" + name;
    fs::create_directories(path);
    return path;
  }
  unsigned Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  TemporaryHome home_;
};

// `--maildir /` was taken, and `run` then filled whatever folder was named with
// cur/, new/, tmp/ and four Maildir folders.
TEST_F(ProfileChecksTest, OnlyAMaildirOrAnEmptyFolderIsAProfilesMaildir) {
  const std::string maildir = Folder("Maildir");
  for (const char* sub : {"/cur", "/new", "/tmp"}) fs::create_directories(maildir + sub);
  const std::string papers = Folder("papers");
  Spit(papers + "/thesis.tex", "\\documentclass{article}\n");
  const std::string fresh = Folder("fresh");
  Folder("partial/cur");  // a Maildir the host completes
  struct Case {
    std::string folder;
    bool taken;
    const char* says;
  } cases[] = {
      {"/", false, "the root folder / cannot be a Maildir"},
      {papers, false, "is neither a Maildir"},
      {home_.root() + "/none", false, "is not a folder"},
      {maildir, true, ""},
      {fresh, true, ""},
      {home_.root() + "/partial", true, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ProgramRun add = Run({"profile", "add", "p" + std::to_string(n++), "--maildir", c.folder});
    EXPECT_EQ(add.end.status, c.taken ? 0 : 1) << add.err;
    EXPECT_THAT(add.err, HasSubstr(c.says));
  }
  EXPECT_EQ(fs::directory_iterator(papers)->path().filename(), "thesis.tex");
  EXPECT_THAT(Run({"profile", "list"}).out, Not(HasSubstr("papers")));
}

TEST_F(ProfileChecksTest, AnAddressThatIsNoneIsRefused) {
  const std::string fresh = Folder("fresh");
  for (const char* address : {"Me <me@home.example>", "me", "me@home.example\nx@y.example",
                              "me@home.example, you@home.example"}) {
    SCOPED_TRACE(address);
    ProgramRun add = Run({"profile", "add", "home", "--maildir", fresh, "--address", address});
    EXPECT_EQ(add.end.status, 1) << add.err;
    EXPECT_THAT(add.err, HasSubstr("is not a mail address"));
  }
  EXPECT_EQ(Run({"profile", "list"}).out, "");
}

// imaps://u:secret@host was taken: the password landed in HKEY_CURRENT_USER.reg (0644
// in a 0755 folder) and in `profile list`.
TEST_F(ProfileChecksTest, APasswordInTheAddressIsRefusedAndTheSettingsArePrivate) {
  ProgramRun add = Run({"profile", "add", "work", "--imap", "imaps://ann:s3cret@127.0.0.1:1993",
                        "--password-command", "echo x"});
  EXPECT_EQ(add.end.status, 1) << add.err;
  EXPECT_THAT(add.err, HasSubstr("a password does not belong in the address"));
  EXPECT_THAT(add.err + add.out, Not(HasSubstr("s3cret")));

  ASSERT_EQ(Run({"profile", "add", "home", "--maildir", Folder("fresh")}).end.status, 0);
  EXPECT_THAT(Slurp(home_.RegistryFile()), Not(HasSubstr("s3cret")));
  EXPECT_THAT(Run({"profile", "list"}).out, Not(HasSubstr("s3cret")));
  EXPECT_EQ(Mode(home_.RegistryFile()), 0600u);
  EXPECT_EQ(Mode(fs::path(home_.RegistryFile()).parent_path().string()), 0700u);
}

TEST_F(ProfileChecksTest, TheProfileOfARunningHostIsNotRemoved) {
  ASSERT_EQ(Run({"profile", "add", "home", "--maildir", Folder("fresh")}).end.status, 0);
  fs::create_directories(home_.DataFolder());
  platform::LockHolder holder;
  std::string error;
  auto running = platform::LockFile::TryAcquire(host::HostLockPath(home_.DataFolder(), "home"),
                                                &holder, &error);
  ASSERT_TRUE(running) << error;
  ProgramRun remove = Run({"profile", "remove", "home"});
  EXPECT_EQ(remove.end.status, 1) << remove.err;
  EXPECT_THAT(remove.err, HasSubstr("the host of profile 'home' runs"));
  EXPECT_THAT(Run({"profile", "list"}).out, HasSubstr("home"));

  running.reset();
  remove = Run({"profile", "remove", "home"});
  EXPECT_EQ(remove.end.status, 0) << remove.err;
  EXPECT_EQ(Run({"profile", "list"}).out, "");
}

}  // namespace
}  // namespace quorvel::app
