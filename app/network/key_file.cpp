// The key file: parse, check, write.
#include "network/key_file.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace pw::net {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string lineError(size_t line, const char *what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

KeyFileResult parseKeyFile(const std::string &text) {
    KeyFileResult result;
    std::set<std::string> seen;
    size_t lineNumber = 0;
    size_t at = 0;
    // The `<=` lets the piece after the last newline, or a text with no newline at all, be parsed
    // too. For "a k\n": the first pass takes "a k" and sets at to 4. The second pass finds no
    // newline, takes the empty line and sets at to 5, which ends the loop. An empty text gives one
    // empty line and an ok result with no keys.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Everything from the first '#' on is dropped, so a '#' anywhere, even inside a key, ends
        // that line's content.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        // Split into words.
        std::vector<std::string> words;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && isSpace(line[i])) ++i;
            const size_t start = i;
            while (i < line.size() && !isSpace(line[i])) ++i;
            if (i > start) words.push_back(line.substr(start, i - start));
        }
        // Blank and comment-only lines still count toward lineNumber, so later errors name the
        // right line.
        if (words.empty()) continue;
        // fail wipes this line's words and text and clears every key parsed so far, so a bad text
        // never yields some of its keys. It records the error with the 1-based line number and
        // returns the result for parseKeyFile to return.
        auto fail = [&](const char *what) {
            for (std::string &w : words) OPENSSL_cleanse(w.data(), w.size());
            OPENSSL_cleanse(line.data(), line.size());
            result.keys.clear();
            result.error = lineError(lineNumber, what);
            return result;
        };
        if (words.size() != 2) return fail("expected an identity and a key");
        if (!PskKey::validIdentity(words[0])) return fail("identity of 1 to 64 letters, digits and ._@-");
        const std::string &hex = words[1];
        // Two hex digits per byte: a 64-digit key decodes to 32 bytes.
        if (hex.size() % 2 != 0) return fail("key with an odd number of hex digits");
        std::vector<uint8_t> key(hex.size() / 2);
        for (size_t k = 0; k < key.size(); ++k) {
            const int hi = hexValue(hex[2 * k]);
            const int lo = hexValue(hex[2 * k + 1]);
            if (hi < 0 || lo < 0) {
                OPENSSL_cleanse(key.data(), key.size());
                return fail("key with a character that is not a hex digit");
            }
            // For "3f": 3 * 16 + 15 = 63.
            key[k] = static_cast<uint8_t>(hi * 16 + lo);
        }
        // The length rule applies to the decoded bytes, not to the count of hex digits.
        if (!PskKey::validKeyLength(key.size())) {
            OPENSSL_cleanse(key.data(), key.size());
            return fail("key of 16 to 64 bytes");
        }
        // The set holds identities only; a false second means this identity came on an earlier
        // line.
        if (!seen.insert(words[0]).second) {
            OPENSSL_cleanse(key.data(), key.size());
            return fail("identity listed twice");
        }
        // After the key is added, the local byte vector, the hex word and the line are wiped.
        result.keys.emplace_back(words[0], key.data(), key.size());
        OPENSSL_cleanse(key.data(), key.size());
        OPENSSL_cleanse(words[1].data(), words[1].size());
        OPENSSL_cleanse(line.data(), line.size());
    }
    return result;
}

// O_NOFOLLOW makes a symlink at path fail the open, and the checks below use fstat on the same
// descriptor, so they apply to the file actually read.
KeyFileResult loadKeyFile(const std::string &path) {
    KeyFileResult result;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        result.error = path + ": " + std::strerror(errno);
        return result;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        result.error = path + ": not a regular file";
        return result;
    }
    if (st.st_uid != geteuid()) {
        close(fd);
        result.error = path + ": belongs to another user";
        return result;
    }
    // Any group or other permission bit refuses the file: mode 0640 fails, 0600 passes.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        close(fd);
        result.error = path + ": readable or writable by others (chmod 600)";
        return result;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // EINTR retries the read. End of file or any other error ends reading, and the text
        // gathered so far is parsed.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Reading stops once more than 1048576 bytes are gathered, and that text, up to one buffer
        // beyond the limit, is parsed as it stands.
        if (text.size() > (1u << 20)) break;  // no key file is that long
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    close(fd);
    result = parseKeyFile(text);
    OPENSSL_cleanse(text.data(), text.size());
    // Parse errors come out as "path: line N: what".
    if (!result.ok()) result.error = path + ": " + result.error;
    return result;
}

// High nibble first, lowercase: 0x3F becomes "3f". An empty vector gives an empty string.
std::string toHex(const std::vector<uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// parseKeyFile skips the header line because it starts with '#'.
std::string formatKeyFile(const std::vector<PskKey> &keys) {
    std::string text = "# Pre-shared keys of the network service: IDENTITY HEXKEY\n";
    for (const PskKey &k : keys) text += k.identity() + " " + toHex(k.key()) + "\n";
    return text;
}

// The text goes to path.tmp, is flushed with fsync and is then renamed over path, so readers see
// either the old file or the new one whole. A leftover temporary is unlinked first, since O_EXCL
// would otherwise fail the open.
bool saveKeyFile(const std::string &path, const std::vector<PskKey> &keys, std::string *error) {
    std::string text = formatKeyFile(keys);
    const std::string temporary = path + ".tmp";
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    // errno is captured right after open, so a failed open reports its own cause.
    int savedErrno = errno;
    if (ok) {
        fchmod(fd, 0600);  // whatever the umask
        size_t done = 0;
        while (ok && done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                savedErrno = errno;
            } else {
                done += static_cast<size_t>(n);
            }
        }
        if (ok && fsync(fd) != 0) ok = false, savedErrno = errno;
        close(fd);
        // The rename happens only after every write and the fsync succeeded. On any failure the
        // temporary is removed and the file at path is left as it was.
        if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false, savedErrno = errno;
        if (!ok) unlink(temporary.c_str());
    }
    OPENSSL_cleanse(text.data(), text.size());
    if (!ok && error) *error = path + ": " + std::strerror(savedErrno);
    return ok;
}

// An empty vector means RAND_bytes failed, and callers test for it.
std::vector<uint8_t> randomKey(size_t length) {
    std::vector<uint8_t> key(length);
    if (RAND_bytes(key.data(), static_cast<int>(length)) != 1) key.clear();
    return key;
}

}  // namespace pw::net
