// Writes the session file over and over, alternating two sessions, until it is killed. Prints one
// line once it is writing.
#include "SessionSets.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: session_save_loop PATH\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const SavedSession sets[2] = {SessionSet(0), SessionSet(1)};
    std::puts("saving");
    std::fflush(stdout);
    for (size_t i = 0;; ++i)
        WriteSession(path, sets[i % 2]);
}
