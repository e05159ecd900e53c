// The edition of the game. Only the behaviour of this edition exists; the
// flag is set at start-up and never cleared.
#pragma once

extern bool PORTALS_VERSION;
