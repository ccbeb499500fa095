// The windows run in a program of their own, installed beside this one: a headless replay then
// never loads the GUI libraries, whose loading and binding took about a third of its start-up.
#pragma once

#include <ostream>
#include <string>

namespace vantrel {

// The path of `name` in the directory that holds the running program.
std::string SiblingProgramPath(const std::string& name);

// Replaces this process with the program `name` beside this one, handing it `argv` unchanged
// (the same process, so the same id, signals and standard streams). Returns only when that
// program cannot be started: then it has written why to `errors`, and the result is the exit
// status to end with.
int ReplaceWithSiblingProgram(const std::string& name, char** argv, std::ostream& errors);

}  // namespace vantrel
