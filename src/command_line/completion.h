// Shell completion answered by the program itself, so that it never disagrees with what the
// program accepts: the hidden command "complete PROGRAM WORD..." prints the words that may
// stand where the last WORD is being typed, one a line.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace command_line {

// Where the word being typed stands: the command chosen (or nullptr before one is), the option
// it is the value of, or else the name of the positional argument it fills.
struct CompletionPlace {
    const CLI::App* command = nullptr;
    std::string option;                         // "--tests"
    std::string positional;                     // "ADAPTER"
    std::vector<std::string> positionalsBefore; // the positional words typed before it
    std::string typed;                          // what is typed of the word so far
};

// The words a value may take at that place; the caller keeps those that start with what is typed.
using ValueCompleter = std::function<std::vector<std::string>(const CompletionPlace& place)>;

// The candidates for the last of words (the words after the program's name).
std::vector<std::string> CompleteWords(const CLI::App& app, const std::vector<std::string>& words,
                                       const ValueCompleter& values);

// Adds the hidden "complete" command that prints CompleteWords.
void AddCompleteCommand(CLI::App& app, ValueCompleter values, int& exitCode);

} // namespace command_line
