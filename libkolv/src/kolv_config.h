// The board library's exported values: grid and cell sizes, animation times
// and tuning values. The three that the game changes at run time
// (KOLV_FALL_TIME, KOLV_SWITCH_TIME, KOLV_ACTIVE_TASKS_COUNT) are variables;
// the rest are constants.
#pragma once

// The board grid: columns and rows of every level.
constexpr int KOLV_SIZE_X = 17;
constexpr int KOLV_SIZE_Y = 12;

// A cell of the play board, in points.
constexpr float KOLV_CELL_W = 54.0f;
constexpr float KOLV_CELL_H = 54.0f;
// A cell of the editor board, in points.
constexpr float KOLV_ED_CELL_W = 54.0f;
constexpr float KOLV_ED_CELL_H = 54.0f;

// Seconds a ball takes to fall one cell straight down (a diagonal step takes
// twice as long). The slow-motion key changes it.
extern float KOLV_FALL_TIME;
// Seconds a swap takes one way. The slow-motion key changes it.
extern float KOLV_SWITCH_TIME;
// Number of task slots. The task manager sizes its slots with the value this
// has when it is created; the game raises it to 5 before that.
extern unsigned KOLV_ACTIVE_TASKS_COUNT;

// Life of the placeholder left by a removed ball, in seconds.
constexpr float KOLV_GHOST_TIME = 0.6f;
// Delay between two balls leaving the same emitter, in seconds.
constexpr float KOLV_EMITTER_FALL_DELAY = 0.125f;
// Place a bonus ball on the group's cell nearest to the last turn cell
// instead of on the last turn cell itself.
constexpr bool KOLV_FIND_BONUS_CELL = false;

// Seconds without a swap before a turn is shown as a hint.
constexpr float HINT_TIME = 8.0f;
// Seconds without a swap before the board checks that a turn is left.
constexpr float CHECK_TURNS_TIME = 2.0f;
// Seconds between two growths of the vine in a timer level.
constexpr float KOLV_VINE_GROW_TIME = 5.0f;

// Size of the hidden picture of an artifact, in points.
constexpr float KOLV_HIDDEN_ARTIFACT_WIDTH = 216.0f;
constexpr float KOLV_HIDDEN_ARTIFACT_HEIGHT = 216.0f;

// Plates left on the board at or below which they are highlighted.
constexpr unsigned KOLV_PLATES_COUNT_HL = 5;
// Seconds of play between two highlights of the artifact's parts.
constexpr float KOLV_ARTIFACT_HIGHLIGHT_THESHOLD = 20.0f;
