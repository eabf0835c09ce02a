// Process entry of the game.
#include "lib/platform/exitfunc.h"

int main() {
    EXITFUNC_runall();
    return 0;
}
