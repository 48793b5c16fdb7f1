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

// A value of a question under the name of the statement's parameter it sets.
template <typename T>
struct Named {
    const char* name;
    const T& value;
};

template <typename T>
Named<T> named(const char* name, const T& value)
{
    return {name, value};
}

// What a small reference table answered, kept by the question: a run asks
// tables of a few hundred rows per case and per stay, thousands of times, and
// nothing changes them while it runs.
//
// The question is a small struct of the statement's parameter values, kept
// and compared whole (operator<=>), whose parameters() names each value where
// it takes it (named("lpu", lpu), ...): two values of one type cannot change
// places unseen. The statement is set from the question alone: a key that
// left out a value the answer depends on would give a stale answer without a
// word. A statement with a parameter the names do not cover is a DbError at
// its first question, and a name given twice a logic_error. A value that is
// a list sets the parameters of its name numbered from 1 (criterion1,
// criterion2 ...), one per element: a statement that takes a list has its
// text made for the list's length.
template <typename Answer, typename Question>
class KeptAnswers {
public:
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
    static void setParameters(db::Statement& statement, const Question& question)
    {
        std::apply(
            [&statement](const auto&... parameter) {
                const std::array<std::string_view, sizeof...(parameter)> names{parameter.name...};
                for (std::size_t i = 0; i < names.size(); ++i)
                    for (std::size_t j = i + 1; j < names.size(); ++j)
                        if (names[i] == names[j])
                            throw std::logic_error("KeptAnswers: parameter " + std::string(names[i]) +
                                                   " named twice");
                if (statement.paramNames().size() != (std::size_t{0} + ... + parameterCount(parameter.value)))
                    throw db::DbError(statement.step(), statement.sql(),
                                      "параметры запроса не совпадают с вопросом к справочнику");
                (set(statement, parameter.name, parameter.value), ...);
            },
            question.parameters());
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

    std::map<Question, Answer> answers_;
};

} // namespace quorin::common
