// The launcher's save worker (docs/save-worker.md): the state machine behind the save worker
// record in the shared block. The game writes a request (code, then number); the worker takes it
// when the number changes, saves or loads the saved game (launcher/save.h) on its own thread and
// answers in the record. Its visible steps happen at vertical blanks, so a save shows "saving"
// for the same 30 frames in every run of the virtual clock.
#pragma once
#include <cstdint>
#include <string>

struct LauncherBlock;

// Text ids of the launcher's own messages (message id 5, label 312).
constexpr int32_t LSWORK_MESSAGE_ID = 5;
constexpr int32_t LSWORK_TEXT_DAMAGED = 1818;     // the saved game was damaged and not loaded
constexpr int32_t LSWORK_TEXT_SAVE_FAILED = 1832;  // the game could not be saved
constexpr int32_t LSWORK_LABEL = 312;
constexpr uint32_t LSWORK_SAVE_FRAMES = 30;
constexpr uint32_t LSWORK_LOAD_FRAMES = 10;

// Sets up the record (its mutex, an idle state stack, slot 0, ready) and the message queue's
// mutex, and starts the worker for the save folder `saveDir` (empty: every save fails).
void LSWORK_Start(LauncherBlock* block, const std::string& saveDir);
// Stops the worker (waiting for a write in progress) and takes its vblank listener away.
void LSWORK_Stop();
// The worker's step at a vertical blank (also called by tests in place of the display).
void LSWORK_Tick();
// Queues a message of the launcher for the game to show (false when the queue holds 8).
bool LSWORK_QueueMessage(LauncherBlock* block, int32_t id, int32_t textId, int32_t labelId);
// Lines "save worker: ..." are printed unless quiet.
void LSWORK_SetQuiet(bool quiet);
