// lumivar serve runs in a program of its own beside lumivar, so that the
// other subcommands never load the HTTP server and the TLS libraries it
// brings: lumivar checks the command line, then hands it over to the server
// program, which takes the place of the lumivar process (same process,
// standard streams and signals).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace NServeHandover {

// Whether this build has the server program; without it the subcommand is
// not offered.
bool Available();

// Starts the server program in place of this process with the same
// `arguments` (the program's name first). Returns only when it cannot,
// with the exit status, the reason written to `err`.
int HandOver(const std::vector<std::string>& arguments, std::ostream& err);

}  // namespace NServeHandover
