#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrio {

enum class TAttachment { Child, GroupLeader, Detached };

// Starts program (a bare name is looked up on PATH) with arguments, without a terminal:
// stdin, stdout and stderr on /dev/null, the caller's environment and folder, and no other
// descriptor of ours. A Child is returned by its pid for the caller to reap; a GroupLeader is a
// Child that leads a process group of its own, in place before the program runs, so that the caller
// can end it with all it started; a Detached program belongs to no one here (0 is returned). EOSError with errno, naming the program, when it
// cannot start.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   TAttachment attachment);

// Waits for the child to end and collects it; its wait status.
int Reap(pid_t child);

} // namespace kestrio
