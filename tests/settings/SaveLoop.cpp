// Saves the settings as the connect button does, over and over, alternating two sets, until it
// is killed. Prints one line once it is saving.
#include "SaveSets.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_save_loop PATH\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // The first conversion fills the code page tables; the kills should find saves, not that.
    ReadStoredSettings(path);
    std::puts("saving");
    std::fflush(stdout);
    for (size_t i = 0;; ++i)
        WriteStoredSettings(path, SaveSets[i % SaveSets.size()]);
}
