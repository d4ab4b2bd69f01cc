// The launcher's watchdog: a thread that ends the whole process when the phase the launcher is in
// (loading the saved game, reading the disc, loading the game module, a run, saving) makes no
// progress for too long, so that nothing a user can have on disk keeps it waiting for ever.
#pragma once

namespace lwatch {

// Starts the thread once; phases entered afterwards are watched.
void Start();
// Watches a phase from now: the process ends (status LAUNCHER_STUCK, after a report naming
// `phase`) when no Progress() comes within `seconds`. `phase` must outlive the phase.
void Enter(const char* phase, double seconds);
void Progress();
// Nothing is watched until the next Enter.
void Leave();

}  // namespace lwatch
