/*
 * Creates test databases and runs the outside programs this needs. A Firebird database is a file
 * copy of a template, which scripts/mkdb builds once per kind and process; a PostgreSQL database
 * is created and filled through psql. Both ways go through runCommand, which reports a failed
 * program in its result, and the callers turn that into an exception carrying the program's
 * output.
 */
#include "FirebirdDb.h"

#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program; it hands the child this process's
// environment.
extern char** environ;

namespace quorin::test {

namespace {

// Template databases of this process, one per kind, made on first use.
class Templates {
public:
    std::filesystem::path get(const std::string& kind)
    {
        // Held while mkdb runs, so a second thread asking for the same kind waits for the finished
        // template instead of building it again.
        std::lock_guard lock(mutex_);
        if (auto it = made_.find(kind); it != made_.end())
            return it->second;
        // Made on first need and kept by the static instance, so the templates last until the
        // process ends.
        if (!dir_)
            dir_ = std::make_unique<TempDir>();
        const auto path = *dir_ / (kind + ".fdb");
        const auto result = runCommand({(sourceDir() / "scripts" / "mkdb").string(), kind, path.string()});
        if (result.exitCode != 0)
            throw std::runtime_error("scripts/mkdb " + kind + " failed:\n" + result.output);
        // Recorded only after success; after a failure the next call runs the script again.
        made_.emplace(kind, path);
        return path;
    }

private:
    std::mutex mutex_;
    std::unique_ptr<TempDir> dir_;
    std::map<std::string, std::filesystem::path> made_;
};

Templates& templates()
{
    static Templates instance;
    return instance;
}

void createFromTemplate(const std::string& kind, const std::filesystem::path& path)
{
    const auto source = templates().get(kind);
    std::error_code ec;
    // symlink_status does not follow links, so even a link that points nowhere counts as taken. A
    // missing path is no error here and goes on to the copy.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        throw std::runtime_error("cannot create the " + kind + " database: " + path.string() + " already exists");
    // With no options copy_file refuses to overwrite, which also covers a file that appears after
    // the check above.
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::none);
}

} // namespace

void createExpertiseDb(const std::filesystem::path& path)
{
    createFromTemplate("expertise", path);
}

void createCentralDb(const std::filesystem::path& path)
{
    createFromTemplate("central", path);
}

void loadPgScript(const std::string& conninfo, const std::filesystem::path& relativeSqlPath)
{
    const auto file = sourceDir() / relativeSqlPath;
    // The connection text goes as one argument and never into a message: it may hold a password.
    // The scripts are UTF-8 whatever the locale of the test run.
    const auto result = runCommand({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "--single-transaction",
                                    "-d", conninfo, "-c", "\\encoding UTF8", "-f", file.string()});
    if (result.exitCode != 0)
        throw std::runtime_error("loading " + relativeSqlPath.string() + " failed:\n" + result.output);
}

std::string createPgDatabase(const std::string& prefix, const std::filesystem::path& relativeSqlPath)
{
    std::random_device rd;
    const std::string name = prefix + "_" + std::to_string(rd() % 1000000000);
    // Kept apart from loading the script, because PostgreSQL does not allow CREATE DATABASE inside
    // a transaction block.
    const auto created = runCommand({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", pgConnInfo(), "-c",
                                     "CREATE DATABASE " + name});
    if (created.exitCode != 0)
        throw std::runtime_error("creating the database " + name + " failed:\n" + created.output);
    loadPgScript(pgConnInfo() + " dbname=" + name, relativeSqlPath);
    return name;
}

CommandResult runCommand(const std::vector<std::string>& args)
{
    if (args.empty())
        throw std::invalid_argument("runCommand: no program given");

    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2 as
    // 1 and 2 lose that flag and stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("runCommand: pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty standard input makes a program that asks for something, such as a password, get end
    // of file instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

    // The pointers refer to the strings in args, which outlive the spawn call; the list must end
    // in a null pointer.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its writing end, or the read loop below would never see end of file.
    close(pipeFds[1]);

    CommandResult result;
    // posix_spawnp returns its error instead of setting errno. The exit code keeps its initial -1,
    // so callers treat this like any failed run.
    if (spawnError != 0) {
        close(pipeFds[0]);
        result.output = "cannot run " + args[0] + ": " + std::strerror(spawnError);
        return result;
    }

    char buffer[4096];
    for (;;) {
        // The output is drained before waiting: a child that fills the pipe would block, and
        // waiting for it first would never end.
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipeFds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("runCommand: waiting for " + args[0] + ": " + std::strerror(errno));
    }
    // A program ended by a signal has no exit code and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace quorin::test
