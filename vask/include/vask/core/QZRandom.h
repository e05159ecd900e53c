// Random numbers.
//
// The engine generator (QZRandI, QZRandF, ShuffleArray) is our own and gives
// the same numbers on every machine: its whole state is one unsigned 32-bit
// number, read with QZSeed and set with QZSrand, so a saved state replays the
// same draws (a saved jigsaw deal). Each draw adds 0x6D2B79F5 to the state
// and mixes the new state into the 32-bit output:
//     z = state; z = (z ^ z >> 15) * (z | 1);
//     z ^= z + (z ^ z >> 7) * (z | 61); output = z ^ z >> 14
// Every state is valid, 0 included, and the states repeat only after 2^32
// draws. Until QZSrand is called the state comes from the system's entropy
// source, once per process.
//
// The "process standard generator" (QZStdRand) is the one the board uses
// for its bag draws, fall sides and hints. It is the C library's rand()
// unless a test installs a source of its own.
#pragma once

#include <cstdint>
#include <functional>

class QZArray;

// A whole number from a to b, both included (a > b: the bounds are swapped).
int QZRandI(int a, int b);
// A real number from a up to b (b itself not reached).
float QZRandF(float a, float b);
// The generator's state.
uint32_t QZSeed();
// Sets the generator's state.
void QZSrand(uint32_t state);
// Shuffles the array in place (Fisher-Yates with QZRandI). None does nothing.
void ShuffleArray(QZArray* array);

// The process standard generator: 0 .. RAND_MAX, like rand().
int QZStdRand();
// Replaces the source of QZStdRand (none restores rand()); returns the old one.
std::function<int()> QZSetStdRandSource(std::function<int()> source);
