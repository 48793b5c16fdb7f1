#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::budget {

// The budget registers of a forming run and the package's workbooks they
// replace: sfakt, profils and sreestr of the hospital type. The registers are
// written aside, in the registry folder's work folder "temp", and take the
// place of the package's workbooks only at the run's normal end; an end
// before the run's registry is kept deletes them and leaves the package's
// workbooks as they were, or puts them back. A package folder thus never
// holds a register of a registry the run removed in place of the hospital's
// invoice. From install() on, a note beside the workbooks set aside says what
// moved, so that a run killed before its end loses nothing: the next budget
// run in the folder puts it right (leftIn).
class RegisterFiles {
public:
    // The register stage begins, in the registry folder, for hospital type
    // `typeDigit`, for the run's registry `repn`.
    void begin(const std::filesystem::path& folder, std::string typeDigit, std::int32_t repn);

    // Where the register `name` is written while the run goes; its folder is
    // made.
    std::filesystem::path draft(const std::string& name) const;
    // The register `name` is written at draft(name).
    void written(const std::string& name);

    // The normal end, before the archive: the package's workbooks of the
    // registers written (whatever the case of their letters) go aside, the
    // registers take their place. An error is thrown as it comes; the early
    // end that follows undoes what moved.
    void install();
    // An installed register, or a package's workbook no register replaced,
    // moved (into the archive); the note follows it.
    void moved(const std::filesystem::path& from, const std::filesystem::path& to);
    // The run's registry is kept: the package's workbooks put aside go.
    void finish() noexcept;

    // An early end: the registers written go, wherever they are; the
    // package's workbooks come back where install() took them from. What
    // the act's removal line says of them; empty when the stage never began.
    std::string undo() noexcept;

    // What formings killed between install() and their end left in the
    // registry folder, one for each, to be undone (their registry is gone) or
    // finished (it was kept); a note that cannot be read is left alone.
    static std::vector<RegisterFiles> leftIn(const std::filesystem::path& folder);
    std::int32_t repn() const { return repn_; }

private:
    struct Register {
        std::string name;
        std::filesystem::path path; // where it lies now
    };
    struct Aside {
        std::filesystem::path from; // its place in the package
        std::filesystem::path path; // where it waits
        bool archived = false;      // no register replaced it: the archive took it, and keeps it
    };

    std::filesystem::path temp() const;
    std::filesystem::path asideFolder() const;
    std::filesystem::path notePath() const;
    void writeNote(const std::vector<Aside>& aside, const std::vector<Register>& registers) const;
    void removeWorkFolders() const noexcept;

    bool begun_ = false;
    std::filesystem::path folder_;
    std::string typeDigit_;
    std::int32_t repn_ = 0;
    std::vector<Register> registers_;
    std::vector<Aside> aside_;
};

} // namespace quorin::budget
