// What the installed FreeTDS driver makes of a translated connection string:
// the driver logs in to a listener of the test's, which reads the login it
// sends (TDS 7.4: a pre-login, answered without encryption, then LOGIN7) and
// hangs up.

#include "platform/db/DbError.h"
#include "platform/db/Odbc.h"
#include "platform/text/Utf8.h"

#include "SilentServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <optional>
#include <string>

using namespace quorin;

namespace {

// The fields of a LOGIN7 message the tests look at.
struct Login {
    // parseLogin fills these by position, so their order must match its initialiser list.
    std::string user, password, database, server;
};

// Listens from construction on, so a client may connect before receiveLogin() is called and waits
// in the queue. receiveLogin() serves one client: it reads the pre-login, answers it, reads the
// login and closes the socket.
class FakeServer {
public:
    FakeServer() : fd_(test::listenOnLoopback(port_)) {}
    ~FakeServer() { ::close(fd_); }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }

    // The login of the first client, or nothing when none came in time.
    std::optional<Login> receiveLogin() const
    {
        // Ten seconds at most, so a driver that never connects gives an empty result instead of
        // hanging the test.
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, 10000) != 1)
            return std::nullopt;
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return std::nullopt;
        std::optional<Login> login;
        const auto preLogin = readPacket(client);
        // The client sends its login after it has the answer to its pre-login, so the answer must
        // go out before the second read.
        if (preLogin && preLogin->first == 0x12 && sendPreLoginAnswer(client)) {
            const auto login7 = readPacket(client);
            if (login7 && login7->first == 0x10)
                login = parseLogin(login7->second);
        }
        ::close(client);
        return login;
    }

private:
    // Loops because TCP may deliver a packet in pieces. The ten seconds apply to each piece, not
    // to the whole; a closed connection or an error gives false, and a size of 0 succeeds at once.
    static bool readAll(int fd, char* buffer, std::size_t size)
    {
        while (size > 0) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 10000) != 1)
                return false;
            const ssize_t n = ::read(fd, buffer, size);
            if (n <= 0)
                return false;
            buffer += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // A packet's type and its data after the 8-byte header.
    static std::optional<std::pair<int, std::string>> readPacket(int fd)
    {
        char header[8];
        if (!readAll(fd, header, sizeof header))
            return std::nullopt;
        // The length is big-endian and counts the header itself: bytes 0x00 0x1A mean 26, which
        // leaves 18 bytes of data. Below 8 the subtraction further down would wrap around.
        const std::size_t length = (static_cast<unsigned char>(header[2]) << 8) | static_cast<unsigned char>(header[3]);
        if (length < 8)
            return std::nullopt;
        std::string data(length - 8, '\0');
        if (!readAll(fd, data.data(), data.size()))
            return std::nullopt;
        return std::make_pair(static_cast<unsigned char>(header[0]), data);
    }

    // The server's pre-login: version 15.0 and no encryption at all.
    static bool sendPreLoginAnswer(int fd)
    {
        const unsigned char options[] = {0x00, 0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00, 0x01, 0xFF,
                                         0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
        // The fourth byte is the low half of the packet length, 8 + 18 = 26 here; the high half
        // before it stays 0, so the options must not outgrow 247 bytes.
        std::string packet = {0x04, 0x01, 0x00, static_cast<char>(8 + sizeof options), 0x00, 0x00, 0x01, 0x00};
        // Appended with an explicit size, as the zero bytes inside would end a C string.
        packet.append(reinterpret_cast<const char*>(options), sizeof options);
        return ::write(fd, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size());
    }

    // Little-endian, unlike the length in the packet header. at() throws on a login that is too
    // short, and the exception reaches the test through login.get().
    static std::uint16_t word(const std::string& data, std::size_t at)
    {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(data.at(at)) |
                                          (static_cast<unsigned char>(data.at(at + 1)) << 8));
    }

    // A UTF-16 field of LOGIN7 by the offset and length at `at`, each byte
    // first unscrambled when it is the password's.
    static std::string field(const std::string& data, std::size_t at, bool password = false)
    {
        // Offsets count from the start of the login data, which readPacket has already freed of
        // its packet header. Lengths count UTF-16 units, hence twice as many bytes.
        const std::size_t offset = word(data, at);
        const std::size_t chars = word(data, at + 2);
        std::string bytes = data.substr(offset, chars * 2);
        if (password)
            for (char& c : bytes) {
                // The client swaps the two halves of each byte and then XORs with 0xA5, so the XOR
                // is undone first: 0xB3 becomes 0x16, then 0x61, the letter "a".
                const auto x = static_cast<unsigned char>(c ^ 0xA5);
                c = static_cast<char>(((x & 0x0F) << 4) | (x >> 4));
            }
        std::u16string utf16;
        // Joins the bytes low half first; an odd byte left at the end is dropped.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            utf16 += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text::fromUtf16(utf16);
    }

    // The numbers are the places of the offset and length pairs in LOGIN7's fixed part; the
    // server's pair at 52 comes before the database's at 68, but Login wants them the other way
    // round.
    static Login parseLogin(const std::string& data)
    {
        return {field(data, 40), field(data, 44, true), field(data, 68), field(data, 52)};
    }

    // Must stay above `fd_`: its initialiser calls listenOnLoopback, which sets the port, and a
    // later `= 0` would wipe it out.
    int port_ = 0;
    int fd_ = -1;
};

