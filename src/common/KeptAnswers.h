#pragma once

#include <map>

namespace quorin::common {

// What a small reference table answered, kept by the question: a run asks
// tables of a few hundred rows per case and per stay, thousands of times, and
// nothing changes them while it runs.
template <typename Question, typename Answer>
class KeptAnswers {
public:
    // The answer kept for the question, or what `ask` gives the first time.
    template <typename Ask>
    const Answer& operator()(const Question& question, Ask&& ask)
    {
        auto found = answers_.find(question);
        if (found == answers_.end())
            found = answers_.emplace(question, ask()).first;
        return found->second;
    }

private:
    std::map<Question, Answer> answers_;
};

} // namespace quorin::common
