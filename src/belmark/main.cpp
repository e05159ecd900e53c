// The program entry: arguments and the command line are not read.
#include <malloc.h>

#include "belmark/real_main.h"

int main() {
    // Pictures and frames are blocks of megabytes: each gets a mapping of its
    // own, so a picture let go of at a scene change goes back to the system
    // at once. (Left to itself, the C library raises this threshold after
    // the first such block is freed and keeps later ones in a heap it
    // seldom gives back.)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return real_main();
}
