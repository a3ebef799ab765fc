// The key file: its lines, its checks, and writing it whole.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "network/allow_list.h"
#include "network/key_file.h"

namespace {

using namespace pw::net;

// Thirty-two hex digits, so a 16-byte key; the rows build other lengths from it, e.g. k16 + k16 is
// 32 bytes and k16.substr(2) leaves 30 digits, 15 bytes.
const std::string k16 = "00112233445566778899aabbccddeeff";

TEST(KeyFile, Lines) {
    struct Row {
        const char *what;
        std::string text;
        size_t keys;
        bool ok;
    };
    // Any bad line rejects the whole text, so a failing row expects zero keys even when its other
    // lines are valid. The rows bound keys at 16 to 64 bytes (128 'f' digits pass, 130 fail) and
    // identities at 64 characters with no space or '/'. The "twice" row shows that a repeated
    // identity fails even with a valid key.
    const Row rows[] = {
        {"empty", "", 0, true},
        {"comments and blanks", "# keys\n\n   # more\n", 0, true},
        {"one key", "alice " + k16 + "\n", 1, true},
        {"comment after the key, tabs, CR LF", "alice\t" + k16 + "  # office\r\nbob " + k16 + k16 + "\r\n", 2, true},
        {"upper-case hex", "a " + std::string("00112233445566778899AABBCCDDEEFF") + "\n", 1, true},
        {"no final newline", "a " + k16, 1, true},
        {"64 bytes", "a " + std::string(128, 'f'), 1, true},
        {"65 bytes", "a " + std::string(130, 'f'), 0, false},
        {"15 bytes", "a " + k16.substr(2), 0, false},
        {"odd digits", "a " + k16 + "0", 0, false},
        {"not hex", "a " + k16.substr(1) + "g", 0, false},
        {"bad identity", "al ice " + k16, 0, false},
        {"identity character", "al/ice " + k16, 0, false},
        {"identity 65", std::string(65, 'i') + " " + k16, 0, false},
        {"identity 64", std::string(64, 'i') + " " + k16, 1, true},
        {"identity alone", "alice\n", 0, false},
        {"twice", "a " + k16 + "\na " + k16 + "\n", 0, false},
    };
    for (const Row &row : rows) {
        const KeyFileResult r = parseKeyFile(row.text);
        // The parser's error is streamed so a failing row shows why it was rejected.
        EXPECT_EQ(r.ok(), row.ok) << row.what << ": " << r.error;
        EXPECT_EQ(r.keys.size(), row.keys) << row.what;
    }
    // Comment lines are counted, so the 1-based line number 3 points at "bob zz", the first line
    // that fails.
    const KeyFileResult r = parseKeyFile("# x\nalice " + k16 + "\nbob zz\n");
    EXPECT_EQ(r.error, "line 3: key with a character that is not a hex digit");
}

// Each test gets its own fresh directory under /tmp, removed recursively in TearDown.
class KeyFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pwkeysXXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created path.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // The (void)! discards system's result without an unused-result warning.
    void TearDown() override { (void)!std::system(("rm -rf " + dir_).c_str()); }
    std::string write(const std::string &name, const std::string &text, mode_t mode) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        // chmod is not masked by the umask, so the file ends with exactly the mode the test asks
        // for.
        chmod(path.c_str(), mode);
        return path;
    }
    std::string dir_;
};

// Modes 0600 and 0400 pass, while any group or other bit fails. A directory and a missing path
// also fail. A symbolic link fails even though its target is good.fs 0600, so the check must look
// at the link itself.
TEST_F(KeyFileOnDisk, OnlyAPrivateRegularFileIsRead) {
    const std::string text = "alice " + k16 + "\n";
    EXPECT_TRUE(loadKeyFile(write("good.psk", text, 0600)).ok());
    EXPECT_TRUE(loadKeyFile(write("owner-only.psk", text, 0400)).ok());
    EXPECT_FALSE(loadKeyFile(write("group.psk", text, 0640)).ok());
    EXPECT_FALSE(loadKeyFile(write("other.psk", text, 0604)).ok());
    EXPECT_FALSE(loadKeyFile(dir_).ok()) << "a folder";
    EXPECT_FALSE(loadKeyFile(dir_ + "/missing.psk").ok());
    const std::string link = dir_ + "/link.psk";
    ASSERT_EQ(symlink((dir_ + "/good.psk").c_str(), link.c_str()), 0);
    EXPECT_FALSE(loadKeyFile(link).ok()) << "a symbolic link";
}

