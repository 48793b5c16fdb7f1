/*
 * Answers who runs the process and where, from the environment, the password database and the host
 * name. isDomainUser() calls getTokenAccount(), which looks up the effective user and has
 * accountFromLogin() split the login into name and domain. No result is cached, so each call asks
 * the system again.
 */
#include "platform/os/Account.h"

#include "platform/text/Case.h"
#include "platform/text/Trim.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quorin::os {

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return std::filesystem::current_path();
}

std::string computerName()
{
    char buffer[256] = {};
    // Leaving out the last byte, which is zeroed, keeps the string terminated even if a long name
    // is cut.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    std::string name(buffer);
    return name.substr(0, name.find('.'));
}

Account accountFromLogin(std::string_view login, std::string_view userDomainEnv)
{
    if (const auto slash = login.find('\\'); slash != std::string_view::npos)
        return {std::string(login.substr(slash + 1)), std::string(login.substr(0, slash))};
    if (const auto at = login.rfind('@'); at != std::string_view::npos) {
        const std::string_view realm = login.substr(at + 1);
        return {std::string(login.substr(0, at)), std::string(realm.substr(0, realm.find('.')))};
    }
    return {std::string(login), std::string(userDomainEnv)};
}

std::optional<Account> getTokenAccount()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() returns -1 when it has no limit to give. The strings of `entry` lie in this
    // buffer, so it must outlive their use below.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    const char* userDomain = std::getenv("USERDOMAIN");
    return accountFromLogin(found->pw_name, userDomain ? userDomain : "");
}

bool isDomainUser(std::string_view domain)
{
    const auto account = getTokenAccount();
    return account && text::equalsIgnoringAsciiCase(text::trimmed(account->domain), domain);
}

} // namespace quorin::os
