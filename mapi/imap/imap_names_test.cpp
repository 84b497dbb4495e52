#include "mapi/imap/imap_names.h"

#include <gtest/gtest.h>

#include "mapi/imap/imap_account.h"

namespace quorvel::mapi::imap {
namespace {

TEST(ImapIdsTest, RoundTripAndRejectForeignBytes) {
  StoreKey key = MakeStoreKey("me@mail.example:993");
  EXPECT_NE(key, MakeStoreKey("me@mail.example:143"));
  auto message = DecodeId(MessageIdOf(key, "Archive/2024", 0xDEADBEEF, 7).bytes());
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, 'M');
  EXPECT_EQ(message->key, key);
  EXPECT_EQ(message->mailbox, "Archive/2024");
  EXPECT_EQ(message->uidValidity, 0xDEADBEEFu);
  EXPECT_EQ(message->uid, 7u);
  auto folder = DecodeId(FolderIdOf(key, "INBOX").bytes());
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->kind, 'F');
  EXPECT_EQ(folder->mailbox, "INBOX");

  std::string valid(MessageIdOf(key, "INBOX", 1, 2).bytes());
  for (std::string bad : {std::string(), std::string("QVIM"), valid.substr(0, 20),
                          std::string("QVMDM") + valid.substr(5),
                          std::string(MessageIdOf(key, "INBOX", 1, 0).bytes()),
                          std::string(FolderIdOf(key, "").bytes())}) {
    EXPECT_FALSE(DecodeId(bad)) << BytesToHex(bad);
  }
}

TEST(ImapMailboxNamesTest, ModifiedUtf7BothWays) {
  struct Case {
    const char* wire;
    const char* utf8;
  } cases[] = {
      {"INBOX", "INBOX"},
      {"Entw&APw-rfe",
       "Entw\xC3\xBC"
       "rfe"},
      {"&AOk-t&AOk-", "\xC3\xA9t\xC3\xA9"},
      {"Tom &- Jerry", "Tom & Jerry"},
      {"&ZeVnLIqe-", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"&2D3eAA-", "\xF0\x9F\x98\x80"},  // outside the BMP: a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailboxToUtf8(c.wire), c.utf8) << c.wire;
    EXPECT_EQ(Utf8ToMailbox(c.utf8), c.wire) << c.wire;
  }
  // Broken input is shown as it came, not dropped or half decoded.
  EXPECT_EQ(MailboxToUtf8("Bad&AOk"), "Bad&AOk");
  EXPECT_EQ(MailboxToUtf8("Bad&A*k-"), "Bad&A*k-");
  EXPECT_EQ(NormalizeMailbox("inbox"), "INBOX");
  EXPECT_EQ(NormalizeMailbox("Inbox2"), "Inbox2");
}

TEST(ImapKeywordsTest, KeptPropertiesSurviveTheirKeywords) {
  std::vector<PropValue> values = {
      PropValue::Long(PR_OWN_MESSAGE_MARK, kOwnMessageMarkValue),
      PropValue::Long(PROP_TAG(PT_LONG, 0x7C01), -5),
      PropValue::Boolean(PROP_TAG(PT_BOOLEAN, 0x7C02), true),
      PropValue::I8(PROP_TAG(PT_I8, 0x7C03), -1234567890123LL),
      PropValue::Time(PROP_TAG(PT_SYSTIME, 0x7C04), 133000000000000000ULL),
      PropValue::String8(PROP_TAG(PT_STRING8, 0x7C05), "a b"),
      PropValue::Bin(PROP_TAG(PT_BINARY, 0x7C06), std::string("\x00\xFF", 2)),
  };
  for (const PropValue& v : values) {
    auto keyword = PropKeyword(v);
    ASSERT_TRUE(keyword) << std::hex << v.tag;
    // An atom: no blanks, brackets, quotes or wildcards.
    EXPECT_EQ(keyword->find_first_of(" ()[]{}\"\\%*"), std::string::npos) << *keyword;
    EXPECT_TRUE(IsPropKeyword(*keyword));
    auto back = KeywordProp(*keyword);
    ASSERT_TRUE(back) << *keyword;
    EXPECT_EQ(*back, v) << *keyword;
  }
  EXPECT_FALSE(PropKeyword(PropValue::String8(PROP_TAG(PT_STRING8, 0x7C05), std::string(33, 'x'))));
  EXPECT_FALSE(PropKeyword(PropValue::Unicode(PROP_TAG(PT_UNICODE, 0x7C07), u"x")));
  for (const char* other : {"$Junk", "\\Seen", "$QvP_", "$QvP_7CAF0003_", "$QvP_7CAF0003_12x",
                            "$QvP_7CAF000B_2", "$QvP_7C05001E_xABC", "$QvP_ZZZZZZZZ_1"}) {
    EXPECT_FALSE(KeywordProp(other)) << other;
  }
}

