/*
 * Works out which words may stand where the last word of a command line is being typed.
 * CompleteWords walks the earlier words to find the command in force, an option still waiting for
 * its value, and the positionals already given. It then gathers option names, command names or the
 * values its caller supplies, and keeps those that begin with the typed text. AddCompleteCommand
 * wraps this in a hidden command that prints one candidate a line.
 */
#include "command_line/completion.h"

#include <cstdio>

namespace command_line {
namespace {

constexpr const char* kCompleteCommand = "complete";

bool StartsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix compares unequal, and an empty prefix matches everything, so
    // an empty last word keeps all candidates.
    return text.compare(0, prefix.size(), prefix) == 0;
}

const CLI::App* FindCommand(const CLI::App& app, const std::string& name) {
    // The empty filter asks for all subcommands; without an argument CLI11 would give only those
    // parsed on the current line.
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->get_name() == name && command->get_name() != kCompleteCommand)
            return command;
    return nullptr;
}

// The option of command that word names, when it takes a value.
const CLI::Option* ValueOption(const CLI::App& command, const std::string& word) {
    // Flags expect no value and are passed over, so the word after a flag is still read as a
    // command or positional.
    for (const CLI::Option* option : command.get_options())
        if (!option->get_positional() && option->get_expected_min() > 0 && option->check_name(word))
            return option;
    return nullptr;
}

std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    return names;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // An empty group marks a hidden command, which is not offered.
    for (const CLI::App* command : app.get_subcommands({}))
        if (!command->get_group().empty())
            names.push_back(command->get_name());
    return names;
}

// The positional that the n-th positional word fills; the last one takes what is left when it
// takes many.
std::string PositionalName(const CLI::App& command, size_t n) {
    std::string last;
    size_t seen = 0;
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional())
            continue;
        last = option->get_name();
        // n counts from 0. With ADAPTER as the only positional, n = 0 gives its name and n = 1
        // falls through to the empty result.
        if (seen++ == n)
            return last;
        if (option->get_items_expected_max() > 1)
            return last;
    }
    return {};
}

} // namespace

std::vector<std::string> CompleteWords(const CLI::App& app, const std::vector<std::string>& words,
                                       const ValueCompleter& values) {
    const std::string typed = words.empty() ? std::string() : words.back();
    const CLI::App* scope = &app;
    CompletionPlace place;
    std::string pendingOption;
    // The last word is left out, as it is the one being completed. For "diag", "--tests", "link",
    // "" the scope becomes diag, "link" is consumed as the option's value, and the empty word is
    // completed as the first positional.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string& word = words[i];
        if (!pendingOption.empty()) {
            pendingOption.clear();
            continue;
        }
        if (StartsWith(word, "-")) {
            if (word.find('=') == std::string::npos && ValueOption(*scope, word))
                pendingOption = word;
            continue;
        }
        if (const CLI::App* command = FindCommand(*scope, word)) {
            scope = command;
            // Positionals are counted per command, so words seen before this one must not shift
            // its own.
            place.positionalsBefore.clear();
            continue;
        }
        place.positionalsBefore.push_back(word);
    }
    place.command = scope == &app ? nullptr : scope;
    place.typed = typed;
    std::vector<std::string> candidates;
    // Still pending after the loop means that the typed word is the option's value; this is tested
    // first, so a value starting with "-" is not taken for an option name.
    if (!pendingOption.empty()) {
        place.option = pendingOption;
        candidates = values(place);
    } else if (StartsWith(typed, "-")) {
        candidates = OptionNames(*scope);
    } else {
        candidates = CommandNames(*scope);
        place.positional = PositionalName(*scope, place.positionalsBefore.size());
        if (!place.positional.empty()) {
            const auto more = values(place);
            candidates.insert(candidates.end(), more.begin(), more.end());
        }
    }
    std::vector<std::string> matching;
    for (const std::string& candidate : candidates)
        if (StartsWith(candidate, typed))
            matching.push_back(candidate);
    return matching;
}

void AddCompleteCommand(CLI::App& app, ValueCompleter values, int& exitCode) {
    auto* complete = app.add_subcommand(kCompleteCommand, "the words that may follow WORDS");
    complete->group(""); // hidden: the shell's completion asks it, not a user
    // Parsing stops at the first word this command does not know, and the rest is kept for
    // remaining() instead of being an error.
    complete->prefix_command();
    complete->allow_extras();
    complete->callback([&app, complete, values = std::move(values), &exitCode] {
        // The line as typed, the program's name first: a word after it that looks like an
        // option ("--help") is passed through as a word rather than acted on.
        std::vector<std::string> words = complete->remaining();
        if (!words.empty())
            words.erase(words.begin());
        for (const std::string& word : CompleteWords(app, words, values))
            std::printf("%s\n", word.c_str());
        exitCode = 0;
    });
}

} // namespace command_line
