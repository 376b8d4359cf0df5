// Runs the RTF fuzz entry without libFuzzer (FuzzReplay.h).
#include "FuzzReplay.h"

// Hands replayMain a plan that keeps the default mutationsPerSeed and maxSize, so without file
// arguments the three seeds bring 3 x 3000 = 9000 further runs, each of at most 8192 bytes.
int main(int argc, char **argv)
{
    fuzzreplay::Plan plan;
    plan.seeds = {
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0\n{\\fonttbl\\f0\\fnil\\fcharset0 DejaVu Sans;}\n"
        "{\\colortbl;\\red255\\green0\\blue0;}\n\\pard\\qc\\li360\\fi-180 \\f0\\fs24\\b\\i\\ul\\cf1\\cb1 Hello "
        "\\u8364 \\tab x\\line y\\par\n\\pard\\qr z}",
        "{\\rtf1\\ansi\\cocoartf2639{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica-Bold;}"
        "{\\colortbl;\\red255\\green255\\blue255;}{\\*\\expandedcolortbl;;}\\pard\\pardirnatural"
        "\\partightenfactor0\\f0\\fs24 \\cf0 Caf\\'e9\\\nline{\\*\\x skip}\\uc2\\u-10179??\\u-8704??}",
        "{\\rtf1{\\info{\\title t}}{\\stylesheet{\\s0 Normal;}}\\plain\\ulnone{\\pict\\bin4 {{{{}x}",
    };
    // Inserted whole, these give mutants unbalanced braces, cut-off escapes and oversized or
    // negative numbers that single-byte changes would seldom spell.
    plan.tokens = {"{", "}", "\\", "\\'", "\\u-1", "\\par ", "\\fs9999999999",
                   "\\*", "\\bin9 ", "{\\fonttbl", "{\\colortbl;", "\\uc9", ";", "\\f-1"};
    return fuzzreplay::replayMain(argc, argv, plan);
}
