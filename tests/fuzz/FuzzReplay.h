#pragma once

// Runs a fuzz entry without libFuzzer: over the files (or folders of files)
// named on the command line; or else ("--corpus DIR" or no arguments) over
// that corpus folder, the built-in seeds and a fixed series of mutations of
// them, so every test run tries the same inputs. "--write-seeds DIR" writes
// the seeds as a starting corpus for libFuzzer.
#include <QByteArray>
#include <QList>
#include <QStringList>

namespace fuzzreplay {

struct Plan {
    QList<QByteArray> seeds;
    // Run once each after the seeds, never mutated nor written as seeds:
    // inputs far past libFuzzer's size whose work must stay linear.
    QList<QByteArray> largeSeeds;
    QList<QByteArray> tokens;     // inserted by the mutations
    QStringList corpusFolders;    // replayed whole when no arguments are given
    int mutationsPerSeed = 3000;
    int maxSize = 8192;           // a mutant grown beyond this starts again
};

int replayMain(int argc, char **argv, const Plan &plan);

} // namespace fuzzreplay
