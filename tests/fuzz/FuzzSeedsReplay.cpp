// Runs a fuzz entry that brings its own seeds and tokens without libFuzzer
// (FuzzReplay.h).
#include "FuzzReplay.h"

// Given by each such fuzz entry: inputs to start from and tokens worth inserting.
const QList<QByteArray> &fuzzSeeds();
const QList<QByteArray> &fuzzTokens();

int main(int argc, char **argv)
{
    fuzzreplay::Plan plan;
    plan.seeds = fuzzSeeds();
    plan.tokens = fuzzTokens();
    return fuzzreplay::replayMain(argc, argv, plan);
}
