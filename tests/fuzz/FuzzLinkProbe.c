/* Instrumented as the engine library of a fuzz build: its memory reads,
 * arithmetic and branches call into the sanitizers' runtimes and the
 * coverage counters, which only the fuzz program brings. */
int fuzz_link_probe(const int *values, int count)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        if (values[i] > 0)
            sum += values[i];
    return sum;
}
