#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Who runs the program and on which computer.
namespace quorin::os {

// The computer's name: the host name up to its first "." (callers upper-case it).
std::string computerName();

struct Account {
    std::string name;
    std::string domain; // empty for a local account
};

// Splits the login name of a domain account as winbind ("OMS\user") or sssd
// ("user@oms", "user@oms.local") write it; the domain is the part before "\",
// or the first label after "@". A plain name takes its domain from
// `userDomainEnv` (USERDOMAIN), and has none when that is empty too.
Account accountFromLogin(std::string_view login, std::string_view userDomainEnv);

// The account the process runs as; nullopt when the user cannot be looked up.
std::optional<Account> getTokenAccount();

// The home folder of the user the process runs as: $HOME, else the account's,
// else the current folder.
std::filesystem::path homeFolder();

// True when the account's domain, trimmed, is `domain` (compared without regard
// to ASCII case); false when the account cannot be looked up.
bool isDomainUser(std::string_view domain);

} // namespace quorin::os
