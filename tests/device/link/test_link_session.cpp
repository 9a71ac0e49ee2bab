// Access level and challenge-response login against a scripted unit, and
// the MD5 digest against RFC 1321 and the openssl command.

#include "FakeUnit.h"

#include "device/link/LinkResult.h"
#include "device/link/LinkSession.h"
#include "device/link/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// md5Hex takes the secret first and the challenge second and writes 32 hex digits plus a zero into
// out; opensslDigest below shows the digest covers the challenge followed by the secret.
std::string hexOf(const std::string& secret, const std::string& challenge)
{
    char out[33];
    md5Hex(secret.data(), static_cast<int>(secret.size()), challenge.data(), static_cast<int>(challenge.size()), out);
    return out;
}

// A unit that hands out one challenge and grants a level only for the
// right digest; "grantAs" lets it answer with another level instead.
struct LoginUnit : FakeUnit {
    // The session runs its requests over the fake unit's own line client.
    LinkSession session{&line.client};
    // Indexed by level; level 0 has an empty secret because it needs none.
    std::string secrets[3] = {"", "ext-secret", "factory-secret"};
    // The one challenge this unit hands out; every digest is checked against it.
    std::string challenge = "C0FFEE17";
    int grantAs = -1;

    LoginUnit()
    {
        // The handler returns true for each command it answered and false for any other command.
        custom = [this](FakeUnit&, const ParsedRequest& r) {
            if (r.command == "chap") {
                answer(r, '=', challenge);
            } else if (r.command == "session" && !r.args.empty()) {
                const int level = std::atoi(r.args[0].c_str());
                // Level 0 is granted without proof. Levels 1 and 2 need exactly two arguments, the
                // second equal to the digest of that level's secret with the fixed challenge.
                // Anything else is answered with error 33.
                const bool proven = level == 0 || (r.args.size() == 2 && level >= 1 && level <= 2 &&
                                                   r.args[1] == hexOf(secrets[level], challenge));
                if (proven)
                    answer(r, '=', std::to_string(grantAs >= 0 ? grantAs : level));
                else
                    answer(r, '!', "33");
            } else if (r.command == "session?") {
                answer(r, '=', "1");
            } else {
                return false;
            }
            return true;
        };
    }
};

TEST(LinkSession, LoginWithTheRightSecret)
{
    LoginUnit u;
    // 14 is the length of "factory-secret", so the whole secret is stored.
    setSecret(u.session, 2, "factory-secret", 14);
    EXPECT_EQ(login(u.session, 2), LinkOk);
    EXPECT_EQ(lastError(u.line.client), LinkOk);
    ASSERT_EQ(u.requests.size(), 2u);
    EXPECT_EQ(u.requests[0].command, "chap");
    EXPECT_EQ(u.requests[1].command, "session");
    ASSERT_EQ(u.requests[1].args.size(), 2u);
    EXPECT_EQ(u.requests[1].args[0], "2");
    // The digest sent must equal one computed here from the unit's copy of the secret and the
    // fixed challenge.
    EXPECT_EQ(u.requests[1].args[1], hexOf("factory-secret", "C0FFEE17"));
    // The secret itself never travels.
    for (const std::string& frame : u.line.peer.written)
        EXPECT_EQ(frame.find("factory-secret"), std::string::npos);
}

TEST(LinkSession, WrongSecretIsRefusedByTheUnit)
{
    LoginUnit u;
    setSecret(u.session, 1, "guess", 5);
    // The unit answers the wrong digest with error 33, and login is expected to report
    // LinkUnauthorized.
    EXPECT_EQ(login(u.session, 1), LinkUnauthorized);
}

TEST(LinkSession, LevelWithoutSecretSendsNothing)
{
    LoginUnit u;
    setSecret(u.session, 1, "ext-secret", 10);
    // The last error is set to LinkOk first, so the later check shows that login itself recorded
    // LinkUnauthorized.
    setError(u.line.client, LinkOk);
    EXPECT_EQ(login(u.session, 2), LinkUnauthorized);
    EXPECT_EQ(lastError(u.line.client), LinkUnauthorized);
    EXPECT_TRUE(u.line.peer.written.empty());
    // -1 and 3 fall outside the three secret slots, and the login is refused before anything is
    // written.
    for (int level : {-1, 3}) {
        setError(u.line.client, LinkOk);
        EXPECT_EQ(login(u.session, level), LinkUnauthorized) << level;
        EXPECT_TRUE(u.line.peer.written.empty()) << level;
    }
}

TEST(LinkSession, LevelZeroNeedsNoSecret)
{
    LoginUnit u;
    EXPECT_EQ(login(u.session, 0), LinkOk);
    ASSERT_EQ(u.requests.size(), 1u);
    EXPECT_EQ(u.requests[0].command, "session");
    ASSERT_EQ(u.requests[0].args.size(), 1u);
    EXPECT_EQ(u.requests[0].args[0], "0");
    // "0" travels bare, as a number, not in quotes.
    EXPECT_FALSE(u.requests[0].quoted[0]);
}

TEST(LinkSession, AnswerNamingAnotherLevelIsRefused)
{
    LoginUnit u;
    u.grantAs = 1;
    setSecret(u.session, 2, "factory-secret", 14);
    // The unit accepts the digest but names level 1, so login fails even though both requests were
    // sent.
    EXPECT_EQ(login(u.session, 2), LinkUnauthorized);
    EXPECT_EQ(u.requests.size(), 2u);
}

TEST(LinkSession, FailedChallengeEndsTheLogin)
{
    LoginUnit u;
    // Every request now gets error 22, so the challenge fails, session is never sent, and login
    // returns the device's number.
    u.custom = [](FakeUnit& unit, const ParsedRequest& r) {
        unit.answer(r, '!', "22");
        return true;
    };
    setSecret(u.session, 1, "ext-secret", 10);
    EXPECT_EQ(login(u.session, 1), 22);
    EXPECT_EQ(u.requests.size(), 1u);
}