TEST_F(KeyFileOnDisk, SavedWholeAndPrivate) {
    const std::vector<uint8_t> key = randomKey();
    ASSERT_EQ(key.size(), 32u);
    // The key has 32 bytes, and two calls give different keys.
    EXPECT_NE(key, randomKey());
    std::vector<PskKey> keys{PskKey("alice", key.data(), key.size())};
    const std::string path = dir_ + "/saved.psk";
    // With umask 022, a file created with the usual 0666 would end up 0644. The 0600 check below
    // therefore shows that saveKeyFile sets the mode itself.
    umask(022);
    std::string error;
    ASSERT_TRUE(saveKeyFile(path, keys, &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const KeyFileResult back = loadKeyFile(path);
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.keys.size(), 1u);
    EXPECT_EQ(back.keys[0].identity(), "alice");
    EXPECT_EQ(back.keys[0].key(), key);
    // A save into a directory that does not exist returns false.
    EXPECT_FALSE(saveKeyFile(dir_ + "/no/such/folder.psk", keys, &error));
}

TEST(AllowList, Table) {
    // inet_pton fills the address from text; the port stays zero because the list is only asked
    // about addresses.
    auto v4 = [](const char *a) {
        sockaddr_in s{};
        s.sin_family = AF_INET;
        inet_pton(AF_INET, a, &s.sin_addr);
        return s;
    };
    auto v6 = [](const char *a) {
        sockaddr_in6 s{};
        s.sin6_family = AF_INET6;
        inet_pton(AF_INET6, a, &s.sin6_addr);
        return s;
    };
    AllowList list;
    ASSERT_TRUE(list.parse(kDefaultAllow));
    struct Row {
        const char *address;
        bool v6;
        bool allowed;
    };
    const Row rows[] = {
        {"127.0.0.1", false, true},
        {"127.255.0.9", false, true},
        {"128.0.0.1", false, false},
        {"::1", true, true},
        {"::2", true, false},
        {"::ffff:127.0.0.5", true, true},
        {"::ffff:10.0.0.5", true, false},
    };
    for (const Row &row : rows) {
        if (row.v6) {
            const sockaddr_in6 s = v6(row.address);
            EXPECT_EQ(list.allows(reinterpret_cast<const sockaddr *>(&s)), row.allowed) << row.address;
        } else {
            const sockaddr_in s = v4(row.address);
            EXPECT_EQ(list.allows(reinterpret_cast<const sockaddr *>(&s)), row.allowed) << row.address;
        }
    }
    // Entries are separated by ';'. Surrounding spaces and a trailing ';' are accepted. A /16
    // prefix, a single address and an IPv6 /8 prefix can be mixed.
    ASSERT_TRUE(list.parse(" 10.1.0.0/16 ; 192.168.1.7 ; fd00::/8 ;"));
    const sockaddr_in in = v4("10.1.200.3"), out = v4("10.2.0.1"), exact = v4("192.168.1.7");
    const sockaddr_in6 ula = v6("fd12::1");
    EXPECT_TRUE(list.allows(reinterpret_cast<const sockaddr *>(&in)));
    EXPECT_FALSE(list.allows(reinterpret_cast<const sockaddr *>(&out)));
    EXPECT_TRUE(list.allows(reinterpret_cast<const sockaddr *>(&exact)));
    EXPECT_TRUE(list.allows(reinterpret_cast<const sockaddr *>(&ula)));
    std::string bad;
    // Each text fails to parse and leaves the list empty, so a failed parse keeps none of the
    // earlier entries. The out-parameter is rewritten on each failure and ends with the last
    // rejected text.
    for (const char *text : {"10.0.0.0/33", "host.example", "::1/129", "10.0.0.0/", "10.0.0.0/x"}) {
        EXPECT_FALSE(list.parse(text, &bad)) << text;
        EXPECT_TRUE(list.empty()) << text;
    }
    EXPECT_EQ(bad, "10.0.0.0/x");
}

}  // namespace
