// The program entry: arguments and the command line are not read.
#include "belmark/real_main.h"

int main() { return real_main(); }
