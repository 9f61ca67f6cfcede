#pragma once

namespace lumora2 {

// The web server's one-shot Ctrl+C: the first SIGINT puts the previous
// handler (Python's) back and writes one byte to `wake_fd`, which the server
// thread reads to stop; the next SIGINT reaches Python as usual.
// Returns false (and installs nothing) while another server holds it.
bool InstallSigintStop(int wake_fd);

// Installs ours again for the running server when something else (Python
// at its exit) has replaced it; the handler it finds becomes the previous one.
void RearmSigintStop();

// Puts the previous handler back if ours is still installed.
void RemoveSigintStop();

}  // namespace lumora2