TEST(ImapAccountTest, ParsesAndFormatsAddresses) {
  struct Case {
    const char* url;
    bool ok;
    const char* user;
    const char* host;
    int port;
    ImapSecurity security;
  } cases[] = {
      {"imaps://me@mail.example", true, "me", "mail.example", 993, ImapSecurity::kImaps},
      {"imaps://me@mail.example:1993/", true, "me", "mail.example", 1993, ImapSecurity::kImaps},
      {"imap://me@mail.example", true, "me", "mail.example", 143, ImapSecurity::kStartTls},
      {"imaps://me%40home.example@mail.example", true, "me@home.example", "mail.example", 993,
       ImapSecurity::kImaps},
      {"imaps://me@[::1]:10993", true, "me", "::1", 10993, ImapSecurity::kImaps},
      {"pop3://me@mail.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://mail.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail.example:0", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail.example:99999", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail.example:12ab", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail.example/INBOX", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://m%4@mail.example", false, "", "", 0, ImapSecurity::kImaps},
      // Host names and literals as the URL rules have them.
      {"imaps://me@[::1]", true, "me", "::1", 993, ImapSecurity::kImaps},
      {"imaps://me@[2001:db8::7]:993", true, "me", "2001:db8::7", 993, ImapSecurity::kImaps},
      {"imaps://me@192.0.2.1:143", true, "me", "192.0.2.1", 143, ImapSecurity::kImaps},
      {"imaps://me@Mail-1.example.", true, "me", "Mail-1.example.", 993, ImapSecurity::kImaps},
      {"imaps://me%20too@mail.example", true, "me too", "mail.example", 993, ImapSecurity::kImaps},
      {"imaps://me@[::1", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@[::1]x", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@[mail.example]", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@[::1::2]", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@::1", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@host:993:994", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@host:", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@host:+993", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail.example ", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me too@mail.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me%00@mail.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me%0a@mail.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail%00.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail\x01.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@m\xC3\xA4il.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@-mail.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail-.example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail..example", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@.", false, "", "", 0, ImapSecurity::kImaps},
      {"imaps://me@mail_box.example", false, "", "", 0, ImapSecurity::kImaps},
  };
  for (const Case& c : cases) {
    std::string error;
    auto account = ParseImapUrl(c.url, &error);
    ASSERT_EQ(account.has_value(), c.ok) << c.url << ": " << error;
    if (!c.ok) {
      EXPECT_NE(error.find("is not an IMAP address"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(account->user, c.user);
    EXPECT_EQ(account->host, c.host);
    EXPECT_EQ(account->port, c.port);
    EXPECT_EQ(account->security, c.security);
    EXPECT_TRUE(account->verifyCertificate);
    auto again = ParseImapUrl(FormatImapUrl(*account), &error);
    ASSERT_TRUE(again) << FormatImapUrl(*account);
    EXPECT_EQ(again->user, account->user);
    EXPECT_EQ(again->host, account->host);
    EXPECT_EQ(again->port, account->port);
  }
}

// Host names at their length limits: a label of 63 and a name of 253 are names, one
// more of either is not.
TEST(ImapAccountTest, OverlongHostNamesAreRefused) {
  const std::string label63(63, 'a');
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(name253.size(), 253u);
  std::string error;
  EXPECT_TRUE(ParseImapUrl("imaps://me@" + label63 + ".example", &error)) << error;
  EXPECT_FALSE(ParseImapUrl("imaps://me@" + label63 + "a.example", &error));
  EXPECT_NE(error.find("not a host name"), std::string::npos) << error;
  EXPECT_TRUE(ParseImapUrl("imaps://me@" + name253, &error)) << error;
  EXPECT_FALSE(ParseImapUrl("imaps://me@" + name253 + "b", &error));
  EXPECT_FALSE(ParseImapUrl("imaps://me@" + std::string(5000, 'x') + ".example", &error));
  EXPECT_LT(error.size(), 6000u);
}

// imaps://u:secret@host was taken with "u:secret" as the user name, and the secret
// landed in the settings and in `profile list`. It is refused, and never repeated.
TEST(ImapAccountTest, APasswordInTheAddressIsRefusedAndNeverRepeated) {
  for (const char* url : {"imaps://ann:s3cret@mail.example", "imap://ann:s3cret@mail.example:143",
                          "imaps://ann%40x.example:s3cret@[::1]", "imaps://ann:s3cret@bad host"}) {
    SCOPED_TRACE(url);
    std::string error;
    EXPECT_FALSE(ParseImapUrl(url, &error));
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    EXPECT_NE(error.find("--password-command"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace quorvel::mapi::imap