TEST(LinkSession, QueryReadsTheLevel)
{
    LoginUnit u;
    EXPECT_EQ(query(u.session), 1);
    LoginUnit silent;
    // With the custom handler removed, query is expected to return -1 instead of a level.
    silent.custom = nullptr;
    EXPECT_EQ(query(silent.session), -1);
}

TEST(LinkSession, SecretsAreCopiedCutAtZeroAndCleared)
{
    LinkClient client(nullptr, nullptr);
    LinkSession session(&client);
    const char data[] = {'a', 'b', '\0', 'c'};
    // sizeof data is 4, but the copy stops at the zero byte and gives "ab"; the stored pointer
    // differs from data, so the secret was copied.
    setSecret(session, 1, data, sizeof data);
    ASSERT_NE(session.secrets[1], nullptr);
    EXPECT_STREQ(session.secrets[1], "ab");
    EXPECT_NE(session.secrets[1], data);
    // Only the given length is copied: 2 cuts "xyz" to "xy".
    setSecret(session, 1, "xyz", 2);
    EXPECT_STREQ(session.secrets[1], "xy");
    // A null pointer with length 0 clears the slot.
    setSecret(session, 1, nullptr, 0);
    EXPECT_EQ(session.secrets[1], nullptr);
    setSecret(session, 3, "ignored", 7);
    setSecret(session, -1, "ignored", 7);
    // Levels 3 and -1 fall outside the slots and store nothing, so all three slots are still null.
    for (const char* secret : session.secrets)
        EXPECT_EQ(secret, nullptr);
}

TEST(LinkMd5, Rfc1321TestSuite)
{
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        // The whole message as challenge, as secret, and split between both.
        EXPECT_EQ(hexOf("", c.message), c.digest) << c.message;
        EXPECT_EQ(hexOf(c.message, ""), c.digest) << c.message;
        const size_t half = c.message.size() / 2;
        // The first half goes in as the challenge and the second half as the secret, and together
        // they form the whole message.
        EXPECT_EQ(hexOf(c.message.substr(half), c.message.substr(0, half)), c.digest) << c.message;
    }
}

TEST(LinkMd5, NegativeLengthsMeanUpToTheZero)
{
    char out[33];
    // A length of -1 reads up to the zero byte. Challenge "ab" followed by secret "c" hashes
    // "abc", which must equal the "abc" digest above.
    md5Hex("c", -1, "ab", -1, out);
    EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(LinkMd5, FedInPiecesGivesTheSameDigest)
{
    std::string message;
    // i * 7 converted to char wraps around, so the message holds varied bytes, zero included.
    for (int i = 0; i < 1000; ++i)
        message += static_cast<char>(i * 7);
    // Piece sizes around 55, 56, 63, 64 and 65 fall on either side of the 64-byte block and of the
    // point where padding needs one more block.
    for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 999u}) {
        Md5Context whole, pieces;
        md5Init(whole);
        md5Init(pieces);
        md5Add(whole, message.data(), message.size());
        for (size_t at = 0; at < message.size(); at += piece)
            md5Add(pieces, message.data() + at, std::min(piece, message.size() - at));
        uint8_t a[16], b[16];
        md5Finish(whole, a);
        md5Finish(pieces, b);
        EXPECT_EQ(std::string(a, a + 16), std::string(b, b + 16)) << piece;
    }
}

// The digest that `printf '%s%s' "$CHALLENGE" "$SECRET" | openssl md5` prints.
std::string opensslDigest(const std::string& challenge, const std::string& secret)
{
    // mkstemp replaces the XXXXXX in place, so the path has to be a writable array, not a string
    // literal.
    char path[] = "/tmp/linkmd5XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "mkstemp failed";
    const std::string bytes = challenge + secret;
    // After a short write, written stays false and the tool is not run, so output stays empty and
    // the comparison fails visibly.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    std::string output;
    if (written) {
        // The tool path comes from the OSC_OPENSSL_TOOL macro; its input is read from the file, so
        // zero and high bytes reach it unchanged.
        const std::string commandLine = std::string(OSC_OPENSSL_TOOL) + " md5 < " + path;
        if (FILE* pipe = popen(commandLine.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, pipe))
                output += line;
            pclose(pipe);
        }
    }
    // The temporary file is removed whether or not the tool ran.
    std::remove(path);
    // "MD5(stdin)= <digest>" or "(stdin)= <digest>", depending on the version.
    const size_t at = output.rfind("= ");
    // rfind takes the last "= "; without one, the whole output is returned, so a tool failure
    // shows in the mismatch message.
    return at == std::string::npos ? output : output.substr(at + 2, 32);
}

TEST(LinkMd5, AgreesWithOpenssl)
{
    const struct {
        std::string challenge, secret;
    } pairs[] = {
        {"C0FFEE17", "factory-secret"},
        {"", ""},
        {"4f1a9b2c6d8e0f13", "s3cr3t with spaces"},
        {std::string(100, 'x'), std::string(27, 'y')},
        {"\x01\x02\xff\xfe", "\xc3\xa9t\xc3\xa9"},
        {std::string(55, 'c'), "s"},
        {std::string(64, 'c'), ""},
    };
    // The pairs include two empty strings, bytes above 0x7F, and total lengths of 56 and 64, which
    // fall on padding boundaries.
    for (const auto& p : pairs)
        EXPECT_EQ(hexOf(p.secret, p.challenge), opensslDigest(p.challenge, p.secret)) << p.challenge;
}

} // namespace
