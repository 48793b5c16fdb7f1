#pragma once

#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

#include <array>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quorin::common {

// What a small reference table answered, kept by the question: a run asks
// tables of a few hundred rows per case and per stay, thousands of times, and
// nothing changes them while it runs.
//
// The question is the values of the statement's parameters, named where the
// answers are declared, and the statement is set from the question alone: a
// key that left out a value the answer depends on would give a stale answer
// without a word. A statement with a parameter the names do not cover is a
// DbError at its first question. A value that is a list sets the parameters
// of its name numbered from 1 (criterion1, criterion2 ...), one per element:
// a statement that takes a list has its text made for the list's length.
template <typename Answer, typename... Values>
class KeptAnswers {
public:
    using Question = std::tuple<Values...>;
    using Names = std::array<const char*, sizeof...(Values)>;

    explicit KeptAnswers(const Names& names) : names_(names)
    {
        for (std::size_t i = 0; i < names_.size(); ++i)
            for (std::size_t j = i + 1; j < names_.size(); ++j)
                if (std::string_view(names_[i]) == names_[j])
                    throw std::logic_error("KeptAnswers: parameter " + std::string(names_[i]) + " named twice");
    }

    // The answer kept for the question; the first time, what `read` reads
    // from the statement `prepare` gives (made anew, or kept and set before)
    // once the question has set its parameters.
    template <typename Prepare, typename Read>
    const Answer& operator()(const Question& question, Prepare&& prepare, Read&& read)
    {
        auto found = answers_.find(question);
        if (found == answers_.end()) {
            decltype(auto) statement = prepare();
            setParameters(statement, question);
            found = answers_.emplace(question, read(statement)).first;
        }
        return found->second;
    }

private:
    // Each name is the statement's (set() refuses another) and no two are
    // the same: as many as its parameters, they are all of them.
    void setParameters(db::Statement& statement, const Question& question) const
    {
        const std::size_t count =
            std::apply([](const auto&... value) { return (std::size_t{0} + ... + parameterCount(value)); }, question);
        if (statement.paramNames().size() != count)
            throw db::DbError(statement.step(), statement.sql(),
                              "параметры запроса не совпадают с вопросом к справочнику");
        std::size_t i = 0;
        std::apply([&](const auto&... value) { (set(statement, names_[i++], value), ...); }, question);
    }

    template <typename T>
    static std::size_t parameterCount(const T&) { return 1; }
    template <typename T>
    static std::size_t parameterCount(const std::vector<T>& list) { return list.size(); }

    template <typename T>
    static void set(db::Statement& statement, const char* name, const T& value) { statement.set(name, value); }
    template <typename T>
    static void set(db::Statement& statement, const char* name, const std::vector<T>& list)
    {
        for (std::size_t k = 0; k < list.size(); ++k)
            statement.set(std::string(name) + std::to_string(k + 1), list[k]);
    }

    Names names_;
    std::map<Question, Answer> answers_;
};

} // namespace quorin::common