struct LoginCase {
    const char* what;
    std::string user, password, database; // as the ADO string quotes them
    Login expected;
};

TEST(FreeTdsLogin, TheDriverReadsEachValueOfATranslatedStringAsItWasGiven)
{
    // The quotes belong to the ADO string and must not reach the server: "p;q}" in quotes arrives
    // as p;q}, and a quoted ;UID= stays part of the password instead of replacing the user.
    const LoginCase cases[] = {
        {"plain", "sa", "secret", "Acts", {"sa", "secret", "Acts", "127.0.0.1"}},
        {"a closing brace", "sa", "a}b", "Acts", {"sa", "a}b", "Acts", "127.0.0.1"}},
        {"a semicolon and a brace at the end", "sa", "\"p;q}\"", "Acts", {"sa", "p;q}", "Acts", "127.0.0.1"}},
        {"an opening brace first", "sa", "\"{z\"", "Acts", {"sa", "{z", "Acts", "127.0.0.1"}},
        {"blanks and Cyrillic", "\" Иванов \"", "\"x;y\"", "\"Акты; 2021\"", {" Иванов ", "x;y", "Акты; 2021", "127.0.0.1"}},
        {"a key in a braced value", "sa", "\"a;UID=evil\"", "Acts", {"sa", "a;UID=evil", "Acts", "127.0.0.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        const std::string ado = "Provider=SQLOLEDB.1;Data Source=127.0.0.1," + std::to_string(server.port()) +
                                ";Initial Catalog=" + c.database + ";User ID=" + c.user + ";Password=" + c.password;
        // Runs beside connect(), which needs the listener's answer to get as far as the login. The
        // future is declared after `server`, so on an early exit it is waited for before the
        // listener closes.
        auto login = std::async(std::launch::async, [&server] { return server.receiveLogin(); });
        auto connection = db::odbcConnection(db::translateAdoConnectionString(ado));
        EXPECT_THROW(connection->connect(), db::DbError); // the listener hangs up after the login
        const auto got = login.get();
        // Stops the test here, since the lines below dereference the result.
        ASSERT_TRUE(got) << "no login came";
        EXPECT_EQ(got->user, c.expected.user);
        EXPECT_EQ(got->password, c.expected.password);
        EXPECT_EQ(got->database, c.expected.database);
        EXPECT_EQ(got->server, c.expected.server);
    }
}

} // namespace
