/*
 * Counts a process's threads by the name in their comm files; Count and Describe each take a fresh
 * reading through Read, so two calls may differ.
 */
#include "tests/support/TaskNames.h"

#include <filesystem>
#include <fstream>
#include <system_error>

std::map<std::string, int> TaskNames::Read(pid_t pid) {
  std::map<std::string, int> names;
  const std::string tasks =
      "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/task";
  // With an error code, opening the folder of a process that is gone gives an empty map instead of
  // an exception.
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    // A thread that ends meanwhile leaves no file to read: it is not counted.
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) ++names[name];
  }
  return names;
}

// Linux keeps 15 characters of a thread name, so a longer name finds nothing.
int TaskNames::Count(const std::string& name, pid_t pid) {
  const std::map<std::string, int> names = Read(pid);
  const auto found = names.find(name);
  return found == names.end() ? 0 : found->second;
}

std::string TaskNames::Describe(pid_t pid) {
  std::string s;
  for (const auto& [name, count] : Read(pid)) s += name + " x" + std::to_string(count) + "; ";
  return s;
}
